#ifndef JTOOLS_JEXACTSUM_HH
#define JTOOLS_JEXACTSUM_HH

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>

namespace JTOOLS {

/**
 * Exact sum of doubles, rounded once when it is read.
 *
 * Every finite double is an integer multiple of 2^-1074 (the smallest subnormal), so the
 * sum is kept as one wide integer in that unit: a fixed-point number of 2208 bits, enough
 * for the sum of 2^100 doubles of the largest magnitude.  Additions are exact, so the
 * result depends neither on the order of the terms nor on how partial sums are merged:
 * the sums of one thread, of many threads and of many processes are bit for bit equal.
 * get() rounds the exact value to the nearest double, ties to even, as an exactly
 * computed sum rounded once (for example Python's math.fsum) does.
 *
 * The integer is stored in digits of 32 bits held in 64-bit signed words: a word takes
 * 2^31 additions before the carries are passed on, which happens on its own.
 *
 * Infinite and undefined terms are not part of the integer: they are remembered, and get()
 * then gives what an IEEE sum would (NaN, or an infinity of the sign of the terms).
 */
class JExactSum {
public:
  /// Bits below the unit of the smallest subnormal: the unit is 2^-UNIT_SHIFT.
  static constexpr int UNIT_SHIFT = 1074;

  JExactSum() { clear(); }

  /// The empty sum, 0.
  void clear()
  {
    std::memset(digits, 0, sizeof(digits));
    pending = 0;
    nan = false;
    positiveInfinity = false;
    negativeInfinity = false;
  }

  /// Adds a double.
  JExactSum& add(const double x)
  {
    std::uint64_t bits;
    std::memcpy(&bits, &x, sizeof(bits));

    const int exponent = static_cast<int>((bits >> 52) & 0x7ff);
    const std::int64_t fraction = static_cast<std::int64_t>(bits & ((std::uint64_t(1) << 52) - 1));
    const bool negative = (bits >> 63) != 0;

    if (exponent == 0x7ff) {  // infinite or not a number
      if (fraction != 0) {
        nan = true;
      } else if (negative) {
        negativeInfinity = true;
      } else {
        positiveInfinity = true;
      }
      return *this;
    }

    if (exponent == 0) {  // zero or subnormal: fraction x 2^-1074
      if (fraction != 0) {
        add(negative ? -fraction : fraction, 0);
      }
      return *this;
    }

    // normal: (2^52 + fraction) x 2^(exponent - 1075) = (2^52 + fraction) x 2^(exponent - 1) units
    const std::int64_t mantissa = fraction | (std::int64_t(1) << 52);

    return add(negative ? -mantissa : mantissa, exponent - 1);
  }

  /**
   * Adds integer x 2^(shift - UNIT_SHIFT), for a shift from 0 to MAXIMUM_SHIFT.
   * The sum of the terms this gets stays exact (and the digits are carried on their own).
   */
  JExactSum& add(const std::int64_t integer, const int shift)
  {
    if (integer == 0) {
      return *this;
    }

    const bool negative = integer < 0;
    // |integer| as unsigned, also for the lowest int64
    const std::uint64_t magnitude = negative ? ~static_cast<std::uint64_t>(integer) + 1 : static_cast<std::uint64_t>(integer);

    const int word = shift / DIGIT_BITS;
    const unsigned __int128 value = static_cast<unsigned __int128>(magnitude) << (shift % DIGIT_BITS);

    for (int i = 0; i != 3; ++i) {
      const std::int64_t part = static_cast<std::int64_t>(static_cast<std::uint64_t>(value >> (i * DIGIT_BITS)) & DIGIT_MASK);
      digits[word + i] += negative ? -part : part;
    }

    if (++pending == MAXIMUM_PENDING) {
      normalise();
    }

    return *this;
  }

  JExactSum& operator+=(const double x) { return add(x); }

  /// Adds another exact sum; the result is the exact sum of both sets of terms.
  JExactSum& operator+=(const JExactSum& sum)
  {
    JExactSum other(sum);

    other.normalise();
    normalise();

    for (int i = 0; i != NUMBER_OF_DIGITS; ++i) {
      digits[i] += other.digits[i];
    }

    pending = 1;
    nan = nan || other.nan;
    positiveInfinity = positiveInfinity || other.positiveInfinity;
    negativeInfinity = negativeInfinity || other.negativeInfinity;

    return *this;
  }

  /// The exact sum rounded to the nearest double, ties to even.
  double get() const { return getScaled(0); }

