#ifndef JROOT_JROOTDICTIONARY_HH
#define JROOT_JROOTDICTIONARY_HH

#include <string>
#include <vector>

#include "JLang/JException.hh"
#include "JLang/JSingleton.hh"
#include "JLang/JType.hh"
#include "JROOT/JObjectStreamer.hh"
#include "JROOT/JRootClass.hh"
#include "JROOT/JRootDictionary_t.hh"

/**
 * \file
 * Default streamer registry: fundamental types, truth values, the standard string, their
 * vectors and the usual alias names.
 */

namespace JROOT {

/**
 * Registry of the streamers of the fundamental arithmetic types, bool, the standard string
 * and the vectors of all of these, under the names that ROOT reports for them, and of
 * twelve alias names.  The registry is filled when it is made and not changed afterwards.
 */
class JRootDictionary : public JRootDictionary_t, public JLANG::JSingleton<JRootDictionary> {
public:
  JRootDictionary();

  /** The process-wide default registry, made at the first call. */
  using JLANG::JSingleton<JRootDictionary>::getInstance;

  /**
   * Name that ROOT reports for the type T.
   *
   * @throws JException "Data type not implemented." when ROOT has no description of T
   */
  template <class T>
  static std::string getTypename()
  {
    const TDictionary* dictionary = JROOT::getDictionary(JLANG::JType<T>());
    if (dictionary == nullptr || dictionary->GetName() == nullptr) {
      THROW(JLANG::JException, "Data type not implemented.");
    }
    return dictionary->GetName();
  }

  /**
   * Registers the type T and, when ROOT describes it, the standard vector of T.
   *
   * @throws JException when ROOT has no description of T
   */
  template <class T>
  void add(const JLANG::JType<T>&)
  {
    add<T>(getTypename<T>());
    try {
      add<std::vector<T>>(getTypename<std::vector<T>>());
    }
    catch (const JLANG::JException&) {
      // no description of the vector: it is not registered
    }
  }

  /** Registers a new streamer of the type T under a key, unless the key is present. */
  template <class T>
  void add(const std::string& key)
  {
    this->insert(value_type(key, pointer_type(new JObjectStreamer<T>())));
  }
};

}  // namespace JROOT

#endif
