#ifndef JLANG_JUUID_HH
#define JLANG_JUUID_HH

#include <uuid/uuid.h>

#include <cstring>
#include <istream>
#include <ostream>
#include <string>

namespace JLANG {

/**
 * Universally unique identifier of 16 bytes, with a text form of 36 characters
 * (lower-case hexadecimal digits in groups of 8-4-4-4-12).
 */
class JUUID {
public:
  static constexpr int NUMBER_OF_CHARACTERS = 36;

  /** The nil identifier. */
  JUUID() { uuid_clear(uuid); }

  JUUID(const JUUID& other) { uuid_copy(uuid, other.uuid); }

  JUUID& operator=(const JUUID& other)
  {
    uuid_copy(uuid, other.uuid);
    return *this;
  }

  /** A newly generated random identifier. */
  static JUUID rndm()
  {
    JUUID object;
    uuid_generate_random(object.uuid);
    return object;
  }

  bool is_nil() const { return uuid_is_null(uuid) != 0; }

  bool operator==(const JUUID& other) const { return uuid_compare(uuid, other.uuid) == 0; }
  bool operator!=(const JUUID& other) const { return !(*this == other); }
  bool operator<(const JUUID& other) const { return uuid_compare(uuid, other.uuid) < 0; }

  /** Text form of 36 characters. */
  std::string toString() const
  {
    char buffer[NUMBER_OF_CHARACTERS + 1];
    uuid_unparse_lower(uuid, buffer);
    return std::string(buffer, NUMBER_OF_CHARACTERS);
  }

  /**
   * Sets the identifier from its text form.
   * \return false, leaving the identifier unchanged, when the text is not an identifier
   */
  bool setValue(const std::string& text)
  {
    if (text.size() != NUMBER_OF_CHARACTERS || text.find('\0') != std::string::npos) {
      return false;
    }
    uuid_t value;
    if (uuid_parse(text.c_str(), value) != 0) {
      return false;
    }
    uuid_copy(uuid, value);
    return true;
  }

  /**
   * Reads an identifier: white space is skipped, then exactly 36 characters are taken.
   * Fewer characters fail the stream; a text that is no identifier leaves the value unchanged.
   */
  friend std::istream& operator>>(std::istream& in, JUUID& object)
  {
    std::istream::sentry sentry(in);  // skips white space
    if (!sentry) {
      return in;
    }
    char buffer[NUMBER_OF_CHARACTERS];
    in.read(buffer, NUMBER_OF_CHARACTERS);
    if (in.gcount() == NUMBER_OF_CHARACTERS) {
      object.setValue(std::string(buffer, NUMBER_OF_CHARACTERS));
    } else {
      in.setstate(std::ios::failbit);
    }
    return in;
  }

  friend std::ostream& operator<<(std::ostream& out, const JUUID& object) { return out << object.toString(); }

private:
  unsigned char uuid[16];
};

}  // namespace JLANG

#endif
