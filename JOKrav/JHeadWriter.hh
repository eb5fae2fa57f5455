#ifndef JOKRAV_JHEADWRITER_HH
#define JOKRAV_JHEADWRITER_HH

#include <locale>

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

  /** Stores the equation's value under its key, or under the first free numbered key. */
  JROOT::JRootWriter& put(const JLANG::JEquation& equation) override
  {
    std::string key = equation.getKey();
    for (int counter = 1; header.find(key) != header.end(); ++counter) {
      key = getTag(equation.getKey(), counter);
    }
    header[key] = equation.getValue();
    return *this;
  }

private:
  Head& header;
};

}  // namespace JOKRAV

#endif
