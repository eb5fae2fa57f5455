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
        comment_(comment) {}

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

  bool isSeparator(char c) const { return contains(separator_, c); }
  bool isEndOfLine(char c) const { return contains(endOfLine_, c); }
  bool isDivision(char c) const { return contains(division_, c); }
  bool isSkip(char c) const { return contains(skip_, c); }
  bool isLeftBracket(char c) const { return c == leftBracket_; }
  bool isRightBracket(char c) const { return c == rightBracket_; }
  bool isWhiteSpace(char c) const { return contains(whiteSpace_, c); }

private:
  static char first(const std::string& text, char otherwise) { return text.empty() ? otherwise : text[0]; }

  static bool contains(const std::string& text, char c) { return text.find(c) != std::string::npos; }

  std::string separator_;
  std::string endOfLine_;
  std::string division_;
  std::string skip_;
  char leftBracket_;
  char rightBracket_;
  std::string whiteSpace_;
  std::string comment_;
};

}  // namespace JLANG

#endif
