// This unit is the header module.  Its load-time objects are built in the order of these
// includes: ROOT's version check, the standard streams, the null stream; end_of_line, the
// date and the file status are shared by the whole process (inline variables) and built
// here only when this unit is initialised before the event-weighting module.
// Reading and conversion use streams and file queries of their own per call, so that
// different headers can be read and converted on different threads at once.
#include "TVersionCheck.h"
#include <iostream>
#include "JLang/JEndOfLine.hh"
#include "JLang/JNullStream.hh"
#include "JSystem/JDateAndTime.hh"
#include "JSystem/JStat.hh"

#include "JOKrav/JHead.hh"

#include <sys/stat.h>

#include <algorithm>
#include <iomanip>

#include "JLang/JEquation.hh"
#include "JLang/JException.hh"
#include "JLang/JLangToolkit.hh"
#include "JLang/JRedirectString.hh"
#include "JLang/JStringStream.hh"
#include "JOKrav/JHeadWriter.hh"
#include "JOKrav/JOKravDictionary.hh"
#include "JROOT/JRootReader.hh"
#include "JROOT/JRootWriter.hh"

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

/**
 * Whether a text is the path of a regular file: no NUL in it, and a regular file of that
 * name.  The query is one of this call's own, so that threads do not share its result.
 */
bool is_regular_file(const std::string& text)
{
  if (text.empty() || text.find('\0') != std::string::npos) {
    return false;
  }
  JSYSTEM::JStat status;
  return status(text) && S_ISREG(status.st_mode);
}

/**
 * The data member of the header that a tag names; an invalid handle when there is none.
 * A tag with a NUL in it names no member (the lookup by C string would stop at the NUL).
 */
template <class T>
T findMember(const T& root, const std::string& tag)
{
  if (tag.find('\0') != std::string::npos) {
    return T();
  }
  return root.findDataMember(tag.c_str());
}

/** Whether a member handle is of the type T (decided by the type's name). */
template <class T>
bool is_type(const JROOT::JRootClass& member)
{
  return member.equals(JROOT::JRootClass(JLANG::JType<T>()));
}

/**
 * Applies a function to every non-static data member of JHead that has a described type,
 * in declaration order, with the member's name and its handle in the given header.
 */
template <class JFunction_t>
void forEachDataMember(const JHead& header, JFunction_t function)
{
  const JROOT::JRootWritableClass root(header);
  TClass* c = root.getClass();
  if (c == nullptr) {
    return;
  }
  for (const JROOT::JRootClassLayout::JMember& member : JROOT::JRootClassLayout::get(*c)->getDataMembers(true)) {
    const JROOT::JRootWritableClass object = root.shift(member.type);
    if (!member.is_static && object.is_valid()) {
      function(std::string(member.name), object);
    }
  }
}

/** Writes a member when it is valid, and start_run and end_event always. */
template <class JFunction_t>
void forEachWrittenMember(const JHead& header, JFunction_t function)
{
  forEachDataMember(header, [&](const std::string& name, const JROOT::JRootWritableClass& object) {
    if (header.count(name) != 0 || is_type<JOKRAV::start_run>(object) || is_type<JOKRAV::end_event>(object)) {
      function(name, object);
    }
  });
}

/**
 * Numeric order of the counters of a tag: the base tag first, then 1, 2, ..., 10, ...
 * (a counter is compared by its digits without leading zeros, so no number can overflow).
 */
struct JCounterOrder {
  static std::string getCounter(const std::string& key, const std::string& tag)
  {
    std::string counter = key.size() > tag.size() ? key.substr(tag.size() + 1) : std::string();
    counter.erase(0, std::min(counter.find_first_not_of('0'), counter.size()));
    return counter;
  }

  bool operator()(const Head::value_type* first, const Head::value_type* second) const
  {
    const std::string a = getTag(first->first);
    const std::string b = getTag(second->first);
    if (a != b) {
      return a < b;
    }
    const bool baseA = first->first == a;
    const bool baseB = second->first == b;
    if (baseA != baseB) {
      return baseA;
    }
    const std::string x = getCounter(first->first, a);
    const std::string y = getCounter(second->first, b);
    if (x.size() != y.size()) {
      return x.size() < y.size();
    }
    if (x != y) {
      return x < y;
    }
    return first->first < second->first;
  }
};

}  // namespace

JHead::JHead(const Head& header) : Head(), UUID() { copy(header, *this); }

const JLANG::JEquationParameters& JHead::getEquationParameters() { return getSharedEquationParameters(); }

void JHead::setEquationParameters(const JLANG::JEquationParameters& parameters)
{
  getSharedEquationParameters() = parameters;
}

JLANG::JEquationParameters& JHead::getSharedEquationParameters()
{
  static JLANG::JEquationParameters parameters(":", "\n", "", "");
  return parameters;
}

std::istream& JHead::read(std::istream& in)
{
  {
    JLANG::JStringStream buffer(in);

    if (is_regular_file(buffer.str())) {
      buffer.load();
    }

    {
      JROOT::JRootReader reader(buffer, getEquationParameters(), JOKravDictionary::getInstance());
      const JROOT::JRootReadableClass root(*this);

      for (JLANG::JEquation equation; reader >> equation;) {
        if (equation.getKey() == "end_event") {
          break;
        }
        {
          const JLANG::JRedirectString redirect(reader, equation.getValue());
          const JROOT::JRootReadableClass member = findMember(root, equation.getKey());
          if (member.is_valid()) {
            reader.getObject(member);
          }
        }
        (*this)[equation.getKey()] = equation.getValue();
      }
      reader.handBackState();
    }
    buffer.handBackState();
  }
  return in;
}

