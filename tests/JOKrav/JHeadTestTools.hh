#ifndef TESTS_JOKRAV_JHEADTESTTOOLS_HH
#define TESTS_JOKRAV_JHEADTESTTOOLS_HH

#include <sstream>
#include <string>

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

}  // namespace JHEADTEST

#endif
