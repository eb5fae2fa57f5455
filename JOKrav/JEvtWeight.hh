#ifndef JOKRAV_JEVTWEIGHT_HH
#define JOKRAV_JEVTWEIGHT_HH

#include <cmath>

#include "evt/Evt.hh"
#include "JLang/JClonable.hh"
#include "JOKrav/JEvtWeightFactor.hh"
#include "JOKrav/JEvtWeightFactorHelper.hh"
#include "JOKrav/JHead.hh"

namespace JOKRAV {

/**
 * Operations of an event weighter: whether it applies to a header, its set-up from a
 * header, and the weight of an event.
 *
 * The destructor is protected and not virtual: weighters are owned and deleted as
 * JEvtWeight, never through this interface.
 */
class JEvtWeightInterface {
public:
  /// Name of the weighter; a constant text that lives as long as the program.
  virtual const char* getName() const = 0;

  /// Sets the weighter up for files with the given header.
  virtual void configure(const JHead& header) = 0;

  /// Whether the weighter applies to files with the given header.
  virtual bool check(const JHead& header) const = 0;

  /// Weight of the event.
  virtual double getWeight(const Evt& evt) const = 0;

  virtual double getNormalisation() const = 0;

  virtual void setNormalisation(const double normalisation) = 0;

protected:
  JEvtWeightInterface() = default;
  JEvtWeightInterface(const JEvtWeightInterface&) = default;
  JEvtWeightInterface& operator=(const JEvtWeightInterface&) = default;
  ~JEvtWeightInterface() = default;
};

/**
 * Base of all weighters: the normalisation and its per-event override.
 *
 * Weight-list entries are named w1, w2, ... by their one-based position in Evt::w.
 */
class JEvtWeight : public JEvtWeightInterface, public JLANG::JClonable<JEvtWeight> {
public:
  JEvtWeight() : normalisation(1.0) {}

  JEvtWeight(const JEvtWeight&) = default;
  JEvtWeight& operator=(const JEvtWeight&) = default;

  double getNormalisation() const override { return normalisation; }

  /// Stores the normalisation as it is, without any test.
  void setNormalisation(const double normalisation) override { this->normalisation = normalisation; }

  ~JEvtWeight() override {}

  /**
   * Normalisation of the event: w4 when the event has at least 4 weights and w4 > 0,
   * otherwise the stored normalisation (so a w4 of 0, below 0 or not a number falls back).
   */
  virtual double getNormalisation(const Evt& evt) const
  {
    if (evt.w.size() >= 4 && evt.w[3] > 0.0) {
      return evt.w[3];
    }

    return getNormalisation();
  }

  /**
   * Whether a value can serve as a normalisation taken from a header: positive and finite.
   * A zero, infinite or undefined normalisation would make every weight of a file
   * meaningless without any sign of it, so configure() rejects it.
   */
  static bool is_normalisation(const double value) { return std::isfinite(value) && value > 0.0; }

protected:
  /**
   * Weight by the rule of the weighters that accept a flux, held in `flux`: with a flux,
   * N(evt) x (w2 x flux), the flux evaluated first; without one, w5 unchanged when the event
   * has 5 weights, else N(evt) x w3.  N(evt) is getNormalisation(evt).
   *
   * The two events the rule cannot weigh are reported by the weighter, so that its exceptions
   * carry its own location: the result is then noW2() (a flux and fewer than 2 weights) or
   * noFlux() (no flux and fewer than 3 weights), both of which throw.  divide(weight) turns the
   * normalised weight into the result; w5 is returned without it.
   */
  template <class JNoW2_t, class JNoFlux_t, class JDivide_t>
  double getFluxWeight(const JEvtWeightFactorHelper<JFlux>& flux, const Evt& evt, JNoW2_t noW2, JNoFlux_t noFlux,
                       JDivide_t divide) const
  {
    double x = 0.0;

    if (flux.is_valid()) {  // a flux is held: always the w2 path

      if (evt.w.size() < 2) {
        return noW2();
      }

      x = evt.w[1] * flux.getFactor(evt);

    } else {

      if (evt.w.size() >= 5) {
        return evt.w[4];
      }

      if (evt.w.size() < 3) {
        return noFlux();
      }

      x = evt.w[2];
    }

    return divide(getNormalisation(evt) * x);
  }

  /// The rule of the weighters that accept a flux, as above, with nothing to divide by.
  template <class JNoW2_t, class JNoFlux_t>
  double getFluxWeight(const JEvtWeightFactorHelper<JFlux>& flux, const Evt& evt, JNoW2_t noW2, JNoFlux_t noFlux) const
  {
    return getFluxWeight(flux, evt, noW2, noFlux, [](const double weight) { return weight; });
  }

  /**
   * Weight by the rule of the weighters that accept any weight factor, held in `factor`: with
   * a factor, N(evt) x factor, the factor evaluated first; without one, w5 unchanged when the
   * event has 5 weights, else N(evt).
   */
  double getFactorWeight(const JEvtWeightFactorHelper<JEvtWeightFactor>& factor, const Evt& evt) const
  {
    if (factor.is_valid()) {

      const double value = factor.getFactor(evt);

      return getNormalisation(evt) * value;
    }

    if (evt.w.size() >= 5) {
      return evt.w[4];
    }

    return getNormalisation(evt);
  }

private:
  double normalisation;
};

}  // namespace JOKRAV

#endif
