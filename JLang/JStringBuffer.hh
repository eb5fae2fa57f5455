#ifndef JLANG_JSTRINGBUFFER_HH
#define JLANG_JSTRINGBUFFER_HH

#include <ios>
#include <streambuf>
#include <string>

namespace JLANG {

/**
 * Read-only stream buffer over a copy of a text: its characters are read in place, and
 * positions can be told and set within the text (as a string buffer opened for reading
 * allows).  Nothing can be written into it.
 */
class JStringBuffer : public std::streambuf {
public:
  explicit JStringBuffer(const std::string& text) : text(text)
  {
    char* const begin = const_cast<char*>(this->text.data());  // never written through
    setg(begin, begin, begin + this->text.size());
  }

  JStringBuffer(const JStringBuffer&) = delete;
  JStringBuffer& operator=(const JStringBuffer&) = delete;

protected:
  pos_type seekoff(off_type offset, std::ios_base::seekdir direction, std::ios_base::openmode mode) override
  {
    if ((mode & std::ios_base::out) != 0 || (mode & std::ios_base::in) == 0) {
      return pos_type(off_type(-1));
    }
    off_type base = 0;
    if (direction == std::ios_base::cur) {
      base = gptr() - eback();
    } else if (direction == std::ios_base::end) {
      base = egptr() - eback();
    }
    return seekpos(pos_type(base + offset), mode);
  }

  pos_type seekpos(pos_type position, std::ios_base::openmode mode) override
  {
    const off_type offset = off_type(position);
    if ((mode & std::ios_base::out) != 0 || (mode & std::ios_base::in) == 0 || offset < 0 ||
        offset > egptr() - eback()) {
      return pos_type(off_type(-1));
    }
    setg(eback(), eback() + offset, egptr());
    return position;
  }

private:
  const std::string text;
};

}  // namespace JLANG

#endif
