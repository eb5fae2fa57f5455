#ifndef JLANG_JEXACTNUMPUT_HH
#define JLANG_JEXACTNUMPUT_HH

#include <charconv>
#include <cstddef>
#include <ios>
#include <locale>

namespace JLANG {

/**
 * Number formatting facet that writes a double in general notation as the shortest text
 * that reads back as the same value ("0.25", "1e+08", "123456789", "3600.123456789").
 *
 * The stream's precision is not used for such values; fixed or scientific notation, a
 * field width, a forced sign or upper-case letters fall back to the standard formatting.
 */
class JExactNumPut : public std::num_put<char> {
public:
  explicit JExactNumPut(std::size_t refs = 0) : std::num_put<char>(refs) {}

protected:
  iter_type do_put(iter_type out, std::ios_base& format, char_type fill, double value) const override
  {
    const std::ios_base::fmtflags flags = format.flags();
    if ((flags & (std::ios_base::floatfield | std::ios_base::showpos | std::ios_base::uppercase)) != 0 ||
        format.width() > 0) {
      return std::num_put<char>::do_put(out, format, fill, value);
    }
    char buffer[64];
    const std::to_chars_result result = std::to_chars(buffer, buffer + sizeof(buffer), value);
    for (const char* p = buffer; p != result.ptr; ++p) {
      *out++ = *p;
    }
    return out;
  }
};

}  // namespace JLANG

#endif