std::ostream& JHead::write(std::ostream& out) const
{
  {
    JROOT::JRootWriter writer(out, getEquationParameters(), JOKravDictionary::getInstance());
    forEachWrittenMember(*this, [&](const std::string& name, const JROOT::JRootWritableClass& object) {
      writer.put(name, object, true);
    });
    writer.flush();
    writer.handBackState();
  }
  return out;
}

std::ostream& JHead::print(std::ostream& out) const
{
  {
    JROOT::JRootWriter writer(out, getEquationParameters(), JOKravDictionary::getInstance());
    const JROOT::JRootWritableClass root(*this);

    JROOT::JRootWritableClass last;
    std::string lastName;
    forEachDataMember(*this, [&](const std::string& name, const JROOT::JRootWritableClass& object) {
      if (is_type<JOKRAV::end_event>(object)) {
        last = object;
        lastName = name;
      } else {
        writer.put(name, object, true);
      }
    });

    const std::string blank(1, getEquationParameters().getDefaultWhiteSpace());
    for (const value_type& entry : *this) {
      if (!findMember(root, entry.first).is_valid()) {
        writer.put(JLANG::JEquation(entry.first, blank + entry.second));
      }
    }

    if (last.is_valid()) {
      writer.put(lastName, last, true);
    }
    writer.flush();
    writer.handBackState();
  }
  return out;
}

void copy(const JHead& from, Head& to)
{
  to = Head();
  {
    JHeadWriter writer(to, JHead::getEquationParameters(), JOKravDictionary::getInstance());
    forEachWrittenMember(from, [&](const std::string& name, const JROOT::JRootWritableClass& object) {
      writer.put(name, object, true);
    });
  }
  for (const Head::value_type& entry : from) {
    to.insert(entry);
  }
}

void copy(const Head& from, JHead& to)
{
  if (from.empty()) {
    return;
  }

  std::vector<const Head::value_type*> entries;
  entries.reserve(from.size());
  for (const Head::value_type& entry : from) {
    entries.push_back(&entry);
  }
  std::stable_sort(entries.begin(), entries.end(), JCounterOrder());

  JLANG::JNullStream idle;
  JROOT::JRootReader reader(idle, JHead::getEquationParameters(), JOKravDictionary::getInstance());
  const JROOT::JRootReadableClass root(to);

  for (const Head::value_type* entry : entries) {
    const std::string& key = entry->first;
    const std::string& text = entry->second;
    const std::string name = getTag(key);
    const JROOT::JRootReadableClass member = findMember(root, name);
    const std::string value = JLANG::trim(text, " \t\n\v\f\r");

    if (member.is_valid() && !value.empty()) {
      {
        const JLANG::JRedirectString redirect(reader, value);
        reader.getObject(member);
      }
      // A list keeps one key, its base tag; when the base tag itself is missing from
      // the generic header, the first counted entry stands in for it.
      to.insert(Head::value_type(name, text));
    } else {
      to.insert(*entry);
    }
  }
}

void JHead::createUUID()
{
  if (!is_valid(&JHead::UUID)) {
    UUID = JLANG::JUUID::rndm();
    push(&JHead::UUID);
  }
}

void JHead::push()
{
  for (const std::string& tag : getTags()) {
    this->insert(value_type(tag, ""));
  }
}

const std::vector<std::string>& JHead::getTags()
{
#define JOKRAV_JHEAD_NAME(member) #member,
  static const std::vector<std::string> tags{JOKRAV_JHEAD_MEMBERS(JOKRAV_JHEAD_NAME)};
#undef JOKRAV_JHEAD_NAME
  return tags;
}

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

JHead& JHead::add(const JHead& header)
{
  if (!match(header)) {
    THROW(JLANG::JException, "JHead::add() headers do not match.");
  }

  // The records from which the weighters take a normalisation must give one for the sum
  // that keeps the rate of both parts.  They are compared by value: a weighter reads a
  // record whether or not it is valid, and match() ignores a record valid in one header only.
  if (time_interval.has_duration() != header.time_interval.has_duration()) {
    THROW(JLANG::JException, std::setprecision(17) << "JHead::add() headers do not add: time_interval has a positive duration (t2 > t1) in "
                             "one header only (t1 = "
                                 << time_interval.t1 << ", t2 = " << time_interval.t2
                                 << " and t1 = " << header.time_interval.t1 << ", t2 = " << header.time_interval.t2
                                 << ").");
  }

  const auto positive = [](const char* name, const double a, const double b) {
    if ((a > 0.0) != (b > 0.0)) {
      THROW(JLANG::JException, std::setprecision(17) << "JHead::add() headers do not add: " << name << " is positive in one header only (" << a << " and " << b
                                                << ").");
    }
  };
  positive("livetime", livetime.numberOfSeconds, header.livetime.numberOfSeconds);
  positive("DAQ", DAQ.livetime_s, header.DAQ.livetime_s);
  positive("K40", K40.livetime_s, header.K40.livetime_s);

  if ((tgen.numberOfSeconds > 0.0 || header.tgen.numberOfSeconds > 0.0) &&
      tgen.numberOfSeconds != header.tgen.numberOfSeconds) {
    THROW(JLANG::JException, std::setprecision(17) << "JHead::add() headers do not add: tgen differs ("
                                 << tgen.numberOfSeconds << " and " << header.tgen.numberOfSeconds << ").");
  }

  createUUID();
  UUID = JLANG::JUUID::rndm();

  genvol.add(header.genvol);
  norma.add(header.norma);
  livetime.add(header.livetime);
  DAQ.add(header.DAQ);
  K40.add(header.K40);
  time_interval.add(header.time_interval);
  return *this;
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
