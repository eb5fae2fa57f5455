#ifndef JLANG_JSTRINGSTREAM_HH
#define JLANG_JSTRINGSTREAM_HH

#include <cerrno>
#include <ios>
#include <istream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "JLang/JStreamState.hh"

namespace JLANG {

/**
 * String stream that takes over the whole remaining content of an input stream and hands its
 * final error state back to that stream (see JStreamState).
 *
 * It borrows the input stream for its whole life and must not outlive it.
 */
class JStringStream : public std::stringstream, public JStreamState {
public:
  /**
   * Starts with the error bits of \c input; when the input sentry of \c input (which skips leading
   * white space as its flags say) succeeds, copies every remaining character of \c input.
   */
  explicit JStringStream(std::istream& input)
      : std::stringstream(std::ios_base::in | std::ios_base::out), JStreamState(input, *this) {
    std::istream::sentry sentry(input);

    if (sentry) {
      *this << input.rdbuf();  // sets fail here when not a single character could be copied
    }
  }

  /**
   * Replaces the text by the content of the file that the whole text names, when it opens.
   *
   * Reading then starts at the beginning of the file's content; the state flags are not cleared.
   * A name that does not open leaves the text as it is.  A file that opens but yields no
   * characters (an empty file, a directory) leaves the stream empty and failed.
   *
   * Only regular files and directories are opened, and without blocking: a name of a pipe or a
   * device is treated as one that does not open, so that loading cannot hang or read forever.
   * A name with a NUL character, which the system would cut short, does not open either.
   */
  void load() {
    const std::string name = this->str();

    if (name.empty() || name.find('\0') != std::string::npos) {
      return;
    }

    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0) {
      return;
    }

    struct stat status;

    if (::fstat(fd, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))) {
      ::close(fd);
      return;
    }

    std::string content;
    bool error = false;
    std::vector<char> buffer(65536);  // on the heap: the stack of a thread may be small

    for (;;) {
      const ssize_t n = ::read(fd, buffer.data(), buffer.size());

      if (n > 0) {
        content.append(buffer.data(), static_cast<std::string::size_type>(n));
      } else if (n == 0) {
        break;
      } else if (errno != EINTR) {
        error = !S_ISDIR(status.st_mode);  // a directory simply yields no characters
        break;
      }
    }

    ::close(fd);

    this->str(content);

    if (content.empty() || error) {
      this->setstate(std::ios_base::failbit);
    }
  }
};

}  // namespace JLANG

#endif
