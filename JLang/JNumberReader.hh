#ifndef JLANG_JNUMBERREADER_HH
#define JLANG_JNUMBERREADER_HH

#include <charconv>
#include <ios>
#include <istream>
#include <limits>
#include <locale>
#include <sstream>
#include <streambuf>
#include <string>
#include <system_error>
#include <type_traits>

namespace JLANG {

/**
 * Reads a number from a stream as the standard extraction of the classic locale does, with the
 * characters taken straight from the stream buffer and converted by std::from_chars.
 *
 * get(in, value) has the effect of `in >> value` on a stream whose locale has the numbers of
 * the classic locale (see getClassicNumbers): the same characters are consumed, the same value
 * is stored (zero for a text that is no number, the largest or smallest value for one out of
 * range) and the same state bits are set.  A leading '+' is taken like a '-'.  Streams whose
 * flags are not the default ones for numbers (decimal, white space skipped), characters beyond
 * ASCII where white space is skipped, and the types that extraction does not read as numbers
 * (characters, truth values, long double) are left to the standard extraction.
 *
 * The stream is a template argument: besides the standard streams, the text reader of the
 * reflective reader (JROOT::JRootTextReader), which reads from text in memory with the classic
 * character classes, reads its numbers here.  It has no standard extraction; where a standard
 * stream's own character classes decide on white space, it skips white space itself
 * (skipSpace) and its number is then read here too.
 */
class JNumberReader {
public:
  template <class JStream_t, class T>
  static JStream_t& get(JStream_t& in, T& value)
  {
    constexpr bool stream = std::is_base_of<std::ios_base, JStream_t>::value;
    if constexpr (!is_number<T>()) {
      static_assert(stream, "the text reader reads numbers only");
      in >> value;
      return in;
    } else {
      if constexpr (stream) {
        if ((in.flags() & (std::ios_base::basefield | std::ios_base::skipws)) !=
            (std::ios_base::dec | std::ios_base::skipws)) {
          in >> value;
          return in;
        }
      }
      // The standard input sentry: a stream that is not good fails, white space is skipped.
      if (!in.good()) {
        in.setstate(std::ios_base::failbit);
        return in;
      }
      if (in.tie() != nullptr) {
        in.tie()->flush();
      }
      auto& buffer = *in.rdbuf();
      int c = buffer.sgetc();
      while (!at_end(c) && is_space(c)) {
        c = buffer.snextc();
      }
      if (at_end(c)) {
        in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
        return in;
      }
      if (c >= 0x80) {
        // the stream's own character classes decide on white space here
        if constexpr (stream) {
          in >> value;
          return in;
        } else {
          c = in.skipSpace();
          if (at_end(c)) {
            in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
            return in;
          }
        }
      }
      JToken token;
      std::ios_base::iostate state;
      if constexpr (std::is_floating_point<T>::value) {
        state = collectReal(buffer, c, token);
        state |= convertReal(token, value);
      } else {
        state = collectInteger(buffer, c, token);
        state |= convertInteger(token, value);
      }
      if (state != std::ios_base::goodbit) {
        in.setstate(state);
      }
      return in;
    }
  }

  /**
   * Whether T is read (and written, JNumberWriter) as a number here, and not left to the standard
   * extraction (insertion): the integers and reals but characters, truth values and long double.
   */
  template <class T>
  static constexpr bool is_number()
  {
    return (std::is_integral<T>::value && !std::is_same<T, bool>::value && !std::is_same<T, char>::value &&
            !std::is_same<T, signed char>::value && !std::is_same<T, unsigned char>::value &&
            !std::is_same<T, wchar_t>::value && !std::is_same<T, char16_t>::value &&
            !std::is_same<T, char32_t>::value) ||
           std::is_same<T, float>::value || std::is_same<T, double>::value;
  }

private:
  typedef std::char_traits<char> traits_type;

  static bool at_end(const int c) { return traits_type::eq_int_type(c, traits_type::eof()); }

  /** White space of the classic locale. */
  static bool is_space(const int c) { return c == ' ' || (c >= '\t' && c <= '\r'); }

  static bool is_digit(const int c) { return c >= '0' && c <= '9'; }

  /** The characters that extraction takes for a number, as they are passed to the conversion. */
  class JToken {
  public:
    void push(const char c)
    {
      if (size < sizeof(local)) {
        local[size] = c;
      } else {
        if (size == sizeof(local)) {
          overflow.assign(local, size);
        }
        overflow.push_back(c);
      }
      ++size;
    }

    const char* begin() const { return size <= sizeof(local) ? local : overflow.data(); }
    const char* end() const { return begin() + size; }
    std::string str() const { return std::string(begin(), size); }

  private:
    char local[64];
    std::size_t size = 0;
    std::string overflow;
  };

