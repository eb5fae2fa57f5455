#ifndef JLANG_JREDIRECTSTRING_HH
#define JLANG_JREDIRECTSTRING_HH

#include <istream>
#include <string>

#include "JLang/JAbstractObjectStatus.hh"
#include "JLang/JStringBuffer.hh"

namespace JLANG {

/**
 * Scoped redirection of an input stream to a text.
 *
 * While the object lives, the stream reads a copy of the text and then reaches
 * end-of-file; afterwards it reads on from its own buffer.  Installing and
 * restoring a buffer resets the stream's state to good, so a failure inside the
 * redirection does not outlast it.  Redirections of one stream may nest.
 */
class JRedirectString : public JAbstractObjectStatus {
public:
  JRedirectString(std::istream& in, const std::string& text) :
      ios(in),
      buffer(text),
      previous(in.rdbuf())
  {
    ios.rdbuf(&buffer);  // a non-null buffer leaves the state good: this cannot throw
  }

  JRedirectString(const JRedirectString&) = delete;
  JRedirectString& operator=(const JRedirectString&) = delete;

  ~JRedirectString() override
  {
    try {
      ios.rdbuf(previous);  // the buffer is in place before any exception of the state mask
    }
    catch (...) {
    }
  }

  bool getStatus() const override { return true; }

private:
  std::ios& ios;
  JStringBuffer buffer;
  std::streambuf* previous;
};

}  // namespace JLANG

#endif
