/*
 * Checks that JExactSum returns the exact sum of its terms rounded once to the nearest double,
 * ties to even. Known sums cover the edges of the number range, and random sums are compared with
 * partialsSum, which reaches the same result by another algorithm. Order, grouping and merging of
 * the terms must not change the result. Integers added with a shift must agree with the doubles
 * they stand for. Results are mostly compared as bit patterns.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <vector>

#include "JTools/JExactSum.hh"

using JTOOLS::JExactSum;

namespace {

const double MIN_SUBNORMAL = std::numeric_limits<double>::denorm_min();
const double MAX = std::numeric_limits<double>::max();
const double INF = std::numeric_limits<double>::infinity();
const double EPSILON = std::numeric_limits<double>::epsilon();  // 2^-52

// Comparing bits tells 0.0 from -0.0, which == takes as equal, and allows no tolerance in the last
// place.
std::uint64_t bitsOf(const double x)
{
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  return bits;
}

double exactSum(const std::vector<double>& terms)
{
  JExactSum sum;
  for (const double x : terms) {
    sum.add(x);
  }
  return sum.get();
}

/**
 * Correctly rounded sum by a different method: Shewchuk's non-overlapping partials with
 * the final half-way correction (the algorithm of Python's math.fsum).  Terms must stay
 * clear of overflow.
 */
double partialsSum(const std::vector<double>& terms)
{
  // After each term the partials are ordered by increasing magnitude, do not overlap, and add up
  // exactly to the terms so far.
  std::vector<double> partials;

  for (double x : terms) {
    std::size_t i = 0;
    for (double y : partials) {
      // The error term below is exact only if x is the larger of the two in magnitude.
      if (std::fabs(x) < std::fabs(y)) {
        std::swap(x, y);
      }
      const double hi = x + y;
      const double lo = y - (hi - x);
      if (lo != 0.0) {
        // At most one value is written for each one read, so i never passes the element the loop
        // is at, and the list can be rewritten in place.
        partials[i++] = lo;
      }
      x = hi;
    }
    partials.resize(i);
    partials.push_back(x);
  }

  std::size_t n = partials.size();
  double hi = 0.0;
  double lo = 0.0;

  // Adds from the largest partial down and stops at the first inexact step; the partials left are
  // too small to matter except in a tie.
  if (n > 0) {
    hi = partials[--n];
    while (n > 0) {
      const double x = hi;
      const double y = partials[--n];
      hi = x + y;
      lo = y - (hi - x);
      if (lo != 0.0) {
        break;
      }
    }
    // A tie was rounded to even, but the next partial shows that the true sum lies beyond the
    // half-way point. For 1, 2^-53 and 2^-1074 the partials are those three, hi is 1 and lo is
    // 2^-53. Then y is 2^-52, x is 1 + 2^-52, and x - hi gives y back, so hi moves up to x. If lo
    // were not exactly half a unit, x - hi would differ from y and hi would stay.
    if (n > 0 && ((lo < 0.0 && partials[n - 1] < 0.0) || (lo > 0.0 && partials[n - 1] > 0.0))) {
      const double y = lo * 2.0;
      const double x = hi + y;
      if (y == x - hi) {
        hi = x;
      }
    }
  }

  return hi;
}

}  // namespace

TEST(ExactSum, SumsOfKnownValue)
{
  struct Case {
    const char* what;
    std::vector<double> terms;
    double expected;
  };

  // The last unit of MAX is 2^971, so 2^970 is exactly half of it. That tie goes to infinity, and
  // one smallest subnormal less keeps MAX.
  const std::vector<Case> cases = {
      {"empty", {}, 0.0},
      {"cancellation leaves the small term", {1e100, 1.0, -1e100}, 1.0},
      {"cancellation to zero", {0.1, 0.2, -0.1, -0.2}, 0.0},
      {"0.1 ten times", std::vector<double>(10, 0.1), 1.0},
      {"tie rounds to even (down)", {1.0, EPSILON / 2}, 1.0},
      {"tie rounds to even (up)", {1.0 + EPSILON, EPSILON / 2}, 1.0 + 2 * EPSILON},
      {"just above a tie rounds up", {1.0, EPSILON / 2, MIN_SUBNORMAL}, 1.0 + EPSILON},
      {"just below a tie rounds down", {1.0, EPSILON / 2, -MIN_SUBNORMAL}, 1.0},
      {"subnormals add exactly", {MIN_SUBNORMAL, MIN_SUBNORMAL, MIN_SUBNORMAL}, 3 * MIN_SUBNORMAL},
      {"subnormals cross into the normals", {std::numeric_limits<double>::min() / 2, std::numeric_limits<double>::min() / 2},
       std::numeric_limits<double>::min()},
      {"negative result", {-3.5, 1.25, -0.75}, -3.0},
      {"largest values cancel", {MAX, MAX, -MAX}, MAX},
      {"overflow rounds to infinity", {MAX, MAX}, INF},
      {"negative overflow", {-MAX, -MAX}, -INF},
      {"largest value plus half its last unit overflows (tie, to even)", {MAX, std::ldexp(1.0, 970)}, INF},
      {"largest value plus less than half its last unit stays",
       {MAX, std::ldexp(1.0, 970), -MIN_SUBNORMAL}, MAX},
      {"infinity", {1.0, INF}, INF},
      {"negative infinity", {1.0, -INF, 2.0}, -INF},
  };

  for (const Case& test : cases) {
    EXPECT_EQ(bitsOf(exactSum(test.terms)), bitsOf(test.expected)) << test.what << ": " << exactSum(test.terms);
  }

  // A NaN is unequal to itself and its bits may vary, hence isnan.
  EXPECT_TRUE(std::isnan(exactSum({INF, -INF})));
  EXPECT_TRUE(std::isnan(exactSum({1.0, std::numeric_limits<double>::quiet_NaN()})));
  EXPECT_EQ(bitsOf(exactSum({-0.0})), bitsOf(0.0)) << "an exact zero has no sign";
}

