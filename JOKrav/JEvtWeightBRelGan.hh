#ifndef JOKRAV_JEVTWEIGHTBRELGAN_HH
#define JOKRAV_JEVTWEIGHTBRELGAN_HH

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
 * Weighter of the bRelGan neutrino generator, optionally with a flux.
 */
class JEvtWeightBRelGan : public JEvtWeightFactorHelper<JFlux>, public JLANG::JClonable<JEvtWeight, JEvtWeightBRelGan> {
public:
  /// configure(const JFlux&) of the flux holder, beside configure(const JHead&).
  using JEvtWeightFactorHelper<JFlux>::configure;

  JEvtWeightBRelGan() {}

  const char* getName() const override { return "bRelGan"; }

  /**
   * Normalisation 1 / genvol.numberOfEvents / T, with T = tgen.numberOfSeconds when that is
   * greater than 0, else 1.
   *
   * \throw JLANG::JValueOutOfRange when check rejects the header, or when the normalisation
   *        is not a positive finite number; nothing is changed then
   */
  void configure(const JHead& header) override
  {
    if (!check(header)) {
      THROW(JLANG::JValueOutOfRange, "JEvtWeightBRelGan::configure(): Provided header is inconsistent with BRelGan.");
    }

    const double numberOfEvents = header.genvol.numberOfEvents;
    const double numberOfSeconds = header.tgen.numberOfSeconds;
    const double normalisation = 1.0 / numberOfEvents / (numberOfSeconds > 0.0 ? numberOfSeconds : 1.0);

    if (!is_normalisation(normalisation)) {
      THROW(JLANG::JValueOutOfRange, "JEvtWeightBRelGan::configure(): Normalisation "
                                         << normalisation << " from genvol.numberOfEvents = " << numberOfEvents
                                         << " and tgen.numberOfSeconds = " << numberOfSeconds
                                         << " is not a positive finite number.");
    }

    setNormalisation(normalisation);
  }

  bool check(const JHead& header) const override { return !is_refused_merge(header) && is_brelgan(header); }

  /**
   * Weight by the rule of the flux weighters (JEvtWeight::getFluxWeight): with a flux
   * N(evt) x w2 x flux; without, w5 when the event has 5 weights, else N(evt) x w3.
   *
   * \throw JLANG::JIndexOutOfRange with a flux and fewer than 2 weights
   * \throw JLANG::JNullPointerException without a flux and with fewer than 3 weights
   * \throw JLANG::JValueOutOfRange when the weight is not finite, naming the term and its value
   */
  JOKRAV_WEIGHT_OPERATIONS(JEvtWeightBRelGan)

protected:
  /// The rule of this weighter; `exact`: this object is of this class itself.
  JWeightStatus_t getTerms(const Evt& evt, JWeightTerms_t& terms, const bool exact) const
  {
    return getFluxWeight(*this, evt, terms, exact);
  }
};

}  // namespace JOKRAV

#endif
