// Numbers of the header text are read and written in the classic form whatever locale the
// caller's stream or the program has; the caller's stream keeps its locale, precision and flags.
#include <gtest/gtest.h>

#include <functional>
#include <iomanip>
#include <locale>
#include <sstream>
#include <string>

#include "JOKrav/JHead.hh"

using namespace JOKRAV;

namespace {

/** Numbers with a decimal comma and full stops between groups of three digits. */
class JCommaNumbers : public std::numpunct<char> {
protected:
  char do_decimal_point() const override { return ','; }
  char do_thousands_sep() const override { return '.'; }
  std::string do_grouping() const override { return "\3"; }
};

std::locale getCommaLocale() { return std::locale(std::locale::classic(), new JCommaNumbers()); }

const char* const TEXT =
    "start_run: 1234567\n"
    "genvol: 1.5 2.25 300 4e6 1234.5\n"
    "coord_origin: 0.5 -1.25 3\n"
    "cut_nu: 100 1e+08 -1 1\n"
    "flux: 14 atmospheric a.dat b.dat\n"
    "end_event:\n";

void expectFields(const JHead& header, const std::string& where)
{
  SCOPED_TRACE(where);
  EXPECT_EQ(header.start_run.run_id, 1234567);
  EXPECT_EQ(header.genvol.zmin, 1.5);
  EXPECT_EQ(header.genvol.zmax, 2.25);
  EXPECT_EQ(header.genvol.r, 300.0);
  EXPECT_EQ(header.genvol.volume, 4e6);
  EXPECT_EQ(header.genvol.numberOfEvents, 1234.5);
  EXPECT_EQ(header.coord_origin.x, 0.5);
  EXPECT_EQ(header.coord_origin.y, -1.25);
  EXPECT_EQ(header.coord_origin.z, 3.0);
  EXPECT_EQ(header.cut_nu.E.getUpperLimit(), 1e8);
  ASSERT_EQ(header.flux.size(), 1u);
  EXPECT_EQ(header.flux[0].type, 14);
}

JHead readClassic()
{
  std::istringstream in(TEXT);
  in.imbue(std::locale::classic());
  JHead header;
  in >> header;
  return header;
}

const char* const WRITTEN_LINES[] = {"start_run: 1234567\n", "genvol: 1.5 2.25 300 4000000 1234.5\n",
                                     "coord_origin: 0.5 -1.25 3 \n", "cut_nu: 100 1e+08 -1 1\n",
                                     "flux: 14 atmospheric a.dat b.dat\n"};

/** Every run of the tests below, once with the comma locale in the stream and once as the program's locale. */
class HeadLocale : public ::testing::TestWithParam<bool> {
protected:
  void SetUp() override
  {
    if (global()) {
      previous = std::locale::global(getCommaLocale());
    }
  }

  void TearDown() override
  {
    if (global()) {
      std::locale::global(previous);
    }
  }

  bool global() const { return GetParam(); }

  /** A stream of the kind under test, with a precision and flags of its own. */
  template <class T>
  void prepare(T& stream) const
  {
    if (!global()) {
      stream.imbue(getCommaLocale());
    }
    stream.precision(8);
    stream.setf(std::ios_base::showpoint);
    stream.setf(std::ios_base::skipws);
  }

  /** The stream still has the comma locale, the precision and the flags it was given. */
  void expectUnchanged(const std::ios& stream) const
  {
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(stream.getloc()).decimal_point(), ',');
    EXPECT_EQ(std::use_facet<std::numpunct<char>>(stream.rdbuf()->getloc()).decimal_point(), ',');
    EXPECT_EQ(stream.precision(), 8);
    EXPECT_EQ(stream.flags(), std::ios_base::dec | std::ios_base::skipws | std::ios_base::showpoint);
  }

  std::locale previous;
};

}  // namespace

TEST_P(HeadLocale, ReadGivesTheClassicValues)
{
  std::istringstream in(TEXT);
  prepare(in);
  JHead header;
  in >> header;
  EXPECT_FALSE(in.fail());
  expectFields(header, "read");
  expectUnchanged(in);
}

TEST_P(HeadLocale, WriteAndPrintGiveTheClassicText)
{
  const JHead header = readClassic();
  const std::function<void(std::ostream&)> writers[] = {[&](std::ostream& out) { header.write(out); },
                                                        [&](std::ostream& out) { header.print(out); }};
  for (const auto& write : writers) {
    std::ostringstream out;
    prepare(out);
    out.unsetf(std::ios_base::showpoint);  // the header's numbers in their shortest form
    write(out);
    out.setf(std::ios_base::showpoint);
    EXPECT_FALSE(out.fail());
    for (const char* line : WRITTEN_LINES) {
      EXPECT_NE(out.str().find(line), std::string::npos) << line << "in\n" << out.str();
    }
    expectUnchanged(out);

    std::istringstream in(out.str());
    prepare(in);
    JHead back;
    in >> back;
    expectFields(back, "read back");
  }
}

TEST_P(HeadLocale, ConversionBothWaysKeepsTheValues)
{
  const JHead header = readClassic();
  Head generic;
  copy(header, generic);
  EXPECT_EQ(generic.at("genvol"), " 1.5 2.25 300 4e+06 1234.5");
  EXPECT_EQ(generic.at("start_run"), " 1234567");
  const JHead back(generic);
  expectFields(back, "generic and back");

  Head text;
  text["genvol"] = " 1.5 2.25 300 4e6 1234.5";
  text["start_run"] = "1234567";
  text["coord_origin"] = "0.5 -1.25 3";
  text["cut_nu"] = "100 1e+08 -1 1";
  text["flux"] = "14 atmospheric a.dat b.dat";
  expectFields(JHead(text), "from a generic header");
}

INSTANTIATE_TEST_SUITE_P(InTheStreamAndAsTheProgramsLocale, HeadLocale, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                           return info.param ? std::string("Global") : std::string("Stream");
                         });
