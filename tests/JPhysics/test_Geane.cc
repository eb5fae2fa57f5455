#include <cmath>
#include <limits>
#include <map>
#include <memory>
#include <type_traits>
#include <utility>

#include <gtest/gtest.h>

#include "JPhysics/JGeane.hh"
#include "JPhysics/JGeaneWater.hh"

using JPHYSICS::gRock;
using JPHYSICS::gWater;
using JPHYSICS::JGeane;
using JPHYSICS::JGeane_t;
using JPHYSICS::JGeaneWater;

namespace {

// --- The interface cannot be deleted through ----------------------------------------------

template <class T, class = void>
struct is_deletable : std::false_type {};

template <class T>
struct is_deletable<T, std::void_t<decltype(delete std::declval<T*>())>> : std::true_type {};

static_assert(std::is_abstract_v<JGeane>);
static_assert(!std::is_destructible_v<JGeane>, "the destructor of JGeane must not be public");
static_assert(!is_deletable<JGeane>::value, "deleting through JGeane* must not compile");
static_assert(std::has_virtual_destructor_v<JGeane>, "derived classes are destroyed as a whole");
static_assert(is_deletable<JGeaneWater>::value && is_deletable<JGeane_t>::value);
static_assert(std::is_destructible_v<JGeaneWater> && std::is_destructible_v<JGeane_t>);
static_assert(std::is_base_of_v<JGeane, JGeaneWater> && std::is_base_of_v<JGeane, JGeane_t>);
static_assert(std::is_base_of_v<std::map<double, JGeane_t>, JGeaneWater>);
static_assert(std::is_same_v<decltype(gWater), const JGeaneWater>);
static_assert(std::is_same_v<decltype(gRock), const JGeane_t>);

constexpr double NaN = std::numeric_limits<double>::quiet_NaN();
constexpr double Inf = std::numeric_limits<double>::infinity();

/** The parameter pairs of the water table, built independently of JGeaneWater. */
const JGeane_t water0(0.23874, 0.0016089);
const JGeane_t water30(0.277146, 0.00035292000000000006);
const JGeane_t water35300(-0.6747000000000001, 0.00037990800000000004);

/** Relative tolerance for comparisons with values evaluated in high precision. */
void expectRelative(double value, double expected, double tolerance = 1.0e-12) {
  EXPECT_NEAR(value, expected, tolerance * std::fabs(expected)) << "expected " << expected;
}

}  // namespace

TEST(JGeane, UsableThroughTheInterface) {
  const JGeane& water = gWater;
  const JGeane& rock = gRock;

  EXPECT_EQ(water.getE(1000.0, 100.0), gWater.getE(1000.0, 100.0));
  EXPECT_EQ(rock.getX(100.0, 10.0), gRock.getX(100.0, 10.0));

  // Owned and deleted through their own type.
  std::unique_ptr<JGeaneWater> p = std::make_unique<JGeaneWater>(gWater);
  EXPECT_EQ(p->getE(1000.0, 100.0), gWater.getE(1000.0, 100.0));
}

TEST(JGeaneWater, StoredDoubles) {
  ASSERT_EQ(gWater.size(), 3u);

  auto i = gWater.begin();
  EXPECT_EQ(i->first, 0.0);
  EXPECT_EQ(i->second.getA(), 0.23874);
  EXPECT_EQ(i->second.getB(), 0.0016089);
  ++i;
  EXPECT_EQ(i->first, 30.0);
  EXPECT_EQ(i->second.getA(), 0.277146);
  EXPECT_EQ(i->second.getB(), 0.00035292000000000006);
  EXPECT_NE(i->second.getB(), 0.00035292);
  ++i;
  EXPECT_EQ(i->first, 35300.0);
  EXPECT_EQ(i->second.getA(), -0.6747000000000001);
  EXPECT_NE(i->second.getA(), -0.6747);
  EXPECT_EQ(i->second.getB(), 0.00037990800000000004);
  EXPECT_NE(i->second.getB(), 0.000379908);

  EXPECT_EQ(JGeaneWater::Emin, 0.15331092962874532);

  EXPECT_EQ(gRock.getA(), 0.636795);
  EXPECT_EQ(gRock.getB(), 0.0010812);
}