  /**
   * The exact sum times 2^exponent, rounded once to the nearest double (ties to even) where the
   * result is normal: the mean of a sum that exceeds the largest double is getScaled(-k) / n x 2^k.
   */
  double getScaled(const int exponent) const
  {
    if (nan || (positiveInfinity && negativeInfinity)) {
      return std::numeric_limits<double>::quiet_NaN();
    }
    if (positiveInfinity) {
      return std::numeric_limits<double>::infinity();
    }
    if (negativeInfinity) {
      return -std::numeric_limits<double>::infinity();
    }

    JExactSum magnitude(*this);

    magnitude.normalise();

    const bool negative = magnitude.digits[NUMBER_OF_DIGITS - 1] < 0;

    if (negative) {
      for (std::int64_t& digit : magnitude.digits) {
        digit = -digit;
      }
      magnitude.normalise();
    }

    int top = NUMBER_OF_DIGITS - 1;

    while (top >= 0 && magnitude.digits[top] == 0) {
      --top;
    }

    if (top < 0) {
      return 0.0;
    }

    // number of bits of the integer
    const int length = top * DIGIT_BITS + (64 - __builtin_clzll(static_cast<std::uint64_t>(magnitude.digits[top])));

    double result;

    if (length <= 53) {  // exact: a subnormal or a normal of the lowest binade(s)
      result = std::ldexp(static_cast<double>(magnitude.getBits(0)), exponent - UNIT_SHIFT);
    } else {
      const int low = length - 64;  // may be negative: then the integer has fewer than 64 bits
      std::uint64_t bits = low >= 0 ? magnitude.getBits(low) : magnitude.getBits(0) << -low;
      const bool sticky = low > 0 && magnitude.any(low);

      std::uint64_t mantissa = bits >> 11;
      const std::uint64_t rest = bits & 0x7ff;

      if (rest > 0x400 || (rest == 0x400 && (sticky || (mantissa & 1) != 0))) {
        ++mantissa;  // 2^53 at most, still exact as a double
      }

      result = std::ldexp(static_cast<double>(mantissa), length - 53 - UNIT_SHIFT + exponent);  // overflows to infinity
    }

    return negative ? -result : result;
  }

  /**
   * The mean of count terms of this sum: the exact sum divided by count, also where the sum
   * itself exceeds the largest double (its terms being finite).
   */
  double getMean(const double count) const
  {
    const double sum = get();
    if (std::isfinite(sum) || nan || positiveInfinity || negativeInfinity) {
      return sum / count;
    }
    constexpr int SCALE = 128;
    return std::ldexp(getScaled(-SCALE) / count, SCALE);
  }

  /// Whether both sums are equal: the same exact value and the same non-finite terms.
  bool equals(const JExactSum& sum) const
  {
    JExactSum a(*this);
    JExactSum b(sum);

    a.normalise();
    b.normalise();

    return std::memcmp(a.digits, b.digits, sizeof(digits)) == 0 && a.nan == b.nan &&
           a.positiveInfinity == b.positiveInfinity && a.negativeInfinity == b.negativeInfinity;
  }

  /// Largest shift of add(integer, shift).
  static constexpr int MAXIMUM_SHIFT = 2144 - 64;

private:
  static constexpr int DIGIT_BITS = 32;
  static constexpr int NUMBER_OF_DIGITS = 69;  // the last one holds the sign and the carries beyond
  static constexpr std::int64_t DIGIT_MASK = (std::int64_t(1) << DIGIT_BITS) - 1;
  static constexpr std::int64_t MAXIMUM_PENDING = std::int64_t(1) << 30;

  /// Passes the carries on: every digit but the last in [0, 2^32), the last one signed.
  void normalise()
  {
    for (int i = 0; i != NUMBER_OF_DIGITS - 1; ++i) {
      const std::int64_t carry = digits[i] >> DIGIT_BITS;  // arithmetic shift: floor division
      digits[i] -= carry * (std::int64_t(1) << DIGIT_BITS);
      digits[i + 1] += carry;
    }
    pending = 0;
  }

  /// The 64 bits from bit `low` on of a normalised, non-negative integer.
  std::uint64_t getBits(const int low) const
  {
    const int word = low / DIGIT_BITS;
    const int offset = low % DIGIT_BITS;
    unsigned __int128 value = 0;

    for (int i = 2; i >= 0; --i) {
      value <<= DIGIT_BITS;
      if (word + i < NUMBER_OF_DIGITS) {
        value |= static_cast<std::uint64_t>(digits[word + i]);
      }
    }

    return static_cast<std::uint64_t>(value >> offset);
  }

  /// Whether any bit below bit `low` of a normalised, non-negative integer is set.
  bool any(const int low) const
  {
    const int word = low / DIGIT_BITS;

    for (int i = 0; i != word; ++i) {
      if (digits[i] != 0) {
        return true;
      }
    }

    return (digits[word] & ((std::int64_t(1) << (low % DIGIT_BITS)) - 1)) != 0;
  }

  std::int64_t digits[NUMBER_OF_DIGITS];
  std::int64_t pending;  ///< additions since the carries were last passed on
  bool nan;
  bool positiveInfinity;
  bool negativeInfinity;
};

}  // namespace JTOOLS

#endif
