#ifndef JLANG_JEQUATIONFACET_HH
#define JLANG_JEQUATIONFACET_HH

#include <algorithm>
#include <cstddef>
#include <ios>
#include <locale>
#include <memory>
#include <mutex>
#include <ostream>
#include <streambuf>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "JLang/JEquationParameters.hh"
#include "JLang/JStringFacet.hh"

namespace JLANG {

/**
 * Locale facet that reads keys, separators and value lines of equations with a given syntax.
 *
 * It occupies the locale slot of the string facet, so installing it replaces a string facet
 * and vice versa.  Skipping a line is inherited unchanged: skipped lines end at a line feed.
 */
class JEquationFacet : public JStringFacet, public JEquationParameters {
public:
  explicit JEquationFacet(const JEquationParameters& parameters, std::size_t refs = 0)
      : JStringFacet(refs), JEquationParameters(parameters) {}

  ~JEquationFacet() override {}

  JEquationFacet* clone() const override { return new JEquationFacet(*this); }

  using JStringFacet::get;
  using JStringFacet::put;

  /** Reads a separator or division character. */
  void get(std::streambuf& in, const std::ios_base& format, std::ios_base::iostate& state, char& c) const {
    do_get(in, format, state, c);
  }

  /**
   * Reads one equation of the plain form from characters in memory, as the extraction of an
   * equation (JLANG::JEquation) from an input stream that is good, whose buffer holds these
   * characters, whose width is zero and whose locale has this facet and the character classes
   * of the given table, reads it: white space of the locale, lines that start with a skip
   * character, the key, a separator (no division), and a value line that has no left bracket
   * and does not end the text before it starts.  The value is the cleaned one, a part of the
   * text.  Anything else consumes nothing and returns false: the stream reads it then.
   *
   * \param p     the start of the text, moved past the equation when one is read
   * \param end   the end of the text
   * \param table the character classes of the stream's locale (std::ctype<char>::table)
   * \param atEnd set when the equation ends the text (the extraction sets the end-of-file bit)
   */
  bool scan(const char*& p, const char* const end, const std::ctype_base::mask* const table, std::string_view& key,
            std::string_view& value, bool& atEnd) const {
    const char* q = p;
    while (q != end && (table[static_cast<unsigned char>(*q)] & std::ctype_base::space) != 0) {
      ++q;  // the sentry
    }
    while (q != end && isSkip(*q)) {
      while (q != end && *q != '\n') {
        ++q;
      }
      while (q != end && *q == '\n') {
        ++q;
      }
    }
    while (q != end && isWhiteSpace(*q)) {
      ++q;
    }
    if (q == end || isSeparator(*q) || isEndOfLine(*q) || isDivision(*q)) {
      return false;
    }
    const char* const k = q;
    while (q != end && !(isWhiteSpace(*q) || isSeparator(*q) || isEndOfLine(*q) || isDivision(*q))) {
      ++q;
    }
    const char* const kEnd = q;
    while (q != end && isWhiteSpace(*q)) {
      ++q;
    }
    if (q == end || !isSeparator(*q)) {
      return false;
    }
    ++q;
    while (q != end && isWhiteSpace(*q) && !isEndOfLine(*q)) {
      ++q;
    }
    if (q == end) {
      return false;
    }
    const char* const v = q;
    while (q != end && !isEndOfLine(*q)) {
      if (isLeftBracket(*q)) {
        return false;
      }
      ++q;
    }
    std::string_view line(v, static_cast<std::size_t>(q - v));
    while (q != end && isEndOfLine(*q)) {
      ++q;
    }
    if (!getComment().empty()) {
      line = line.substr(0, line.find(getComment()));
    }
    while (!line.empty() && isWhiteSpace(line.front())) {
      line.remove_prefix(1);
    }
    while (!line.empty() && isWhiteSpace(line.back())) {
      line.remove_suffix(1);
    }
    key = std::string_view(k, static_cast<std::size_t>(kEnd - k));
    value = line;
    atEnd = q == end;
    p = q;
    return true;
  }

  /** Writes one character with fill to the field width of \c format. */
  ostreambuf_iterator put(ostreambuf_iterator out, const std::ios_base& format, char fill, char c) const {
    return do_put(out, format, fill, c);
  }

protected:
  // The facet is copied only by clone(); the copy starts unowned like any new facet.
  JEquationFacet(const JEquationFacet& other) : JStringFacet(0), JEquationParameters(other) {}

