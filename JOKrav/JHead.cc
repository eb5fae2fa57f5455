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
#include <charconv>
#include <cmath>
#include <cstring>
#include <iomanip>
#include <limits>
#include <map>
#include <optional>
#include <string_view>
#include <type_traits>
#include <unordered_map>

#include "JLang/JEquation.hh"
#include "JLang/JException.hh"
#include "JLang/JExactNumPut.hh"
#include "JLang/JLangToolkit.hh"
#include "JLang/JRedirectString.hh"
#include "JLang/JStringStream.hh"
#include "JOKrav/JHeadReport.hh"
#include "JOKrav/JHeadWriter.hh"
#include "JOKrav/JOKravDictionary.hh"
#include "JROOT/JRootReader.hh"
#include "JROOT/JRootTextReader.hh"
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
  // The members found are remembered per thread, for one class whose layout is kept: its
  // description and those of its members' types are final, so what a name names stays.
  struct JIndex {
    const TClass* c = nullptr;
    std::unordered_map<std::string, JROOT::JRootClass> members;  ///< relative to the class
  };
  static thread_local JIndex index;
  TClass* const c = root.getClass();
  if (c == nullptr || root.getOffset() != 0 || !JROOT::JRootClassLayout::get(*c)->is_permanent()) {
    return root.findDataMember(tag.c_str());
  }
  if (index.c != c) {
    index.c = c;
    index.members.clear();
  }
  const auto i = index.members.find(tag);
  if (i != index.members.end()) {
    return T(i->second, root.getAddress());
  }
  const T member = root.findDataMember(tag.c_str());
  if (member.is_valid() && JROOT::is_final(member.getDictionary())) {
    index.members.emplace(tag, member);  // members only: unknown tags do not grow the index
  }
  return member;
}

