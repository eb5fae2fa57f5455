// Writing and printing of header texts, and the read-back check that leaves out of write and
// of the conversion to the generic header every record whose text would not read back.
#include "JOKrav/JHead.hh"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <locale>
#include <optional>
#include <string>
#include <string_view>
#include <type_traits>
#include <unordered_map>
#include <utility>

#include "JLang/JEquation.hh"
#include "JLang/JExactNumPut.hh"
#include "JLang/JLangToolkit.hh"
#include "JLang/JNullStream.hh"
#include "JLang/JRedirectString.hh"
#include "JLang/JUUID.hh"
#include "JOKrav/JHeadDetail.hh"
#include "JOKrav/JHeadReport.hh"
#include "JOKrav/JHeadWriter.hh"
#include "JOKrav/JOKravDictionary.hh"
#include "JROOT/JRootReader.hh"
#include "JROOT/JRootWriter.hh"

namespace JOKRAV {

namespace {

using detail::compareKeys;
using detail::findMember;
using detail::forEachWritableEquation;
using detail::is_blank;
using detail::quote;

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

struct JValueForm;

/** How the form of the i-th of n equations of a member is told (see getForm). */
using JForm_t = JValueForm (*)(const JHead&, size_t, size_t);

JForm_t getForm(const std::string& name);

/**
 * A non-static data member of JHead that has a described type, with what write, print and the
 * conversion ask of it told once: its name, its type, whether it is written also when it is not
 * valid (start_run and end_event), whether it is printed last (end_event), whether it is a list,
 * and how the form of its values is told.
 */
struct JDataMember {
  std::string name;
  JROOT::JRootClass type;  ///< relative to JHead
  bool always;
  bool last;
  bool list;     ///< whether the member is a list (a vector)
  JForm_t form;  ///< null: no form known
};

/** The data members of JHead in declaration order, and their order by name. */
struct JDataMembers {
  std::vector<JDataMember> members;
  std::vector<std::size_t> byName;  ///< the positions of the members in the order of their names
};

/**
 * The data members of a class.  They are told once per thread when the layout of the class is
 * kept (see JROOT::JRootClassLayout), else anew into the given list.
 */
const JDataMembers& getDataMembers(TClass& c, JDataMembers& local)
{
  // (the members of a class are kept in place: a walk over them may outlive a look-up of another class)
  static thread_local std::unordered_map<const TClass*, JDataMembers> kept;
  static thread_local std::pair<const TClass*, const JDataMembers*> recent{nullptr, nullptr};
  if (recent.first == &c) {
    return *recent.second;
  }
  const auto i = kept.find(&c);
  if (i != kept.end()) {
    recent = {&c, &i->second};
    return i->second;
  }
  const JROOT::JRootClassLayout::JPointer layout = JROOT::JRootClassLayout::get(c);
  JDataMembers& result = layout->is_permanent() ? kept[&c] : local;
  std::vector<JDataMember>& members = result.members;
  members.clear();
  for (const JROOT::JRootClassLayout::JMember& member : layout->getDataMembers(true)) {
    if (!member.is_static && member.type.is_valid()) {
      const bool last = is_type<JOKRAV::end_event>(member.type);
      const std::string name(member.name);
      members.push_back(JDataMember{name, member.type, last || is_type<JOKRAV::start_run>(member.type), last,
                                    std::strncmp(member.type.getTypename(), "vector<", 7) == 0, getForm(name)});
    }
  }
  result.byName.resize(members.size());
  for (std::size_t i = 0; i != members.size(); ++i) {
    result.byName[i] = i;
  }
  std::stable_sort(result.byName.begin(), result.byName.end(),
                   [&](const std::size_t a, const std::size_t b) { return members[a].name < members[b].name; });
  if (layout->is_permanent()) {
    recent = {&c, &result};
  }
  return result;
}

/**
 * Applies a function to every non-static data member of JHead that has a described type,
 * in declaration order, with the member and its handle in the given header.
 */
template <class JFunction_t>
void forEachDataMember(const JHead& header, JFunction_t function)
{
  const JROOT::JRootWritableClass root(header);
  TClass* c = root.getClass();
  if (c == nullptr) {
    return;
  }
  JDataMembers local;
  for (const JDataMember& member : getDataMembers(*c, local).members) {
    function(member, root.shift(member.type));
  }
}

/**
 * Writes a member when it is valid, and start_run and end_event always: in declaration order, or
 * in the order of the members' names (for a generic header, which keeps its keys in that order).
 */
template <class JFunction_t>
void forEachWrittenMember(const JHead& header, JFunction_t function, const bool byName = false)
{
  const JROOT::JRootWritableClass root(header);
  TClass* c = root.getClass();
  if (c == nullptr) {
    return;
  }
  JDataMembers local;
  const JDataMembers& members = getDataMembers(*c, local);
  if (byName) {
    // the names and the keys of the header, both in order, walked side by side
    Head::const_iterator key = header.begin();
    for (const std::size_t i : members.byName) {
      const JDataMember& member = members.members[i];
      int order = 1;
      while (key != header.end() && (order = compareKeys(key->first, member.name)) < 0) {
        ++key;
      }
      if (member.always || (key != header.end() && order == 0)) {
        function(member, root.shift(member.type));
      }
    }
    return;
  }
  // Which members are valid: their names and the keys of the header, both in order, are
  // walked side by side, instead of a search of the header for every name.
  char fixed[64];  // (on the stack for up to 64 members)
  std::vector<char> more(members.members.size() > sizeof(fixed) ? members.members.size() : 0);
  char* const valid = more.empty() ? fixed : more.data();
  Head::const_iterator key = header.begin();
  for (const std::size_t i : members.byName) {
    const std::string& name = members.members[i].name;
    int order = 1;
    while (key != header.end() && (order = compareKeys(key->first, name)) < 0) {
      ++key;
    }
    valid[i] = key != header.end() && order == 0;
  }
  for (std::size_t i = 0; i != members.members.size(); ++i) {
    const JDataMember& member = members.members[i];
    if (member.always || valid[i]) {
      function(member, root.shift(member.type));
    }
  }
}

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
    const bool exactNumbers = takeExactNumbers();
    equations.emplace_back(equation, exactNumbers);
    return *this;
  }

