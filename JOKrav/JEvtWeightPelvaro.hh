#ifndef JOKRAV_JEVTWEIGHTPELVARO_HH
#define JOKRAV_JEVTWEIGHTPELVARO_HH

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
 * Weighter of PELVARO air-shower files, optionally with a flux.
 */
class JEvtWeightPelvaro : public JEvtWeightFactorHelper<JFlux>, public JLANG::JClonable<JEvtWeight, JEvtWeightPelvaro> {
public:
  /// configure(const JFlux&) of the flux holder, beside configure(const JHead&).
  using JEvtWeightFactorHelper<JFlux>::configure;

  JEvtWeightPelvaro() {}

  const char* getName() const override { return "Pelvaro"; }

  /**
   * Normalisation 1 / genvol.numberOfEvents.
   *
   * \throw JLANG::JValueOutOfRange when check rejects the header, or when the normalisation
   *        is not a positive finite number; nothing is changed then
   */
  void configure(const JHead& header) override
  {
    if (!check(header)) {
      THROW(JLANG::JValueOutOfRange, "JEvtWeightPelvaro::configure(): Provided header is inconsistent with Pelvaro.");
    }

    const double numberOfEvents = header.genvol.numberOfEvents;
    const double normalisation = 1.0 / numberOfEvents;

    if (!is_normalisation(normalisation)) {
      THROW(JLANG::JValueOutOfRange, "JEvtWeightPelvaro::configure(): Normalisation "
                                         << normalisation << " from genvol.numberOfEvents = " << numberOfEvents
                                         << " is not a positive finite number.");
    }

    setNormalisation(normalisation);
  }

  bool check(const JHead& header) const override { return !is_refused_merge(header) && is_pelvaro(header); }

  /**
   * Weight by the rule of the flux weighters (JEvtWeight::getFluxWeight): with a flux
   * N(evt) x w2 x flux; without, w5 when the event has 5 weights, else N(evt) x w3.  Except
   * for the w5 return the result is divided by 1 + w_info[19].
   *
   * \throw JLANG::JIndexOutOfRange with a flux and fewer than 2 weights, or when w_info
   *        has fewer than 20 entries and is needed
   * \throw JLANG::JNullPointerException without a flux and with fewer than 3 weights
   * \throw JLANG::JValueOutOfRange when the weight is not finite (for example when
   *        w_info[19] is -1), naming the term and its value
   */
  JOKRAV_WEIGHT_OPERATIONS(JEvtWeightPelvaro)

protected:
  /// The rule of this weighter; `exact`: this object is of this class itself.
  JWeightStatus_t getTerms(const Evt& evt, JWeightTerms_t& terms, const bool exact) const
  {
    return getFluxWeight(*this, evt, terms, exact, true);
  }
};

}  // namespace JOKRAV

#endif
