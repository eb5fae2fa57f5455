/*
 * Evaluates a power law in energy, ignoring particle code and direction. The constructor refuses
 * bad parameters, so getFlux checks only the energy and getSpec can write each number.
 */
#include "JOKrav/JFluxPowerLaw.hh"

#include <cmath>
#include <limits>

#include "JLang/JException.hh"

namespace JOKRAV {

JFluxPowerLaw::JFluxPowerLaw(const double phi0, const double gamma, const double E0) :
    phi0(phi0), gamma(gamma), E0(E0)
{
  if (!std::isfinite(phi0) || phi0 < 0.0) {
    THROW(JLANG::JValueOutOfRange, "JFluxPowerLaw: PHI0 = " << phi0 << " is not a finite flux >= 0.");
  }
  if (!std::isfinite(gamma)) {
    THROW(JLANG::JValueOutOfRange, "JFluxPowerLaw: GAMMA = " << gamma << " is not a finite number.");
  }
  if (!std::isfinite(E0) || E0 <= 0.0) {
    THROW(JLANG::JValueOutOfRange, "JFluxPowerLaw: E0 = " << E0 << " is not a finite energy > 0 [GeV].");
  }
}

JWeightStatus_t JFluxPowerLaw::getFlux(int, const double E, double, double& value) const
{
  // Written as a negated range so that NaN, for which both comparisons are false, is refused along
  // with infinity and energies <= 0.
  if (!(E > 0.0 && E <= std::numeric_limits<double>::max())) {
    return JWeightStatus_t::outside_flux;
  }

  value = phi0 * std::pow(E / E0, -gamma);

  return JWeightStatus_t::ok;
}

std::string JFluxPowerLaw::getSpec() const
{
  std::string text = "powerlaw:" + getSpecNumber(phi0) + ',' + getSpecNumber(gamma);

  // makeFlux fills in 1.0 when E0 is absent.
  if (E0 != 1.0) {
    text += ',' + getSpecNumber(E0);
  }

  return text;
}

}  // namespace JOKRAV
