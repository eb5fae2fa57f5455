#ifndef JROOT_JROOTTEXTREADER_HH
#define JROOT_JROOTTEXTREADER_HH

#include <cstddef>
#include <ios>
#include <istream>
#include <locale>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <type_traits>

#include "JLang/JNumberReader.hh"
#include "JROOT/JAbstractStreamer.hh"
#include "JROOT/JRootClass.hh"
#include "JROOT/JRootDictionary_t.hh"
#include "JROOT/JRootPlan.hh"
#include "JROOT/JRootReader.hh"
#include "JROOT/JRootStreamer.hh"

/**
 * \file
 * Reflective reading of described objects straight from text in memory.
 */

namespace JROOT {

/**
 * Reads described objects from value texts in memory, as a reflective reader (JRootReader)
 * reads them from a stream over the same text: the same values, the same characters
 * consumed, the same state.
 *
 * A value text is read where it lies, without a stream buffer, a stream sentry or a locale
 * look-up per value: the text forms of the terminal types that have one for this reader (see
 * has_text_form) read from it directly, with the character classes looked up once from the
 * locale of the reflective reader.  A type without such a form is read by that reflective
 * reader itself, through a stream over the rest of the text.
 *
 * It reads only for a reflective reader whose locale classifies the characters of ASCII as
 * the classic locale does (is_usable); the reflective reader must outlive it.  What is read
 * through it is never observed by the reflective reader's listener.
 */
class JRootTextReader {
public:
  typedef std::char_traits<char> traits_type;

  /** Characters of a value text, read as a stream buffer over them would give them. */
  class JBuffer {
  public:
    int sgetc() const { return p != end ? traits_type::to_int_type(*p) : traits_type::eof(); }

    int sbumpc() { return p != end ? traits_type::to_int_type(*p++) : traits_type::eof(); }

    int snextc()
    {
      if (p == end) {
        return traits_type::eof();
      }
      ++p;
      return sgetc();
    }

    const char* p = nullptr;
    const char* end = nullptr;
  };

  explicit JRootTextReader(JRootReader& reader) :
      reader(reader),
      lookup(reader.getDictionary()),
      table(std::use_facet<std::ctype<char>>(reader.getloc()).table()),
      usable(is_classic(table))
  {
  }

  JRootTextReader(const JRootTextReader&) = delete;
  JRootTextReader& operator=(const JRootTextReader&) = delete;

  /** Whether the reflective reader's character classes are the classic ones for ASCII. */
  bool is_usable() const { return usable; }

  /**
   * Reads one object from a value text, from a good state at the start of the text.
   * \return the state in which the reading ended
   */
  std::ios_base::iostate read(const JRootReadableClass& object, const std::string_view text)
  {
    buffer.p = text.data();
    buffer.end = text.data() + text.size();
    state = std::ios_base::goodbit;
    getObject(object);
    return state;
  }

  /** The character classes of the reflective reader's locale (std::ctype<char>::table). */
  const std::ctype_base::mask* getTable() const { return table; }

  /** Position of the reading in the value text. */
  const char* tell() const { return buffer.p; }

  // The part of a stream's interface that the text forms use.

  JBuffer* rdbuf() { return &buffer; }
  std::ios_base::iostate rdstate() const { return state; }
  bool good() const { return state == std::ios_base::goodbit; }
  bool fail() const { return (state & (std::ios_base::failbit | std::ios_base::badbit)) != 0; }
  bool eof() const { return (state & std::ios_base::eofbit) != 0; }
  bool operator!() const { return fail(); }
  explicit operator bool() const { return !fail(); }
  void setstate(const std::ios_base::iostate bits) { state |= bits; }
  /** The flags of a new stream, as the reflective reader has them. */
  std::ios_base::fmtflags flags() const { return std::ios_base::dec | std::ios_base::skipws; }
  std::ostream* tie() const { return nullptr; }

  /** Whether a character is white space for the reflective reader's locale. */
  bool is_space(const int c) const
  {
    return !traits_type::eq_int_type(c, traits_type::eof()) &&
           (table[static_cast<unsigned char>(c)] & std::ctype_base::space) != 0;
  }

  /** Skips white space of the locale, as std::ws; returns the current character. */
  int skipSpace()
  {
    int c = buffer.sgetc();
    while (is_space(c)) {
      c = buffer.snextc();
    }
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      state |= std::ios_base::eofbit;
    }
    return c;
  }

  /**
   * The standard input sentry: a reader that is not good fails; with skip, white space is
   * skipped and the end of the text fails.
   */
  bool sentry(const bool skip)
  {
    if (!good()) {
      state |= std::ios_base::failbit;
      return false;
    }
    if (skip && traits_type::eq_int_type(skipSpace(), traits_type::eof())) {
      state |= std::ios_base::failbit;
      return false;
    }
    return true;
  }

  /** Reads one object, as JRootReader::getObject. */
  JRootTextReader& getObject(const JRootReadableClass& object)
  {
    if (!object.is_valid() || object.getAddress() == nullptr || fail()) {
      return *this;
    }
    if (const JAbstractStreamer* streamer = lookup.getStreamer(object.getTypename())) {
      return streamer->getObject(*this, object.getObjectAddress());
    }
    if (TClass* c = object.getClass()) {
      getParts(*c, static_cast<char*>(object.getObjectAddress()));
    }
    return *this;
  }

  /** Reads one object of a described type. */
  template <class T, class = typename std::enable_if<!std::is_base_of<JRootClass, T>::value>::type>
  JRootTextReader& getObject(T& object)
  {
    return getObject(JRootReadableClass(object));
  }

