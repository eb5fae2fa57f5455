#ifndef JOKRAV_JEVTWEIGHTFACTOR_HH
#define JOKRAV_JEVTWEIGHTFACTOR_HH

#include "evt/Evt.hh"
#include "JLang/JClonable.hh"
#include "JOKrav/JWeightStatus.hh"

namespace JOKRAV {

/**
 * Event-dependent weight factor, supplied by the caller of a weighter.
 *
 * A concrete factor derives from JLANG::JClonable<JEvtWeightFactor, X> (or, for a flux,
 * from JLANG::JClonable<JFlux, X>) and implements getFactor.
 */
class JEvtWeightFactor : public JLANG::JClonable<JEvtWeightFactor> {
public:
  /// Factor for the event.
  virtual double getFactor(const Evt& evt) const = 0;

  /**
   * Factor for the event as the weighting without exceptions asks for it: `ok` with the factor,
   * or the reason why the factor cannot be given for this event (for a flux: the event holds no
   * primary, or the primary lies outside the flux's range), the factor then being left as it is.
   * This implementation returns getFactor(evt), whose exceptions pass.
   */
  virtual JWeightStatus_t evaluate(const Evt& evt, double& factor) const
  {
    factor = getFactor(evt);
    return JWeightStatus_t::ok;
  }
};

/**
 * Flux model, evaluated for each event through getFactor: the kind of factor that the
 * neutrino and air-shower weighters accept.  The library's flux models (JOKrav/JFluxModel.hh)
 * are fluxes of the primary particle, in GeV^-1 m^-2 s^-1 sr^-1.
 */
class JFlux : public JEvtWeightFactor {};

}  // namespace JOKRAV

#endif
