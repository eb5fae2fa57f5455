#ifndef JPHYSICS_JGEANEWATER_HH
#define JPHYSICS_JGEANEWATER_HH

#include <cmath>
#include <iterator>
#include <map>
#include <utility>

#include "JPhysics/JGeane.hh"

namespace JPHYSICS {

/**
 * Energy loss of a muon in water, with parameters that change with the energy.
 *
 * Each entry of the map holds the parameters for energies above its key [GeV], up to and
 * including the next key. For energy E the entry with the largest key strictly below E applies.
 */
class JGeaneWater : public JGeane, public std::map<double, JGeane_t> {
public:
  /** Cherenkov threshold energy of a muon in water [GeV]; below it nothing is lost. */
  static constexpr double Emin = 0.15331092962874532;

  /** Fills the map with the three energy ranges, in ascending order. */
  JGeaneWater() {
    // The literals are the stored doubles; b of 30 GeV and both values of 35300 GeV are not
    // the nearest doubles of their rounded texts (0.00035292, -0.6747, 0.000379908).
    insert(std::make_pair(0.0, JGeane_t(0.23874, 0.0016089)));
    insert(std::make_pair(30.0, JGeane_t(0.277146, 0.00035292000000000006)));
    insert(std::make_pair(35300.0, JGeane_t(-0.6747000000000001, 0.00037990800000000004)));
  }

  /** Fixed constant, independent of the map. */
  double getA() const override { return 0.23874; }

  /** Fixed constant, independent of the map (b of the 30 GeV entry). */
  double getB() const override { return 0.00035292000000000006; }

  /**
   * Energy left after distance dx, walking the energy ranges downwards until the distance is
   * spent; at most one step per entry.
   *
   * An energy not above Emin (also one below zero) is returned unchanged; a distance longer
   * than the whole range down to the lowest key gives that key (0 GeV).
   * A value that is not a number, in E or dx, gives one that is not a number.
   */
  double getE(double E, double dx) const override {
    if (!(E > Emin)) {
      return E;
    }

    const_iterator i = getEntry(E);

    if (i == end()) {
      return E;  // no entry below E; only possible if the map was changed
    }

    for (;;) {
      const double x = i->second.getX(E, i->first);  // to the lower edge of this range

      if (!(x <= dx)) {  // i.e. x > dx, or dx not a number
        return i->second.getE(E, dx);
      }

      dx -= x;
      E = i->first;

      if (i == begin()) {
        return E;
      }

      --i;
    }
  }

  /**
   * Distance over which the energy falls from E0 to E1: the sum of the distances in each
   * range passed, from E0 down to E1 or down to the lowest key (0 GeV), whichever comes first.
   *
   * A start energy not above Emin gives 0 (NaN for a start energy that is not a number).
   * A value of E1 that is not a number gives one that is not a number.
   */
  double getX(double E0, double E1) const override {
    if (!(E0 > Emin)) {
      return (std::isnan(E0) ? E0 : 0.0);
    }

    const_iterator i = getEntry(E0);

    if (i == end()) {
      return 0.0;  // no entry below E0; only possible if the map was changed
    }

    double E = E0;
    double S = 0.0;

    for (;;) {
      if (!(E1 <= i->first)) {  // i.e. E1 > key, or E1 not a number
        return S + i->second.getX(E, E1);
      }

      S += i->second.getX(E, i->first);
      E = i->first;

      if (i == begin()) {
        return S;
      }

      --i;
    }
  }

private:
  /** Entry with the largest key strictly below E, or end() if there is none. */
  const_iterator getEntry(double E) const {
    const_iterator i = lower_bound(E);

    return (i == begin() ? end() : std::prev(i));
  }
};

// Both objects have internal linkage: every module that includes this header has its own
// pair, built at load in this order (water, then rock) and destroyed at unload in reverse.

/** Energy loss in water. */
static const JGeaneWater gWater;

/** Energy loss in rock. */
static const JGeane_t gRock(0.636795, 0.0010812);

}  // namespace JPHYSICS

#endif
