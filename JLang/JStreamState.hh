#ifndef JLANG_JSTREAMSTATE_HH
#define JLANG_JSTREAMSTATE_HH

#include <ios>

namespace JLANG {

/**
 * Ties an inner stream to the outside stream it was made from.
 *
 * The inner stream starts with the outside stream's error bits added to its own.  Its own bits
 * are handed back to the outside stream by handBackState(), or else when this object is
 * destroyed.  The destructor never lets an exception out: when the outside stream has exceptions
 * enabled for a handed-back bit, the bit is still set and the exception is dropped.  Code that
 * wants the caller to see that exception calls handBackState() before it returns.
 */
class JStreamState {
public:
  JStreamState(std::basic_ios<char>& outside, std::basic_ios<char>& inside)
      : outside_(outside), inside_(inside) {
    if (outside_.rdstate() != std::ios_base::goodbit) {
      inside_.setstate(outside_.rdstate());
    }
  }

  JStreamState(const JStreamState&) = delete;
  JStreamState& operator=(const JStreamState&) = delete;

  ~JStreamState() {
    try {
      handBackState();
    } catch (...) {
      // The bits are set on the outside stream before its exception is raised.
    }
  }

  /**
   * Adds the inner stream's error bits that were not handed back before to the outside stream.
   *
   * @throws std::ios_base::failure when the outside stream has exceptions enabled for such a bit
   */
  void handBackState() {
    const std::ios_base::iostate bits = inside_.rdstate() & ~handed;

    if (bits != std::ios_base::goodbit) {
      handed |= bits;
      outside_.setstate(bits);
    }
  }

private:
  std::basic_ios<char>& outside_;
  std::basic_ios<char>& inside_;
  std::ios_base::iostate handed = std::ios_base::goodbit;
};

}  // namespace JLANG

#endif
