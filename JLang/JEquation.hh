#ifndef JLANG_JEQUATION_HH
#define JLANG_JEQUATION_HH

#include <ios>
#include <istream>
#include <iterator>
#include <locale>
#include <ostream>
#include <streambuf>
#include <string>
#include <utility>
#include <vector>

#include "JLang/JEquationFacet.hh"
#include "JLang/JEquationParameters.hh"
#include "JLang/JLangToolkit.hh"
#include "JLang/JString.hh"

namespace JLANG {

/**
 * One equation: key, separator and value.
 *
 * The separator is the character actually read, or NUL for an equation made by hand.
 */
class JEquation {
public:
  JEquation() : separator_('\0') {}

  JEquation(const std::string& key, const std::string& value) : key_(key), separator_('\0'), value_(value) {}

  /** An equation that takes over the text of its value. */
  JEquation(const std::string& key, std::string&& value) : key_(key), separator_('\0'), value_(std::move(value)) {}

  const std::string& getKey() const { return key_; }
  char getSeparator() const { return separator_; }
  const std::string& getValue() const { return value_; }

  /** Hands over the text of the value; the equation's value is left empty. */
  std::string takeValue()
  {
    std::string value = std::move(value_);
    value_.clear();
    return value;
  }

  /**
   * Position in the stream buffer of the first character of the key, as the buffer counts
   * positions; -1 for an equation made by hand, or when no key was read or the buffer
   * cannot tell.  Set also when the key is not followed by a separator.
   */
  std::streamoff getPosition() const { return position_; }

  /**
   * Reads the next equation with the syntax of the stream's equation facet.
   *
   * Good (or end-of-file alone) means one equation was read.  End-of-file and fail: the input
   * ended before a key, or after a key without separator.  Fail and bad: a line that does not
   * start with a key, or a key that is not followed by a separator or division character.
   * Fail alone: the stream's locale has no equation facet.  Nothing is thrown except the
   * stream's own failure when the caller enabled exceptions on it.
   */
  friend std::istream& operator>>(std::istream& in, JEquation& equation) {
    std::istream::sentry sentry(in);

    if (!sentry) {
      return in;
    }

    equation = JEquation();

    const std::locale loc = in.getloc();

    if (!std::has_facet<JEquationFacet>(loc)) {
      in.setstate(std::ios_base::failbit);
      return in;
    }

    const JEquationFacet& facet = std::use_facet<JEquationFacet>(loc);
    std::streambuf& buffer = *in.rdbuf();  // not null: the sentry succeeded

    typedef std::char_traits<char> traits;

    for (int c = buffer.sgetc(); !traits::eq_int_type(c, traits::eof()) && facet.isSkip(traits::to_char_type(c));
         c = buffer.sgetc()) {
      facet.ignore(buffer);
    }

    std::ios_base::iostate state = std::ios_base::goodbit;
    bool separated = false;

    facet.get(buffer, in, state, equation.key_);

    if (!equation.key_.empty()) {
      const std::streamoff end = buffer.pubseekoff(0, std::ios_base::cur, std::ios_base::in);

      if (end >= static_cast<std::streamoff>(equation.key_.size())) {
        equation.position_ = end - static_cast<std::streamoff>(equation.key_.size());
      }
    }

    if (state == std::ios_base::goodbit) {
      facet.get(buffer, in, state, equation.separator_);
      separated = (state == std::ios_base::goodbit);
    }

    if (separated) {
      // A value line never fails the equation: at the end of the input the value is empty.
      std::ios_base::iostate line = std::ios_base::goodbit;

      facet.getline(buffer, line, equation.value_);

      if (traits::eq_int_type(buffer.sgetc(), traits::eof())) {
        state |= std::ios_base::eofbit;
      }

      if (facet.isSeparator(equation.separator_)) {
        equation.value_ = clean(equation.value_, facet);
      }
    }

    if (!separated && !(state & std::ios_base::eofbit)) {
      state |= std::ios_base::badbit;
    }

    if (state != std::ios_base::goodbit) {
      in.setstate(state);
    }

    return in;
  }

  /**
   * Writes key, default separator, value and default end of line of the stream's equation facet,
   * key and value through the facet; without an equation facet, key, own separator, value and a
   * standard end of line.
   */
  friend std::ostream& operator<<(std::ostream& out, const JEquation& equation) {
    std::ostream::sentry sentry(out);

    if (!sentry) {
      return out;
    }

    const std::locale loc = out.getloc();

    if (std::has_facet<JEquationFacet>(loc)) {
      const JEquationFacet& facet = std::use_facet<JEquationFacet>(loc);

      out << JString(equation.key_);
      out.rdbuf()->sputc(facet.getDefaultSeparator());
      out << JString(equation.value_);
      out.rdbuf()->sputc(facet.getDefaultEndOfLine());
    } else {
      out << equation.key_ << equation.separator_ << equation.value_ << std::endl;
    }

    return out;
  }

  /**
   * Value without white space at both ends and without brackets that enclose all of it.
   *
   * A pair is removed only when the first left bracket closes at the last character.
   */
  static std::string clean(const std::string& value, const JEquationParameters& parameters) {
    {
      // Without a left bracket in front there is no pair to peel: the trimmed value, at once.
      std::string::size_type first = 0;
      std::string::size_type last = value.size();
      while (first != last && parameters.isWhiteSpace(value[first])) {
        ++first;
      }
      while (last != first && parameters.isWhiteSpace(value[last - 1])) {
        --last;
      }
      if (last - first < 2 || !parameters.isLeftBracket(value[first])) {
        return value.substr(first, last - first);
      }
    }
    const std::string text = trim(value, parameters.getWhiteSpace());
    const std::vector<std::string::size_type> match = getMatchingBrackets(text, parameters);

    // Peel enclosing pairs from the outside in, trimming white space after each.
    std::string::size_type first = 0;
    std::string::size_type last = text.size();  // one past the end

    while (last - first >= 2 && parameters.isLeftBracket(text[first]) && match[first] == last - 1) {
      ++first;
      --last;
      while (first != last && parameters.isWhiteSpace(text[first])) {
        ++first;
      }
      while (last != first && parameters.isWhiteSpace(text[last - 1])) {
        --last;
      }
    }

    return text.substr(first, last - first);
  }

private:
  /**
   * For each left bracket of the text, the position of the right bracket that closes it
   * (npos when none does, and for every other character).  A right bracket with no open
   * left bracket is an ordinary character.  One pass over the text.
   */
  static std::vector<std::string::size_type> getMatchingBrackets(const std::string& text,
                                                                 const JEquationParameters& parameters) {
    std::vector<std::string::size_type> match(text.size(), std::string::npos);
    std::vector<std::string::size_type> open;

    for (std::string::size_type i = 0; i != text.size(); ++i) {
      if (parameters.isRightBracket(text[i]) && !open.empty()) {
        match[open.back()] = i;
        open.pop_back();
      } else if (parameters.isLeftBracket(text[i])) {
        open.push_back(i);
      }
    }

    return match;
  }

  std::string key_;
  char separator_;
  std::string value_;
  std::streamoff position_ = -1;
};

}  // namespace JLANG

#endif
