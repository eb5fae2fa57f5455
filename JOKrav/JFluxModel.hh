#ifndef JOKRAV_JFLUXMODEL_HH
#define JOKRAV_JFLUXMODEL_HH

#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <string_view>

#include "evt/Evt.hh"
#include "JOKrav/JEvtWeightFactor.hh"
#include "JOKrav/JWeightStatus.hh"

namespace JOKRAV {

/**
 * Base of the library's flux models: a differential flux of the primary particle of an event,
 * Phi(type, E, cosT), in GeV^-1 m^-2 s^-1 sr^-1, at the detector as given (no oscillation is
 * applied).
 *
 *   type  the primary's particle code (PDG numbering; nuclei 100ZZZAAA0)
 *   E     its energy [GeV]
 *   cosT  the cosine of the zenith angle of the direction it comes from, -dir.z for the
 *         direction of travel dir (z up): down-going particles have cosT > 0, as the
 *         header's cosT ranges
 *
 * A flux model is evaluated at the event's primary (Evt::getPrimary); an event without one is
 * not weighted ("no primary"), and a primary outside the model's range (beyond a table) is not
 * weighted either ("outside the flux").  A model restricted to some particle codes is an
 * explicit 0 for the other codes.
 *
 * Every model has a flux text (getSpec, makeFlux), from which the same model is made
 * again, with the same values bit for bit: that is how a flux travels to the workers of a
 * distributed data frame.
 */
class JFluxModel : public JFlux {
public:
  /**
   * The flux for a particle code, energy [GeV] and cosT.
   *
   * \return ok with the flux in `value`, or outside_flux (value then unspecified)
   */
  virtual JWeightStatus_t getFlux(int type, double E, double cosT, double& value) const = 0;

  /**
   * The flux at n points, for callers with arrays (Python): value[i] is the flux at (type[i],
   * E[i], cosT[i]), NaN where the point lies outside the flux.
   *
   * \return the number of points outside the flux
   */
  std::size_t getFluxes(const std::size_t n, const int* type, const double* E, const double* cosT, double* value) const
  {
    std::size_t outside = 0;

    for (std::size_t i = 0; i != n; ++i) {
      if (getFlux(type[i], E[i], cosT[i], value[i]) != JWeightStatus_t::ok) {
        value[i] = std::numeric_limits<double>::quiet_NaN();
        ++outside;
      }
    }

    return outside;
  }

  /// The flux text from which makeFlux makes this model again, exactly.
  virtual std::string getSpec() const = 0;

  JFluxModel* clone() const override = 0;

  /**
   * The flux at the event's primary.
   *
   * \throw JLANG::JValueOutOfRange when the event holds no primary, or it lies outside the flux
   */
  double getFactor(const Evt& evt) const override;

  /// The flux at the event's primary: ok, no_primary or outside_flux.
  JWeightStatus_t evaluate(const Evt& evt, double& factor) const override
  {
    const Particle* const primary = evt.getPrimary();

    if (primary == nullptr) {
      return JWeightStatus_t::no_primary;
    }

    return getFlux(primary->type, primary->E, -primary->dir.z, factor);
  }
};

/**
 * The text of a number in a flux text: the shortest text that reads back as the same number, with
 * no "+" sign (1e+20 is written 1e20), so that a flux text makes its model again bit for bit.
 *
 * \throw JLANG::JValueOutOfRange when the number is not finite
 */
std::string getSpecNumber(double value);

/**
 * Reads a number of a flux text: the whole text, blanks around it allowed, in the C locale's form
 * (as std::from_chars reads it); it must be finite.
 *
 * \return whether the text is such a number (value is then set)
 */
bool readSpecNumber(std::string_view text, double& value);

/**
 * The flux model of a flux text.
 *
 *   FLUX  := TERM ( "+" TERM )*                       a sum of fluxes
 *   TERM  := [ SCALE "*" ] MODEL [ "@" CODES ]        a multiple, restricted to particle codes
 *   MODEL := "powerlaw:" PHI0 "," GAMMA [ "," E0 ]    PHI0 x (E/E0)^-GAMMA, E0 = 1 GeV by default
 *          | "table:" FILE                            a table read from a text file
 *          | "grid:" ...                              a table given in the text itself
 *          | "formula:" EXPR                          a formula of E [GeV], cosT and type
 *   CODES := CODE ( "," CODE )*                       particle codes; the flux is 0 for others
 *
 * A flux text is split into its terms only at a "+" that is followed, after optional blanks, by
 * [ SCALE "*" ] and a known kind with its colon ("powerlaw:", "table:", "grid:", "formula:"), so
 * that a "+" in a formula or in a number (1e+3) stays where it is.  The codes of a term are the
 * text after its last "@" when that text is a list of integers.  SCALE is a number >= 0.  One term
 * without scale and codes is the model itself (JFluxPowerLaw, JFluxTable, JFluxFormula); any other
 * text is a JFluxSum.  "table:FILE" reads the file (JFluxTable::read) and its model's flux text is
 * then the table itself, in the form "grid:" (JFluxTable.hh).
 *
 * \throw JLANG::JValueOutOfRange with a message that names the flux text (and, for a table, the
 *        file and line) when the text or a table is malformed or a formula does not compile
 */
std::unique_ptr<JFluxModel> makeFlux(const std::string& text);

}  // namespace JOKRAV

#endif
