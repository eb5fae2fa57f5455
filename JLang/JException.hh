#ifndef JLANG_JEXCEPTION_HH
#define JLANG_JEXCEPTION_HH

#include <exception>
#include <ostream>
#include <sstream>
#include <string>

#include "evt/Exception.hh"

namespace JLANG {

/**
 * Base class of the exceptions of the library; holds the complete message.
 */
class JException : public std::exception {
public:
  explicit JException(const std::string& message) : buffer(message) {}

  ~JException() noexcept override = default;

  const char* what() const noexcept override { return buffer.c_str(); }

private:
  std::string buffer;
};

/** Use of an empty pointer, an unset factor or a failed down-cast. */
class JNullPointerException : public JException {
public:
  explicit JNullPointerException(const std::string& message) : JException(message) {}
};

/** An index outside a container. */
class JIndexOutOfRange : public JException {
public:
  explicit JIndexOutOfRange(const std::string& message) : JException(message) {}
};

/** A value outside what is accepted. */
class JValueOutOfRange : public JException {
public:
  explicit JValueOutOfRange(const std::string& message) : JException(message) {}
};

/**
 * Complete message of an exception: the location, a line feed and the text.
 *
 * The message is built in the process' message buffer, which is emptied first.
 */
inline std::string getMessage(const char* file, int line, const std::ostringstream& text)
{
  std::ostringstream& out = Exception::getOstream();

  out << file << ':' << line << '\n' << text.str();

  return out.str();
}

}  // namespace JLANG

/**
 * Throws an exception of the given class with the message
 *   <source file>:<line>
 *   <message>
 * The message may be a chain of stream insertions, e.g. THROW(JException, "x = " << x).
 * Source paths are relative to the project root (see -fmacro-prefix-map in the build).
 *
 * The insertions are evaluated into a stream of their own before the message buffer
 * is taken, so that an insertion which builds a message itself (a caught THROW inside
 * a conversion) cannot empty or interleave with the message under construction, and a
 * failing insertion or a format manipulator affects this message only.
 */
#define THROW(JException_t, ...)                                                  \
  do {                                                                            \
    std::ostringstream jlang_throw_text_;                                         \
    jlang_throw_text_ << __VA_ARGS__;                                             \
    throw JException_t(JLANG::getMessage(__FILE__, __LINE__, jlang_throw_text_)); \
  } while (0)

#endif
