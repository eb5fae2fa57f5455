/*
 * Computes event weights from flat, caller-owned arrays. The setters validate the offsets once and
 * keep only pointers, so they must run before getWeights, which indexes the arrays without further
 * checks. getWeights rebuilds one event at a time in a reused Evt and passes it to the weighter. A
 * weighter that takes a flux gets it through setFlux beforehand; takesFlux answers by the same
 * cast whether that will work.
 */
#include "JOKrav/JEventColumns.hh"

#include <limits>

#include "JLang/JException.hh"
#include "JOKrav/JEvtWeightFactorHelper.hh"

namespace JOKRAV {

void JEventColumns::check(const char* const column, const std::int64_t* const offsets, const std::size_t size) const
{
  if (offsets == nullptr) {
    THROW(JLANG::JValueOutOfRange, "JEventColumns: the column " << column << " has no offsets.");
  }

  // Runs to numberOfEvents inclusive, because the last event needs an end offset; with zero events
  // one offset is still read.
  for (std::size_t i = 0; i != numberOfEvents + 1; ++i) {
    if (offsets[i] < 0 || static_cast<std::uint64_t>(offsets[i]) > size) {
      THROW(JLANG::JValueOutOfRange, "JEventColumns: the offset " << i << " of the column " << column << " is "
                                                                  << offsets[i] << ", outside [0, " << size
                                                                  << "] of its contents.");
    }
    // Equal neighbours are an empty list. A decrease would give getWeights a negative count, which
    // turns huge when cast to size_t for the resize.
    if (i != 0 && offsets[i] < offsets[i - 1]) {
      THROW(JLANG::JValueOutOfRange, "JEventColumns: the offsets of the column " << column << " decrease at event "
                                                                                << i - 1 << " (" << offsets[i - 1]
                                                                                << " then " << offsets[i] << ").");
    }
  }
}

void JEventColumns::setW(const std::int64_t* const offsets, const double* const contents, const std::size_t size)
{
  // Checked before the assignment, so a throw leaves the earlier column in place.
  check("w", offsets, size);
  w = JList{offsets, contents};
}

void JEventColumns::setWInfo(const std::int64_t* const offsets, const double* const contents, const std::size_t size)
{
  check("w_info", offsets, size);
  w_info = JList{offsets, contents};
}

void JEventColumns::setParticles(const std::int64_t* const offsets, const int* const type, const double* const E,
                                 const double* const dirZ, const std::size_t size, const std::int64_t* const primary)
{
  check("particles", offsets, size);
  const bool values = type != nullptr && E != nullptr && dirZ != nullptr;
  // Null arrays pass only where nothing would be read from them: primary with no events, the value
  // arrays with no particles.
  if ((numberOfEvents != 0 && primary == nullptr) || (size != 0 && !values)) {
    THROW(JLANG::JValueOutOfRange, "JEventColumns: the particles need their codes, energies, dir.z and primaries.");
  }
  particleOffsets = offsets;
  this->type = type;
  this->E = E;
  this->dirZ = dirZ;
  this->primary = primary;
}

std::size_t JEventColumns::getWeights(const JEvtWeight& weighter, double* const weights, int* const status) const
{
  // one event filled in per entry, as the weight column fills its own from the branches it reads
  Evt event;
  std::size_t failures = 0;

  for (std::size_t i = 0; i != numberOfEvents; ++i) {

    if (w.offsets != nullptr) {
      event.w.assign(w.contents + w.offsets[i], w.contents + w.offsets[i + 1]);
    }
    if (w_info.offsets != nullptr) {
      event.w_info.assign(w_info.contents + w_info.offsets[i], w_info.contents + w_info.offsets[i + 1]);
    }
    if (particleOffsets != nullptr) {
      const std::int64_t first = particleOffsets[i];
      const std::int64_t count = particleOffsets[i + 1] - first;
      // The Evt is reused, so this also drops surplus particles of a longer previous event.
      event.particles.resize(static_cast<std::size_t>(count));
      for (std::int64_t k = 0; k != count; ++k) {
        Particle& particle = event.particles[static_cast<std::size_t>(k)];
        particle.type = type[first + k];
        particle.E = E[first + k];
        particle.dir.z = dirZ[first + k];
      }
      // The primary counts within the event, not in the flat arrays: with offsets 0, 2, 5, event 1
      // has first 2 and count 3, so primary 1 is flat particle 3, while primary 3 becomes -1.
      event.primary = primary[i] >= 0 && primary[i] < count ? static_cast<int>(primary[i]) : -1;
    }

    // Reset for each event, so that one the weighter gives no value shows NaN rather than the
    // previous weight.
    double weight = std::numeric_limits<double>::quiet_NaN();
    const JWeightStatus_t result = weighter.getWeight(event, weight);

    weights[i] = weight;
    if (status != nullptr) {
      status[i] = static_cast<int>(result);
    }
    failures += result != JWeightStatus_t::ok ? 1 : 0;
  }

  return failures;
}

bool takesFlux(const JEvtWeight& weighter)
{
  return dynamic_cast<const JEvtWeightFactorHelper<JFlux>*>(&weighter) != nullptr;
}

void setFlux(JEvtWeight& weighter, const JFlux& flux)
{
  JEvtWeightFactorHelper<JFlux>* const helper = dynamic_cast<JEvtWeightFactorHelper<JFlux>*>(&weighter);

  // The pointer form of the cast yields null on a mismatch, which allows an error naming the
  // weighter.
  if (helper == nullptr) {
    THROW(JLANG::JValueOutOfRange, "setFlux(): The weighter \"" << weighter.getName() << "\" takes no flux.");
  }

  helper->configure(flux);
}

}  // namespace JOKRAV
