#ifndef JLANG_JREDIRECTSTREAM_HH
#define JLANG_JREDIRECTSTREAM_HH

#include <ostream>

#include "JLang/JAbstractObjectStatus.hh"

namespace JLANG {

/**
 * Scoped redirection of an output stream into the buffer of another stream.
 *
 * While the object lives, everything written to the stream lands in the target's
 * buffer; the target's buffer is neither copied nor deleted.  Installing and
 * restoring a buffer resets the stream's state to good.  Redirections may nest.
 */
class JRedirectStream : public JAbstractObjectStatus {
public:
  JRedirectStream(std::ostream& stream, std::ostream& target) : out(stream), previous(stream.rdbuf())
  {
    try {
      out.rdbuf(target.rdbuf());
    }
    catch (...) {
      // A target without buffer sets the bad bit, which may be in the exception mask:
      // the buffer is then replaced already, so restore it before giving up.
      restore();
      throw;
    }
  }

  JRedirectStream(const JRedirectStream&) = delete;
  JRedirectStream& operator=(const JRedirectStream&) = delete;

  ~JRedirectStream() override { restore(); }

  bool getStatus() const override { return true; }

private:
  void restore() noexcept
  {
    try {
      out.rdbuf(previous);
    }
    catch (...) {
    }
  }

  std::ostream& out;
  std::streambuf* previous;
};

}  // namespace JLANG

#endif
