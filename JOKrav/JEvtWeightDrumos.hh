#ifndef JOKRAV_JEVTWEIGHTDRUMOS_HH
#define JOKRAV_JEVTWEIGHTDRUMOS_HH

#include "evt/Evt.hh"
#include "JLang/JClonable.hh"
#include "JLang/JException.hh"
#include "JOKrav/JEvtWeight.hh"
#include "JOKrav/JEvtWeightFactor.hh"
#include "JOKrav/JEvtWeightFactorHelper.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadMerge.hh"
#include "JOKrav/JHeadToolkit.hh"

namespace JOKRAV {

/**
 * Weighter of the DRUMOS atmospheric-muon generator, optionally with a weight factor.
 */
class JEvtWeightDrumos : public JLANG::JClonable<JEvtWeight, JEvtWeightDrumos>,
                         public JEvtWeightFactorHelper<JEvtWeightFactor> {
public:
  /// configure(const JEvtWeightFactor&) of the factor holder, beside configure(const JHead&).
  using JEvtWeightFactorHelper<JEvtWeightFactor>::configure;

  JEvtWeightDrumos() {}

  const char* getName() const override { return "DRUMOS"; }

  /**
   * Normalisation 1 / D with D = time_interval.t2 - time_interval.t1 when D > 0; otherwise
   * 1 / livetime.numberOfSeconds when that is greater than 0; otherwise 1.
   *
   * \throw JLANG::JValueOutOfRange when check rejects the header, or when the normalisation
   *        is not a positive finite number; nothing is changed then
   */
  void configure(const JHead& header) override
  {
    if (!check(header)) {
      THROW(JLANG::JValueOutOfRange, "JEvtWeightDrumos::configure(): Provided header is inconsistent with DRUMOS.");
    }

    const double t1 = header.time_interval.t1;
    const double t2 = header.time_interval.t2;
    const double numberOfSeconds = header.livetime.numberOfSeconds;

    double normalisation = 1.0;

    if (t2 - t1 > 0.0) {

      normalisation = 1.0 / (t2 - t1);

      if (!is_normalisation(normalisation)) {
        THROW(JLANG::JValueOutOfRange, "JEvtWeightDrumos::configure(): Normalisation "
                                           << normalisation << " from time_interval.t1 = " << t1
                                           << " and time_interval.t2 = " << t2 << " is not a positive finite number.");
      }

    } else if (numberOfSeconds > 0.0) {

      normalisation = 1.0 / numberOfSeconds;

      if (!is_normalisation(normalisation)) {
        THROW(JLANG::JValueOutOfRange, "JEvtWeightDrumos::configure(): Normalisation "
                                           << normalisation << " from livetime.numberOfSeconds = " << numberOfSeconds
                                           << " is not a positive finite number.");
      }
    }

    setNormalisation(normalisation);
  }

  bool check(const JHead& header) const override { return !is_refused_merge(header) && is_drumos(header); }

  /**
   * Weight by the rule of the factor weighters (JEvtWeight::getFactorWeight): with a factor
   * N(evt) x factor; without, w5 when the event has 5 weights, else N(evt).
   *
   * \throw JLANG::JValueOutOfRange when the weight is not finite, naming the term and its value
   */
  JOKRAV_WEIGHT_OPERATIONS(JEvtWeightDrumos)

protected:
  /// The rule of this weighter; `exact`: this object is of this class itself.
  JWeightStatus_t getTerms(const Evt& evt, JWeightTerms_t& terms, const bool exact) const
  {
    return getFactorWeight(*this, evt, terms, exact);
  }
};

}  // namespace JOKRAV

#endif
