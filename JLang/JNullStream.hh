#ifndef JLANG_JNULLSTREAM_HH
#define JLANG_JNULLSTREAM_HH

#include <istream>
#include <ostream>
#include <streambuf>

namespace JLANG {

/**
 * Stream buffer that yields nothing and swallows everything written to it.
 */
class JNullStreamBuffer : public virtual std::streambuf {
protected:
  int_type underflow() override { return traits_type::eof(); }

  /// Accepts and drops every character; never reports a failure.
  int_type overflow(int_type c) override { return traits_type::not_eof(c); }
};

/**
 * Input and output stream over a null stream buffer: reading fails at once with
 * end-of-file, writing always succeeds.  Input and output share one stream state.
 */
class JNullStream : private JNullStreamBuffer, public std::istream, public std::ostream {
public:
  JNullStream() : JNullStreamBuffer(), std::istream(this), std::ostream(this) {}

  // The stream and the buffer both name these; the stream's are meant.
  using std::ios::imbue;
  using std::ios_base::getloc;
  using std::istream::sync;
};

/// Idle stream for readers and writers that need none of their own; one per process
/// (see color_facets in JLang/JColorFacet.hh).
inline JNullStream null;

}  // namespace JLANG

#endif
