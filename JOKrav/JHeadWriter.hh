#ifndef JOKRAV_JHEADWRITER_HH
#define JOKRAV_JHEADWRITER_HH

#include <locale>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

#include "evt/Head.hh"
#include "JLang/JEquation.hh"
#include "JLang/JEquationLocale.hh"
#include "JLang/JEquationParameters.hh"
#include "JLang/JExactNumPut.hh"
#include "JLang/JLangToolkit.hh"
#include "JLang/JNullStream.hh"
#include "JOKrav/JHead.hh"
#include "JROOT/JRootDictionary_t.hh"
#include "JROOT/JRootWriter.hh"

namespace JOKRAV {

namespace detail {

/**
 * An idle output stream of one's own (over a buffer that drops what it gets), built before the
 * writer that rests on it.
 */
struct JIdleStream {
  JLANG::JNullStreamBuffer buffer;
  std::ostream idle{&buffer};
};

/**
 * An equation gathered instead of written, and whether every number in its value is known to
 * read back as the same value (see JROOT::JRootWriter::takeExactNumbers).
 */
struct JGathered {
  JGathered(JLANG::JEquation&& equation, const bool exactNumbers) :
      equation(std::move(equation)),
      exactNumbers(exactNumbers)
  {
  }

  JGathered(const JLANG::JEquation& equation, const bool exactNumbers) :
      equation(equation),
      exactNumbers(exactNumbers)
  {
  }

  JLANG::JEquation equation;
  bool exactNumbers;
};

}  // namespace detail

/**
 * Reflective writer that stores its equations in a generic header instead of writing
 * them to a stream.
 *
 * Repeated keys are numbered: the first equation of a key is stored under the key, the
 * following ones under the key with the counter extension ('physics', 'physics_1', ...).
 * Reals are stored as the shortest text that reads back as the same value, so that a
 * conversion into the generic header loses nothing.
 *
 * The writer writes only into the buffer that it collects its value texts in, with the format
 * of a fresh stream, so writers on different threads share no stream.
 */
class JHeadWriter : public JROOT::JRootWriter {
public:
  JHeadWriter(Head& header, const JLANG::JEquationParameters& parameters, const JROOT::JRootDictionary_t& dictionary) :
      JROOT::JRootWriter(getExactLocale(JLANG::JEquationLocale::get(std::locale(), parameters)), dictionary),
      header(&header),
      global(std::locale()),
      syntax(parameters)
  {
  }

  using JROOT::JRootWriter::put;

  /**
   * Starts storing into another header, as a writer made anew for it with the given syntax and
   * registry would, when this writer can be that writer: when the global locale and the syntax
   * are those it was made for, its own locale was not replaced, and the registry is its own.
   * Otherwise nothing changes, and false tells that a new writer is needed.
   */
  bool restart(Head& target, const JLANG::JEquationParameters& parameters, const JROOT::JRootDictionary_t& registry)
  {
    if (&registry != &getDictionary() || is_imbued() || !(std::locale() == global) ||
        !JLANG::JEquationLocale::equals(parameters, syntax)) {
      return false;
    }
    JROOT::JRootWriter::restart();
    header = &target;
    last.clear();
    next = 0;
    size = 0;
    gather = nullptr;
    gathered.clear();
    return true;
  }

  /**
   * Stores the equation's value under its key, or under the first free numbered key.
   *
   * The keys of a tag that were found taken stay taken while only this writer adds to the
   * header, so the search for the next equation of the same tag goes on from the counter of
   * the previous one: a list of n elements is stored in time n log n, not n squared.  When the
   * header's size shows that something else changed it, the search starts from the key again.
   */
  JROOT::JRootWriter& put(const JLANG::JEquation& equation) override
  {
    const bool exactNumbers = takeExactNumbers();
    if (gather != nullptr) {
      gather->emplace_back(equation, exactNumbers);
      return *this;
    }
    std::string value = equation.getValue();
    store(equation.getKey(), value);
    return *this;
  }

  /** As the put above, with the value's text taken over instead of copied. */
  JROOT::JRootWriter& put(JLANG::JEquation&& equation) override
  {
    const bool exactNumbers = takeExactNumbers();
    if (gather != nullptr) {
      gather->emplace_back(std::move(equation), exactNumbers);
      return *this;
    }
    std::string value = equation.takeValue();
    store(equation.getKey(), value);
    return *this;
  }

  /** While not null, equations are appended to this list instead of being stored in the header. */
  std::vector<detail::JGathered>* gather = nullptr;

  /** A list for gather that keeps its storage while the writer lives (the equations of a member). */
  std::vector<detail::JGathered> gathered;

private:
  /**
   * A locale with the numbers of JLANG::JExactNumPut, made once per thread for the locale it is
   * made from (the global locale with the equation facet, the same from writer to writer).
   */
  static std::locale getExactLocale(const std::locale& loc)
  {
    struct JKept {
      std::locale base;
      std::locale exact;
      bool made = false;
    };
    static thread_local JKept kept;
    if (!kept.made || !(kept.base == loc)) {
      kept.exact = std::locale(loc, new JLANG::JExactNumPut());
      kept.base = loc;
      kept.made = true;
    }
    return kept.exact;
  }

  /** Stores a value under a key or its first free numbered key; the value is moved into the header. */
  void store(const std::string& key, std::string& value)
  {
    int counter = header->size() == size && key == last ? next : 0;  // 0: the key itself
    // (try_emplace leaves the value alone when the key is taken; a key beyond the last one is
    // placed at the end at once, as the equations of a conversion come in the order of their keys)
    if (counter == 0 && !place(key, value)) {
      counter = 1;
    }
    if (counter != 0) {
      while (!place(getTag(key, counter), value)) {
        ++counter;
      }
    }
    last = key;
    next = counter + 1;
    size = header->size();
  }

  /** Stores a value under a key that is not taken, with the end of the header as the hint; false when it is taken. */
  bool place(const std::string& key, std::string& value)
  {
    const Head::size_type before = header->size();
    header->try_emplace(header->end(), key, std::move(value));
    return header->size() != before;
  }

  Head* header;                       ///< the header stored into
  std::locale global;                 ///< the global locale when the writer was made (see restart)
  JLANG::JEquationParameters syntax;  ///< the syntax the writer was made for
  std::string last;                   ///< the key of the equation stored last
  int next = 0;                       ///< for that key, the first counter not known to be taken
  Head::size_type size = 0;           ///< size of the header after the last equation stored
};

}  // namespace JOKRAV

#endif
