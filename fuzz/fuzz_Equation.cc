// Equation extraction with an arbitrary syntax on an arbitrary text.  Every extraction
// either fails or consumes input, so that a loop of extractions always ends; a key that was
// read never holds a separator, and a stream that failed stays failed.
#include <cstddef>
#include <cstdint>
#include <locale>
#include <sstream>
#include <string>

#include <fuzzer/FuzzedDataProvider.h>

#include "JLang/JEquation.hh"
#include "JLang/JEquationFacet.hh"
#include "JLang/JEquationParameters.hh"
#include "fuzz/JFuzz.hh"

using namespace JLANG;

// libFuzzer calls this once before the first input, so the folder change holds for the whole run.
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
  JFUZZ::enterEmptyFolder(argc, argv);
  return 0;
}

// The front of the input becomes the syntax and what remains the text, so one input fixes both; a
// broken rule aborts inside check.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
  FuzzedDataProvider provider(data, size);

  // The order of the Consume calls decides which bytes feed which setting, so reordering them
  // changes what saved inputs mean. Each string may come out empty.
  const std::string separator = provider.ConsumeRandomLengthString(3);
  const std::string endOfLine = provider.ConsumeRandomLengthString(3);
  const std::string division = provider.ConsumeRandomLengthString(3);
  const std::string skip = provider.ConsumeRandomLengthString(3);
  const char left = provider.ConsumeIntegral<char>();
  const char right = provider.ConsumeIntegral<char>();
  const std::string whiteSpace = provider.ConsumeRandomLengthString(6);
  const std::string comment = provider.ConsumeRandomLengthString(3);
  const JEquationParameters parameters(separator, endOfLine, division, skip, left, right, whiteSpace, comment);
  // Takes all that is left, so it has to follow every other Consume call.
  const std::string text = provider.ConsumeRemainingBytesAsString();

  std::istringstream in(text);
  // The new locale keeps the stream's other facets and adds this one.
  in.imbue(std::locale(in.getloc(), new JEquationFacet(parameters)));

  std::streamoff last = -1;
  std::size_t count = 0;
  for (JEquation equation; in >> equation;) {
    // Asking the buffer instead of the stream leaves the stream's state flags untouched. A
    // negative result gives no position to compare, and then only the count below bounds the loop.
    const std::streamoff position = in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    JFUZZ::check(position < 0 || position > last, "an extraction that succeeds consumes input", text);
    // For a text of 3 characters, the fifth success aborts.
    JFUZZ::check(++count <= text.size() + 1, "no more equations than characters", text);
    last = position;
    for (const char c : equation.getKey()) {
      // A separator character that also serves as division, white space or end of line is allowed
      // in a key.
      JFUZZ::check(!parameters.isSeparator(c) || parameters.isDivision(c) || parameters.isWhiteSpace(c) ||
                       parameters.isEndOfLine(c),
                   "a key holds no separator", text, equation.getKey());
    }
  }
  JFUZZ::check(in.fail(), "the loop ends on a failed stream", text);

  return 0;
}
