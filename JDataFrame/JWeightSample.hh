#ifndef JDATAFRAME_JWEIGHTSAMPLE_HH
#define JDATAFRAME_JWEIGHTSAMPLE_HH

#include <limits>
#include <memory>
#include <utility>
#include <vector>

#include "ROOT/RVec.hxx"

#include "evt/Evt.hh"
#include "evt/Particle.hh"
#include "JOKrav/JEvtWeight.hh"
#include "JOKrav/JGenerationDensity.hh"

/**
 * \file
 * The weight of one event of the weight column (JDataFrame/JWeightColumn.hh): the per-file
 * value of a processing slot, the weight and status it gives, and the combination of
 * productions it applies.
 */

namespace JDATAFRAME {

/// Weight of an event and its status (a JOKRAV::JWeightStatus_t).
struct JWeightResult {
  double weight = std::numeric_limits<double>::quiet_NaN();
  int status = 0;
  double own = std::numeric_limits<double>::quiet_NaN();  ///< the weight with the file's own normalisation
};

/// The productions of a combination as a sample needs them: its own, and all of the group.
struct JCombination {
  double generated = 0.0;              ///< the events generated in the sample's production
  JOKRAV::JGenerationDensity density;  ///< the density of the sample's production
  std::vector<std::pair<double, JOKRAV::JGenerationDensity>> productions;  ///< every production of the group

  /// The factor N_i g_i / sum_j N_j g_j at a primary; 0 when the primary is outside its own production.
  double getFactor(const Particle& primary) const
  {
    const double own = generated * density(primary);
    if (!(own > 0.0)) {
      return 0.0;
    }
    double sum = 0.0;
    for (const auto& production : productions) {
      sum += production.first * production.second(primary);
    }
    return own / sum;
  }
};

/**
 * Value of the per-file column: the processing slot's own weighter for one file, and the
 * event it fills from the columns read.  Copies share both, so only the one slot that
 * made it uses a sample.
 */
class JWeightSample {
public:
  JWeightSample() = default;

  /// \param first  the first entry, in its file, of the range of entries of the slot's task
  JWeightSample(unsigned file, unsigned long long first, std::shared_ptr<const JOKRAV::JEvtWeight> weighter);

  /// As above, with the weighter of the file's own normalisation where it differs from its production's.
  JWeightSample(unsigned file, unsigned long long first, std::shared_ptr<const JOKRAV::JEvtWeight> weighter,
                std::shared_ptr<const JOKRAV::JEvtWeight> own);

  /// Weight of the event with the weight list w (and w_info).
  JWeightResult getWeight(const ROOT::RVecD& w) const;
  JWeightResult getWeight(const ROOT::RVecD& w, const ROOT::RVecD& w_info) const;

  /// Weight of the event with the weight list w (and w_info) and its particles, for a flux.
  JWeightResult getWeight(const ROOT::RVecD& w, const ROOT::RVec<Particle>& particles, int primary) const;
  JWeightResult getWeight(const ROOT::RVecD& w, const ROOT::RVecD& w_info, const ROOT::RVec<Particle>& particles,
                          int primary) const;

  /**
   * The event that the sample weighs, for readers that fill it themselves (the weight list w,
   * w_info, the particles and the primary, as the columns above fill them), and its weight.
   */
  Evt& getEvent() const { return *event; }
  JWeightResult weigh() const;

  unsigned getFile() const { return file; }

  /// Combines the weights of this sample's production with the others of its group.
  void setCombination(std::shared_ptr<const JCombination> combination) { this->combination = std::move(combination); }

  /// First entry of the range of entries (in the file) that the slot processes with this sample.
  unsigned long long getFirst() const { return first; }

private:
  unsigned file = 0;
  unsigned long long first = 0;
  std::shared_ptr<const JOKRAV::JEvtWeight> weighter;
  std::shared_ptr<const JOKRAV::JEvtWeight> own;
  std::shared_ptr<const JCombination> combination;
  std::shared_ptr<Evt> event;

  /// The weight of the event filled in, with the normalisation of the file's production (and its own).
  JWeightResult weighOwn() const;

  /// The weight of the event filled in, combined with the other productions of its group.
  JWeightResult getCombinedWeight() const;
};

}  // namespace JDATAFRAME

#endif
