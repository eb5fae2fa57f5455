#ifndef JROOT_JROOTDICTIONARY_T_HH
#define JROOT_JROOTDICTIONARY_T_HH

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
};

}  // namespace JROOT

#endif
