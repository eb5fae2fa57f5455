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
 * Text of the message buffer after a chain of insertions.
 */
inline std::string getMessage(std::ostream& out) { return static_cast<std::ostringstream&>(out).str(); }

}  // namespace JLANG

/**
 * Throws an exception of the given class with the message
 *   <source file>:<line>
 *   <message>
 * The message may be a chain of stream insertions, e.g. THROW(JException, "x = " << x).
 * Source paths are relative to the project root (see -fmacro-prefix-map in the build).
 */
#define THROW(JException_t, A)                                                                   \
  do {                                                                                           \
    throw JException_t(                                                                          \
        JLANG::getMessage(Exception::getOstream() << __FILE__ << ':' << __LINE__ << '\n' << A)); \
  } while (0)

#endif
