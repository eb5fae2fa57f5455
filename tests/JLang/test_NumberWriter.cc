// Numbers converted straight into the stream buffer give the text of the insertion, for every
// format the stream can have, with the classic number facet and with the shortest-text facet.
#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <ios>
#include <limits>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "JLang/JExactNumPut.hh"
#include "JLang/JNumberWriter.hh"

using JLANG::JNumberWriter;

namespace {

// Covers signed zero, a subnormal value (-2.5e-310), the largest double, infinity and NaN.
// 9.999995 and 123456.5 lie at a rounding step of the default six digits, where 123456.5 is a tie
// between 123456 and 123457.
const double REALS[] = {0.0, -0.0, 1.0, -1.5, 0.25, 100000000.0, 123456789.0, 3600.123456789, 1e-7, 1e300,
                        -2.5e-310, 0.1, 1.0 / 3.0, 9.999995, 123456.5, std::numeric_limits<double>::max(),
                        std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()};

/** The formats a stream can have, each as a change of a fresh stream. */
const std::vector<std::function<void(std::ostream&)>>& getFormats()
{
  // Built once, on the first call. An entry's index is the format number shown in a failure, and
  // entry 0 leaves the stream at its defaults.
  static const std::vector<std::function<void(std::ostream&)>> formats{
      [](std::ostream&) {},
      [](std::ostream& out) { out.precision(17); },
      [](std::ostream& out) { out.precision(0); },
      [](std::ostream& out) { out.precision(-3); },
      [](std::ostream& out) { out.precision(40); },
      [](std::ostream& out) { out << std::fixed; },
      [](std::ostream& out) { out << std::fixed << std::setprecision(0); },
      [](std::ostream& out) { out << std::scientific << std::setprecision(3); },
      [](std::ostream& out) { out << std::hexfloat; },
      [](std::ostream& out) { out << std::showpoint; },
      [](std::ostream& out) { out << std::showpos; },
      [](std::ostream& out) { out << std::uppercase << std::scientific; },
      [](std::ostream& out) { out.width(12); },
      [](std::ostream& out) { out << std::hex; },
      [](std::ostream& out) { out << std::unitbuf; },
  };
  return formats;
}

// Writes the value once by insertion and once by JNumberWriter, into two streams with the same
// locale and format, and compares text, width and state. The '|' after the number catches a width
// left over: with width(12) an insertion pads the number and sets the width back to 0, so the '|'
// must follow without padding.
template <class T>
void expectSame(const T value, const std::locale& loc, const JNumberWriter::JStyle_t style, const size_t format)
{
  std::ostringstream expected;
  std::ostringstream written;
  expected.imbue(loc);
  written.imbue(loc);
  getFormats()[format](expected);
  getFormats()[format](written);
  expected << value << '|';
  JNumberWriter::put(written, value, style) << '|';
  EXPECT_EQ(written.str(), expected.str()) << "format " << format;
  EXPECT_EQ(written.width(), expected.width()) << "format " << format;
  EXPECT_EQ(written.rdstate(), expected.rdstate()) << "format " << format;
}

}  // namespace

TEST(NumberWriter, StylesOfLocales)
{
  EXPECT_EQ(JNumberWriter::getStyle(std::locale::classic()), JNumberWriter::CLASSIC);
  EXPECT_EQ(JNumberWriter::getStyle(std::locale(std::locale::classic(), new JLANG::JExactNumPut())),
            JNumberWriter::SHORTEST);
  // A new std::num_put<char> formats like the classic one and still counts as OTHER, so the style
  // depends on which facet is installed and not on its output.
  EXPECT_EQ(JNumberWriter::getStyle(std::locale(std::locale::classic(), new std::num_put<char>())),
            JNumberWriter::OTHER);
}

TEST(NumberWriter, AsTheInsertionForEveryFormat)
{
  const std::locale classic = std::locale::classic();
  const std::locale exact(classic, new JLANG::JExactNumPut());
  for (size_t format = 0; format != getFormats().size(); ++format) {
    for (const double x : REALS) {
      SCOPED_TRACE(x);
      expectSame(x, classic, JNumberWriter::CLASSIC, format);
      expectSame(x, exact, JNumberWriter::SHORTEST, format);
      expectSame(static_cast<float>(x), classic, JNumberWriter::CLASSIC, format);
      expectSame(static_cast<float>(x), exact, JNumberWriter::SHORTEST, format);
    }
    // The smallest long long is written as a subtraction because 9223372036854775808 does not fit
    // the type. The casts below bring in more values: -7 becomes 4294967289 as a 32-bit unsigned,
    // and 2147483647 becomes -1 as a 16-bit short.
    for (const long long x : {0LL, 7LL, -7LL, 2147483647LL, -9223372036854775807LL - 1}) {
      SCOPED_TRACE(x);
      expectSame(static_cast<int>(x), classic, JNumberWriter::CLASSIC, format);
      expectSame(static_cast<short>(x), classic, JNumberWriter::CLASSIC, format);
      expectSame(static_cast<unsigned>(x), classic, JNumberWriter::CLASSIC, format);
      expectSame(x, exact, JNumberWriter::SHORTEST, format);
      expectSame(static_cast<unsigned long long>(x), classic, JNumberWriter::CLASSIC, format);
    }
  }
}

TEST(NumberWriter, AFailedStreamWritesNothing)
{
  std::ostringstream out;
  out.setstate(std::ios_base::failbit);
  // failbit is set before the call, so put must heed the stream state as an insertion does.
  JNumberWriter::put(out, 2.5, JNumberWriter::CLASSIC);
  EXPECT_EQ(out.str(), "");
}
