#ifndef JROOT_JROOTREADER_HH
#define JROOT_JROOTREADER_HH

#include <ios>
#include <istream>
#include <locale>
#include <streambuf>
#include <string>
#include <type_traits>

#include "JLang/JEquationFacet.hh"
#include "JLang/JEquationLocale.hh"
#include "JLang/JEquationParameters.hh"
#include "JLang/JLangToolkit.hh"
#include "JLang/JStreamState.hh"
#include "JROOT/JAbstractStreamer.hh"
#include "JROOT/JRootClass.hh"
#include "JROOT/JRootDictionary_t.hh"
#include "JROOT/JRootStreamer.hh"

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
      dictionary(dictionary),
      lookup(dictionary)
  {
    JLANG::imbueStream(*this, JLANG::JEquationLocale::get(in.getloc(), parameters));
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
   * Observer of what the reader reads: told of every terminal value, a value read by a
   * streamer of the registry or by getValue, right after it was read.  It only looks: the
   * reading is the same with or without one.
   */
  class JListener {
  public:
    virtual ~JListener() {}

    /**
     * @param path   data-member names from the object handed to the outermost getObject down
     *               to the value, joined by '.' (bases add nothing); empty for that object itself
     * @param single whether the value is a single number (a type that is no class)
     * @param begin  position in the reader's buffer where the reading of the value began
     * @param end    position where it ended (both -1 when the buffer cannot tell)
     * @param failed whether the reader has failed on the value
     */
    virtual void read(const std::string& path, bool single, std::streamoff begin, std::streamoff end,
                      bool failed) = 0;
  };

  /** Sets the observer (none: null); it must outlive its use by the reader. */
  void setListener(JListener* listener) { this->listener = listener; }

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
    if (const JAbstractStreamer* streamer = lookup.getStreamer(object.getTypename())) {
      if (listener == nullptr) {
        return streamer->getObject(*this, object.getObjectAddress());
      }
      const std::streamoff begin = tell();
      streamer->getObject(*this, object.getObjectAddress());
      listener->read(path, object.getClass() == nullptr, begin, tell(), this->fail());
      return *this;
    }
    TClass* c = object.getClass();
    if (c == nullptr) {
      return *this;
    }
    JRootClassLayout::get(*c)->forEachPart([&](const JRootClass& type, const JRootClassLayout::JMember* member) {
      const JPath part(*this, member != nullptr ? member->name : nullptr);
      getObject(object.shift(type));
      return this->fail();
    });
    return *this;
  }

  /**
   * Reads one terminal value by its text form, as part of a composite text form; the name,
   * when not null, is the value's name on the listener's path.  A reader that has failed
   * already reads nothing.
   */
  template <class T>
  JRootReader& getValue(T& value, const char* name = nullptr)
  {
    if (this->fail()) {
      return *this;
    }
    if (listener == nullptr) {
      JRootStreamer<T>::getObject(*this, value);
      return *this;
    }
    const JPath part(*this, name);
    const std::streamoff begin = tell();
    JRootStreamer<T>::getObject(*this, value);
    listener->read(path, std::is_arithmetic<T>::value, begin, tell(), this->fail());
    return *this;
  }

  /** Reads one object of a described type. */
  template <class T, class = typename std::enable_if<!std::is_base_of<JRootClass, T>::value>::type>
  JRootReader& getObject(T& object)
  {
    return getObject(JRootReadableClass(object));
  }

private:
  /** Position in the buffer, whatever the state of the stream; -1 when unknown. */
  std::streamoff tell()
  {
    std::streambuf* const buffer = this->rdbuf();
    return buffer != nullptr ? std::streamoff(buffer->pubseekoff(0, std::ios_base::cur, std::ios_base::in)) : -1;
  }

  /** Adds a name to the listener's path while it lives (only when there is a listener). */
  class JPath {
  public:
    JPath(JRootReader& reader, const char* name) : path(reader.path), size(reader.path.size())
    {
      if (name != nullptr && reader.listener != nullptr) {
        if (!path.empty()) {
          path += '.';
        }
        path += name;
      }
    }
    JPath(const JPath&) = delete;
    JPath& operator=(const JPath&) = delete;
    ~JPath() { path.resize(size); }

  private:
    std::string& path;
    std::string::size_type size;
  };

  const JRootDictionary_t& dictionary;
  JRootDictionary_t::JLookup lookup;  ///< the registry's answers, remembered while the object lives
  JListener* listener = nullptr;
  std::string path;
};

}  // namespace JROOT

#endif
