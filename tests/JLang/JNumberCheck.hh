#ifndef TESTS_JLANG_JNUMBERCHECK_HH
#define TESTS_JLANG_JNUMBERCHECK_HH

#include <cstring>
#include <ios>
#include <locale>
#include <sstream>
#include <string>

#include "JLang/JNumberReader.hh"

/** The reading of numbers by JNumberReader beside the standard extraction of the classic locale. */
namespace JNUMBERCHECK {

/** What one reading leaves: the value's bytes, the stream's state and the position in the text. */
template <class T>
struct JResult {
  T value;
  std::ios_base::iostate state;
  std::streamoff position;

  bool operator==(const JResult& other) const
  {
    return std::memcmp(&value, &other.value, sizeof(T)) == 0 && state == other.state &&
           position == other.position;
  }

  std::string str() const
  {
    std::ostringstream out;
    out.precision(17);
    out << "value " << +value << " state " << state << " position " << position;
    return out.str();
  }
};

/**
 * Reads numbers from the text until the stream fails, with the standard extraction (reader
 * false) or with JNumberReader (reader true); the result after each reading is appended.
 */
template <class T>
std::string readAll(const std::string& text, const bool reader, const T initial = T(7))
{
  std::istringstream in(text);
  in.imbue(std::locale::classic());
  std::string results;
  for (int i = 0; i != 4; ++i) {
    T value = initial;
    if (reader) {
      JLANG::JNumberReader::get(in, value);
    } else {
      in >> value;
    }
    const std::streamoff position = in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    results += JResult<T>{value, in.rdstate(), position}.str() + "\n";
    if (in.fail()) {
      break;
    }
  }
  return results;
}

}  // namespace JNUMBERCHECK

#endif