TEST(JGeaneWater, ConstantsDoNotFollowTheMap) {
  EXPECT_EQ(gWater.getA(), 0.23874);
  EXPECT_EQ(gWater.getB(), 0.00035292000000000006);

  JGeaneWater water;
  water.clear();
  water.emplace(0.0, JGeane_t(1.0, 1.0));

  EXPECT_EQ(water.getA(), 0.23874);
  EXPECT_EQ(water.getB(), 0.00035292000000000006);
}

TEST(JGeaneWater, NotAboveMinimumEnergy) {
  EXPECT_EQ(gWater.getE(0.1, 100.0), 0.1);
  EXPECT_EQ(gWater.getX(0.1, 0.0), 0.0);

  EXPECT_EQ(gWater.getE(JGeaneWater::Emin, 1.0e6), JGeaneWater::Emin);
  EXPECT_EQ(gWater.getX(JGeaneWater::Emin, 0.0), 0.0);

  EXPECT_EQ(gWater.getE(0.0, 10.0), 0.0);
  EXPECT_EQ(gWater.getE(-5.0, 10.0), -5.0);
  EXPECT_EQ(gWater.getX(-5.0, -10.0), 0.0);

  // Just above the minimum energy the muon loses energy.
  const double E = std::nextafter(JGeaneWater::Emin, 1.0);
  EXPECT_LT(gWater.getE(E, 1.0e-3), E);
  EXPECT_GT(gWater.getX(E, 0.0), 0.0);
}

TEST(JGeaneWater, NoDistanceAndLongDistance) {
  for (double E : {0.2, 10.0, 30.0, 1000.0, 35300.0, 1.0e5, 1.0e8}) {
    SCOPED_TRACE(E);
    EXPECT_EQ(gWater.getE(E, 0.0), E);
    EXPECT_EQ(gWater.getX(E, E), 0.0);
    EXPECT_EQ(gWater.getE(E, 1.0e6), 0.0);
    EXPECT_EQ(gWater.getE(E, Inf), 0.0);
  }
}

TEST(JGeaneWater, RangeBoundaries) {
  // Exactly 30 GeV lies in the lowest range: only the parameters of key 0 take part.
  EXPECT_EQ(gWater.getX(30.0, 10.0), water0.getX(30.0, 10.0));
  EXPECT_EQ(gWater.getE(30.0, 10.0), water0.getE(30.0, 10.0));
  EXPECT_NE(water30.getX(30.0, 10.0), water0.getX(30.0, 10.0));

  // Just above 30 GeV the 30 GeV entry applies.
  for (double E : {30.001, 31.0}) {
    SCOPED_TRACE(E);
    const double E1 = 30.0 + 0.5 * (E - 30.0);
    EXPECT_EQ(gWater.getX(E, E1), water30.getX(E, E1));
    EXPECT_NE(gWater.getX(E, E1), water0.getX(E, E1));

    const double dx = 0.5 * water30.getX(E, 30.0);
    EXPECT_EQ(gWater.getE(E, dx), water30.getE(E, dx));
    EXPECT_NE(gWater.getE(E, dx), water0.getE(E, dx));
  }

  // The smallest energy above 30 GeV: what is left of the range is a rounding error.
  const double E = std::nextafter(30.0, 31.0);
  EXPECT_DOUBLE_EQ(gWater.getX(E, 0.0), water0.getX(30.0, 0.0));
  EXPECT_DOUBLE_EQ(gWater.getE(E, 10.0), water0.getE(30.0, 10.0));

  // Exactly 35300 GeV lies in the middle range, above it the last entry applies.
  EXPECT_EQ(gWater.getX(35300.0, 35000.0), water30.getX(35300.0, 35000.0));
  EXPECT_EQ(gWater.getX(40000.0, 36000.0), water35300.getX(40000.0, 36000.0));
  EXPECT_NE(gWater.getX(40000.0, 36000.0), water30.getX(40000.0, 36000.0));
  EXPECT_EQ(gWater.getE(40000.0, 10.0), water35300.getE(40000.0, 10.0));
}

