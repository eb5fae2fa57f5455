#ifndef JROOT_JROOTDICTIONARY_T_HH
#define JROOT_JROOTDICTIONARY_T_HH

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

  /**
   * Lookups in a registry by the type names of ROOT's descriptions, remembered by the address
   * of the name (which the description keeps) for the life of one reader or writer, during
   * which the registry does not change.
   */
  class JLookup {
  public:
    explicit JLookup(const JRootDictionary_t& dictionary) : dictionary(dictionary) {}

    /** The streamer of a type name; null when the name is not a key. */
    const JAbstractStreamer* getStreamer(const char* name)
    {
      if (name == nullptr) {
        return nullptr;
      }
      const std::size_t slot = (reinterpret_cast<std::uintptr_t>(name) >> 3) % SIZE;
      if (names[slot] != name) {
        names[slot] = name;
        streamers[slot] = dictionary.getStreamer(name);
      }
      return streamers[slot];
    }

  private:
    static constexpr std::size_t SIZE = 32;

    const JRootDictionary_t& dictionary;
    const char* names[SIZE] = {};
    const JAbstractStreamer* streamers[SIZE] = {};
  };
};

}  // namespace JROOT

#endif
