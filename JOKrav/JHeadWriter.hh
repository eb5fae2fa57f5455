#ifndef JOKRAV_JHEADWRITER_HH
#define JOKRAV_JHEADWRITER_HH

#include <locale>
#include <map>
#include <string>
#include <vector>

#include "evt/Head.hh"
#include "JLang/JEquation.hh"
#include "JLang/JEquationParameters.hh"
#include "JLang/JExactNumPut.hh"
#include "JLang/JLangToolkit.hh"
#include "JLang/JNullStream.hh"
#include "JOKrav/JHead.hh"
#include "JROOT/JRootDictionary_t.hh"
#include "JROOT/JRootWriter.hh"

namespace JOKRAV {

namespace detail {

/** An idle stream of one's own, built before the writer that rests on it. */
struct JIdleStream {
  JLANG::JNullStream idle;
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
 * The writer rests on an idle null stream of its own, so writers on different threads
 * share no stream.
 */
class JHeadWriter : private detail::JIdleStream, public JROOT::JRootWriter {
public:
  JHeadWriter(Head& header, const JLANG::JEquationParameters& parameters, const JROOT::JRootDictionary_t& dictionary) :
      detail::JIdleStream(),
      JROOT::JRootWriter(idle, parameters, dictionary),
      header(header)
  {
    JLANG::imbueStream(*this, std::locale(this->getloc(), new JLANG::JExactNumPut()));
  }

  using JROOT::JRootWriter::put;

  /**
   * Stores the equation's value under its key, or under the first free numbered key.
   *
   * The keys of a tag that were found taken stay taken while only this writer adds to the
   * header, so the search goes on from the counter of the previous equation of the same tag:
   * a list of n elements is stored in time n log n, not n squared.  When the header's size
   * shows that something else changed it, the search starts from the key again.
   */
  JROOT::JRootWriter& put(const JLANG::JEquation& equation) override
  {
    if (gather != nullptr) {
      gather->push_back(equation);
      return *this;
    }
    if (header.size() != size) {
      next.clear();
    }
    int& counter = next[equation.getKey()];  // 0: the key itself
    while (!header.try_emplace(counter == 0 ? equation.getKey() : getTag(equation.getKey(), counter),
                               equation.getValue())
                .second) {
      ++counter;
    }
    ++counter;
    size = header.size();
    return *this;
  }

  /** While not null, equations are appended to this list instead of being stored in the header. */
  std::vector<JLANG::JEquation>* gather = nullptr;

private:
  Head& header;
  std::map<std::string, int> next;  ///< per tag, the first counter not known to be taken
  Head::size_type size = 0;         ///< size of the header after the last equation stored
};

}  // namespace JOKRAV

#endif
