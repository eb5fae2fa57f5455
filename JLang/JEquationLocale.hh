#ifndef JLANG_JEQUATIONLOCALE_HH
#define JLANG_JEQUATIONLOCALE_HH

#include <locale>

#include "JLang/JEquationFacet.hh"
#include "JLang/JEquationParameters.hh"
#include "JLang/JLangToolkit.hh"

namespace JLANG {

/**
 * The locale of a stream that reads or writes equations: a given locale with the numbers of the
 * classic locale (see getClassicNumbers) and an equation facet of the given syntax.
 *
 * Each thread keeps the last locale it made and gives it again for an equal locale and equal
 * parameters, so that the readers and writers of one header after another do not build the
 * same locale each time.  A facet never changes, so one may serve all of them.
 */
class JEquationLocale {
public:
  static std::locale get(const std::locale& loc, const JEquationParameters& parameters)
  {
    JLast& last = getLast();
    if (!last.valid || !(last.base == loc) || !equals(last.parameters, parameters)) {
      last.result = std::locale(getClassicNumbers(loc), new JEquationFacet(parameters));
      last.base = loc;
      last.parameters = parameters;
      last.valid = true;
    }
    return last.result;
  }

  /** Whether two sets of parameters are the same syntax. */
  static bool equals(const JEquationParameters& a, const JEquationParameters& b)
  {
    return a.getSeparator() == b.getSeparator() && a.getEndOfLine() == b.getEndOfLine() &&
           a.getDivision() == b.getDivision() && a.getSkip() == b.getSkip() &&
           a.getLeftBracket() == b.getLeftBracket() && a.getRightBracket() == b.getRightBracket() &&
           a.getWhiteSpace() == b.getWhiteSpace() && a.getComment() == b.getComment();
  }

private:
  struct JLast {
    bool valid = false;
    std::locale base;
    JEquationParameters parameters{"", "", "", ""};
    std::locale result;
  };

  static JLast& getLast()
  {
    static thread_local JLast last;
    return last;
  }
};

}  // namespace JLANG

#endif
