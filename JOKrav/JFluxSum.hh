#ifndef JOKRAV_JFLUXSUM_HH
#define JOKRAV_JFLUXSUM_HH

#include <memory>
#include <string>
#include <vector>

#include "JLang/JClonable.hh"
#include "JOKrav/JFluxModel.hh"
#include "JOKrav/JWeightStatus.hh"

namespace JOKRAV {

/**
 * A sum of flux models, each term SCALE x MODEL, optionally restricted to a set of particle codes
 * [GeV^-1 m^-2 s^-1 sr^-1].  A multiple of a model is a sum of one term with a scale, a model
 * restricted to some codes a sum of one term with codes.
 *
 * For a particle code, the terms that apply to it (those without codes, and those whose codes hold
 * it) are added in their order; when none applies the flux is an explicit 0 (ok).  When any term
 * that applies lies outside its range, the sum lies outside the flux.
 *
 * Each term holds a clone of its model of its own.  A term whose model is itself a sum adds that
 * sum's terms, with the scales multiplied and the codes those that both terms allow.
 *
 * Flux text: the terms' texts joined by " + ", each "[SCALE*]MODEL[@CODE,CODE...]", SCALE written when
 * it is not 1, the codes in increasing order (makeFlux, JFluxModel.hh).
 */
class JFluxSum : public JLANG::JClonable<JFluxModel, JFluxSum> {
public:
  /// One term: scale x model, for the given codes (every code when empty).
  struct JTerm {
    double scale;
    std::unique_ptr<JFluxModel> model;
    std::vector<int> codes;  ///< increasing, without repetition; empty for every code

    /// Whether the term applies to the particle code.
    bool applies(int type) const;
  };

  /**
   * A sum of one term; see add.
   */
  explicit JFluxSum(const JFluxModel& model, double scale = 1.0, const std::vector<int>& codes = {});

  JFluxSum(const JFluxSum& other);
  JFluxSum(JFluxSum&& other) = default;
  JFluxSum& operator=(const JFluxSum& other);
  JFluxSum& operator=(JFluxSum&& other) = default;

  /**
   * Adds the term scale x model, for the given particle codes (every code when empty); the
   * model is cloned.
   *
   * \throw JLANG::JValueOutOfRange when the scale is not a finite number >= 0, or when the
   *        model is a sum of which a term applies to none of the codes
   */
  JFluxSum& add(const JFluxModel& model, double scale = 1.0, const std::vector<int>& codes = {});

  JWeightStatus_t getFlux(int type, double E, double cosT, double& value) const override;

  std::string getSpec() const override;

  const std::vector<JTerm>& getTerms() const { return terms; }

private:
  std::vector<JTerm> terms;
};

}  // namespace JOKRAV

#endif