TEST(ExactSum, CorrectlyRoundedWhateverTheOrderAndGrouping)
{
  std::mt19937_64 random(20261224);
  std::uniform_real_distribution<double> mantissa(-1.0, 1.0);
  // Even trials spread over nearly the whole range of doubles, some terms vanishing to zero. Odd
  // trials divide the exponent by 40, giving -27 to 22, so that the terms overlap closely. The
  // upper ends leave room for 2100 terms without overflow.
  std::uniform_int_distribution<int> exponent(-1100, 900);

  for (int trial = 0; trial != 20; ++trial) {

    std::vector<double> terms;
    for (int i = 0; i != 2000; ++i) {
      terms.push_back(std::ldexp(mantissa(random), trial % 2 == 0 ? exponent(random) : exponent(random) / 40));
    }
    // large terms that cancel, so that the small ones decide the result
    for (int i = 0; i != 50; ++i) {
      const double x = std::ldexp(mantissa(random), 950);
      terms.push_back(x);
      terms.push_back(-x);
    }

    const double reference = partialsSum(terms);
    ASSERT_EQ(bitsOf(exactSum(terms)), bitsOf(reference)) << "trial " << trial;

    std::shuffle(terms.begin(), terms.end(), random);
    EXPECT_EQ(bitsOf(exactSum(terms)), bitsOf(reference)) << "shuffled, trial " << trial;

    // partial sums of uneven groups merged in reverse order, as threads or processes would
    std::vector<JExactSum> parts(7);
    for (std::size_t i = 0; i != terms.size(); ++i) {
      // Squares modulo 7 are only 0, 1, 2 or 4, so groups 3, 5 and 6 stay empty and the merge also
      // meets sums without terms.
      parts[(i * i) % parts.size()].add(terms[i]);
    }
    JExactSum merged;
    for (auto part = parts.rbegin(); part != parts.rend(); ++part) {
      merged += *part;
    }
    EXPECT_EQ(bitsOf(merged.get()), bitsOf(reference)) << "merged, trial " << trial;

    JExactSum whole;
    for (const double x : terms) {
      whole.add(x);
    }
    EXPECT_TRUE(merged.equals(whole));
  }
}

TEST(ExactSum, ManyTermsPassTheirCarriesOn)
{
  // more additions of the largest digit than a word holds before its carries are passed on
  const std::int64_t n = (std::int64_t(1) << 30) + 12345;
  JExactSum sum;

  for (std::int64_t i = 0; i != n; ++i) {
    sum.add(std::int64_t(0xffffffff), 0);
  }

  // Both factors are exact doubles, so the product is rounded once. It is near 2^62, which the
  // shift takes to about 2^-1012, still a normal number, so ldexp rounds nothing further.
  EXPECT_EQ(sum.get(), std::ldexp(static_cast<double>(n) * 0xffffffff, -JExactSum::UNIT_SHIFT));

  // The product is just above 2^62 and fits a signed 64-bit integer. One term has to cancel all
  // the additions, through every carry.
  sum.add(-n * std::int64_t(0xffffffff), 0);
  EXPECT_EQ(bitsOf(sum.get()), bitsOf(0.0));
}

TEST(ExactSum, ShiftedIntegersEqualTheirDoubles)
{
  // integer x 2^(shift - 1074) is the double ldexp(integer, shift - 1074)
  const std::vector<std::pair<std::int64_t, int>> terms = {
      {1, 0}, {-(std::int64_t(1) << 52), 26}, {(std::int64_t(1) << 53) - 1, 1074}, {-123456789, 1074 + 30},
      {std::numeric_limits<std::int64_t>::min(), 1000}, {std::numeric_limits<std::int64_t>::max(), 1500}};

  JExactSum integers;
  std::vector<double> doubles;

  for (const auto& term : terms) {
    integers.add(term.first, term.second);
    // All the integers but the int64 maximum fit in 53 significant bits and convert exactly; the
    // maximum becomes 2^63.
    doubles.push_back(std::ldexp(static_cast<double>(term.first), term.second - JExactSum::UNIT_SHIFT));
  }

  // the int64 maximum is not a double; it differs from its double by 1 x 2^(1500 - 1074)
  JExactSum expected;
  for (const double x : doubles) {
    expected.add(x);
  }
  expected.add(-1, 1500);

  EXPECT_TRUE(integers.equals(expected));
  EXPECT_EQ(bitsOf(integers.get()), bitsOf(expected.get()));
}
