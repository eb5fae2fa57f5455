// Numbers read straight from the stream buffer (JNumberReader) against the standard extraction
// of the classic locale, on arbitrary text: for every number type, the same values, states and
// positions after each reading.
#include <cstddef>
#include <cstdint>
#include <string>

#include "fuzz/JFuzz.hh"
#include "tests/JLang/JNumberCheck.hh"

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
  JFUZZ::enterEmptyFolder(argc, argv);
  return 0;
}

namespace {

template <class T>
void compare(const std::string& text, const char* type)
{
  const std::string expected = JNUMBERCHECK::readAll<T>(text, false);
  const std::string read = JNUMBERCHECK::readAll<T>(text, true);
  JFUZZ::check(read == expected, type, "standard extraction:\n" + expected + "text:\n" + text,
               "JNumberReader:\n" + read);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, std::size_t size)
{
  const std::string text(reinterpret_cast<const char*>(data), size);
  compare<short>(text, "short");
  compare<unsigned short>(text, "unsigned short");
  compare<int>(text, "int");
  compare<unsigned int>(text, "unsigned int");
  compare<long>(text, "long");
  compare<unsigned long>(text, "unsigned long");
  compare<long long>(text, "long long");
  compare<unsigned long long>(text, "unsigned long long");
  compare<float>(text, "float");
  compare<double>(text, "double");
  return 0;
}
