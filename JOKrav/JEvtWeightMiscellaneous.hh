#ifndef JOKRAV_JEVTWEIGHTMISCELLANEOUS_HH
#define JOKRAV_JEVTWEIGHTMISCELLANEOUS_HH

#include "evt/Evt.hh"
#include "JLang/JClonable.hh"
#include "JLang/JException.hh"
#include "JOKrav/JEvtWeight.hh"
#include "JOKrav/JEvtWeightFactor.hh"
#include "JOKrav/JEvtWeightFactorHelper.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadMerge.hh"

namespace JOKRAV {

/**
 * Weighter of merged offline files that have lost their simulation records (no simul
 * record and no positive DAQ live time), optionally with a weight factor.
 */
class JEvtWeightMiscellaneous : public JLANG::JClonable<JEvtWeight, JEvtWeightMiscellaneous>,
                                public JEvtWeightFactorHelper<JEvtWeightFactor> {
public:
  /// configure(const JEvtWeightFactor&) of the factor holder, beside configure(const JHead&).
  using JEvtWeightFactorHelper<JEvtWeightFactor>::configure;

  JEvtWeightMiscellaneous() {}

  const char* getName() const override { return "Miscellaneous"; }

  /**
   * Normalisation 1.
   *
   * \throw JLANG::JValueOutOfRange when check rejects the header; nothing is changed then
   */
  void configure(const JHead& header) override
  {
    if (!check(header)) {
      THROW(JLANG::JValueOutOfRange,
            "JEvtWeightMiscellaneous::configure(): Provided header is inconsistent with a miscellaneous, merged "
            "offline file.");
    }

    setNormalisation(1.0);
  }

  bool check(const JHead& header) const override
  {
    return !is_refused_merge(header) && header.simul.empty() && !(header.DAQ.livetime_s > 0.0);
  }

  /**
   * Weight by the rule of the factor weighters (JEvtWeight::getFactorWeight): with a factor
   * N(evt) x factor; without, w5 when the event has 5 weights, else N(evt).
   *
   * \throw JLANG::JValueOutOfRange when the weight is not finite, naming the term and its value
   */
  JOKRAV_WEIGHT_OPERATIONS(JEvtWeightMiscellaneous)

protected:
  /// The rule of this weighter; `exact`: this object is of this class itself.
  JWeightStatus_t getTerms(const Evt& evt, JWeightTerms_t& terms, const bool exact) const
  {
    return getFactorWeight(*this, evt, terms, exact);
  }
};

}  // namespace JOKRAV

#endif
