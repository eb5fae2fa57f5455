#ifndef JROOT_JROOTWRITER_HH
#define JROOT_JROOTWRITER_HH

#include <algorithm>
#include <climits>
#include <cstddef>
#include <ios>
#include <iterator>
#include <locale>
#include <optional>
#include <ostream>
#include <sstream>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>

#include "JLang/JEquation.hh"
#include "JLang/JEquationFacet.hh"
#include "JLang/JEquationLocale.hh"
#include "JLang/JEquationParameters.hh"
#include "JLang/JLangToolkit.hh"
#include "JLang/JNumberWriter.hh"
#include "JLang/JStreamState.hh"
#include "JROOT/JAbstractStreamer.hh"
#include "JROOT/JRootClass.hh"
#include "JROOT/JRootDictionary_t.hh"
#include "JROOT/JRootPlan.hh"
#include "JROOT/JRootStreamer.hh"

/**
 * \file
 * Reflective writer: writes objects that ROOT describes as equations.
 */

namespace JROOT {

/**
 * Output stream that writes described objects as equations, walking their bases and data
 * members down to the terminal types of a streamer registry.
 *
 * It writes into the buffer of a target stream, which it shares but does not own, and
 * carries an equation facet for the given syntax in its locale.  It takes over the target's
 * precision, field width and format flags, except the number base, the alphabetic truth
 * values and the hexadecimal floating-point notation: numbers are written so that they read
 * back.  It starts with the target's state added to its own and hands its own state back
 * when it is destroyed.  The registry must outlive the writer.
 *
 * The facet is installed in this stream's locale only, never in the shared buffer, so the
 * caller's stream and buffer keep their locales.  That locale is the underlying stream's with
 * the numbers of the classic locale, so that numbers read back whatever locale is in use.  The writer does not flush the target.
 *
 * All equation text leaves the writer through the virtual put of an equation, which a
 * derived class may override to store the equations elsewhere.  Once the writer has failed
 * (the target's state when the writer is made, or a character that the target refused), it
 * writes no further equation, and the failure is handed back to the target.
 */
class JRootWriter : public std::ostream, private JLANG::JStreamState {
public:
  JRootWriter(std::ostream& out, const JLANG::JEquationParameters& parameters, const JRootDictionary_t& dictionary) :
      JRootWriter(out, JLANG::JEquationLocale::get(out.getloc(), parameters), dictionary)
  {
  }

  JRootWriter(const JRootWriter&) = delete;
  JRootWriter& operator=(const JRootWriter&) = delete;

protected:
  /**
   * A writer with the given locale in place of the target's with the equation facet (what
   * JLANG::JEquationLocale makes of it), for a derived writer that changes that locale from the
   * start (its numbers, say): the locale is installed once.
   */
  JRootWriter(std::ostream& out, const std::locale& loc, const JRootDictionary_t& dictionary) :
      std::ostream(out.rdbuf()),
      JLANG::JStreamState(out, *this),
      dictionary(dictionary),
      lookup(dictionary)
  {
    setUp(out, loc);
  }

  /**
   * A writer of its own, with the given locale and the format of a fresh stream, for a derived
   * writer that stores its equations elsewhere: it has no target, its state stays its own, and
   * its buffer is the one it collects the texts of its values in (no buffer is swapped in for
   * each text; what it would write outside a text is dropped at the next one).
   */
  JRootWriter(const std::locale& loc, const JRootDictionary_t& dictionary) :
      std::ostream(nullptr),
      JLANG::JStreamState(*this, *this),
      dictionary(dictionary),
      lookup(dictionary)
  {
    this->rdbuf(&sink);  // (and a good state)
    setUp(*this, loc);
  }

  /**
   * Readies a writer of its own (made as above) for another series of equations as if it were
   * made anew: a good state without exceptions, the format it was made with, no text being
   * collected, and a text buffer that keeps its storage unless that grew large.  For a derived
   * writer that is kept and used again, also after a series that an exception ended.
   */
  void restart()
  {
    if (this->exceptions() != std::ios_base::goodbit) {
      this->exceptions(std::ios_base::goodbit);
    }
    if (this->rdbuf() != &sink) {
      this->rdbuf(&sink);
    }
    this->clear();
    this->flags(madeFlags);
    this->precision(madePrecision);
    this->width(0);
    this->fill(' ');
    collecting = false;
    text = nullptr;
    exactNumbers = false;
    sink.release(1 << 16);
  }

