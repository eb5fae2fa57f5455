#ifndef JOKRAV_JEVTWEIGHTFACTOR_HH
#define JOKRAV_JEVTWEIGHTFACTOR_HH

#include "evt/Evt.hh"
#include "JLang/JClonable.hh"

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
};

/**
 * Flux model, evaluated for each event through getFactor: the kind of factor that the
 * neutrino and air-shower weighters accept.
 */
class JFlux : public JEvtWeightFactor {};

}  // namespace JOKRAV

#endif