/** Whether T is one of the types U. */
template <class T, class... U>
constexpr bool is_any_of()
{
  return (std::is_same<T, U>::value || ...);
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
 * An entry of a generic header with its key taken apart once: the tag without its counter
 * extension (see getTag), whether the key is that tag itself, and the counter's digits
 * without leading zeros.
 */
struct JCountedEntry {
  explicit JCountedEntry(const Head::value_type& entry) : entry(&entry), key(entry.first), tag(key)
  {
    const std::string_view::size_type pos = key.find(OKRAV_TAG_SEPARATOR);
    if (pos != std::string_view::npos &&
        std::all_of(key.begin() + pos + 1, key.end(), [](const char c) { return c >= '0' && c <= '9'; })) {
      tag = key.substr(0, pos);
      counter = key.substr(pos + 1);
      counter.remove_prefix(std::min(counter.find_first_not_of('0'), counter.size()));
    }
  }

  bool is_base() const { return tag.size() == key.size(); }

  const Head::value_type* entry;
  std::string_view key;
  std::string_view tag;
  std::string_view counter;
};

/**
 * Numeric order of the counters of a tag: the base tag first, then 1, 2, ..., 10, ...
 * (a counter is compared by its digits without leading zeros, so no number can overflow).
 */
struct JCounterOrder {
  bool operator()(const JCountedEntry& first, const JCountedEntry& second) const
  {
    if (first.tag != second.tag) {
      return first.tag < second.tag;
    }
    if (first.is_base() != second.is_base()) {
      return first.is_base();
    }
    if (first.counter.size() != second.counter.size()) {
      return first.counter.size() < second.counter.size();
    }
    if (first.counter != second.counter) {
      return first.counter < second.counter;
    }
    return first.key < second.key;
  }
};

/** White space between the words of a value. */
bool is_blank(const char c)
{
  return c == ' ' || c == '\t' || c == '\n' || c == '\v' || c == '\f' || c == '\r';
}

/** A text for a message: quoted, cut after 60 characters, control characters shown as '?'. */
std::string quote(const std::string& text)
{
  std::string result = text.size() > 60 ? text.substr(0, 60) + "..." : text;
  for (char& c : result) {
    if (static_cast<unsigned char>(c) < 32 || c == 127) {
      c = '?';
    }
  }
  return "'" + result + "'";
}

/** Line numbers of the positions of a text, counted as reading moves on through it. */
class JLineCounter {
public:
  /** \param first number of the text's first line */
  JLineCounter(const std::string& text, const size_t first) : text(text), first(first) {}

  /** Line of a position (clamped to the text). */
  size_t getLine(const std::streamoff position)
  {
    const size_t pos = position < 0 ? 0 : std::min(static_cast<size_t>(position), text.size());
    if (pos < counted) {
      counted = 0;
      lines = 0;
    }
    lines += static_cast<size_t>(std::count(text.begin() + counted, text.begin() + pos, '\n'));
    counted = pos;
    return first + lines;
  }

  /** The line of a position, without white space at its ends. */
  std::string getText(const std::streamoff position) const
  {
    const size_t pos = position < 0 ? 0 : std::min(static_cast<size_t>(position), text.size());
    const size_t begin = pos == 0 ? 0 : text.rfind('\n', pos - 1);
    const size_t from = begin == std::string::npos || pos == 0 ? 0 : begin + 1;
    const size_t to = std::min(text.find('\n', pos), text.size());
    return JLANG::trim(text.substr(from, to - from), " \t\n\v\f\r");
  }

  /** Line of the last character that is not white space; 0 when there is none. */
  size_t getLastLine()
  {
    const size_t pos = text.find_last_not_of(" \t\n\v\f\r");
    return pos == std::string::npos ? 0 : getLine(static_cast<std::streamoff>(pos));
  }

private:
  const std::string& text;
  const size_t first;
  size_t counted = 0;
  size_t lines = 0;
};

/**
 * Watches the reflective reader read one record from its value text, for the first field
 * that did not parse: a number followed by other characters of its word, or a word where
 * a number is read.  A field for which the value has no more words is no fault.
 */
class JFieldCheck : public JROOT::JRootReader::JListener {
public:
  JFieldCheck(const std::string& tag, const std::string& value) : tag(tag), value(value) {}

  void read(const std::string& path, const bool single, const std::streamoff begin, const std::streamoff end,
            const bool failed) override
  {
    if (!reason.empty() || begin < 0 || end < 0) {
      return;
    }
    const size_t b = std::min(static_cast<size_t>(begin), value.size());
    const size_t e = std::min(static_cast<size_t>(end), value.size());
    if (failed) {
      const size_t word = skip(b);
      if (word == value.size()) {
        return;  // the value ended before this field
      }
      if (single) {
        report(path, getWord(word, word));
      } else if (skip(e) != value.size()) {
        report(path, getWord(b, e));
      }
    } else if (e > b && e != value.size() && !is_blank(value[e - 1]) && !is_blank(value[e])) {
      report(path, getWord(b, e));  // the reading stopped inside a word
    }
  }

  /** The first fault found; empty when none. */
  std::string reason;

private:
  size_t skip(size_t pos) const
  {
    while (pos != value.size() && is_blank(value[pos])) {
      ++pos;
    }
    return pos;
  }

  /** The word at a position, reaching back no further than a limit. */
  std::string getWord(const size_t limit, const size_t pos) const
  {
    size_t from = pos;
    while (from > limit && !is_blank(value[from - 1])) {
      --from;
    }
    if (from == pos) {
      from = skip(pos);  // at a blank: the next word
    }
    size_t to = std::max(from, pos);
    while (to != value.size() && !is_blank(value[to])) {
      ++to;
    }
    return value.substr(from, to - from);
  }

  void report(const std::string& path, const std::string& word)
  {
    reason = "field " + tag + (path.empty() ? "" : "." + path) + " does not parse: " + quote(word);
  }

  const std::string& tag;
  const std::string& value;
};

/** Whether two locales have the same facets of the numeric category (the same objects). */
bool has_same_numbers(const std::locale& a, const std::locale& b)
{
  return &std::use_facet<std::num_put<char>>(a) == &std::use_facet<std::num_put<char>>(b) &&
         &std::use_facet<std::num_get<char>>(a) == &std::use_facet<std::num_get<char>>(b) &&
         &std::use_facet<std::numpunct<char>>(a) == &std::use_facet<std::numpunct<char>>(b);
}

/** Gathers the equations that a writer would write, instead of writing them. */
class JEquationCollector : private detail::JIdleStream, public JROOT::JRootWriter {
public:
  /** A writer with the number format and syntax of the given writer, on an idle stream of its own. */
  explicit JEquationCollector(const std::ios& like) :
      detail::JIdleStream(),
      JROOT::JRootWriter(getIdle(like), JHead::getEquationParameters(), JOKravDictionary::getInstance())
  {
    // The numbers as the given writer writes them (the conversion's writer has a number format of
    // its own); a locale is made only when the writer's numeric facets are not these already.
    if (!has_same_numbers(this->getloc(), like.getloc())) {
      JLANG::imbueStream(*this, std::locale(this->getloc(), like.getloc(), std::locale::numeric));
    }
  }

  JROOT::JRootWriter& put(const JLANG::JEquation& equation) override
  {
    equations.push_back(equation);
    return *this;
  }

  using JROOT::JRootWriter::put;

  std::vector<JLANG::JEquation> equations;

private:
  /** The idle stream, formatted as the given writer (locale, precision, flags); good, no exceptions. */
  JLANG::JNullStream& getIdle(const std::ios& like)
  {
    idle.copyfmt(like);
    idle.exceptions(std::ios_base::goodbit);
    idle.clear();
    return idle;
  }
};

/**
 * What the writing of a member is known to look like, as far as it tells whether the value
 * reads back: one line of text, a record of numbers only, a record of words and integers, an
 * identifier, a detector element, or anything else (always read back).
 */
struct JValueForm {
  enum JKind { OTHER, TEXT, NUMBERS, WORDS, IDENTIFIER, DETECTOR };
  JKind kind = OTHER;
  const String* text = nullptr;                ///< the text written, for TEXT
  const std::string* words[4] = {};            ///< the strings written, for WORDS (its numbers read back)
  std::size_t numberOfWords = 0;
  const JLANG::JUUID* identifier = nullptr;    ///< the identifier written, for IDENTIFIER
  const detector* element = nullptr;           ///< the element written, for DETECTOR
};

/** The form of a record type: a one-line text, a record of numbers, or other. */
template <class T>
constexpr JValueForm::JKind getKind()
{
  if constexpr (std::is_base_of<String, T>::value && sizeof(T) == sizeof(String)) {
    return JValueForm::TEXT;
  } else if constexpr (is_any_of<T, start_run, cut_primary, cut_seamuon, cut_in, cut_nu, spectrum, can, fixedcan,
                                 genvol, coord_origin, tolvancut, norma, livetime, seabottom, depth, DAQ, K40, tgen,
                                 time_interval, primary, end_event>()) {
    return JValueForm::NUMBERS;  // fields of int and double only (coord_origin: Vec, cuts: JRange_t)
  } else if constexpr (std::is_same<T, simul>::value || std::is_same<T, flux>::value) {
    return JValueForm::WORDS;
  } else if constexpr (std::is_same<T, JLANG::JUUID>::value) {
    return JValueForm::IDENTIFIER;
  } else if constexpr (std::is_same<T, detector>::value) {
    return JValueForm::DETECTOR;
  } else {
    return JValueForm::OTHER;
  }
}

/**
 * The strings of a record of words (strings read one word each, and integers, which read
 * back as written).
 */
void setWords(JValueForm& form, const simul& record)
{
  static_assert(sizeof(simul) == sizeof(generator) && sizeof(generator) == 4 * sizeof(std::string),
                "simul: the strings program, version, date, time of generator only");
  form.words[0] = &record.program;
  form.words[1] = &record.version;
  form.words[2] = &record.date;
  form.words[3] = &record.time;
  form.numberOfWords = 4;
}

void setWords(JValueForm& form, const flux& record)
{
  struct JFields {
    int type;
    std::string key, file_1, file_2;
  };
  static_assert(sizeof(flux) == sizeof(JFields), "flux: the int type and the strings key, file_1, file_2 only");
  form.words[0] = &record.key;
  form.words[1] = &record.file_1;
  form.words[2] = &record.file_2;
  form.numberOfWords = 3;
}

/** The i-th of n equations of a record: the record itself, when it wrote one. */
template <class T>
const T* getElement(const T& object, const size_t i, const size_t n)
{
  return i == 0 && n == 1 ? &object : nullptr;
}

/** The i-th of n equations of a list: its i-th element, when it wrote one per element. */
template <class T>
const T* getElement(const std::vector<T>& list, const size_t i, const size_t n)
{
  return i < list.size() && n == list.size() ? &list[i] : nullptr;
}

/** The form of the value of a record (none known for no record). */
template <class T>
JValueForm makeValueForm(const T* record)
{
  JValueForm form;
  if (record != nullptr) {
    form.kind = getKind<T>();
    if constexpr (getKind<T>() == JValueForm::TEXT) {
      form.text = record;
    } else if constexpr (getKind<T>() == JValueForm::WORDS) {
      setWords(form, *record);
    } else if constexpr (getKind<T>() == JValueForm::IDENTIFIER) {
      form.identifier = record;
    } else if constexpr (getKind<T>() == JValueForm::DETECTOR) {
      form.element = record;
    }
  }
  return form;
}

/**
 * The form of the i-th equation that a member of a header writes (a list writes one per
 * element), from the member's name.
 */
JValueForm getValueForm(const JHead& header, const std::string& name, const size_t i, const size_t n)
{
  using JForm_t = JValueForm (*)(const JHead&, size_t, size_t);
  static const std::unordered_map<std::string_view, JForm_t> forms = [] {
    std::unordered_map<std::string_view, JForm_t> result;
#define JOKRAV_JHEAD_FORM(member)                                               \
  result[#member] = [](const JHead& header, const size_t i, const size_t n) {   \
    return makeValueForm(getElement(header.member, i, n));                      \
  };
    JOKRAV_JHEAD_MEMBERS(JOKRAV_JHEAD_FORM)
#undef JOKRAV_JHEAD_FORM
    return result;
  }();
  const auto form = forms.find(std::string_view(name));
  return form != forms.end() ? form->second(header, i, n) : JValueForm();
}

/** Whether a character is a decimal digit. */
bool is_digit(const char c) { return c >= '0' && c <= '9'; }

/** Whether a text is made of decimal digits only. */
bool is_all_digits(const std::string& text) { return std::all_of(text.begin(), text.end(), is_digit); }

/**
 * Whether a text is words of plain decimal numbers only, separated by white space: each a
 * sign (optional), digits, a point with digits (optional), an exponent (optional), whose
 * value reading takes exactly (a finite value, zero or not below the smallest normal value).
 */
bool is_plain_numbers(const std::string_view text)
{
  const char* p = text.data();
  const char* const end = p + text.size();
  for (;;) {
    while (p != end && is_blank(*p)) {
      ++p;
    }
    if (p == end) {
      return true;
    }
    const char* const begin = *p == '+' ? p + 1 : p;
    const char* q = *p == '+' || *p == '-' ? p + 1 : p;
    if (q == end || !is_digit(*q)) {
      return false;
    }
    while (q != end && is_digit(*q)) {
      ++q;
    }
    if (q != end && *q == '.') {
      ++q;
      if (q == end || !is_digit(*q)) {
        return false;
      }
      while (q != end && is_digit(*q)) {
        ++q;
      }
    }
    if (q != end && (*q == 'e' || *q == 'E')) {
      ++q;
      if (q != end && (*q == '+' || *q == '-')) {
        ++q;
      }
      if (q == end || !is_digit(*q)) {
        return false;
      }
      while (q != end && is_digit(*q)) {
        ++q;
      }
    }
    if (q != end && !is_blank(*q)) {
      return false;
    }
    double value = 0.0;
    const std::from_chars_result result = std::from_chars(begin, q, value);
    if (result.ec != std::errc() || result.ptr != q || !std::isfinite(value) ||
        (value != 0.0 && std::fabs(value) < std::numeric_limits<double>::min())) {
      return false;
    }
    p = q;
  }
}

/**
 * Tells whether the equations of a header's members read back as they are written: into a
 * header text (read: a value is one line, or one group of brackets over several lines, and
 * loses white space and brackets that enclose it), or into a generic header (copy: a value
 * loses the white space at its ends).  The format has no quoting, so a value that does not
 * read back cannot be written at all.
 */
class JReadBack {
public:
  /**
   * \param like the writer whose values are checked: it must outlive the check and keep its
   *             format while values are checked
   * \param text whether the values go into a header text, else into a generic header
   */
  JReadBack(const JROOT::JRootWriter& like, const bool text) :
      like(like),
      text(text),
      numbers(has_plain_numbers(JHead::getEquationParameters()) && has_plain_format(like)),
      unpadded(like.width() == 0)
  {
  }

  /**
   * Why an equation of a member does not read back as the same equation; empty when it does.
   * Unless the form of the value tells that it reads back (readsBackAsItIs), the value is read
   * as read or copy read it, into a fresh member, and written again.
   */
  std::string check(const JLANG::JEquation& equation, const JValueForm& form = JValueForm())
  {
    const std::string& value = equation.getValue();
    const JLANG::JEquationParameters& parameters = JHead::getEquationParameters();
    std::string_view readable = value;  // the value as read takes it: cleaned, or trimmed
    std::string cleaned;                // the cleaned value, when peeling brackets makes a text of its own
    if (text) {
      size_t depth = 0;
      for (const char c : value) {
        if (parameters.isEndOfLine(c) && depth == 0) {
          return "holds a line end outside brackets: " + quote(value);
        }
        if (parameters.isRightBracket(c) && depth > 0) {
          --depth;
        } else if (parameters.isLeftBracket(c)) {
          ++depth;
        }
      }
      if (depth != 0) {
        return "opens a bracket that it does not close: " + quote(JLANG::trim(value, " \t\n\v\f\r"));
      }
      if (!parameters.getComment().empty() && value.find(parameters.getComment()) != std::string::npos) {
        return "holds the comment marker: " + quote(value);
      }
      while (!readable.empty() && parameters.isWhiteSpace(readable.front())) {
        readable.remove_prefix(1);
      }
      while (!readable.empty() && parameters.isWhiteSpace(readable.back())) {
        readable.remove_suffix(1);
      }
      if (readable.size() >= 2 && parameters.isLeftBracket(readable.front())) {
        cleaned = JLANG::JEquation::clean(value, parameters);
        readable = cleaned;
      }
    } else {
      while (!readable.empty() && is_blank(readable.front())) {
        readable.remove_prefix(1);
      }
      while (!readable.empty() && is_blank(readable.back())) {
        readable.remove_suffix(1);
      }
    }
    if (!readBack && readsBackAsItIs(readable, form)) {
      return "";
    }

    JHead probe{Head()};  // every member at its default, no identifier made
    const JROOT::JRootReadableClass member = findMember(JROOT::JRootReadableClass(probe), equation.getKey());
    if (!member.is_valid()) {
      return "";
    }
    if (!reader) {
      // made when a value is first read back: the reader, and a collector in the writer's format
      idle.emplace();
      reader.emplace(*idle, JHead::getEquationParameters(), JOKravDictionary::getInstance());
      format.emplace();
      format->copyfmt(like);
      format->exceptions(std::ios_base::goodbit);
      format->clear();
      collector.emplace(*format);
    }
    if (text || !readable.empty()) {
      const JLANG::JRedirectString redirect(*reader, std::string(readable));
      reader->getObject(member);
    }
    collector->equations.clear();
    collector->put(equation.getKey(), findMember(JROOT::JRootWritableClass(probe), equation.getKey()), true);
    if (collector->equations.size() == 1 && collector->equations[0].getValue() == value) {
      return "";
    }
    const std::string back = collector->equations.empty() ? "nothing" : quote(collector->equations[0].getValue());
    return "reads back as " + back + ": " + quote(value);
  }

  /** With true, every value is read back, also those whose form tells at once that they read back. */
  bool readBack = false;

private:
  /**
   * Whether a value certainly reads back as it is written, told from its form without reading
   * it; false when that takes reading back (the value may still read back).
   *
   * Reading a member back and writing it again gives the written text whenever reading
   * gives every written field the value that it has: the same writer writes it again.
   * - A one-line text (String) reads as the readable text up to its first line end.
   * - Strings of visible characters without brackets read back as one word each.
   * - An identifier reads back from its text form.
   * - A record of numbers is written as one number per field, each read back from its word.
   *   A word in the plain decimal form (sign, digits, a point and digits, an exponent: no
   *   padding, no other base, no non-finite value, written without a forced point) reads
   *   back as the nearest value; written again with
   *   the same precision and notation, that value gives the same word, as a correctly
   *   rounded decimal form written from the nearest value of its own text is that text.
   *   Values that reading cannot take exactly (beyond the largest real, below the smallest
   *   normal one) are read back instead.
   */
  bool readsBackAsItIs(const std::string_view readable, const JValueForm& form) const
  {
    switch (form.kind) {
      case JValueForm::TEXT:
        // An empty text is read back: as a list element it reads as no element at all.
        return unpadded && form.text != nullptr && !readable.empty() &&
               readable.compare(0, readable.find('\n'), form.text->buffer) == 0;
      case JValueForm::NUMBERS:
        return unpadded && numbers && is_plain_numbers(readable);
      case JValueForm::WORDS:
        return unpadded && std::all_of(form.words, form.words + form.numberOfWords,
                                       [this](const std::string* word) { return is_plain_word(*word); });
      case JValueForm::DETECTOR:
        // Written as the file name alone (program "?") or as program and file name: read
        // back as two words, or as one word in the legacy layout (also a file name of digits).
        return unpadded && form.element != nullptr && is_plain_word(form.element->filename) &&
               (form.element->program == "?" ||
                (is_plain_word(form.element->program) && !is_all_digits(form.element->filename)));
      case JValueForm::IDENTIFIER:
        return unpadded && form.identifier != nullptr && readable == form.identifier->toString();
      default:
        return false;
    }
  }

  /**
   * Whether a string is read back as one word: not empty, of visible ASCII characters only
   * (no white space in any locale) that have no role in reading a value (brackets).
   */
  bool is_plain_word(const std::string& word) const
  {
    const JLANG::JEquationParameters& parameters = JHead::getEquationParameters();
    return !word.empty() && std::all_of(word.begin(), word.end(), [&](const char c) {
      return c > ' ' && c < 127 && !parameters.isLeftBracket(c) && !parameters.isRightBracket(c) &&
             !parameters.isWhiteSpace(c) && !parameters.isEndOfLine(c);
    });
  }

  /**
   * Whether a writer writes reals in a plain decimal notation, the one each number of which
   * is the text of the nearest value to it: not hexadecimal, and no point forced (with it, a
   * value rounded up to the next power of ten can lose the digits after its point, 1.E+06).
   */
  static bool has_plain_format(const std::ios& like)
  {
    const std::ios_base::fmtflags flags = like.flags();
    return (flags & std::ios_base::showpoint) == 0 &&
           (flags & std::ios_base::floatfield) != (std::ios_base::fixed | std::ios_base::scientific);
  }

  /** Whether no character of a plain decimal number has a role in the equation syntax. */
  static bool has_plain_numbers(const JLANG::JEquationParameters& parameters)
  {
    for (const char c : std::string("0123456789+-.eE")) {
      if (parameters.isSeparator(c) || parameters.isEndOfLine(c) || parameters.isDivision(c) ||
          parameters.isSkip(c) || parameters.isLeftBracket(c) || parameters.isRightBracket(c) ||
          parameters.isWhiteSpace(c) || parameters.getComment().find(c) != std::string::npos) {
        return false;
      }
    }
    return true;
  }

  const JROOT::JRootWriter& like;               ///< the writer whose values are checked
  std::optional<JLANG::JNullStream> idle;       ///< the stream of the reader
  std::optional<JROOT::JRootReader> reader;     ///< made when a value is first read back
  std::optional<JLANG::JNullStream> format;     ///< the writer's format, for the collector
  std::optional<JEquationCollector> collector;  ///< made with the reader
  const bool text;
  const bool numbers;   ///< whether plain decimal numbers are plain words of the syntax
  const bool unpadded;  ///< whether the writer pads no value (a field width pads one value, once)
};

/**
 * Hands every equation that the written members of a header write to a function, in order,
 * except those that do not read back as written (see JReadBack); these are returned.
 *
 * \param like the writer whose number format and syntax the equations get
 * \param text whether the equations go into a header text, else into a generic header
 * \param gatherer the conversion's writer, which gathers the equations itself (it writes no stream);
 *                 null: a collector with the number format of like gathers them
 */
template <class JFunction_t>
std::vector<JHeadProblem> forEachWritableEquation(const JHead& header, const JROOT::JRootWriter& like,
                                                  const bool text, JFunction_t function, const bool readBack = false,
                                                  JHeadWriter* gatherer = nullptr)
{
  std::vector<JHeadProblem> problems;
  std::optional<JEquationCollector> collector;
  std::vector<JLANG::JEquation> gathered;
  if (gatherer == nullptr) {
    collector.emplace(like);
  }
  JReadBack check(like, text);
  check.readBack = readBack;
  forEachWrittenMember(header, [&](const std::string& name, const JROOT::JRootWritableClass& object) {
    std::vector<JLANG::JEquation>& equations = collector ? collector->equations : gathered;
    equations.clear();
    if (collector) {
      collector->put(name, object, true);
    } else {
      gatherer->gather = &gathered;
      gatherer->put(name, object, true);
      gatherer->gather = nullptr;
    }
    const bool list = equations.size() > 1 || std::strncmp(object.getTypename(), "vector<", 7) == 0;
    for (size_t i = 0; i != equations.size(); ++i) {
      const JLANG::JEquation& equation = equations[i];
      const std::string reason = check.check(equation, getValueForm(header, name, i, equations.size()));
      if (reason.empty()) {
        function(equation);
      } else {
        problems.push_back(
            JHeadProblem{0, name, (list ? "element " + std::to_string(i + 1) + " " : "value ") + reason});
      }
    }
  });
  return problems;
}

/**
 * The reading of a header text, one loop for JHead::read and readHeader: with a report,
 * the loop also tells what it read and found, without reading differently.
 */
void readText(std::istream& in, JHead& header, JHeadReport* report)
{
  JLANG::JStringStream buffer(in);

  size_t firstLine = 1 + buffer.getSkippedLines();
  std::string error;
  std::string text = buffer.str();
  if (is_regular_file(text)) {
    if (buffer.load()) {
      firstLine = 1;
    } else {
      error = buffer.getError();
    }
    text = buffer.str();
  }

  const bool failedBefore = buffer.fail();
  JLineCounter lines(text, firstLine);

  {
    JROOT::JRootReader reader(buffer, JHead::getEquationParameters(), JOKravDictionary::getInstance());
    // Unless what is read is to be watched, the equations of the plain form and their values are
    // read where they lie in the text; the reader's stream reads the others, from the same place.
    JROOT::JRootTextReader values(reader);
    const bool inPlace = report == nullptr && values.is_usable() && detail::readsInPlace();
    const JLANG::JEquationFacet& facet = std::use_facet<JLANG::JEquationFacet>(reader.getloc());
    const char* next = text.data();         // where the reading is, when in place
    const char* const end = next + text.size();
    std::streambuf& stream = *buffer.rdbuf();
    const JROOT::JRootReadableClass root(header);

    for (JLANG::JEquation equation;;) {
      if (inPlace && reader.good()) {
        std::string_view key;
        std::string_view value;
        bool atEnd = false;
        if (facet.scan(next, end, values.getTable(), key, value, atEnd)) {
          if (key == "end_event") {
            if (atEnd) {
              reader.setstate(std::ios_base::eofbit);
            }
            break;
          }
          std::string tag(key);
          const JROOT::JRootReadableClass member = findMember(root, tag);
          if (member.is_valid()) {
            values.read(member, value);
          }
          header[std::move(tag)].assign(value.data(), value.size());
          continue;
        }
        stream.pubseekpos(next - text.data(), std::ios_base::in);
      }
      const bool ended = !reader.good();  // then the extraction can only fail
      equation = JLANG::JEquation();      // a failed extraction may leave it as it was
      const bool extracted = static_cast<bool>(reader >> equation);
      if (inPlace) {
        const std::streamoff position = stream.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
        next = text.data() + std::min(static_cast<size_t>(std::max<std::streamoff>(position, 0)), text.size());
      }
      if (!extracted) {
        if (report == nullptr) {
          break;
        }
        if (failedBefore) {
          report->stopReason = error.empty() ? "the stream had failed before reading"
                                             : "cannot read the header file: " + error;
        } else if (!ended && !equation.getKey().empty()) {
          report->stopLine = lines.getLine(equation.getPosition());
          report->stopReason = "not an equation: " + quote(lines.getText(equation.getPosition()));
        } else if (!ended && reader.bad()) {
          const std::streamoff position = buffer.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
          report->stopLine = lines.getLine(position);
          report->stopReason = "not an equation: " + quote(lines.getText(position));
        } else {
          report->stopLine = lines.getLastLine();
          report->stopReason = report->stopLine == 0 ? "empty input" : "end of text without end_event";
        }
        break;
      }
      if (equation.getKey() == "end_event") {
        if (report != nullptr) {
          report->complete = true;
        }
        break;
      }
      const size_t line = report != nullptr ? lines.getLine(equation.getPosition()) : 0;
      const JROOT::JRootReadableClass member = findMember(root, equation.getKey());
      if (inPlace && member.is_valid()) {
        values.read(member, equation.getValue());
        reader.clear();  // as after a value read through a redirection of the reader
      } else {
        const JLANG::JRedirectString redirect(reader, equation.getValue());
        if (member.is_valid()) {
          if (report == nullptr) {
            reader.getObject(member);
          } else {
            JFieldCheck check(equation.getKey(), equation.getValue());
            reader.setListener(&check);
            reader.getObject(member);
            reader.setListener(nullptr);
            if (check.reason.empty() && !reader.fail()) {
              const std::streamoff end = reader.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
              const size_t pos = end < 0 ? 0 : std::min(static_cast<size_t>(end), equation.getValue().size());
              const std::string rest = JLANG::trim(equation.getValue().substr(pos), " \t\n\v\f\r");
              if (!rest.empty()) {
                check.reason = "words left over: " + quote(rest);
              }
            }
            if (!check.reason.empty()) {
              report->problems.push_back(JHeadProblem{line, equation.getKey(), check.reason});
            }
          }
        }
      }
      header[equation.getKey()] = equation.getValue();
      if (report != nullptr) {
        report->records.push_back(JHeadRecord{line, equation.getKey(), equation.getValue()});
      }
    }
    reader.handBackState();
  }
  buffer.handBackState();
}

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
  readText(in, *this, nullptr);
  return in;
}

