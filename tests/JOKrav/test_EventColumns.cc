/*
 * Weighs events laid out as flat columns and requires the same weights and statuses, bit for bit,
 * as weighing Evt objects one at a time. Header text selects the weighter, a flux is set on it,
 * and the columns cut out each event's entries with offset arrays that hold one entry more than
 * there are events. The other tests match the texts of refusals, which messageOf takes from the
 * thrown exception.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "evt/Evt.hh"
#include "JLang/JException.hh"
#include "JOKrav/JEventColumns.hh"
#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JFluxModel.hh"
#include "JOKrav/JHead.hh"

using namespace JOKRAV;
using JLANG::JValueOutOfRange;
using ::testing::HasSubstr;

namespace {

std::unique_ptr<JEvtWeight> getWeighter(const char* text)
{
  JHead header;
  std::istringstream in(text);
  header.read(in);
  return getEventWeighter.select(header);
}

const char* const VOSBIR = "simul: VOSBIR 2.3 2026-10-02 11:40:00\ncut_nu: 10 1e+06 -1 1\nspectrum: 2\n"
                           "genvol: -150 450 600 4.712e+08 1000\nprimary: 14\nend_event:\n";

/// The message of the JValueOutOfRange that the call throws; empty (and a failure) when it throws none.
std::string messageOf(const std::function<void()>& call)
{
  try {
    call();
  } catch (const JValueOutOfRange& error) {
    return error.what();
  }
  ADD_FAILURE() << "no JValueOutOfRange";
  return std::string();
}

// Compares the bytes because a refused event gets a NaN weight, and NaN == NaN is false. It also
// tells 0.0 from -0.0.
bool same(const double a, const double b) { return std::memcmp(&a, &b, sizeof(double)) == 0; }

}  // namespace

TEST(EventColumns, WeighsAsTheWeighterEventByEvent)
{
  std::unique_ptr<JEvtWeight> weighter = getWeighter(VOSBIR);
  setFlux(*weighter, *makeFlux("powerlaw:1e-4,2.3"));

  // four events: w of 3, 2, 2 and 2 entries; particles 2, 1, 0 and 1 with the primary inside,
  // inside, absent and outside the event's particles
  const std::vector<std::int64_t> wOffsets = {0, 3, 5, 7, 9};
  // Event i owns the entries from wOffsets[i] up to, but not including, wOffsets[i + 1]. Event 1
  // therefore has entries 3 and 4, so its w2 is 3.0.
  const std::vector<double> w = {1.0, 2.5, 7.0, 1.0, 3.0, 1.0, 2.0, 3.0, 0.5};
  const std::vector<std::int64_t> particleOffsets = {0, 2, 3, 3, 4};
  const std::vector<int> type = {11, 14, -14, 14};
  const std::vector<double> E = {5.0, 100.0, 2e4, 3e3};
  const std::vector<double> dirZ = {0.1, -0.6, 0.3, 0.2};
  // Each index counts within the event's own particles, not within the flat arrays. Index 1 of
  // event 0 is the particle of type 14 and energy 100, while event 3 has a single particle, so its
  // index 1 points past the end.
  const std::vector<std::int64_t> primary = {1, 0, 0, 1};

  JEventColumns columns(4);
  columns.setW(wOffsets.data(), w.data(), w.size());
  columns.setParticles(particleOffsets.data(), type.data(), E.data(), dirZ.data(), type.size(), primary.data());

  std::vector<double> weights(4);
  std::vector<int> status(4);
  const std::size_t failures = columns.getWeights(*weighter, weights.data(), status.data());

  std::size_t expectedFailures = 0;
  for (std::size_t i = 0; i != 4; ++i) {
    Evt event;
    event.w.assign(w.begin() + wOffsets[i], w.begin() + wOffsets[i + 1]);
    for (std::int64_t k = particleOffsets[i]; k != particleOffsets[i + 1]; ++k) {
      // The columns carry type, energy and dir.z. The constants 9.0 and 4.0 have no column, so the
      // equality below also shows that they do not enter the weight.
      event.particles.push_back(Particle(type[k], E[k], Vec(9.0, 9.0, 9.0), Vec(0.0, 0.0, dirZ[k]), 4.0));
    }
    event.primary = static_cast<int>(primary[i]);
    double weight = 0.0;
    const JWeightStatus_t expected = weighter->getWeight(event, weight);
    EXPECT_EQ(status[i], static_cast<int>(expected)) << i;
    EXPECT_TRUE(same(weights[i], weight)) << i << ": " << weights[i] << " " << weight;
    expectedFailures += expected != JWeightStatus_t::ok ? 1 : 0;
  }
  EXPECT_EQ(failures, expectedFailures);
  // Pins the statuses themselves, because the comparison above would also pass if both ways
  // refused all four events alike.
  EXPECT_EQ(status[0], static_cast<int>(JWeightStatus_t::ok));
  EXPECT_EQ(status[1], static_cast<int>(JWeightStatus_t::ok));
  EXPECT_EQ(status[2], static_cast<int>(JWeightStatus_t::no_primary));
  EXPECT_EQ(status[3], static_cast<int>(JWeightStatus_t::no_primary));
}

TEST(EventColumns, RefusesOffsetsOutsideTheirContents)
{
  const std::vector<double> contents = {1.0, 2.0, 3.0};
  // Two events need three offsets, which must not decrease and must stay within 0 to 3, the size
  // of the contents.
  const struct {
    std::vector<std::int64_t> offsets;
    const char* message;
  } cases[] = {
      {{0, 2, 1}, "the offsets of the column w decrease at event 1 (2 then 1)"},
      {{0, 2, 4}, "the offset 2 of the column w is 4, outside [0, 3] of its contents"},
      {{-1, 2, 3}, "the offset 0 of the column w is -1, outside [0, 3]"},
  };
  for (const auto& test : cases) {
    JEventColumns columns(2);
    EXPECT_THAT(messageOf([&] { columns.setW(test.offsets.data(), contents.data(), contents.size()); }),
                HasSubstr(test.message));
  }
  JEventColumns columns(1);
  EXPECT_THAT(messageOf([&] { columns.setW(nullptr, contents.data(), contents.size()); }), HasSubstr("has no offsets"));
  const std::vector<std::int64_t> offsets = {0, 1};
  const std::vector<int> type = {14};
  EXPECT_THAT(messageOf([&] { columns.setParticles(offsets.data(), type.data(), nullptr, nullptr, 1, nullptr); }),
              HasSubstr("the particles need their codes, energies, dir.z and primaries"));
}

TEST(EventColumns, FluxOnlyForTheWeightersThatTakeOne)
{
  std::unique_ptr<JEvtWeight> neutrino = getWeighter(VOSBIR);
  // A DAQ header selects a weighter without a flux holder, so setFlux has to refuse it.
  std::unique_ptr<JEvtWeight> data = getWeighter("DAQ: 3600\nend_event:\n");
  EXPECT_TRUE(takesFlux(*neutrino));
  EXPECT_FALSE(takesFlux(*data));
  EXPECT_THAT(messageOf([&] { setFlux(*data, *makeFlux("powerlaw:1,2")); }), HasSubstr("\"DAQ\" takes no flux"));
}
