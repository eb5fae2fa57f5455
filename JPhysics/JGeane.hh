#ifndef JPHYSICS_JGEANE_HH
#define JPHYSICS_JGEANE_HH

#include <cmath>
#include <limits>

/**
 * Mean energy loss of a muon in matter, parameterised as dE/dx = -(a + b * E).
 *
 * Energies are in GeV and distances in metres, so a is in GeV/m and b in 1/m.
 */
namespace JPHYSICS {

/**
 * Interface of an energy-loss parameterisation.
 *
 * The destructor is protected: parameterisations are used through references to this
 * interface, but never owned or deleted through it.
 */
class JGeane {
public:
  /** Constant term a [GeV/m]. */
  virtual double getA() const = 0;

  /** Term b [1/m] proportional to the energy. */
  virtual double getB() const = 0;

  /**
   * Energy left after a distance.
   *
   * @param E   energy [GeV]
   * @param dx  distance [m]
   * @return    energy [GeV]
   */
  virtual double getE(double E, double dx) const = 0;

  /**
   * Distance over which the energy falls from E0 to E1.
   *
   * @param E0  start energy [GeV]
   * @param E1  end energy [GeV]
   * @return    distance [m]
   */
  virtual double getX(double E0, double E1) const = 0;

protected:
  JGeane() = default;
  JGeane(const JGeane&) = default;
  JGeane(JGeane&&) = default;
  JGeane& operator=(const JGeane&) = default;
  JGeane& operator=(JGeane&&) = default;

  // Declared after the operations, so that these keep the first four slots in their order.
  virtual ~JGeane() = default;
};

/**
 * One parameter pair (a, b) for all energies.
 */
class JGeane_t : public JGeane {
public:
  /**
   * @param A  constant term a [GeV/m]
   * @param B  proportional term b [1/m]
   */
  JGeane_t(double A, double B) : a(A), b(B) {}

  double getA() const override { return a; }

  double getB() const override { return b; }

  /**
   * max(0, (E + a/b) * exp(-b * dx) - a/b).
   *
   * Evaluated as E * exp(-b * dx) - a * (1 - exp(-b * dx)) / b, the same value without the
   * cancellation of two large terms at low energy: a distance of 0 gives exactly E. With b = 0
   * the loss is linear (E - a * dx), the limit of the formula, so that nothing is divided by
   * zero. A result that is not a number is passed on as such.
   */
  double getE(double E, double dx) const override {
    const double E1 = (b != 0.0 ? E * std::exp(-b * dx) + a * std::expm1(-b * dx) / b : E - a * dx);

    return (E1 < 0.0 ? 0.0 : E1);
  }

  /**
   * -ln((E1 * b + a) / (E0 * b + a)) / b.
   *
   * For a ratio close to 1 it is evaluated as -ln(1 + b * (E1 - E0) / (E0 * b + a)) / b, which
   * stays precise when E1 is close to E0 (equal energies give exactly 0). No bound is applied:
   * E1 above E0 gives a negative distance. With b = 0 the distance is (E0 - E1) / a; with
   * a = b = 0 no energy is ever lost, so the distance is infinite (signed as E0 - E1) unless E1
   * equals E0.
   */
  double getX(double E0, double E1) const override {
    if (b != 0.0) {
      const double r = (E1 * b + a) / (E0 * b + a);

      if (std::fabs(r - 1.0) < 0.5) {
        return -std::log1p(b * (E1 - E0) / (E0 * b + a)) / b;
      }

      return -std::log(r) / b;
    }

    if (a != 0.0) {
      return (E0 - E1) / a;
    }

    const double dE = E0 - E1;

    if (dE == 0.0 || std::isnan(dE)) {
      return dE;
    }

    return std::copysign(std::numeric_limits<double>::infinity(), dE);
  }

private:
  double a;
  double b;
};

}  // namespace JPHYSICS

#endif
