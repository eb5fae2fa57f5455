#ifndef JLANG_JSTRINGFACET_HH
#define JLANG_JSTRINGFACET_HH

#include <algorithm>
#include <cstddef>
#include <ios>
#include <istream>
#include <iterator>
#include <locale>
#include <streambuf>
#include <string>

namespace JLANG {

/**
 * Locale facet that reads and writes whole texts and lines and skips lines.
 *
 * Input operations work directly on the characters of a stream buffer ("at end" means the
 * buffer has no more characters) and report in a state word; they never throw.
 * Output operations write through an output-buffer iterator, which records a refused character.
 *
 * The equation facet derives from this class and registers under the same identifier,
 * so a locale holds at most one of the two.
 */
class JStringFacet : public std::locale::facet {
public:
  typedef std::char_traits<char> traits_type;
  typedef std::ostreambuf_iterator<char> ostreambuf_iterator;

  /** Locale slot shared by this facet and every facet derived from it. */
  static std::locale::id id;

  /** A facet made with a reference count of zero is owned by the locale it is installed in. */
  explicit JStringFacet(std::size_t refs = 0) : std::locale::facet(refs) {}

  ~JStringFacet() override {}

  virtual JStringFacet* clone() const { return new JStringFacet(); }

  /** Reads a text; the field width of \c format limits its length (none when not positive). */
  void get(std::streambuf& in, const std::ios_base& format, std::ios_base::iostate& state,
           std::string& text) const {
    do_get(in, format, state, text);
  }

  /** Writes a text with fill to the field width of \c format. */
  ostreambuf_iterator put(ostreambuf_iterator out, const std::ios_base& format, char fill,
                          const std::string& text) const {
    return do_put(out, format, fill, text);
  }

  /** Skips the rest of the current line and the line feeds that follow it. */
  void ignore(std::streambuf& in) const { do_ignore(in); }

  /** Reads one line; bits are added to \c state. */
  void getline(std::streambuf& in, std::ios_base::iostate& state, std::string& text) const {
    do_getline(in, state, text);
  }

  /**
   * Reads one line from a stream with the line rule of the facet's dynamic type.
   *
   * Sets end-of-file on \c in when its buffer is exhausted afterwards and merges any other
   * bit reported by the line reader into \c in.
   */
  std::istream& getline(std::istream& in, std::string& text) const {
    std::ios_base::iostate state = in.rdstate();
    std::streambuf* buffer = in.rdbuf();

    if (buffer == nullptr) {
      in.setstate(std::ios_base::failbit);
      return in;
    }

    do_getline(*buffer, state, text);

    std::ios_base::iostate result = std::ios_base::goodbit;

    if (at_end(buffer->sgetc())) {
      result |= std::ios_base::eofbit;
    }
    if ((state & ~std::ios_base::eofbit) != std::ios_base::goodbit) {
      result |= state;
    }
    if (result != std::ios_base::goodbit) {
      in.setstate(result);
    }

    return in;
  }

protected:
  virtual void do_get(std::streambuf& in, const std::ios_base& format,
                      std::ios_base::iostate& state, std::string& text) const {
    state = std::ios_base::goodbit;

    int c = in.sgetc();

    if (at_end(c)) {
      state |= std::ios_base::eofbit | std::ios_base::failbit;
      return;
    }

    const std::size_t limit = getLimit(format);

    text.clear();

    // White space and line feeds are taken like any other character.
    do {
      text.push_back(traits_type::to_char_type(c));
      c = in.snextc();
    } while (!at_end(c) && text.size() < limit);

    if (at_end(c)) {
      state |= std::ios_base::eofbit;
    }
  }

  virtual ostreambuf_iterator do_put(ostreambuf_iterator out, const std::ios_base& format, char fill,
                                     const std::string& text) const {
    return write(out, format, fill, text.data(), text.size());
  }

  /** The line feed is always character 10 here, whatever any equation syntax says. */
  virtual void do_ignore(std::streambuf& in) const {
    for (int c = in.sgetc(); !at_end(c); c = in.snextc()) {
      if (c == '\n') {
        break;
      }
    }
    for (int c = in.sgetc(); c == '\n'; c = in.snextc()) {
    }
  }

  /** At end, end-of-file and fail are added to the state word, which is not cleared first. */
  virtual void do_getline(std::streambuf& in, std::ios_base::iostate& state,
                          std::string& text) const {
    int c = in.sgetc();

    if (at_end(c)) {
      state |= std::ios_base::eofbit | std::ios_base::failbit;
      return;
    }

    text.clear();

    for (; !at_end(c) && c != '\n'; c = in.snextc()) {
      text.push_back(traits_type::to_char_type(c));
    }

    if (c == '\n') {
      in.sbumpc();
    }
  }

  static bool at_end(int c) { return traits_type::eq_int_type(c, traits_type::eof()); }

  /** Maximal number of characters to take for a field width; a width that is not positive sets no limit. */
  static std::size_t getLimit(const std::ios_base& format) {
    const std::streamsize width = format.width();
    return width > 0 ? static_cast<std::size_t>(width) : std::string::npos;
  }

  /**
   * Writes characters with fill to the field width of \c format (right or left adjustment only;
   * the width is not reset).  Writing stops once the buffer refuses a character.
   */
  static ostreambuf_iterator write(ostreambuf_iterator out, const std::ios_base& format, char fill,
                                   const char* text, std::size_t length) {
    const std::streamsize width = format.width();
    const std::size_t padding =
        (width > 0 && static_cast<std::size_t>(width) > length) ? static_cast<std::size_t>(width) - length : 0;

    if (format.flags() & std::ios_base::right) {
      out = fill_n(out, padding, fill);
    }
    if (!out.failed()) {
      out = std::copy(text, text + length, out);
    }
    if (format.flags() & std::ios_base::left) {
      out = fill_n(out, padding, fill);
    }

    return out;
  }

private:
  static ostreambuf_iterator fill_n(ostreambuf_iterator out, std::size_t n, char fill) {
    for (; n != 0 && !out.failed(); --n) {
      *out++ = fill;
    }
    return out;
  }
};

}  // namespace JLANG

#endif
