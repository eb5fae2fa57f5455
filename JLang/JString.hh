#ifndef JLANG_JSTRING_HH
#define JLANG_JSTRING_HH

#include <iterator>
#include <locale>
#include <ostream>
#include <sstream>
#include <string>
#include <type_traits>
#include <utility>

#include "JLang/JException.hh"
#include "JLang/JStringFacet.hh"

namespace JLANG {

/**
 * Text that can be made from any value that can be written to a stream, and that is written
 * through the string facet of a stream's locale when it has one.
 */
class JString : public std::string {
public:
  JString() {}

  JString(const std::string& text) : std::string(text) {}

  JString(std::string&& text) : std::string(std::move(text)) {}

  JString(const char* text) : std::string(text) {}

  /** Text of a value as written to a string stream with default formatting; see valueOf. */
  template <class T,
            class = decltype(std::declval<std::ostream&>() << std::declval<const T&>()),
            class = typename std::enable_if<!std::is_convertible<const T&, std::string>::value>::type>
  explicit JString(const T& value) : std::string(valueOf(value)) {}

  /**
   * Text of a value as written to a fresh string stream with default formatting.
   *
   * @throws JException when writing the value fails
   */
  template <class T>
  static JString valueOf(const T& value) {
    std::ostringstream out;

    out << value;

    if (out.fail()) {
      THROW(JException, "JString::valueOf()");
    }

    return JString(out.str());
  }

  /**
   * Writes the text.
   *
   * With a string facet (or an equation facet) in the stream's locale, the facet writes it with the
   * stream's fill and adjustment; the width is not reset and a refused character does not change
   * the stream state.  Otherwise the text is inserted as a standard string.
   */
  friend std::ostream& operator<<(std::ostream& out, const JString& text) {
    const std::locale loc = out.getloc();

    if (std::has_facet<JStringFacet>(loc)) {
      std::use_facet<JStringFacet>(loc).put(std::ostreambuf_iterator<char>(out), out, out.fill(), text);
    } else {
      out << static_cast<const std::string&>(text);
    }

    return out;
  }
};

}  // namespace JLANG

#endif
