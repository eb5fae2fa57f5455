#ifndef JLANG_JENDOFLINE_HH
#define JLANG_JENDOFLINE_HH

#include <cstdint>
#include <ostream>

namespace JLANG {

/**
 * End-of-line manipulator: writes a line feed and flushes, as std::endl does, after
 * the number of blank lines held in its one field (0 by default).
 */
struct JEndOfLine {
  int32_t blank_lines = 0;

  friend std::ostream& operator<<(std::ostream& out, const JEndOfLine& object)
  {
    for (int32_t i = 0; i < object.blank_lines; ++i) {
      out.put('\n');
    }
    return out << std::endl;
  }
};

/** The end-of-line manipulator; one per process (see color_facets in JLang/JColorFacet.hh). */
inline JEndOfLine end_of_line;

}  // namespace JLANG

#endif