  /**
   * Takes the characters of a real: a sign, digits with at most one decimal point, and an
   * exponent after the first digit: 'e' or 'E', a sign and digits.  Leading zeros are passed on
   * as one.  Returns the end-of-file bit when the buffer ran out.
   */
  template <class JBuffer_t>
  static std::ios_base::iostate collectReal(JBuffer_t& buffer, int c, JToken& token)
  {
    if (c == '+' || c == '-') {
      token.push(static_cast<char>(c));
      if (at_end(c = buffer.snextc())) {
        return std::ios_base::eofbit;
      }
    }
    bool mantissa = false;
    while (c == '0') {
      if (!mantissa) {
        token.push('0');
        mantissa = true;
      }
      if (at_end(c = buffer.snextc())) {
        return std::ios_base::eofbit;
      }
    }
    bool point = false;
    bool exponent = false;
    for (;;) {
      if (is_digit(c)) {
        token.push(static_cast<char>(c));
        mantissa = true;
      } else if (c == '.' && !point && !exponent) {
        token.push('.');
        point = true;
      } else if ((c == 'e' || c == 'E') && !exponent && mantissa) {
        token.push('e');
        exponent = true;
        if (at_end(c = buffer.snextc())) {
          return std::ios_base::eofbit;
        }
        if (c != '+' && c != '-') {
          continue;
        }
        token.push(static_cast<char>(c));
      } else {
        return std::ios_base::goodbit;
      }
      if (at_end(c = buffer.snextc())) {
        return std::ios_base::eofbit;
      }
    }
  }

  /** Converts the characters of a real as the classic locale does: they must all make the number. */
  template <class T>
  static std::ios_base::iostate convertReal(const JToken& token, T& value)
  {
    const char* first = token.begin();
    if (first != token.end() && *first == '+') {
      ++first;
      if (first != token.end() && *first == '-') {
        value = 0;  // "+-": not a number (cannot be collected, but from_chars would take the '-')
        return std::ios_base::failbit;
      }
    }
    T x;
    const std::from_chars_result result = std::from_chars(first, token.end(), x);
    if (result.ec == std::errc() && result.ptr == token.end()) {
      value = x;
      return std::ios_base::goodbit;
    }
    if (result.ec == std::errc::result_out_of_range && result.ptr == token.end()) {
      // Beyond the range, or so small that it is zero: decided by the standard conversion.
      std::istringstream in(token.str());
      in.imbue(std::locale::classic());
      in >> value;
      return in.fail() ? std::ios_base::failbit : std::ios_base::goodbit;
    }
    value = 0;
    return std::ios_base::failbit;
  }

  /**
   * Takes the characters of a decimal integer: a sign, then digits.  Returns the end-of-file
   * bit when the buffer ran out; the sign is the token's first character.
   */
  template <class JBuffer_t>
  static std::ios_base::iostate collectInteger(JBuffer_t& buffer, int c, JToken& token)
  {
    if (c == '+' || c == '-') {
      token.push(static_cast<char>(c));
      c = buffer.snextc();
    } else {
      token.push('+');
    }
    for (; !at_end(c); c = buffer.snextc()) {
      if (!is_digit(c)) {
        return std::ios_base::goodbit;
      }
      token.push(static_cast<char>(c));
    }
    return std::ios_base::eofbit;
  }

  /**
   * Converts the characters of an integer as extraction does: short and int are read as long and
   * then checked against their range; a negative text gives the negated value also for unsigned
   * types; out of range, the largest (smallest for a negative signed) value and fail.
   */
  template <class T>
  static std::ios_base::iostate convertInteger(const JToken& token, T& value)
  {
    typedef typename std::conditional<std::is_same<T, short>::value || std::is_same<T, int>::value, long, T>::type
        read_type;
    typedef typename std::make_unsigned<read_type>::type unsigned_type;

    const bool negative = *token.begin() == '-';
    const char* const first = token.begin() + 1;
    if (first == token.end()) {
      value = 0;
      return std::ios_base::failbit;
    }
    const unsigned_type limit =
        negative && std::is_signed<read_type>::value
            ? static_cast<unsigned_type>(-(std::numeric_limits<read_type>::min() + 1)) + 1
            : static_cast<unsigned_type>(std::numeric_limits<read_type>::max());
    unsigned_type magnitude = 0;
    const std::from_chars_result result = std::from_chars(first, token.end(), magnitude);
    read_type x;
    std::ios_base::iostate state = std::ios_base::goodbit;
    if (result.ec == std::errc::result_out_of_range || magnitude > limit) {
      x = negative && std::is_signed<read_type>::value ? std::numeric_limits<read_type>::min()
                                                        : std::numeric_limits<read_type>::max();
      state = std::ios_base::failbit;
    } else {
      x = static_cast<read_type>(negative ? static_cast<unsigned_type>(0 - magnitude) : magnitude);
    }
    if constexpr (!std::is_same<read_type, T>::value) {
      // the range check of the extraction of short and int, made also after a failure
      if (x < std::numeric_limits<T>::min()) {
        value = std::numeric_limits<T>::min();
        return std::ios_base::failbit;
      }
      if (x > std::numeric_limits<T>::max()) {
        value = std::numeric_limits<T>::max();
        return std::ios_base::failbit;
      }
    }
    value = static_cast<T>(x);
    return state;
  }
};

}  // namespace JLANG

#endif
