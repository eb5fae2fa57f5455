// Header reading on arbitrary bytes.  Reading where the text lies and reading through the
// reflective reader's stream give the same header and stream state.  Whatever was read is
// written at full precision; that text must read back without failure, and written again it
// must be the same text.  Its generic form converts back into a typed header with the same
// generic form, also when the conversion reads through the stream.
#include <cstddef>
#include <cstdint>
#include <iomanip>
#include <sstream>
#include <string>

#include "JOKrav/JHead.hh"
#include "fuzz/JFuzz.hh"
#include "fuzz/JFuzzHead.hh"

using namespace JOKRAV;

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
  JFUZZ::enterEmptyFolder(argc, argv);
  return 0;
}

namespace {

/** What reading a text gives: the header and the stream state after reading. */
std::string readOf(const std::string& text, const bool inPlace)
{
  JHead header(JFUZZ::prototype());
  std::istringstream in(text);
  JFUZZ::withReadsInPlace(inPlace, [&] { header.read(in); });
  return JFUZZ::bytesOf(header) + '\0' + std::to_string(in.rdstate());
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);

  if (JFUZZ::namesAFile(text)) {
    return 0;
  }

  JFUZZ::check(readOf(text, true) == readOf(text, false), "reading in place reads as the stream", text);

  JHead header;
  {
    std::istringstream in(text);
    header.read(in);
  }

  {
    std::ostringstream printed;
    header.print(printed);
    JFUZZ::check(!printed.fail(), "print succeeds", text);
  }

  JFUZZ::checkTextRoundTrip(header, text);
  JFUZZ::checkGenericRoundTrip(header, text);

  return 0;
}
