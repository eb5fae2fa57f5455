#ifndef JROOT_JROOTREADER_HH
#define JROOT_JROOTREADER_HH

#include <istream>
#include <locale>
#include <streambuf>
#include <type_traits>

#include "JLang/JEquationFacet.hh"
#include "JLang/JEquationParameters.hh"
#include "JLang/JLangToolkit.hh"
#include "JLang/JStreamState.hh"
#include "JROOT/JAbstractStreamer.hh"
#include "JROOT/JRootClass.hh"
#include "JROOT/JRootDictionary_t.hh"

/**
 * \file
 * Reflective reader: reads objects that ROOT describes from text.
 */

namespace JROOT {

/**
 * Input stream that reads described objects, walking their bases and data members down to
 * the terminal types of a streamer registry.
 *
 * It reads from the buffer of an underlying stream, which it shares (characters consumed
 * here are consumed there too) but does not own, and carries an equation facet for the given
 * syntax in its locale, so that equations can be extracted from it.  Its format flags are
 * those of a new stream.  It starts with the underlying stream's state added to its own and
 * hands its own state back when it is destroyed.  The registry must outlive the reader.
 *
 * The facet is installed in this stream's locale only, never in the shared buffer, so the
 * caller's stream and buffer keep their locales.  That locale is the underlying stream's with
 * the numbers of the classic locale, so that numbers read back whatever locale is in use.
 */
class JRootReader : public std::istream, private JLANG::JStreamState {
public:
  JRootReader(std::istream& in, const JLANG::JEquationParameters& parameters, const JRootDictionary_t& dictionary) :
      std::istream(in.rdbuf()),
      JLANG::JStreamState(in, *this),
      dictionary(dictionary)
  {
    JLANG::imbueStream(*this, std::locale(JLANG::getClassicNumbers(in.getloc()), new JLANG::JEquationFacet(parameters)));
  }

  JRootReader(const JRootReader&) = delete;
  JRootReader& operator=(const JRootReader&) = delete;

  /**
   * Hands the state back to the underlying stream now, so that an exception enabled there
   * reaches the caller; otherwise the state is handed back on destruction, without throwing.
   */
  using JLANG::JStreamState::handBackState;

  const JRootDictionary_t& getDictionary() const { return dictionary; }

  /**
   * Reads one object from the text in front of the reader.
   *
   * A registered type is read by its streamer.  Otherwise a class is read base by base and
   * then data member by data member, in ROOT's list order, until the reader fails; static
   * members, members that are no whole object to read into (pointers, references, arrays,
   * constants), the non-public parts of standard-library classes and bases that walks do not
   * enter are skipped (see JRootClassLayout).  An invalid object, a null
   * address, a type that is neither registered nor a class, or a reader that has failed
   * already reads nothing.  Values read before a failure stay assigned.
   */
  JRootReader& getObject(const JRootReadableClass& object)
  {
    if (!object.is_valid() || object.getAddress() == nullptr || this->fail()) {
      return *this;
    }
    if (const JAbstractStreamer* streamer = dictionary.getStreamer(object.getTypename())) {
      return streamer->getObject(*this, object.getObjectAddress());
    }
    TClass* c = object.getClass();
    if (c == nullptr) {
      return *this;
    }
    JRootClassLayout::get(*c)->forEachPart([&](const JRootClass& type, const JRootClassLayout::JMember*) {
      getObject(object.shift(type));
      return this->fail();
    });
    return *this;
  }

  /** Reads one object of a described type. */
  template <class T, class = typename std::enable_if<!std::is_base_of<JRootClass, T>::value>::type>
  JRootReader& getObject(T& object)
  {
    return getObject(JRootReadableClass(object));
  }

private:
  const JRootDictionary_t& dictionary;
};

}  // namespace JROOT

#endif
