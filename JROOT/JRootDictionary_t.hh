#ifndef JROOT_JROOTDICTIONARY_T_HH
#define JROOT_JROOTDICTIONARY_T_HH

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <string>
#include <string_view>

#include "JLang/JNew.hh"
#include "JLang/JSharedPointer.hh"
#include "JROOT/JAbstractStreamer.hh"

/**
 * \file
 * Registry of streamers by type name.
 */

namespace JROOT {

/**
 * Map from a type name, exactly as ROOT reports it, to the streamer of that type.
 *
 * Registration is insert-if-absent (the standard map's insert): the streamer registered
 * first under a name stays.  Copies share the streamer objects; a streamer is deleted with
 * the last registry that holds it.  Lookups may be made with a plain C string.
 */
class JRootDictionary_t :
    public std::map<std::string, JLANG::JSharedPointer<JAbstractStreamer, JLANG::JNew>, std::less<>> {
public:
  typedef JLANG::JSharedPointer<JAbstractStreamer, JLANG::JNew> pointer_type;

  /** The streamer of a type name; null when the name is not a key. */
  const JAbstractStreamer* getStreamer(const char* name) const
  {
    if (name == nullptr) {
      return nullptr;
    }
    const const_iterator i = this->find(std::string_view(name));  // the name's length is taken once
    return i != this->end() ? i->second.get() : nullptr;
  }

  JRootDictionary_t() = default;

  /** A copy holds the same streamers; it is a registry of its own for the lookups (see JLookup). */
  JRootDictionary_t(const JRootDictionary_t& other) : map_type(other) {}

  /**
   * A number of this registry's own, never that of another registry made before (a copy or an
   * assignment gets a new one); with the size, it tells whether answers taken from it still hold.
   */
  unsigned long long getIdentifier() const { return serial; }

  JRootDictionary_t& operator=(const JRootDictionary_t& other)
  {
    map_type::operator=(other);
    serial = getSerial();
    return *this;
  }

  /**
   * Lookups in registries by the type names of ROOT's descriptions.  Each thread remembers
   * the answers it got last, by the address of the name (which a description keeps), for a
   * registry that is known by a number of its own and by its size, so that an answer is not
   * taken from a registry that was made at the same place or that has grown since.
   */
  class JLookup {
  public:
    explicit JLookup(const JRootDictionary_t& dictionary) : dictionary(dictionary) {}

    /** The streamer of a type name; null when the name is not a key. */
    const JAbstractStreamer* getStreamer(const char* name) const
    {
      if (name == nullptr) {
        return nullptr;
      }
      // A set of a few answers per part of the addresses: the names of the types of one walk
      // (tens of them, in descriptions hundreds of bytes apart) do not push each other out.
      const std::uintptr_t address = reinterpret_cast<std::uintptr_t>(name);
      JSet& set = getAnswers()[((address >> 3) ^ (address >> 11)) % SETS];
      for (JAnswer& answer : set.answers) {
        if (answer.name == name && answer.serial == dictionary.serial && answer.size == dictionary.size()) {
          return answer.streamer;
        }
      }
      JAnswer& answer = set.answers[set.next];
      set.next = (set.next + 1) % WAYS;
      answer.name = name;
      answer.serial = dictionary.serial;
      answer.size = dictionary.size();
      answer.streamer = dictionary.getStreamer(name);
      return answer.streamer;
    }

  private:
    static constexpr std::size_t SETS = 32;
    static constexpr std::size_t WAYS = 4;

    struct JAnswer {
      const char* name = nullptr;
      unsigned long long serial = 0;
      std::size_t size = 0;
      const JAbstractStreamer* streamer = nullptr;
    };

    struct JSet {
      JAnswer answers[WAYS];
      std::size_t next = 0;  ///< the answer replaced next
    };

    static JSet* getAnswers()
    {
      static thread_local JSet answers[SETS];
      return answers;
    }

    const JRootDictionary_t& dictionary;
  };

private:
  typedef std::map<std::string, pointer_type, std::less<>> map_type;

  /** A number of its own for every registry made (never 0). */
  static unsigned long long getSerial()
  {
    static std::atomic<unsigned long long> counter{0};
    return ++counter;
  }

  unsigned long long serial = getSerial();
};

}  // namespace JROOT

#endif
