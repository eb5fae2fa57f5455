#ifndef JLANG_JLANGTOOLKIT_HH
#define JLANG_JLANGTOOLKIT_HH

#include <ios>
#include <locale>
#include <streambuf>
#include <string>

namespace JLANG {

/**
 * Text without the leading and trailing characters that occur in \c whiteSpace.
 */
inline std::string trim(const std::string& text, const std::string& whiteSpace) {
  const std::string::size_type begin = text.find_first_not_of(whiteSpace);

  if (begin == std::string::npos) {
    return std::string();
  }

  const std::string::size_type end = text.find_last_not_of(whiteSpace);

  return text.substr(begin, end - begin + 1);
}

/**
 * A locale with the numbers of the classic locale: the numeric category (reading and writing of
 * numbers, decimal point, digit grouping) is that of the classic locale, everything else that of
 * the given locale.  Text formats whose numbers must read back wherever they are read use it.
 */
inline std::locale getClassicNumbers(const std::locale& loc) {
  return std::locale(loc, std::locale::classic(), std::locale::numeric);
}

/**
 * Installs a locale in a stream only, leaving its stream buffer's locale as it is.
 *
 * The standard imbue also installs the locale in the stream buffer, which a reader or
 * writer shares with the caller's stream (and with others over the same stream, possibly
 * on other threads).  The stream's state, buffer and exception mask are kept.
 *
 * @throws std::ios_base::failure only when the stream's state already holds a bit of its mask
 */
inline void imbueStream(std::ios& stream, const std::locale& loc) {
  const std::ios_base::iostate state = stream.rdstate();
  const std::ios_base::iostate mask = stream.exceptions();
  // Without a buffer the stream is bad for a moment: with the bad bit in the mask, that would
  // throw before the buffer is back.
  stream.exceptions(std::ios_base::goodbit);
  std::streambuf* const buffer = stream.rdbuf(nullptr);
  stream.imbue(loc);
  stream.rdbuf(buffer);
  stream.clear(state);
  stream.exceptions(mask);
}

}  // namespace JLANG

#endif
