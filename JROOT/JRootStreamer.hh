#ifndef JROOT_JROOTSTREAMER_HH
#define JROOT_JROOTSTREAMER_HH

#include <cctype>
#include <cmath>
#include <cstdlib>
#include <ios>
#include <istream>
#include <limits>
#include <string>
#include <string_view>
#include <type_traits>
#include <vector>

#include "JLang/JEquationFacet.hh"
#include "JLang/JNumberReader.hh"

/**
 * \file
 * Text forms of the terminal types of the reflective reader and writer.
 *
 * JRootStreamer<T> reads one value of type T from a reader and writes one value of type T,
 * preceded by the writer's white-space character, as part of a value text.  The reader and
 * writer are template arguments, so that the forms of classes that call back into the
 * reflective reader or writer can be given as specialisations in the modules of those classes.
 */

namespace JROOT {

/**
 * Writes the white-space character of the writer's equation syntax (JLANG::white_space).
 * The reflective writer has an overload that writes the character it looked up once.
 */
template <class JWriter_t>
inline void putWhiteSpace(JWriter_t& out)
{
  JLANG::white_space(out);
}

/**
 * Writes a character as the writer's insertion does.  The reflective writer has an overload
 * that puts it straight into its buffer when that gives the same.
 */
template <class JWriter_t>
inline void putCharacter(JWriter_t& out, const char c)
{
  out << c;
}

/**
 * Writes a text as the writer's insertion does.  The reflective writer has an overload that
 * puts it straight into its buffer when that gives the same.
 */
template <class JWriter_t>
inline void putText(JWriter_t& out, const std::string_view text)
{
  out << text;
}

/**
 * Writes a number as the writer's insertion does.  The reflective writer has an overload that
 * converts it straight into its buffer when that gives the same text (JLANG::JNumberWriter).
 */
template <class JWriter_t, class T>
inline void putNumber(JWriter_t& out, const T& value)
{
  out << value;
}

/**
 * Common part of the text forms: a complete equation under a name is the writer's typed
 * put of the name and the value.
 */
template <class T>
struct JRootStreamerBase {
  template <class JWriter_t>
  static JWriter_t& put(JWriter_t& out, const std::string& name, const T& object)
  {
    out.put(name, object);
    return out;
  }
};

/**
 * Skips white space as std::ws does, by the character classes of the stream's locale.  The
 * text reader of the reflective reader has an overload of its own.
 */
inline void skipSpace(std::istream& in) { in >> std::ws; }

/**
 * Whether the text form of T reads from the text reader of the reflective reader
 * (JRootTextReader, text in memory) as well as from streams: the form's text_form constant.
 * A type without it is read there through a stream over the rest of the text.
 */
template <class T, class = void>
struct has_text_form : std::false_type {
};

/**
 * Text form of a class with stream extraction and insertion: read with the extraction,
 * written as the white-space character and the insertion.  Of these, only the words of
 * std::string are read from the text reader too.
 */
template <class T, class = void>
struct JRootStreamer : public JRootStreamerBase<T> {
  static constexpr bool text_form = std::is_same<T, std::string>::value;

  template <class JReader_t>
  static JReader_t& getObject(JReader_t& in, T& object)
  {
    in >> object;
    return in;
  }

  template <class JWriter_t>
  static JWriter_t& putObject(JWriter_t& out, const T& object)
  {
    putWhiteSpace(out);
    if constexpr (std::is_same<T, std::string>::value) {
      putText(out, object);
    } else {
      out << object;
    }
    return out;
  }
};

/**
 * Text form of the arithmetic types (truth values, characters, integers and reals).
 *
 * A value is read into a temporary and assigned only when it could be read, so that a
 * field that cannot be read keeps its value (standard extraction would store zero or a
 * limit).  Integers are always written in decimal and truth values as the digits 0 and 1,
 * whatever base or alphabetic flag the writer has, so that the text reads back.
 */
template <class T>
struct JRootStreamer<T, typename std::enable_if<std::is_arithmetic<T>::value>::type> : public JRootStreamerBase<T> {
  static constexpr bool text_form = JLANG::JNumberReader::is_number<T>();

  template <class JReader_t>
  static JReader_t& getObject(JReader_t& in, T& object)
  {
    T value = object;
    if constexpr (std::is_floating_point<T>::value) {
      if (getReal(in, value)) {
        object = value;
      }
    } else if (!in.fail() && JLANG::JNumberReader::get(in, value)) {
      object = value;
    }
    return in;
  }

  template <class JWriter_t>
  static JWriter_t& putObject(JWriter_t& out, const T& object)
  {
    putWhiteSpace(out);
    write(out, object);
    return out;
  }