  /**
   * Reads a key: leading white space is skipped, then characters are taken up to white space,
   * a separator, an end of line or a division character.  A key that runs into the end of the
   * input is reported as end-of-file and fail: it has no separator.
   */
  void do_get(std::streambuf& in, const std::ios_base& format, std::ios_base::iostate& state,
              std::string& key) const override {
    state = std::ios_base::goodbit;

    int c = skipWhiteSpace(in);

    if (at_end(c)) {
      state |= std::ios_base::eofbit | std::ios_base::failbit;
      return;
    }

    char x = traits_type::to_char_type(c);

    if (isSeparator(x) || isEndOfLine(x) || isDivision(x)) {
      state |= std::ios_base::failbit;
      return;
    }

    const std::size_t limit = getLimit(format);

    key.clear();

    for (;;) {
      key.push_back(x);
      c = in.snextc();

      if (at_end(c) || key.size() >= limit) {
        break;
      }

      x = traits_type::to_char_type(c);

      if (isWhiteSpace(x) || isSeparator(x) || isEndOfLine(x) || isDivision(x)) {
        break;
      }
    }

    if (at_end(c)) {
      state |= std::ios_base::eofbit | std::ios_base::failbit;
    }
  }

  /**
   * Reads a value line.
   *
   * Leading white space that is not an end of line is skipped; then characters are taken up to an
   * end-of-line character outside bracket groups, and the end-of-line characters that follow are
   * consumed (also after an empty value).  A right bracket outside any group is an ordinary
   * character.  When the input ends inside a group, the value ends with the line on which that
   * group was opened, and reading continues after that line: groups closed before it keep their
   * lines.  Finally the value is cut at the comment marker.
   *
   * Finding that a group never closes takes a scan to the end of the input.  The facet keeps what
   * such a scan found (see JUnclosed), so that the values read on from the same buffer do not
   * scan again: a text of many groups that never close is read in linear time.
   */
  void do_getline(std::streambuf& in, std::ios_base::iostate& state, std::string& value) const override {
    state = std::ios_base::goodbit;

    int c = in.sgetc();

    for (; !at_end(c); c = in.snextc()) {
      const char x = traits_type::to_char_type(c);

      if (!isWhiteSpace(x) || isEndOfLine(x)) {
        break;
      }
    }

    if (at_end(c)) {
      state |= std::ios_base::eofbit | std::ios_base::failbit;
      return;
    }

    value.clear();

    // Positions are counted from the start of the value when the buffer can tell where it is.
    const std::streamoff start = tell(in);
    const std::shared_ptr<const JUnclosed> unclosed = getUnclosed(in, start);
    std::streamoff offset = start;
    std::vector<std::streamoff> open;  // positions of the groups open now, when positions are known

    std::size_t depth = 0;
    // Where the value ends should the outermost group that is open now never close: its length
    // at the end of the line on which that group was opened, and the buffer position there.
    std::size_t cut = std::string::npos;
    std::streambuf::pos_type cutEnd(std::streamoff(-1));
    bool endless = false;  // the outermost group open now is known never to close

    for (; !at_end(c); c = in.snextc(), ++offset) {
      const char x = traits_type::to_char_type(c);

      if (isEndOfLine(x)) {
        if (depth == 0 || endless) {
          break;
        }
        if (cut == std::string::npos) {
          cut = value.size();
          cutEnd = in.pubseekoff(0, std::ios_base::cur, std::ios_base::in);
        }
      }

      value.push_back(x);

      if (isRightBracket(x) && depth > 0) {
        --depth;
        if (start >= 0) {
          open.pop_back();
        }
      } else if (isLeftBracket(x)) {
        if (depth == 0) {
          cut = std::string::npos;  // a new outermost group: the end of its own line counts
          endless = unclosed != nullptr && std::binary_search(unclosed->positions.begin(),
                                                              unclosed->positions.end(), offset);
        }
        ++depth;
        if (start >= 0) {
          open.push_back(offset);
        }
      }
    }

    if (depth > 0 && cut != std::string::npos && !endless) {
      // An unclosed group must not swallow the rest of the text.  A buffer that cannot seek
      // keeps the whole rest in the value instead, so that nothing is lost.
      if (cutEnd != std::streambuf::pos_type(std::streamoff(-1)) &&
          in.pubseekpos(cutEnd, std::ios_base::in) == cutEnd) {
        value.resize(cut);
        if (start >= 0) {
          setUnclosed(in, start, offset, std::move(open));
        }
      }
    }

    for (c = in.sgetc(); !at_end(c) && isEndOfLine(traits_type::to_char_type(c)); c = in.snextc()) {
    }

    setLast(in);

    if (!getComment().empty()) {
      const std::string::size_type pos = value.find(getComment());

      if (pos != std::string::npos) {
        value.erase(pos);
      }
    }
  }

