#ifndef JTOOLS_JRANGE_HH
#define JTOOLS_JRANGE_HH

#include <functional>
#include <limits>

namespace JTOOLS {

/**
 * Closed interval [lower, upper] of values of type T, compared with std::less.
 * The limits are stored as given, without reordering.
 */
template <class T>
class JRange {
public:
  /** The whole axis: from the lowest to the highest finite value. */
  JRange() : lower(std::numeric_limits<T>::lowest()), upper(std::numeric_limits<T>::max()) {}

  JRange(const T& x, const T& y) : lower(x), upper(y) {}

  const T& getLowerLimit() const { return lower; }
  const T& getUpperLimit() const { return upper; }

  void setLowerLimit(const T& x) { lower = x; }
  void setUpperLimit(const T& y) { upper = y; }
  void setRange(const T& x, const T& y) { lower = x; upper = y; }

  /** Both limits equal: neither is less than the other. */
  bool equals(const JRange& range) const
  {
    return same(lower, range.lower) && same(upper, range.upper);
  }

private:
  static bool same(const T& a, const T& b)
  {
    const std::less<T> less;
    return !less(a, b) && !less(b, a);
  }

protected:
  T lower;
  T upper;
};

}  // namespace JTOOLS

#endif
