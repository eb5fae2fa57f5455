#ifndef JLANG_JSTRINGSTREAM_HH
#define JLANG_JSTRINGSTREAM_HH

#include <cerrno>
#include <cstddef>
#include <ios>
#include <istream>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "JLang/JStreamState.hh"
#include "JSystem/JStat.hh"

namespace JLANG {

/**
 * String stream that takes over the whole remaining content of an input stream and hands its
 * final error state back to that stream (see JStreamState).
 *
 * It borrows the input stream for its whole life and must not outlive it.
 */
class JStringStream : public std::stringstream, public JStreamState {
public:
  /** Longest file content that load() takes (16 MiB). */
  static constexpr std::size_t MAXIMUM_FILE_SIZE = std::size_t(16) << 20;

  /**
   * Starts with the error bits of \c input; when the input sentry of \c input succeeds, skips
   * the white space at its current position (as its flags and the white-space classification
   * of its locale say, like the sentry's own skipping) and copies every remaining character of
   * \c input.  The line feeds among the skipped white space are counted (getSkippedLines).
   */
  explicit JStringStream(std::istream& input)
      : std::stringstream(std::ios_base::in | std::ios_base::out), JStreamState(input, *this) {
    std::istream::sentry sentry(input, true);  // flushes the tied stream and tests the state

    if (!sentry) {
      return;
    }

    if (input.flags() & std::ios_base::skipws) {
      const std::ctype<char>& ctype = std::use_facet<std::ctype<char>>(input.getloc());
      std::streambuf& buffer = *input.rdbuf();  // not null: the sentry succeeded
      typedef std::char_traits<char> traits;

      int c = buffer.sgetc();

      for (; !traits::eq_int_type(c, traits::eof()) && ctype.is(std::ctype_base::space, traits::to_char_type(c));
           c = buffer.snextc()) {
        if (c == '\n') {
          ++skippedLines;
        }
      }

      if (traits::eq_int_type(c, traits::eof())) {
        input.setstate(std::ios_base::eofbit | std::ios_base::failbit);
        return;
      }
    }

    *this << input.rdbuf();  // sets fail here when not a single character could be copied
  }

  /** Number of line feeds in the white space that was skipped before the text. */
  std::size_t getSkippedLines() const { return skippedLines; }

  /**
   * Replaces the text by the content of the file that the whole text names.
   *
   * Reading then starts at the beginning of the file's content; the state flags are not cleared.
   * A name that does not open leaves the text as it is; so does the name of a pipe or a device,
   * which is not opened for reading (it could block or never end), and a name with a NUL
   * character, which the system would cut short.
   *
   * A file that opens but cannot be taken leaves the stream empty and failed, and getError
   * says why: a directory, an empty file, a file on one of the kernel's virtual file systems
   * (see JSYSTEM::is_virtual_file_system), a file longer than MAXIMUM_FILE_SIZE, or one that
   * cannot be read.
   *
   * \return whether the text was replaced by the file's content
   */
  bool load() {
    error.clear();

    const std::string name = this->str();

    if (name.empty() || name.find('\0') != std::string::npos) {
      return false;
    }

    const int fd = ::open(name.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    if (fd < 0) {
      return false;
    }

    struct stat status;

    if (::fstat(fd, &status) != 0 || !(S_ISREG(status.st_mode) || S_ISDIR(status.st_mode))) {
      ::close(fd);
      return false;
    }

    std::string content;
    const char* reason = nullptr;

    if (S_ISDIR(status.st_mode)) {
      reason = "is a directory";
    } else if (JSYSTEM::is_virtual_file_system(fd, status)) {
      reason = "is on a virtual file system of the kernel";
    } else if (status.st_size > static_cast<off_t>(MAXIMUM_FILE_SIZE)) {
      reason = "is larger than 16 MiB";
    } else {
      std::vector<char> buffer(65536);  // on the heap: the stack of a thread may be small

      while (reason == nullptr) {
        const ssize_t n = ::read(fd, buffer.data(), buffer.size());

        if (n > 0) {
          content.append(buffer.data(), static_cast<std::string::size_type>(n));
          if (content.size() > MAXIMUM_FILE_SIZE) {
            reason = "is larger than 16 MiB";
          }
        } else if (n == 0) {
          if (content.empty()) {
            reason = "is empty";
          }
          break;
        } else if (errno != EINTR) {
          reason = "cannot be read";
        }
      }
    }

    ::close(fd);

    if (reason != nullptr) {
      error = "'" + name + "' " + reason;
      content.clear();
    }

    this->str(content);

    if (reason != nullptr) {
      this->setstate(std::ios_base::failbit);
      return false;
    }

    return true;
  }

  /** Why the last load() failed the stream; empty when it did not. */
  const std::string& getError() const { return error; }

private:
  std::size_t skippedLines = 0;
  std::string error;
};

}  // namespace JLANG

#endif