  /** Reads one terminal value by its text form, as JRootReader::getValue. */
  template <class T>
  JRootTextReader& getValue(T& value, const char* = nullptr)
  {
    if (!fail()) {
      if constexpr (has_text_form<T>::value) {
        JRootStreamer<T>::getObject(*this, value);
      } else {
        getThroughStream(JRootStreamer<T>(), value);
      }
    }
    return *this;
  }

  /**
   * Reads an object by a streamer through the reflective reader, from a stream over the rest
   * of the text, and goes on after what it consumed, in the state in which it ended.
   */
  JRootTextReader& getThroughStream(const JAbstractStreamer& streamer, void* address)
  {
    return getThroughStream([&](JRootReader& in) { streamer.getObject(in, address); });
  }

private:
  /** Reads the parts of an object of a class (see JRootPlan), until the reading fails. */
  void getParts(TClass& c, char* const address)
  {
    JRootPlan local;
    for (const JRootPlan::JStep& step : JRootPlan::get(c, reader.getDictionary(), lookup, local).getSteps()) {
      if (step.streamer != nullptr) {
        step.streamer->getObject(*this, address + step.offset);
      } else {
        getParts(*step.c, address + step.offset);
      }
      if (fail()) {
        return;
      }
    }
  }

  template <class T>
  JRootTextReader& getThroughStream(const JRootStreamer<T>&, T& value)
  {
    return getThroughStream([&](JRootReader& in) { JRootStreamer<T>::getObject(in, value); });
  }

  template <class JFunction_t>
  JRootTextReader& getThroughStream(JFunction_t function)
  {
    JRange range(buffer.p, buffer.end);
    std::streambuf* const previous = reader.rdbuf(&range);  // a good state, as a fresh value has
    reader.setstate(state);
    try {
      function(reader);
    }
    catch (...) {
      reader.rdbuf(previous);
      throw;
    }
    state = reader.rdstate();
    buffer.p = range.tell();
    reader.rdbuf(previous);
    return *this;
  }

  /** A stream buffer over characters in memory, read only. */
  class JRange : public std::streambuf {
  public:
    JRange(const char* begin, const char* end)
    {
      char* const first = const_cast<char*>(begin);  // never written through
      setg(first, first, const_cast<char*>(end));
    }

    const char* tell() const { return gptr(); }

  protected:
    pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode mode) override
    {
      if ((mode & std::ios_base::out) != 0 || (mode & std::ios_base::in) == 0) {
        return pos_type(off_type(-1));
      }
      const off_type base = direction == std::ios_base::cur ? gptr() - eback()
                            : direction == std::ios_base::end ? egptr() - eback()
                                                                : 0;
      return seekpos(pos_type(base + offset), mode);
    }

    pos_type seekpos(pos_type position, std::ios_base::openmode mode) override
    {
      const off_type offset = off_type(position);
      if ((mode & std::ios_base::out) != 0 || (mode & std::ios_base::in) == 0 || offset < 0 ||
          offset > egptr() - eback()) {
        return pos_type(off_type(-1));
      }
      setg(eback(), eback() + offset, egptr());
      return position;
    }
  };

  /** Whether a table of character classes has the classic classes for every character of ASCII. */
  static bool is_classic(const std::ctype_base::mask* table)
  {
    const std::ctype_base::mask* const classic = std::ctype<char>::classic_table();
    if (table == classic) {
      return true;
    }
    for (int c = 0; c != 0x80; ++c) {
      if (table[c] != classic[c]) {
        return false;
      }
    }
    return true;
  }

  JRootReader& reader;
  JRootDictionary_t::JLookup lookup;
  const std::ctype_base::mask* table;
  bool usable;
  JBuffer buffer;
  std::ios_base::iostate state = std::ios_base::goodbit;
};

/** Skips white space as std::ws does. */
inline void skipSpace(JRootTextReader& in) { in.skipSpace(); }

/** Reads a word as the extraction of a string from a stream does. */
inline JRootTextReader& operator>>(JRootTextReader& in, std::string& text)
{
  if (!in.sentry(true)) {
    return in;
  }
  JRootTextReader::JBuffer& buffer = *in.rdbuf();
  const char* const first = buffer.p;
  while (buffer.p != buffer.end && !in.is_space(JRootTextReader::traits_type::to_int_type(*buffer.p))) {
    ++buffer.p;
  }
  text.assign(first, buffer.p);
  if (buffer.p == buffer.end) {
    in.setstate(std::ios_base::eofbit);
  }
  return in;
}

/** Reads the rest of a line as std::getline does: the line feed is consumed, not kept. */
inline JRootTextReader& getline(JRootTextReader& in, std::string& text)
{
  if (!in.sentry(false)) {
    return in;
  }
  JRootTextReader::JBuffer& buffer = *in.rdbuf();
  const char* const first = buffer.p;
  while (buffer.p != buffer.end && *buffer.p != '\n') {
    ++buffer.p;
  }
  text.assign(first, buffer.p);
  if (buffer.p == buffer.end) {
    in.setstate(first == buffer.p ? std::ios_base::eofbit | std::ios_base::failbit : std::ios_base::eofbit);
  } else {
    ++buffer.p;
  }
  return in;
}

/** Reads a number of characters as the unformatted read of a stream; returns how many were taken. */
inline std::size_t read(JRootTextReader& in, char* text, const std::size_t n)
{
  JRootTextReader::JBuffer& buffer = *in.rdbuf();
  const std::size_t available = static_cast<std::size_t>(buffer.end - buffer.p);
  const std::size_t count = available < n ? available : n;
  JRootTextReader::traits_type::copy(text, buffer.p, count);
  buffer.p += count;
  if (count != n) {
    in.setstate(std::ios_base::eofbit | std::ios_base::failbit);
  }
  return count;
}

}  // namespace JROOT

#endif
