#ifndef TESTS_JOKRAV_JHEADTESTTOOLS_HH
#define TESTS_JOKRAV_JHEADTESTTOOLS_HH

#include <functional>
#include <sstream>
#include <string>

#include "JLang/JException.hh"

#include "JOKrav/JHead.hh"

/** Small builders and views of headers shared by the header tests. */
namespace JHEADTEST {

/** A physics record with the given text. */
inline JOKRAV::physics makePhysics(const std::string& text)
{
  JOKRAV::physics p;
  p.buffer = text;
  return p;
}

/** The full print of a header, with every digit of its reals. */
inline std::string printOf(const JOKRAV::JHead& header)
{
  std::ostringstream out;
  out.precision(17);
  header.print(out);
  return out.str();
}

/** The text of write, with every digit of the reals. */
inline std::string writeExactly(const JOKRAV::JHead& header)
{
  std::ostringstream out;
  out.precision(17);
  header.write(out);
  return out.str();
}

/** The message of the library exception that f throws, after its location line; "" when f throws none. */
inline std::string messageOf(const std::function<void()>& f)
{
  try {
    f();
  }
  catch (const JLANG::JException& error) {
    const std::string what = error.what();
    return what.substr(what.find('\n') + 1);
  }
  return "";
}

}  // namespace JHEADTEST

#endif