TEST(JGeaneWater, DistanceIsSumOverRanges) {
  EXPECT_DOUBLE_EQ(gWater.getX(1000.0, 10.0), water30.getX(1000.0, 30.0) + water0.getX(30.0, 10.0));
  EXPECT_DOUBLE_EQ(gWater.getX(1.0e5, 10.0), water35300.getX(1.0e5, 35300.0) +
                                                 water30.getX(35300.0, 30.0) + water0.getX(30.0, 10.0));

  // Values evaluated with 50 significant digits from the same parameters.
  expectRelative(gWater.getX(1000.0, 10.0), 2294.7802826013195244531969338560701962606390676616);
  expectRelative(gWater.getX(1.0e5, 0.0), 13683.284467928120262059021295051091162549060139523);
  expectRelative(gWater.getE(1000.0, 100.0), 938.09224966789894766675384262312027689748611321541);
  expectRelative(gWater.getE(1000.0, 2000.0), 96.09433610931864630403934482112534865664969445678);

  // An end energy below 0 gives the whole range down to 0.
  const double full = water30.getX(1000.0, 30.0) + water0.getX(30.0, 0.0);
  EXPECT_DOUBLE_EQ(gWater.getX(1000.0, 0.0), full);
  EXPECT_EQ(gWater.getX(1000.0, -5.0), gWater.getX(1000.0, 0.0));
  EXPECT_EQ(gWater.getX(1000.0, -Inf), gWater.getX(1000.0, 0.0));

  // The muon stops just beyond the full range, not before.
  EXPECT_GT(gWater.getE(1000.0, full * (1.0 - 1.0e-9)), 0.0);
  EXPECT_EQ(gWater.getE(1000.0, full * (1.0 + 1.0e-9)), 0.0);
}

TEST(JGeaneWater, DistanceOfEnergyAfterDistance) {
  for (double E0 : {0.2, 1.0, 10.0, 29.9, 30.0, 30.1, 100.0, 1000.0, 35300.0, 40000.0, 1.0e5, 1.0e8}) {
    const double full = gWater.getX(E0, 0.0);

    for (double dx : {0.0, 1.0e-3, 1.0, 10.0, 100.0, 1000.0, 5000.0, 1.0e4, 2.0e4}) {
      SCOPED_TRACE(testing::Message() << "E0 = " << E0 << ", dx = " << dx);

      if (dx < full) {
        const double E1 = gWater.getE(E0, dx);
        EXPECT_GT(E1, 0.0);
        EXPECT_LE(E1, E0);
        EXPECT_NEAR(gWater.getX(E0, E1), dx, 1.0e-9 * full);
      } else {
        EXPECT_EQ(gWater.getE(E0, dx), 0.0);
      }
    }
  }
}

TEST(JGeaneWater, OddInput) {
  EXPECT_TRUE(std::isnan(gWater.getE(NaN, 1.0)));
  EXPECT_TRUE(std::isnan(gWater.getE(10.0, NaN)));
  EXPECT_TRUE(std::isnan(gWater.getE(1.0e5, NaN)));
  EXPECT_TRUE(std::isnan(gWater.getX(NaN, 1.0)));
  EXPECT_TRUE(std::isnan(gWater.getX(10.0, NaN)));
  EXPECT_TRUE(std::isnan(gWater.getX(1.0e5, NaN)));

  EXPECT_EQ(gWater.getE(Inf, 1.0e6), Inf);
  EXPECT_EQ(gWater.getX(Inf, 10.0), Inf);

  // An end energy above the start energy gives a negative distance.
  EXPECT_LT(gWater.getX(10.0, 20.0), 0.0);
  EXPECT_EQ(gWater.getX(10.0, 10.0), 0.0);
}