  /**
   * Reads a real as standard extraction does, and also the texts that a stream writes for
   * reals that are not finite ("inf", "-inf", "nan", "-nan", in any case, and "infinity"),
   * which standard extraction does not read back.
   *
   * Nothing is put back into the buffer (a buffer need not take back what it gave): a sign
   * is taken, and then the rest is read without it.  So a sign must be followed directly by
   * the number, as standard extraction requires too.
   * \return true when a value was read; false, with the stream failed, otherwise
   */
  template <class JStream_t>
  static bool getReal(JStream_t& in, T& value)
  {
    if (in.fail()) {
      in.setstate(std::ios_base::failbit);
      return false;
    }
    auto* const buffer = in.rdbuf();
    int c = buffer->sgetc();
    while (c == ' ' || (c >= '\t' && c <= '\r')) {
      c = buffer->snextc();
    }
    if (c >= 0x80) {  // the stream's own character classes decide on white space here
      skipSpace(in);
      if (in.fail()) {
        in.setstate(std::ios_base::failbit);
        return false;
      }
    }
    c = buffer->sgetc();
    const bool negative = c == '-';
    const bool sign = negative || c == '+';
    if (sign) {
      c = buffer->snextc();
      if (c == EOF) {
        in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
        return false;
      }
    }
    // (a digit or a point is no letter in any locale: the case conversion is asked for the others only)
    if (!(c >= '0' && c <= '9') && c != '.' && (std::tolower(c) == 'i' || std::tolower(c) == 'n')) {
      std::string word;
      for (; c != EOF && std::isalpha(c); c = buffer->snextc()) {
        word += static_cast<char>(std::tolower(c));
      }
      if (c == EOF) {
        in.setstate(std::ios_base::eofbit);
      }
      if (word == "inf" || word == "infinity") {
        value = std::numeric_limits<T>::infinity();
      } else if (word == "nan") {
        value = std::numeric_limits<T>::quiet_NaN();
      } else {
        in.setstate(std::ios_base::failbit);
        return false;
      }
    } else if (sign && (std::isspace(c) || c == '-' || c == '+')) {
      in.setstate(std::ios_base::failbit);
      return false;
    } else if (!JLANG::JNumberReader::get(in, value)) {
      return false;
    }
    if (negative) {
      value = -value;
    }
    return true;
  }

  /** Writes the value without white space. */
  template <class JWriter_t>
  static void write(JWriter_t& out, const T& object)
  {
    if constexpr (std::is_integral<T>::value) {
      const std::ios_base::fmtflags flags = out.flags();
      out.setf(std::ios_base::dec, std::ios_base::basefield);
      out.unsetf(std::ios_base::boolalpha);
      putNumber(out, object);
      out.flags(flags);
    } else {
      putNumber(out, object);
    }
  }
};

/** Written form of a vector: the element count, then each element in its written form. */
template <class T, class A>
struct JRootVectorOutput {
  template <class JWriter_t>
  static JWriter_t& putObject(JWriter_t& out, const std::vector<T, A>& object)
  {
    JRootStreamer<typename std::vector<T, A>::size_type>::putObject(out, object.size());
    for (typename std::vector<T, A>::const_reference element : object) {  // a copy for std::vector<bool>
      JRootStreamer<T>::putObject(out, element);
    }
    return out;
  }
};

/**
 * Text form of a vector: an element count, then the elements.
 *
 * Reading appends to the vector.  Each element is read into a fresh default element; the
 * first element that cannot be read ends the reading and is not appended.  A count that
 * cannot be read or is zero reads nothing more; a negative count is malformed text: it
 * fails the stream and nothing is appended.
 */
template <class T, class A>
struct JRootStreamer<std::vector<T, A>, void> : public JRootStreamerBase<std::vector<T, A>>,
                                                 public JRootVectorOutput<T, A> {
  static constexpr bool text_form = has_text_form<T>::value;

  template <class JReader_t>
  static JReader_t& getObject(JReader_t& in, std::vector<T, A>& object)
  {
    int n = 0;
    if (!JLANG::JNumberReader::get(in, n) || n == 0) {
      return in;
    }
    if (n < 0) {
      in.setstate(std::ios_base::failbit);
      return in;
    }
    for (; n != 0; --n) {
      T element{};
      JRootStreamer<T>::getObject(in, element);
      if (in.fail()) {
        break;
      }
      object.push_back(std::move(element));
    }
    return in;
  }
};

template <class T>
struct has_text_form<T, typename std::enable_if<JRootStreamer<T>::text_form>::type> : std::true_type {
};

}  // namespace JROOT

#endif
