#ifndef JLANG_JEQUATIONPARAMETERS_HH
#define JLANG_JEQUATIONPARAMETERS_HH

#include <string>

namespace JLANG {

/**
 * Syntax of equations: key, separator, value up to the end of the line.
 *
 * Each text is a set of single characters (an empty text matches no character),
 * except the comment marker, which is matched as a whole string.
 */
class JEquationParameters {
public:
  /**
   * @param separator   characters that separate a key from its value
   * @param endOfLine   characters that end a value line
   * @param division    characters that separate the parts of a nested name (also accepted as separator)
   * @param skip        a line that begins with one of these characters is skipped whole
   * @param leftBracket opens a group inside a value, in which end-of-line characters do not end it
   * @param rightBracket closes a group
   * @param whiteSpace  characters that separate tokens and are trimmed from values
   * @param comment     when not empty, a value is cut at the first occurrence of this text
   */
  JEquationParameters(const std::string& separator, const std::string& endOfLine,
                      const std::string& division, const std::string& skip,
                      char leftBracket = '(', char rightBracket = ')',
                      const std::string& whiteSpace = " \t\n\v\f\r",
                      const std::string& comment = "")
      : separator_(separator),
        endOfLine_(endOfLine),
        division_(division),
        skip_(skip),
        leftBracket_(leftBracket),
        rightBracket_(rightBracket),
        whiteSpace_(whiteSpace),
        comment_(comment) {
    tabulate(separator_, SEPARATOR);
    tabulate(endOfLine_, END_OF_LINE);
    tabulate(division_, DIVISION);
    tabulate(skip_, SKIP);
    tabulate(whiteSpace_, WHITE_SPACE);
  }

  const std::string& getSeparator() const { return separator_; }
  const std::string& getEndOfLine() const { return endOfLine_; }
  const std::string& getDivision() const { return division_; }
  const std::string& getSkip() const { return skip_; }
  char getLeftBracket() const { return leftBracket_; }
  char getRightBracket() const { return rightBracket_; }
  const std::string& getWhiteSpace() const { return whiteSpace_; }
  const std::string& getComment() const { return comment_; }

  /** Character written as separator. */
  char getDefaultSeparator() const { return first(separator_, '='); }
  /** Character written as end of line. */
  char getDefaultEndOfLine() const { return first(endOfLine_, '\n'); }
  /** Character written between the parts of a nested name. */
  char getDefaultDivision() const { return first(division_, '.'); }
  /** Character written as white space. */
  char getDefaultWhiteSpace() const { return first(whiteSpace_, ' '); }

  bool isSeparator(char c) const { return is(SEPARATOR, c); }
  bool isEndOfLine(char c) const { return is(END_OF_LINE, c); }
  bool isDivision(char c) const { return is(DIVISION, c); }
  bool isSkip(char c) const { return is(SKIP, c); }
  bool isLeftBracket(char c) const { return c == leftBracket_; }
  bool isRightBracket(char c) const { return c == rightBracket_; }
  bool isWhiteSpace(char c) const { return is(WHITE_SPACE, c); }

  /** Whether a character has a role in the syntax: separator, end of line, division, skip, bracket or white space. */
  bool hasRole(char c) const {
    return table_[static_cast<unsigned char>(c)] != 0 || c == leftBracket_ || c == rightBracket_;
  }

private:
  /** The character classes, one bit each in the table of every character. */
  enum JClass_t { SEPARATOR = 0, END_OF_LINE, DIVISION, SKIP, WHITE_SPACE };

  static char first(const std::string& text, char otherwise) { return text.empty() ? otherwise : text[0]; }

  /** Marks every character of a text as one of a class; the table is made once per set of parameters. */
  void tabulate(const std::string& text, const JClass_t type) {
    for (const char c : text) {
      table_[static_cast<unsigned char>(c)] |= static_cast<unsigned char>(1u << type);
    }
  }

  bool is(const JClass_t type, const char c) const {
    return (table_[static_cast<unsigned char>(c)] & (1u << type)) != 0;
  }

  std::string separator_;
  std::string endOfLine_;
  std::string division_;
  std::string skip_;
  char leftBracket_;
  char rightBracket_;
  std::string whiteSpace_;
  std::string comment_;
  unsigned char table_[256] = {};  ///< the classes of each character, one bit per class
};

}  // namespace JLANG

#endif