JHeadReport readHeader(std::istream& in, JHead& header)
{
  JHeadReport report;
  readText(in, header, &report);
  return report;
}

std::ostream& JHead::write(std::ostream& out) const
{
  {
    JROOT::JRootWriter writer(out, getEquationParameters(), JOKravDictionary::getInstance());
    const std::vector<JHeadProblem> skipped =
        forEachWritableEquation(*this, writer, true, [&](const JLANG::JEquation& equation) { writer.put(equation); });
    writer.flush();
    if (!skipped.empty()) {
      writer.setstate(std::ios_base::failbit);
    }
    writer.handBackState();
  }
  return out;
}

std::vector<JHeadProblem> getUnwritable(const JHead& header, const bool generic)
{
  const JLANG::JNullStream format;
  return detail::getUnwritable(header, generic, format, false);
}

namespace detail {

bool& readsInPlace()
{
  static thread_local bool inPlace = true;
  return inPlace;
}

std::vector<JHeadProblem> getUnwritable(const JHead& header, const bool generic, const std::ios& format,
                                        const bool readBack)
{
  JLANG::JNullStream idle;
  idle.copyfmt(format);
  idle.exceptions(std::ios_base::goodbit);
  idle.clear();
  JROOT::JRootWriter writer(idle, JHead::getEquationParameters(), JOKravDictionary::getInstance());
  if (generic) {
    JLANG::imbueStream(writer, std::locale(writer.getloc(), new JLANG::JExactNumPut()));
  }
  return forEachWritableEquation(header, writer, !generic, [](const JLANG::JEquation&) {}, readBack);
}

}  // namespace detail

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
    forEachWritableEquation(
        from, writer, false, [&](const JLANG::JEquation& equation) { writer.put(equation); }, false, &writer);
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

  std::vector<JCountedEntry> entries(from.begin(), from.end());
  std::stable_sort(entries.begin(), entries.end(), JCounterOrder());

  JLANG::JNullStream idle;
  JROOT::JRootReader reader(idle, JHead::getEquationParameters(), JOKravDictionary::getInstance());
  JROOT::JRootTextReader values(reader);
  const bool inPlace = values.is_usable() && detail::readsInPlace();
  const JROOT::JRootReadableClass root(to);

  std::string_view placed;  // the tag whose key this conversion placed last (entries come by tag)
  for (const JCountedEntry& counted : entries) {
    const Head::value_type* const entry = counted.entry;
    const std::string& text = entry->second;
    const std::string name(counted.tag);
    const JROOT::JRootReadableClass member = findMember(root, name);
    const std::string value = JLANG::trim(text, " \t\n\v\f\r");

    if (member.is_valid() && !value.empty()) {
      if (inPlace) {
        values.read(member, value);
      } else {
        const JLANG::JRedirectString redirect(reader, value);
        reader.getObject(member);
      }
      const bool list = std::strncmp(member.getTypename(), "vector<", 7) == 0;
      if (!list && placed == counted.tag) {
        // A record read again from a counted entry: its key has the text read last, as
        // when a header text repeats a record (a text that was there before stays).
        to[name] = text;
      } else if (to.insert(Head::value_type(name, text)).second) {
        // A list keeps one key, its base tag; when the base tag itself is missing from
        // the generic header, the first counted entry stands in for it.
        placed = counted.tag;
      }
    } else if (member.is_valid() && counted.key.size() != name.size() &&
               std::strncmp(member.getTypename(), "vector<", 7) == 0) {
      // An empty element of a list holds no element, and its counted key is not kept: the
      // conversion back writes the list's elements under the counted keys, where it would be
      // lost.  The list's key stands for it, as for the other elements.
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
