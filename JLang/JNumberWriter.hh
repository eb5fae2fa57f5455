#ifndef JLANG_JNUMBERWRITER_HH
#define JLANG_JNUMBERWRITER_HH

#include <charconv>
#include <cmath>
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
    if constexpr (!JNumberReader::is_number<T>()) {  // characters and truth values: the insertion
      out << value;
      return false;
    } else {
      const std::ios_base::fmtflags flags = out.flags();
      if (style == OTHER || !out.good() || out.tie() != nullptr || out.width() != 0 ||
          (flags & (std::ios_base::unitbuf | std::ios_base::showpos)) != 0) {
        out << value;
        return false;
      }
      bool exact = false;
      char buffer[512];
      std::to_chars_result result{buffer, std::errc::value_too_large};
      if constexpr (std::is_integral<T>::value) {
        if ((flags & std::ios_base::basefield) != std::ios_base::dec) {
          out << value;
          return false;
        }
        result = std::to_chars(buffer, buffer + sizeof(buffer), value);
        exact = true;
      } else {
        const double x = value;  // a float is written as the double of the same value
        const std::ios_base::fmtflags field = flags & std::ios_base::floatfield;
        if (!std::isfinite(x) || (flags & (std::ios_base::showpoint | std::ios_base::uppercase)) != 0 ||
            field == (std::ios_base::fixed | std::ios_base::scientific)) {
          out << value;
          return false;
        }
        const int precision = out.precision() < 0 ? 6 : static_cast<int>(out.precision());
        if (field == std::ios_base::fixed) {
          result = std::to_chars(buffer, buffer + sizeof(buffer), x, std::chars_format::fixed, precision);
        } else if (field == std::ios_base::scientific) {
          result = std::to_chars(buffer, buffer + sizeof(buffer), x, std::chars_format::scientific, precision);
        } else if (style == SHORTEST) {
          result = std::to_chars(buffer, buffer + sizeof(buffer), x);
          exact = std::is_same<T, double>::value && (x == 0.0 || std::isnormal(x));
        } else {
          result = std::to_chars(buffer, buffer + sizeof(buffer), x, std::chars_format::general, precision);
        }
      }
      if (result.ec != std::errc()) {
        out << value;
        return false;
      }
      const std::streamsize n = result.ptr - buffer;
      if (out.rdbuf()->sputn(buffer, n) != n) {
        out.setstate(std::ios_base::badbit);
        return false;
      }
      return exact;
    }
  }
};

}  // namespace JLANG

#endif