  /** Whether a locale was installed in the writer after it was made. */
  bool is_imbued() const { return imbued; }

private:
  /** Installs the locale, takes the format of the target and asks the locale what the writer needs. */
  void setUp(const std::ostream& out, const std::locale& loc)
  {
    JLANG::imbueStream(*this, loc);

    std::ios_base::fmtflags flags = out.flags();
    flags &= ~(std::ios_base::basefield | std::ios_base::boolalpha);
    flags |= std::ios_base::dec;
    if ((flags & std::ios_base::floatfield) == std::ios_base::floatfield) {
      flags &= ~std::ios_base::floatfield;  // hexadecimal reals do not read back
    }
    this->flags(flags);
    this->width(out.width());
    this->precision(out.precision());
    madeFlags = flags;
    madePrecision = out.precision();
    lookUpLocale();
    this->register_callback(&JRootWriter::onEvent, 0);
  }

public:

  /**
   * Hands the state back to the underlying stream now, so that an exception enabled there
   * reaches the caller; otherwise the state is handed back on destruction, without throwing.
   */
  using JLANG::JStreamState::handBackState;

  const JRootDictionary_t& getDictionary() const { return dictionary; }

  /** Writes the white-space character of the writer's equation syntax (as JLANG::white_space). */
  void putWhiteSpace() { putCharacter(whiteSpace); }

  /**
   * Writes a character as the unformatted put does: straight into the buffer when that is all
   * put would do (a good stream, no tied stream, no unit buffering).
   */
  void putCharacter(const char c)
  {
    if (this->good() && this->tie() == nullptr && (this->flags() & std::ios_base::unitbuf) == 0) {
      if (std::ostream::traits_type::eq_int_type(this->rdbuf()->sputc(c), std::ostream::traits_type::eof())) {
        this->setstate(std::ios_base::badbit);
      }
    } else {
      this->std::ostream::put(c);
    }
  }

  /**
   * Writes a text as its insertion does: straight into the buffer when that is all the
   * insertion would do (no field width, and as putCharacter).
   */
  void putText(const std::string_view text)
  {
    if (this->width() == 0 && this->good() && this->tie() == nullptr &&
        (this->flags() & std::ios_base::unitbuf) == 0) {
      const std::streamsize n = static_cast<std::streamsize>(text.size());
      if (this->rdbuf()->sputn(text.data(), n) != n) {
        this->setstate(std::ios_base::badbit);
      }
    } else {
      static_cast<std::ostream&>(*this) << text;
    }
  }

  /** How the numbers of the writer's locale are written (see JLANG::JNumberWriter). */
  JLANG::JNumberWriter::JStyle_t getNumberStyle() const { return numberStyle; }

  /**
   * Writes a number as JLANG::JNumberWriter does, and keeps count of the numbers whose text is
   * not known to read back as the same value (see JLANG::JNumberWriter::write).
   */
  template <class T>
  void putNumber(const T& value)
  {
    // While a text is collected, the number is converted in place in its buffer.
    if (text != nullptr && this->rdbuf() == text && JLANG::JNumberWriter::is_direct(*this, numberStyle)) {
      bool exact = false;
      char* const end =
          JLANG::JNumberWriter::convert(text->reserve(JLANG::JNumberWriter::ROOM), *this, value, numberStyle, exact);
      if (end != nullptr) {
        text->commit(end);
        if (!exact) {
          ++inexact;
        }
        return;
      }
    }
    if (!JLANG::JNumberWriter::write(*this, value, numberStyle)) {
      ++inexact;
    }
  }

  /**
   * Whether every number in the value text of the equation being put (the text collected
   * last) is known to read back as the same value; asking resets the answer to false, so that
   * it is given only once, to the put of that equation.  False for an equation that the writer
   * did not collect.
   */
  bool takeExactNumbers()
  {
    const bool exact = exactNumbers;
    exactNumbers = false;
    return exact;
  }

  using std::ostream::put;

