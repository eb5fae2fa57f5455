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
 * Each thread keeps the last few locales it made and gives one again for an equal locale and
 * equal parameters, so that the readers and writers of one header after another do not build the
 * same locale each time.  A facet never changes, so one may serve all of them.
 */
class JEquationLocale {
public:
  static std::locale get(const std::locale& loc, const JEquationParameters& parameters)
  {
    JRecent& recent = getRecent();
    for (const JEntry& entry : recent.entries) {
      if (entry.valid && entry.base == loc && equals(entry.parameters, parameters)) {
        return entry.result;
      }
    }
    JEntry& entry = recent.entries[recent.next];
    recent.next = (recent.next + 1) % JRecent::SIZE;
    entry.result = std::locale(getClassicNumbers(loc), new JEquationFacet(parameters));
    entry.base = loc;
    entry.parameters = parameters;
    entry.valid = true;
    return entry.result;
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
  struct JEntry {
    bool valid = false;
    std::locale base;
    JEquationParameters parameters{"", "", "", ""};
    std::locale result;
  };

  /** The last locales made, replaced in turn (the writers of one header use a few). */
  struct JRecent {
    static constexpr int SIZE = 4;
    JEntry entries[SIZE];
    int next = 0;
  };

  static JRecent& getRecent()
  {
    static thread_local JRecent recent;
    return recent;
  }
};

}  // namespace JLANG

#endif
