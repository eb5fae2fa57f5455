#ifndef JOKRAV_JFLUXPOWERLAW_HH
#define JOKRAV_JFLUXPOWERLAW_HH

#include <string>

#include "JLang/JClonable.hh"
#include "JOKrav/JFluxModel.hh"
#include "JOKrav/JWeightStatus.hh"

namespace JOKRAV {

/**
 * An isotropic power-law flux, the same for every particle code:
 *
 *   Phi(E) = PHI0 x (E / E0)^-GAMMA      [GeV^-1 m^-2 s^-1 sr^-1], E and E0 in GeV
 *
 * PHI0 is the flux at E0.  An energy that is not a finite number > 0 lies outside the flux.  A
 * restriction to some particle codes, or a multiple, is a JFluxSum of one term.
 *
 * Flux text: "powerlaw:PHI0,GAMMA" when E0 is 1 GeV, else "powerlaw:PHI0,GAMMA,E0".
 */
class JFluxPowerLaw : public JLANG::JClonable<JFluxModel, JFluxPowerLaw> {
public:
  /**
   * \param phi0   flux at E0 [GeV^-1 m^-2 s^-1 sr^-1], finite and >= 0
   * \param gamma  spectral index, finite
   * \param E0     reference energy [GeV], finite and > 0
   * \throw JLANG::JValueOutOfRange for any other value
   */
  JFluxPowerLaw(double phi0, double gamma, double E0 = 1.0);

  JWeightStatus_t getFlux(int type, double E, double cosT, double& value) const override;

  std::string getSpec() const override;

  double getPhi0() const { return phi0; }
  double getGamma() const { return gamma; }
  double getE0() const { return E0; }

private:
  double phi0;
  double gamma;
  double E0;
};

}  // namespace JOKRAV

#endif