TEST(JGeaneWater, ChangedMapIsSafe) {
  JGeaneWater water;
  water.clear();

  EXPECT_EQ(water.getE(10.0, 5.0), 10.0);
  EXPECT_EQ(water.getX(10.0, 5.0), 0.0);

  // No entry below the energy: nothing applies.
  water.emplace(100.0, JGeane_t(0.2, 0.001));
  EXPECT_EQ(water.getE(50.0, 5.0), 50.0);
  EXPECT_EQ(water.getX(50.0, 5.0), 0.0);

  // The walk stops at the lowest entry, whatever its key.
  EXPECT_EQ(water.getE(200.0, 1.0e6), 100.0);
  EXPECT_DOUBLE_EQ(water.getX(200.0, 0.0), JGeane_t(0.2, 0.001).getX(200.0, 100.0));
}

TEST(JGeane_t, Rock) {
  // Values evaluated with 50 significant digits.
  expectRelative(gRock.getE(100.0, 100.0), 29.39421666462311327614473506455191103083960688208);
  expectRelative(gRock.getE(1.0e4, 1000.0), 3002.6838723366662728213368217942318776120651228160);
  expectRelative(gRock.getX(100.0, 10.0), 129.47288847956898135562667253070526636819980575549);

  // No minimum energy.
  EXPECT_LT(gRock.getE(0.1, 0.01), 0.1);
  EXPECT_GT(gRock.getX(0.1, 0.05), 0.0);

  // No bound on the distance.
  EXPECT_DOUBLE_EQ(gRock.getX(10.0, 100.0), -gRock.getX(100.0, 10.0));

  for (double E : {0.1, 1.0, 100.0, 1.0e4, 1.0e8}) {
    SCOPED_TRACE(E);
    // Exact, also where a/b (589 GeV) is much larger than E.
    EXPECT_EQ(gRock.getE(E, 0.0), E);
    EXPECT_EQ(gRock.getX(E, E), 0.0);
    EXPECT_EQ(gRock.getE(E, 1.0e6), 0.0);

    const double full = gRock.getX(E, 0.0);
    for (double f : {0.0, 0.25, 0.5, 0.99}) {
      EXPECT_NEAR(gRock.getX(E, gRock.getE(E, f * full)), f * full, 1.0e-9 * full);
    }
    EXPECT_EQ(gRock.getE(E, full * (1.0 + 1.0e-9)), 0.0);
  }
}

TEST(JGeane_t, OddInput) {
  EXPECT_TRUE(std::isnan(gRock.getE(NaN, 1.0)));
  EXPECT_TRUE(std::isnan(gRock.getE(10.0, NaN)));
  EXPECT_TRUE(std::isnan(gRock.getX(NaN, 1.0)));
  EXPECT_EQ(gRock.getE(-5.0, 0.0), 0.0);
  EXPECT_EQ(gRock.getE(10.0, Inf), 0.0);

  // Without the proportional term the loss is linear.
  const JGeane_t linear(0.2, 0.0);
  EXPECT_DOUBLE_EQ(linear.getE(10.0, 10.0), 8.0);
  EXPECT_EQ(linear.getE(10.0, 100.0), 0.0);
  EXPECT_DOUBLE_EQ(linear.getX(10.0, 8.0), 10.0);
  EXPECT_DOUBLE_EQ(linear.getX(8.0, 10.0), -10.0);

  // A tiny proportional term is no worse than none.
  const JGeane_t almostLinear(0.2, 1.0e-300);
  EXPECT_DOUBLE_EQ(almostLinear.getE(10.0, 10.0), 8.0);
  EXPECT_DOUBLE_EQ(almostLinear.getX(10.0, 8.0), 10.0);

  // Without any loss the muon never stops.
  const JGeane_t none(0.0, 0.0);
  EXPECT_EQ(none.getE(10.0, 1.0e6), 10.0);
  EXPECT_EQ(none.getX(10.0, 10.0), 0.0);
  EXPECT_EQ(none.getX(10.0, 8.0), Inf);
  EXPECT_EQ(none.getX(8.0, 10.0), -Inf);
  EXPECT_TRUE(std::isnan(none.getX(NaN, 10.0)));
}
