#ifndef JLANG_JLANGTOOLKIT_HH
#define JLANG_JLANGTOOLKIT_HH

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

}  // namespace JLANG

#endif