  /**
   * Writes one equation: key, default separator, value and default end of line of the
   * equation facet, with no blank added; key and value are written through the facet.
   * Without an equation facet (a caller replaced the locale): key, the equation's own
   * separator, value and a standard end of line.  A character that the buffer refuses
   * sets the bad bit.
   */
  virtual JRootWriter& put(const JLANG::JEquation& equation)
  {
    const std::ostream::sentry sentry(*this);
    if (!sentry) {
      return *this;
    }
    if (equationFacet != nullptr) {
      const JLANG::JEquationFacet& facet = *equationFacet;
      bool failed = facet.put(std::ostreambuf_iterator<char>(*this), *this, this->fill(), equation.getKey()).failed();
      failed = failed || std::ostream::traits_type::eq_int_type(this->rdbuf()->sputc(facet.getDefaultSeparator()),
                                                                  std::ostream::traits_type::eof());
      failed =
          failed || facet.put(std::ostreambuf_iterator<char>(*this), *this, this->fill(), equation.getValue()).failed();
      failed = failed || std::ostream::traits_type::eq_int_type(this->rdbuf()->sputc(facet.getDefaultEndOfLine()),
                                                                  std::ostream::traits_type::eof());
      if (failed) {
        this->setstate(std::ios_base::badbit);
      }
    } else {
      static_cast<std::ostream&>(*this) << equation.getKey() << equation.getSeparator() << equation.getValue()
                                        << std::endl;
    }
    return *this;
  }

  /**
   * Writes an equation that the caller hands over: as the put above, unless a derived class
   * that stores equations takes their texts over instead of copying them.  The writer's own
   * equations of typed values and described objects all come this way.
   */
  virtual JRootWriter& put(JLANG::JEquation&& equation) { return put(static_cast<const JLANG::JEquation&>(equation)); }

  /**
   * Writes one equation of a name and a typed value: the value text is the white-space
   * character followed by the value's text form.
   */
  template <class T>
  JRootWriter& put(const std::string& name, const T& value)
  {
    return put(JLANG::JEquation(name, collect([&]() { JRootStreamer<T>::putObject(*this, value); })));
  }

  /**
   * Writes the value text of a described object: its terminal values in the order in which
   * the reflective reader reads them, each preceded by a white-space character.
   *
   * A registered type is written by its streamer.  Otherwise a class is written base by base
   * and then data member by data member, as the reader reads it (JRootClassLayout::forEachPart):
   * what the reader skips is skipped here too.  An invalid object, a null address, or a type
   * that is neither registered nor a class writes nothing.
   */
  JRootWriter& putObject(const JRootWritableClass& object)
  {
    if (!object.is_valid() || object.getAddress() == nullptr) {
      return *this;
    }
    if (const JAbstractStreamer* streamer = lookup.getStreamer(object.getTypename())) {
      return streamer->putObject(*this, object.getObjectAddress());
    }
    if (TClass* c = object.getClass()) {
      putParts(*c, static_cast<const char*>(object.getObjectAddress()));
    }
    return *this;
  }

  /** Writes the value text of an object of a described type. */
  template <class T, class = typename std::enable_if<!std::is_base_of<JRootClass, T>::value>::type>
  JRootWriter& putObject(const T& object)
  {
    return putObject(JRootWritableClass(object));
  }

  /**
   * Writes a described object under a name.
   *
   * A registered type is written by its streamer: one equation, or for a repeated record one
   * equation per element under the name.  Otherwise, with the option true, the whole object
   * is one equation whose value is the object's value text (see putObject); with the option
   * false, every terminal value is an equation of its own, named by the path of data-member
   * names from the object down to it, joined by the default division (bases add nothing to
   * the path; with an empty name the path starts at the member's name).
   */
  JRootWriter& put(const std::string& name, const JRootWritableClass& object, const bool option)
  {
    if (!object.is_valid() || object.getAddress() == nullptr) {
      return *this;
    }
    if (const JAbstractStreamer* streamer = lookup.getStreamer(object.getTypename())) {
      return streamer->put(*this, name, object.getObjectAddress());
    }
    TClass* c = object.getClass();
    if (option) {
      // what putObject writes of an object without a streamer
      const char* const address = static_cast<const char*>(object.getObjectAddress());
      return put(JLANG::JEquation(name, collect([&]() {
                                    if (c != nullptr) {
                                      putParts(*c, address);
                                    }
                                  })));
    }
    if (c == nullptr) {
      return *this;
    }
    const char division = equationFacet != nullptr ? equationFacet->getDefaultDivision() : '.';
    JRootClassLayout::get(*c)->forEachPart([&](const JRootClass& type, const JRootClassLayout::JMember* member) {
      if (member == nullptr) {
        put(name, object.shift(type), false);
      } else {
        put(name.empty() ? std::string(member->name) : name + division + member->name, object.shift(type), false);
      }
      return false;
    });
    return *this;
  }

private:
  /** Writes the parts of an object of a class (see JRootPlan). */
  void putParts(TClass& c, const char* const address)
  {
    JRootPlan local;
    for (const JRootPlan::JStep& step : JRootPlan::get(c, dictionary, lookup, local).getSteps()) {
      if (step.streamer != nullptr) {
        step.streamer->putObject(*this, address + step.offset);
      } else {
        putParts(*step.c, address + step.offset);
      }
    }
  }

