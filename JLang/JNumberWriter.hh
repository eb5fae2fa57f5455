#ifndef JLANG_JNUMBERWRITER_HH
#define JLANG_JNUMBERWRITER_HH

#include <charconv>
#include <cmath>
#include <cstddef>
#include <ios>
#include <locale>
#include <ostream>
#include <system_error>
#include <type_traits>
#include <typeinfo>

#include "JLang/JExactNumPut.hh"
#include "JLang/JNumberReader.hh"

namespace JLANG {

/**
 * Writes a number into a stream as insertion does, converted by std::to_chars straight into the
 * stream buffer when the stream's numbers are those of the classic locale (or of JExactNumPut on
 * the classic locale) and its format is one that std::to_chars gives exactly: the stream's
 * precision and its general, fixed or scientific notation, without forced sign, decimal point,
 * upper-case letters, field width, tied stream or unit buffering.  Everything else, and reals
 * that are not finite, is left to the insertion.
 */
class JNumberWriter {
public:
  /** How the numbers of a locale are written. */
  enum JStyle_t {
    OTHER,     ///< by a number facet of its own: always by the insertion
    CLASSIC,   ///< as the classic locale writes them
    SHORTEST   ///< as JExactNumPut on the classic locale writes them
  };

  static JStyle_t getStyle(const std::locale& loc)
  {
    static const std::locale classic = std::locale::classic();
    if (&std::use_facet<std::numpunct<char>>(loc) != &std::use_facet<std::numpunct<char>>(classic)) {
      return OTHER;
    }
    const std::num_put<char>& put = std::use_facet<std::num_put<char>>(loc);
    if (&put == &std::use_facet<std::num_put<char>>(classic)) {
      return CLASSIC;
    }
    return typeid(put) == typeid(JExactNumPut) ? SHORTEST : OTHER;
  }

  template <class T>
  static std::ostream& put(std::ostream& out, const T& value, const JStyle_t style)
  {
    write(out, value, style);
    return out;
  }

  /** The characters that convert may write into: a longer text is left to the insertion. */
  static constexpr std::size_t ROOM = 512;

  /**
   * Writes a number as put does, and tells whether its text is known to read back as the same
   * value: an integer converted in decimal, or a double converted to its shortest text (the
   * standard's promise for std::to_chars without a precision) whose value is zero or of a
   * normal magnitude (reading takes those exactly; a subnormal value may be refused).  False
   * for every number left to the insertion, and for texts of a given precision.
   */
  template <class T>
  static bool write(std::ostream& out, const T& value, const JStyle_t style)
  {
    if (!is_direct(out, style)) {
      out << value;
      return false;
    }
    bool exact = false;
    char buffer[ROOM];
    const char* const end = convert(buffer, out, value, style, exact);
    if (end == nullptr) {
      out << value;
      return false;
    }
    const std::streamsize n = end - buffer;
    if (out.rdbuf()->sputn(buffer, n) != n) {
      out.setstate(std::ios_base::badbit);
      return false;
    }
    return exact;
  }

  /**
   * Whether a stream's numbers may be converted (see convert) and put straight into its buffer:
   * numbers of a known style, a good stream without field width, tied stream or unit buffering.
   */
  static bool is_direct(const std::ostream& out, const JStyle_t style)
  {
    return style != OTHER && out.good() && out.tie() == nullptr && out.width() == 0 &&
           (out.flags() & std::ios_base::unitbuf) == 0;
  }

  /**
   * The text of a number as the insertion writes it, by std::to_chars, into ROOM characters from
   * first, for the format of a stream whose numbers may be put directly (is_direct); the end of
   * the text, or null when the insertion must write the number (a format that std::to_chars does
   * not give, a real that is not finite, characters and truth values).  Tells, as write does,
   * whether the text is known to read back as the same value.
   */
  template <class T>
  static char* convert(char* const first, const std::ios_base& format, const T& value, const JStyle_t style,
                       bool& exact)
  {
    exact = false;
    if constexpr (!JNumberReader::is_number<T>()) {  // characters and truth values: the insertion
      return nullptr;
    } else {
      const std::ios_base::fmtflags flags = format.flags();
      if ((flags & std::ios_base::showpos) != 0) {
        return nullptr;
      }
      char* const last = first + ROOM;
      std::to_chars_result result{first, std::errc::value_too_large};
      bool shortest = false;
      if constexpr (std::is_integral<T>::value) {
        if ((flags & std::ios_base::basefield) != std::ios_base::dec) {
          return nullptr;
        }
        result = std::to_chars(first, last, value);
        shortest = true;
      } else {
        const double x = value;  // a float is written as the double of the same value
        const std::ios_base::fmtflags field = flags & std::ios_base::floatfield;
        if (!std::isfinite(x) || (flags & (std::ios_base::showpoint | std::ios_base::uppercase)) != 0 ||
            field == (std::ios_base::fixed | std::ios_base::scientific)) {
          return nullptr;
        }
        const int precision = format.precision() < 0 ? 6 : static_cast<int>(format.precision());
        if (field == std::ios_base::fixed) {
          result = std::to_chars(first, last, x, std::chars_format::fixed, precision);
        } else if (field == std::ios_base::scientific) {
          result = std::to_chars(first, last, x, std::chars_format::scientific, precision);
        } else if (style == SHORTEST) {
          result = std::to_chars(first, last, x);
          shortest = std::is_same<T, double>::value && (x == 0.0 || std::isnormal(x));
        } else {
          result = std::to_chars(first, last, x, std::chars_format::general, precision);
        }
      }
      if (result.ec != std::errc()) {
        return nullptr;
      }
      exact = shortest;
      return result.ptr;
    }
  }
};

}  // namespace JLANG

#endif
