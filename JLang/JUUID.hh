#ifndef JLANG_JUUID_HH
#define JLANG_JUUID_HH

#include <uuid/uuid.h>

#include <cstddef>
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

  /**
   * A newly generated random identifier (version 4): 122 random bits from the system's random
   * source, drawn in bulk into a buffer of the calling thread, which a forked child discards,
   * so that parent and child never give the same identifier.  Identifiers decide what counts as
   * the same input, so the bits are never those of a generator seeded from the clock.
   */
  static JUUID rndm()
  {
    JUUID object;
    getRandomBytes(object.uuid, sizeof(object.uuid));
    object.uuid[6] = static_cast<unsigned char>((object.uuid[6] & 0x0f) | 0x40);  // version 4
    object.uuid[8] = static_cast<unsigned char>((object.uuid[8] & 0x3f) | 0x80);  // variant of RFC 4122
    return object;
  }

  /** Fills bytes from the system's random source, through the calling thread's buffer. */
  static void getRandomBytes(unsigned char* bytes, std::size_t n);

  bool is_nil() const { return uuid_is_null(uuid) != 0; }

  bool operator==(const JUUID& other) const { return uuid_compare(uuid, other.uuid) == 0; }
  bool operator!=(const JUUID& other) const { return !(*this == other); }
  bool operator<(const JUUID& other) const { return uuid_compare(uuid, other.uuid) < 0; }

  /** Text form of 36 characters. */
  std::string toString() const
  {
    char buffer[NUMBER_OF_CHARACTERS];
    toChars(buffer);
    return std::string(buffer, NUMBER_OF_CHARACTERS);
  }

  /** Writes the text form into the given 36 characters (no terminating null character). */
  void toChars(char* const text) const
  {
    char buffer[NUMBER_OF_CHARACTERS + 1];
    uuid_unparse_lower(uuid, buffer);
    std::memcpy(text, buffer, NUMBER_OF_CHARACTERS);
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