  /**
   * The text that write() writes into this stream, collected in a buffer of its own in place
   * of the target's.  Swapping the buffers resets the stream's state; error bits that the
   * stream had before, or that it got while the text was written, are set again afterwards,
   * so that no failure of the target is lost before the state is handed back.  The writer's
   * own buffer is used again from text to text; a text collected while another one is (by a
   * text form that writes equations itself) gets a buffer of its own.
   */
  template <class JFunction_t>
  std::string collect(JFunction_t write)
  {
    const std::ios_base::iostate errors = std::ios_base::failbit | std::ios_base::badbit;
    std::ios_base::iostate state = this->rdstate() & errors;
    std::optional<JTextSink> local;
    JTextSink& collected = collecting ? local.emplace() : sink;
    collected.clear();
    const std::size_t before = inexact;
    {
      const JInUse inUse(collecting);
      const JCollected into(text, collected);
      const JSwapBuffer swap(*this, collected);
      write();
      state |= this->rdstate() & errors;
    }
    this->setstate(state);
    exactNumbers = inexact == before;
    return collected.getText();
  }

  /**
   * A stream buffer that collects what is written in storage of its own, which grows as
   * needed and is used again from text to text; it never fails.  Characters go straight into
   * its put area.
   */
  class JTextSink : public std::streambuf {
  public:
    /** Starts a new text. */
    void clear() { setp(storage.data(), storage.data() + storage.size()); }

    /** The text written since clear. */
    std::string getText() const { return std::string(pbase(), pptr()); }

    /** Room for n more characters from the put position, which it gives (see commit). */
    char* reserve(const std::size_t n)
    {
      if (n > static_cast<std::size_t>(epptr() - pptr())) {
        grow(n);
      }
      return pptr();
    }

    /** Moves the put position to the end of the characters written into the room reserved. */
    void commit(char* const end) { advance(static_cast<std::size_t>(end - pptr())); }

    /** Gives the storage back when it holds more than the given number of characters. */
    void release(const std::size_t limit)
    {
      if (storage.size() > limit) {
        std::string().swap(storage);
        clear();
      }
    }

  protected:
    int_type overflow(const int_type c) override
    {
      if (!traits_type::eq_int_type(c, traits_type::eof())) {
        grow(1);
        *pptr() = traits_type::to_char_type(c);
        pbump(1);
      }
      return traits_type::not_eof(c);
    }

    std::streamsize xsputn(const char* const s, const std::streamsize n) override
    {
      if (n > epptr() - pptr()) {
        grow(static_cast<std::size_t>(n));
      }
      traits_type::copy(pptr(), s, static_cast<std::size_t>(n));
      advance(static_cast<std::size_t>(n));
      return n;
    }

  private:
    /** Makes room for n more characters, keeping those written. */
    void grow(const std::size_t n)
    {
      const std::size_t used = static_cast<std::size_t>(pptr() - pbase());
      if (storage.size() - used < n) {
        storage.resize(std::max<std::size_t>(2 * storage.size(), used + n + 64));
        setp(storage.data(), storage.data() + storage.size());
        advance(used);
      }
    }

    /** Moves the put position on by n characters (pbump takes an int). */
    void advance(std::size_t n)
    {
      for (; n > static_cast<std::size_t>(INT_MAX); n -= static_cast<std::size_t>(INT_MAX)) {
        pbump(INT_MAX);
      }
      pbump(static_cast<int>(n));
    }

    std::string storage;
  };

  /** Marks the writer's own text buffer as in use while it lives. */
  class JInUse {
  public:
    explicit JInUse(bool& flag) : flag(flag), previous(flag) { flag = true; }
    JInUse(const JInUse&) = delete;
    JInUse& operator=(const JInUse&) = delete;
    ~JInUse() { flag = previous; }

  private:
    bool& flag;
    const bool previous;
  };

  /** Names the text being collected while it lives, and the one before it again afterwards. */
  class JCollected {
  public:
    JCollected(JTextSink*& current, JTextSink& text) : current(current), previous(current) { current = &text; }
    JCollected(const JCollected&) = delete;
    JCollected& operator=(const JCollected&) = delete;
    ~JCollected() { current = previous; }