  JROOT::JRootWriter& put(JLANG::JEquation&& equation) override
  {
    const bool exactNumbers = takeExactNumbers();
    equations.emplace_back(std::move(equation), exactNumbers);
    return *this;
  }

  using JROOT::JRootWriter::put;

  std::vector<detail::JGathered> equations;

private:
  /** The idle stream, formatted as the given writer (locale, precision, flags); good, no exceptions. */
  std::ostream& getIdle(const std::ios& like)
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
  bool exactNumbers = false;                   ///< whether every number written is known to read back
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
 * How the form of the i-th equation that a member of a header writes is told (a list writes
 * one per element), from the member's name; null for a name that is no member.
 */
JForm_t getForm(const std::string& name)
{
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
  return form != forms.end() ? form->second : nullptr;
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
    if (collector->equations.size() == 1 && collector->equations[0].equation.getValue() == value) {
      return "";
    }
    const std::string back =
        collector->equations.empty() ? "nothing" : quote(collector->equations[0].equation.getValue());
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
   *   normal one) are read back instead.  The words need not be looked at when the writer
   *   wrote every number of the record in a form known to read back as the same value (an
   *   integer, or the shortest text of a double of a normal magnitude or zero: see
   *   JLANG::JNumberWriter::write) and separated them by blanks: they are such words.
   */
  bool readsBackAsItIs(const std::string_view readable, const JValueForm& form) const
  {
    switch (form.kind) {
      case JValueForm::TEXT:
        // An empty text is read back: as a list element it reads as no element at all.
        return unpadded && form.text != nullptr && !readable.empty() &&
               readable.compare(0, readable.find('\n'), form.text->buffer) == 0;
      case JValueForm::NUMBERS:
        return unpadded && numbers && ((form.exactNumbers && blankSpace) || is_plain_numbers(readable));
      case JValueForm::WORDS:
        return unpadded && std::all_of(form.words, form.words + form.numberOfWords,
                                       [this](const std::string* word) { return is_plain_word(*word); });
      case JValueForm::DETECTOR:
        // Written as the file name alone (program "?") or as program and file name: read
        // back as two words, or as one word in the legacy layout (also a file name of digits).
        return unpadded && form.element != nullptr && is_plain_word(form.element->filename) &&
               (form.element->program == "?" ||
                (is_plain_word(form.element->program) && !is_all_digits(form.element->filename)));
      case JValueForm::IDENTIFIER: {
        if (!unpadded || form.identifier == nullptr) {
          return false;
        }
        char identifier[JLANG::JUUID::NUMBER_OF_CHARACTERS];
        form.identifier->toChars(identifier);
        return readable == std::string_view(identifier, sizeof(identifier));
      }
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
    if (word.empty()) {
      return false;
    }
    if (usual < 0) {
      // the usual syntax: no visible character is white space or an end of line
      const std::string& space = parameters.getWhiteSpace();
      const std::string& end = parameters.getEndOfLine();
      usual = std::none_of(space.begin(), space.end(), is_visible) && std::none_of(end.begin(), end.end(), is_visible);
    }
    const char left = parameters.getLeftBracket();
    const char right = parameters.getRightBracket();
    if (usual != 0) {
      return is_visible_but(word, left, right);
    }
    return std::all_of(word.begin(), word.end(), [&](const char c) {
      return is_visible(c) && c != left && c != right && !parameters.isWhiteSpace(c) && !parameters.isEndOfLine(c);
    });
  }

  /** Whether a character is a visible ASCII character. */
  static bool is_visible(const char c) { return static_cast<unsigned char>(c) - 33u < 94u; }

  /**
   * Whether every character of a text is a visible ASCII character other than the two given
   * ones.  The words of the records are many (versions, dates, file names), so eight characters
   * are told at a time: a byte below 33, above 126 or equal to one of the two sets the high bit
   * of some byte of the tests below (a borrow or carry that spreads comes from such a byte).
   */
  static bool is_visible_but(const std::string& text, const char left, const char right)
  {
    constexpr std::uint64_t ones = 0x0101010101010101u;
    constexpr std::uint64_t highs = 0x8080808080808080u;
    const std::uint64_t l = ones * static_cast<unsigned char>(left);
    const std::uint64_t r = ones * static_cast<unsigned char>(right);
    const char* p = text.data();
    const char* const end = p + text.size();
    for (; end - p >= 8; p += 8) {
      std::uint64_t x;
      std::memcpy(&x, p, sizeof(x));
      const std::uint64_t below = (x - ones * 33) & ~x;          // a byte below 33
      const std::uint64_t above = (x + ones * (127 - 126)) | x;  // a byte above 126
      const std::uint64_t isLeft = ((x ^ l) - ones) & ~(x ^ l);  // a byte equal to left
      const std::uint64_t isRight = ((x ^ r) - ones) & ~(x ^ r); // a byte equal to right
      if (((below | above | isLeft | isRight) & highs) != 0) {
        return false;
      }
    }
    for (; p != end; ++p) {
      if (!is_visible(*p) || *p == left || *p == right) {
        return false;
      }
    }
    return true;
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
    const std::string_view characters = "0123456789+-.eE";
    for (const char c : characters) {
      if (parameters.hasRole(c)) {
        return false;
      }
    }
    return parameters.getComment().find_first_of(characters.data(), 0, characters.size()) == std::string::npos;
  }

  const JROOT::JRootWriter& like;               ///< the writer whose values are checked
  std::optional<JLANG::JNullStream> idle;       ///< the stream of the reader
  std::optional<JROOT::JRootReader> reader;     ///< made when a value is first read back
  std::optional<JLANG::JNullStream> format;     ///< the writer's format, for the collector
  std::optional<JEquationCollector> collector;  ///< made with the reader
  const bool text;
  const bool numbers;   ///< whether plain decimal numbers are plain words of the syntax
  const bool unpadded;  ///< whether the writer pads no value (a field width pads one value, once)
  const JLANG::JEquationParameters& parameters = JHead::getEquationParameters();
  const bool blankSpace = is_blank(parameters.getDefaultWhiteSpace());  ///< whether the writer's white space is a blank
  mutable int usual = -1;  ///< whether no visible character is white space or an end of line (-1: not told yet)
};

/**
 * forEachWritableEquation with the writer that gathers the equations of each member into the
 * given list: a collector, or the conversion's writer while its pointer to the list is set.
 */
std::vector<JHeadProblem> forEachGatheredEquation(const JHead& header, const JROOT::JRootWriter& like, const bool text,
                                                  const std::function<void(JLANG::JEquation&)>& function,
                                                  const bool readBack, JROOT::JRootWriter& writer,
                                                  std::vector<detail::JGathered>& equations,
                                                  std::vector<detail::JGathered>** gather, const bool byName)
{
  std::vector<JHeadProblem> problems;
  JReadBack check(like, text);
  check.readBack = readBack;
  forEachWrittenMember(header, [&](const JDataMember& member, const JROOT::JRootWritableClass& object) {
    equations.clear();
    if (gather != nullptr) {
      *gather = &equations;
    }
    writer.put(member.name, object, true);
    if (gather != nullptr) {
      *gather = nullptr;
    }
    const bool list = equations.size() > 1 || member.list;
    for (size_t i = 0; i != equations.size(); ++i) {
      JLANG::JEquation& equation = equations[i].equation;
      JValueForm form = member.form != nullptr ? member.form(header, i, equations.size()) : JValueForm();
      form.exactNumbers = equations[i].exactNumbers;
      const std::string reason = check.check(equation, form);
      if (reason.empty()) {
        function(equation);
      } else {
        problems.push_back(
            JHeadProblem{0, member.name, (list ? "element " + std::to_string(i + 1) + " " : "value ") + reason});
      }
    }
  }, byName);
  return problems;
}

}  // namespace

