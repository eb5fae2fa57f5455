// Numbers read straight from the stream buffer give what the standard extraction of the classic
// locale gives: value, state and position, for every kind of text it meets.
#include <gtest/gtest.h>

#include <locale>
#include <sstream>
#include <string>

#include "JLang/JNumberReader.hh"
#include "tests/JLang/JNumberCheck.hh"

namespace {

// The integers stand on both sides of the limits of the integer types, and some reals lie near
// overflow and underflow. The literals "\xa0" and "5" are separate because a hex escape takes in
// every hex digit that follows it.
const char* const TEXTS[] = {
    "", " ", "\t\n 12", "12", "+12", "-12", "+-1", "-+1", "- 1", "+", "-", "0", "-0", "000", "0007", "00.5",
    ".5", "5.", ".", "-.", ".e1", "1e", "1e+", "1e-", "1e5", "1E5", "1e+05", "1e-5x", "1.5e3.2", "1..2",
    "12abc", "abc", "0x1f", "0X1p3", "inf", "nan", "-inf", "1,5", "1 2 3", "1\n2\n", "  7  ", "2147483647",
    "2147483648", "-2147483648", "-2147483649", "4294967295", "4294967296", "-1", "32767", "32768", "-32769",
    "65535", "65536", "9223372036854775807", "9223372036854775808", "-9223372036854775808",
    "-9223372036854775809", "18446744073709551615", "18446744073709551616", "99999999999999999999999",
    "1e308", "1.8e308", "-1.8e308", "1e-320", "1e-400", "-1e-400", "3.4e38", "3.5e38", "1e-46",
    "0.1000000000000000055511151231257827", "123456789012345678901234567890e-20", "1e99999", "1e-99999",
    "\xa0" "5", "5\xa0", "1e\xff"};

// The two reads of a text differ just in the flag given to readAll, and their results must be
// equal.
template <class T>
void expectSameForAll()
{
  for (const char* text : TEXTS) {
    EXPECT_EQ(JNUMBERCHECK::readAll<T>(text, true), JNUMBERCHECK::readAll<T>(text, false)) << "text '" << text << "'";
  }
}

}  // namespace

// A text can overflow one type and fit the next: 32768 is out of range for short and in range for
// unsigned short.
TEST(NumberReader, IntegersAsTheStandardExtraction)
{
  expectSameForAll<short>();
  expectSameForAll<unsigned short>();
  expectSameForAll<int>();
  expectSameForAll<unsigned int>();
  expectSameForAll<long>();
  expectSameForAll<unsigned long>();
  expectSameForAll<long long>();
  expectSameForAll<unsigned long long>();
}

// 3.5e38 overflows float but not double, whose exponent range is much larger.
TEST(NumberReader, RealsAsTheStandardExtraction)
{
  expectSameForAll<float>();
  expectSameForAll<double>();
}

TEST(NumberReader, AFailedStreamReadsNothing)
{
  std::istringstream in("5");
  // With eofbit set the stream is no longer good, so get must set failbit, leave value at 3 and
  // take no character from the buffer.
  in.setstate(std::ios_base::eofbit);
  int value = 3;
  JLANG::JNumberReader::get(in, value);
  EXPECT_EQ(value, 3);
  EXPECT_TRUE(in.fail());
  EXPECT_EQ(in.rdbuf()->sgetc(), '5');
}

TEST(NumberReader, OtherFlagsAreLeftToTheStandardExtraction)
{
  std::istringstream in("1f 10");
  in.imbue(std::locale::classic());
  in >> std::hex;
  int value = 0;
  JLANG::JNumberReader::get(in, value);
  EXPECT_EQ(value, 0x1f);
  in >> std::dec >> std::noskipws;
  // The first read stopped at the blank before 10, which is now the next character and cannot
  // start a number.
  JLANG::JNumberReader::get(in, value);
  EXPECT_TRUE(in.fail());  // no white space skipped
}