  private:
    JTextSink*& current;
    JTextSink* const previous;
  };

  /** Installs a buffer in a stream while it lives; the state is reset both ways. */
  class JSwapBuffer {
  public:
    /** (a buffer already installed stays, and only the state is reset, both ways) */
    JSwapBuffer(std::ostream& out, std::streambuf& buffer) : out(out), previous(out.rdbuf()), swapped(previous != &buffer)
    {
      if (swapped) {
        out.rdbuf(&buffer);
      } else if (!out.good()) {
        out.clear();
      }
    }

    JSwapBuffer(const JSwapBuffer&) = delete;
    JSwapBuffer& operator=(const JSwapBuffer&) = delete;

    ~JSwapBuffer()
    {
      try {
        if (swapped) {
          out.rdbuf(previous);
        } else if (!out.good()) {
          out.clear();
        }
      }
      catch (...) {
        // no buffer to restore: the bad bit is set, and its exception is not let out here
      }
    }

  private:
    std::ostream& out;
    std::streambuf* const previous;
    const bool swapped;
  };

  /** What the writer's locale answers, asked again whenever a locale is installed. */
  void lookUpLocale()
  {
    // The answers for the locale asked about last on this thread (the same from writer to
    // writer, mostly); the locale is kept with them, so that no other one takes its place.
    struct JAnswers {
      std::locale loc;
      bool valid = false;
      const JLANG::JEquationFacet* equationFacet = nullptr;
      JLANG::JNumberWriter::JStyle_t numberStyle = JLANG::JNumberWriter::OTHER;
    };
    static thread_local JAnswers last;
    const std::locale loc = this->getloc();
    if (!last.valid || !(last.loc == loc)) {
      last.equationFacet =
          std::has_facet<JLANG::JEquationFacet>(loc) ? &std::use_facet<JLANG::JEquationFacet>(loc) : nullptr;
      last.numberStyle = JLANG::JNumberWriter::getStyle(loc);
      last.loc = loc;
      last.valid = true;
    }
    equationFacet = last.equationFacet;
    whiteSpace = equationFacet != nullptr ? equationFacet->getDefaultWhiteSpace() : ' ';
    numberStyle = last.numberStyle;
  }

  static void onEvent(const std::ios_base::event event, std::ios_base& stream, int)
  {
    if (event == std::ios_base::imbue_event) {
      if (JRootWriter* writer = dynamic_cast<JRootWriter*>(&stream)) {
        writer->lookUpLocale();
        writer->imbued = true;
      }
    }
  }

  const JRootDictionary_t& dictionary;
  JRootDictionary_t::JLookup lookup;  ///< the registry's answers, remembered while the object lives
  JTextSink sink;            ///< the buffer of the texts collected
  bool collecting = false;  ///< whether sink is in use
  JTextSink* text = nullptr;  ///< the text being collected (null: none)
  bool imbued = false;        ///< whether a locale was installed after the writer was made (see is_imbued)
  std::size_t inexact = 0;    ///< the numbers written whose text is not known to read back (see putNumber)
  bool exactNumbers = false;  ///< see takeExactNumbers
  std::ios_base::fmtflags madeFlags{};  ///< the format flags and precision that setUp gave (see restart)
  std::streamsize madePrecision = 6;
  /** The equation facet of the writer's locale (null: none), looked up with the locale; the locale keeps it. */
  const JLANG::JEquationFacet* equationFacet = nullptr;
  char whiteSpace = ' ';
  JLANG::JNumberWriter::JStyle_t numberStyle = JLANG::JNumberWriter::OTHER;
};

/** The white-space character of a reflective writer, as it looked it up (see JRootStreamer.hh). */
inline void putWhiteSpace(JRootWriter& out) { out.putWhiteSpace(); }

/** A character written by a reflective writer, as its insertion writes it (see JRootStreamer.hh). */
inline void putCharacter(JRootWriter& out, const char c)
{
  if (out.width() == 0) {
    out.putCharacter(c);  // no padding: the insertion would only put the character
  } else {
    static_cast<std::ostream&>(out) << c;
  }
}

/** A text written by a reflective writer, as its insertion writes it (see JRootStreamer.hh). */
inline void putText(JRootWriter& out, const std::string_view text) { out.putText(text); }

/** A number written by a reflective writer (see JRootStreamer.hh). */
template <class T>
inline void putNumber(JRootWriter& out, const T& value)
{
  out.putNumber(value);
}

}  // namespace JROOT

#endif