  /** Reads a separator: leading white space is skipped; a division character is accepted too. */
  virtual void do_get(std::streambuf& in, const std::ios_base& /*format*/, std::ios_base::iostate& state,
                      char& separator) const {
    state = std::ios_base::goodbit;

    const int c = skipWhiteSpace(in);

    if (at_end(c)) {
      state |= std::ios_base::eofbit | std::ios_base::failbit;
      return;
    }

    const char x = traits_type::to_char_type(c);

    if (isDivision(x) || isSeparator(x)) {
      in.sbumpc();
      separator = x;
    } else {
      state |= std::ios_base::failbit;
    }
  }

  virtual ostreambuf_iterator do_put(ostreambuf_iterator out, const std::ios_base& format, char fill,
                                     char c) const {
    return write(out, format, fill, &c, 1);
  }

  using JStringFacet::do_put;

private:
  /**
   * What a scan to the end of a buffer from inside a group found: the positions, from the
   * scan's start on, of the left brackets that no right bracket after them closes.  Whether a
   * left bracket is closed depends on the text after it only, so this holds for any value read
   * later from the same buffer: a group opened at one of these positions ends with its line.
   */
  struct JUnclosed {
    const std::streambuf* buffer;
    std::streamoff from;                    ///< position where the scan started
    std::streamoff end;                     ///< position of the end of the buffer
    std::vector<std::streamoff> positions;  ///< in increasing order
  };

  /** Position of a buffer; -1 when it cannot tell. */
  static std::streamoff tell(std::streambuf& in) {
    return std::streamoff(in.pubseekoff(0, std::ios_base::cur, std::ios_base::in));
  }

  /**
   * What is known of the buffer, for a value that starts at a position; null when nothing is.
   * Knowledge of a buffer holds while its reading moves on: it is dropped when a value starts
   * before the end of the previous one, or when the buffer's end is not where it was.
   */
  std::shared_ptr<const JUnclosed> getUnclosed(std::streambuf& in, const std::streamoff start) const {
    const std::lock_guard<std::mutex> lock(mutex);

    if (unclosed == nullptr || unclosed->buffer != &in) {
      return nullptr;
    }

    const std::streamsize available = in.in_avail();

    if (start < last || start < unclosed->from || available <= 0 || start + available != unclosed->end) {
      unclosed.reset();
      return nullptr;
    }

    return unclosed;
  }

  void setUnclosed(std::streambuf& in, const std::streamoff from, const std::streamoff end,
                   std::vector<std::streamoff>&& positions) const {
    const std::lock_guard<std::mutex> lock(mutex);

    unclosed = std::make_shared<const JUnclosed>(JUnclosed{&in, from, end, std::move(positions)});
  }

  /** Notes where a value read from the buffer ended. */
  void setLast(std::streambuf& in) const {
    const std::lock_guard<std::mutex> lock(mutex);

    if (unclosed != nullptr && unclosed->buffer == &in) {
      last = tell(in);
    }
  }

  mutable std::mutex mutex;  // facets are shared by the locales that hold them
  mutable std::shared_ptr<const JUnclosed> unclosed;
  mutable std::streamoff last = -1;

  /** Skips the characters of the white-space set; returns the current character. */
  int skipWhiteSpace(std::streambuf& in) const {
    int c = in.sgetc();

    while (!at_end(c) && isWhiteSpace(traits_type::to_char_type(c))) {
      c = in.snextc();
    }

    return c;
  }
};

/**
 * Writes the default white space of the stream's equation syntax, or a space when the stream's
 * locale has no equation facet.  The character is written unformatted (no fill).
 */
inline std::ostream& white_space(std::ostream& out) {
  const std::locale loc = out.getloc();

  if (std::has_facet<JEquationFacet>(loc)) {
    out.put(std::use_facet<JEquationFacet>(loc).getDefaultWhiteSpace());
  } else {
    out.put(' ');
  }

  return out;
}

}  // namespace JLANG

#endif