namespace detail {

std::vector<JHeadProblem> forEachWritableEquation(const JHead& header, const JROOT::JRootWriter& like,
                                                  const bool text,
                                                  const std::function<void(JLANG::JEquation&)>& function,
                                                  const bool readBack, JHeadWriter* gatherer)
{
  if (gatherer == nullptr) {
    JEquationCollector collector(like);
    return forEachGatheredEquation(header, like, text, function, readBack, collector, collector.equations, nullptr,
                                   false);
  }
  // the conversion's equations in the order of the members' names: each goes to the end of the generic header
  return forEachGatheredEquation(header, like, text, function, readBack, *gatherer, gatherer->gathered,
                                 &gatherer->gather, true);
}

}  // namespace detail

std::ostream& JHead::write(std::ostream& out) const
{
  {
    JROOT::JRootWriter writer(out, getEquationParameters(), JOKravDictionary::getInstance());
    const std::vector<JHeadProblem> skipped =
        forEachWritableEquation(*this, writer, true, [&](JLANG::JEquation& equation) { writer.put(equation); });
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
  return forEachWritableEquation(header, writer, !generic, [](JLANG::JEquation&) {}, readBack);
}

}  // namespace detail

std::ostream& JHead::print(std::ostream& out) const
{
  {
    JROOT::JRootWriter writer(out, getEquationParameters(), JOKravDictionary::getInstance());
    const JROOT::JRootWritableClass root(*this);

    JROOT::JRootWritableClass last;
    std::string lastName;
    forEachDataMember(*this, [&](const JDataMember& member, const JROOT::JRootWritableClass& object) {
      if (member.last) {
        last = object;
        lastName = member.name;
      } else {
        writer.put(member.name, object, true);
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

}  // namespace JOKRAV
