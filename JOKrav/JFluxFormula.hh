#ifndef JOKRAV_JFLUXFORMULA_HH
#define JOKRAV_JFLUXFORMULA_HH

#include <memory>
#include <string>

#include "JLang/JClonable.hh"
#include "JOKrav/JFluxModel.hh"
#include "JOKrav/JWeightStatus.hh"

class TFormula;

namespace JOKRAV {

/**
 * A flux given by a formula [GeV^-1 m^-2 s^-1 sr^-1] of the variables
 *
 *   E     the energy [GeV]
 *   cosT  the cosine of the zenith angle, -dir.z (down-going > 0)
 *   type  the particle code
 *
 * e.g. "1e-4*pow(E,-2)*(1+cosT)*(abs(type)==14)", in the language of ROOT's TFormula (functions
 * such as pow, exp, abs, TMath::Pi()).  The names x, y, z and t, which TFormula would take for its
 * own variables, and parameters such as [0] are not accepted.  The formula never lies outside the
 * flux; its value is what it computes (a weighter marks a value that is not finite).
 *
 * The formula is compiled once, in the constructor; clones share the compiled formula, which is
 * only read after that, so that clones may be evaluated on different threads at once.
 *
 * Flux text: "formula:EXPR", the expression as given.
 */
class JFluxFormula : public JLANG::JClonable<JFluxModel, JFluxFormula> {
public:
  /**
   * \param expression  formula of E, cosT and type
   * \throw JLANG::JValueOutOfRange naming the expression when it uses other variables or
   *        parameters, holds a line break or a double quote, or does not compile
   */
  explicit JFluxFormula(const std::string& expression);

  JWeightStatus_t getFlux(int type, double E, double cosT, double& value) const override;

  std::string getSpec() const override;

  /// The expression as given.
  const std::string& getExpression() const { return expression; }

  /// The expression in TFormula's variables: E as x, cosT as y, type as z.
  const std::string& getFormula() const { return formula; }

private:
  std::string expression;
  std::string formula;
  std::shared_ptr<const TFormula> compiled;
};

}  // namespace JOKRAV

#endif
