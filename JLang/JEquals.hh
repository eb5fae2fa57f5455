#ifndef JLANG_JEQUALS_HH
#define JLANG_JEQUALS_HH

#include "JLang/JNullType.hh"

namespace JLANG {

/**
 * Supplies `==` and `!=` for a class that provides `bool equals(const JSecond_t&) const`.
 *
 * Derive `JFirst_t` from `JEquals<JFirst_t, JSecond_t>`; with the default second type,
 * objects of `JFirst_t` are compared with each other.
 */
template <class JFirst_t, class JSecond_t = JNullType>
struct JEquals {
  friend bool operator==(const JFirst_t& first, const JSecond_t& second) { return first.equals(second); }
  friend bool operator!=(const JFirst_t& first, const JSecond_t& second) { return !first.equals(second); }
  friend bool operator==(const JSecond_t& second, const JFirst_t& first) { return first.equals(second); }
  friend bool operator!=(const JSecond_t& second, const JFirst_t& first) { return !first.equals(second); }
};

/// Comparison of objects of one class.
template <class JFirst_t>
struct JEquals<JFirst_t, JNullType> {
  friend bool operator==(const JFirst_t& first, const JFirst_t& second) { return first.equals(second); }
  friend bool operator!=(const JFirst_t& first, const JFirst_t& second) { return !first.equals(second); }
};

}  // namespace JLANG

#endif
