#ifndef FUZZ_JFUZZ_HH
#define FUZZ_JFUZZ_HH

#include <stdlib.h>
#include <unistd.h>

#include <cstdio>
#include <string>

#include <sys/stat.h>

/**
 * Helpers of the fuzz targets: a broken invariant aborts with a message (libFuzzer keeps the
 * input), and the targets run in an empty folder of their own, so that no input names a
 * file of the machine by a relative path.
 */
namespace JFUZZ {

/** Text with every byte outside printable ASCII but the line feed (and the backslash) as \xNN. */
inline std::string visible(const std::string& value)
{
  std::string text;
  for (const char c : value) {
    if (c == '\\' || ((c < ' ' || c > '~') && c != '\n')) {
      char code[8];
      std::snprintf(code, sizeof(code), "\\x%02x", static_cast<unsigned char>(c));
      text += code;
    } else {
      text += c;
    }
  }
  return text;
}

/** Aborts when the condition does not hold, printing what broke and the texts involved. */
inline void check(const bool condition, const char* what, const std::string& first = "",
                  const std::string& second = "")
{
  if (!condition) {
    std::fprintf(stderr, "broken invariant: %s\n--- first:\n%s\n--- second:\n%s\n--- end\n", what,
                 visible(first).c_str(), visible(second).c_str());
    std::abort();
  }
}

/**
 * Changes into a new empty folder under $TMPDIR (or /tmp); called once at start with the
 * program's arguments.  A process started with -jobs only starts and watches the processes
 * that fuzz (which get no -jobs), runs no input and stays where it is, so that their logs
 * (fuzz-<job>.log) land in the folder of the run.
 */
inline void enterEmptyFolder(const int* argc, char*** argv)
{
  for (int i = 1; argc != nullptr && argv != nullptr && i < *argc; ++i) {
    if (std::string((*argv)[i]).rfind("-jobs=", 0) == 0) {
      return;
    }
  }
  static std::string folder;  // removed at exit, empty as it was made
  const char* base = std::getenv("TMPDIR");
  folder = std::string(base != nullptr && *base != '\0' ? base : "/tmp") + "/jokrav_fuzz_XXXXXX";
  if (::mkdtemp(&folder[0]) == nullptr || ::chdir(folder.c_str()) != 0) {
    std::perror("jokrav fuzz: cannot enter an empty folder");
    std::abort();
  }
  std::atexit([] { ::rmdir(folder.c_str()); });
}

/**
 * True when the text, from its first character that is not white space to its end, names an
 * existing file system entry.  Header reading takes such a text as the name of a header file;
 * targets leave those inputs out (the file indirection has tests of its own), so that no input
 * makes the target read a file of the machine by an absolute path.
 */
inline bool namesAFile(const std::string& text)
{
  const std::string::size_type start = text.find_first_not_of(" \t\n\v\f\r");
  if (start == std::string::npos) {
    return false;
  }
  struct stat record;
  return ::stat(text.c_str() + start, &record) == 0;
}

}  // namespace JFUZZ

#endif
