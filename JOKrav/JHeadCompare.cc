// Comparison of headers: the records that match, how many, and the order of headers.
#include "JOKrav/JHead.hh"

#include <algorithm>
#include <vector>

#include "JLang/JException.hh"

namespace JOKRAV {

namespace {

/** Applies a function to each of the given members, in order. */
template <class JFunction_t, class... T>
void forEachMember(JFunction_t function, T JHead::*... member)
{
  (function(member), ...);
}

/** The members compared by getMatch, in order. */
template <class JFunction_t>
void forEachComparedMember(JFunction_t function)
{
  forEachMember(function, &JHead::cut_primary, &JHead::cut_seamuon, &JHead::cut_in, &JHead::cut_nu, &JHead::simul,
                &JHead::physics, &JHead::spectrum, &JHead::can, &JHead::fixedcan, &JHead::genvol,
                &JHead::coord_origin, &JHead::norma, &JHead::livetime, &JHead::seabottom, &JHead::depth,
                &JHead::tgen, &JHead::primary, &JHead::flux, &JHead::DAQ, &JHead::K40, &JHead::target);
}

template <class T>
bool matchValue(const T& first, const T& second)
{
  return first.match(second);
}

/** Lists match element by element, and have the same length. */
template <class T>
bool matchValue(const std::vector<T>& first, const std::vector<T>& second)
{
  const size_t n = std::min(first.size(), second.size());
  for (size_t i = 0; i != n; ++i) {
    if (!first[i].match(second[i])) {
      return false;
    }
  }
  return first.size() == second.size();
}

template <class T>
bool lessValue(const T& first, const T& second)
{
  return first.less(second);
}

/**
 * A shorter list is less than a longer one; lists of equal length are ordered
 * lexicographically: the first position where the elements differ decides.
 */
template <class T>
bool lessValue(const std::vector<T>& first, const std::vector<T>& second)
{
  if (first.size() != second.size()) {
    return first.size() < second.size();
  }
  for (size_t i = 0; i != first.size(); ++i) {
    if (first[i].less(second[i])) {
      return true;
    }
    if (second[i].less(first[i])) {
      return false;
    }
  }
  return false;
}

}  // namespace

JHead JHead::getMatch(const JHead& header) const
{
  JHead result(*this);
  result.clear();
  result.createUUID();

  forEachComparedMember([&](auto member) {
    if (this->is_valid(member) && header.is_valid(member) && matchValue(this->*member, header.*member)) {
      result.push(member);
    } else {
      result.erase(member);
    }
  });
  return result;
}

size_t JHead::getNumberOfMatches(const JHead& header) const
{
  size_t count = 1;  // UUID
  forEachComparedMember([&](auto member) {
    if (this->is_valid(member) && header.is_valid(member) && matchValue(this->*member, header.*member)) {
      ++count;
    }
  });
  return count;
}

bool JHead::less(const JHead& header) const
{
  int order = 0;  // -1: this is less, +1: header is less, 0: equal so far
  forEachMember(
      [&](auto member) {
        if (order == 0) {
          if (lessValue(this->*member, header.*member)) {
            order = -1;
          } else if (lessValue(header.*member, this->*member)) {
            order = +1;
          }
        }
      },
      &JHead::physics, &JHead::simul, &JHead::primary, &JHead::flux, &JHead::spectrum, &JHead::cut_primary,
      &JHead::cut_seamuon, &JHead::cut_in, &JHead::cut_nu, &JHead::genvol, &JHead::target);

  if (order != 0) {
    return order < 0;
  }
  if (is_valid(livetime) == is_valid(header.livetime) && is_valid(DAQ) == is_valid(header.DAQ) &&
      is_valid(K40) == is_valid(header.K40)) {
    return false;
  }
  THROW(JLANG::JException, "JHead::less() headers do not compare.");
}

size_t JHead::getMaximumNumberOfMatches()
{
  static const size_t count = [] {
    JHead header;
    header.push();
    return header.getNumberOfMatches(header);
  }();
  return count;
}

}  // namespace JOKRAV
