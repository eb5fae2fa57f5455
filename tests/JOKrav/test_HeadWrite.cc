// Writing and printing of typed headers, and the text round trip through read.
#include <gtest/gtest.h>

#include <iomanip>
#include <ios>
#include <sstream>
#include <streambuf>
#include <string>

#include "JLang/JEquationParameters.hh"
#include "JOKrav/JHead.hh"
#include "tests/JOKrav/JHeadTestTools.hh"

using namespace JOKRAV;
using namespace JHEADTEST;

namespace {

// Uses a fresh stream for each call, so the text has the default format of six significant digits,
// in which 1e8 reads 1e+08.
std::string writeOf(const JHead& header)
{
  std::ostringstream out;
  header.write(out);
  return out.str();
}

/** A header with every member valid and set to values that six digits hold exactly. */
JHead makeFull()
{
  // Assigning a member changes its value only; the header does not count it as valid until push()
  // runs at the end.
  JHead h;
  h.start_run.run_id = 77;
  h.XSecFile.buffer = "xsec file.root";
  h.drawing.buffer = "Volume";
  detector d;
  d.program = "prog";
  d.filename = "my.det";
  h.detector = {d};
  h.muon_desc_file.buffer = "muons";
  h.target.buffer = "rock water";
  h.physics = {makePhysics("gen 1.0 a"), makePhysics("prop 2.0 b")};
  simul s;
  s.program = "sim";
  s.version = "v3";
  s.date = "2021-02-03";
  s.time = "04:05:06";
  h.simul = {s};
  h.calibration.buffer = "statical";
  h.cut_primary = cut_primary(1, 2, 3, 4);
  h.cut_seamuon = cut_seamuon(5, 6, 7, 8);
  h.cut_in = cut_in(9, 10, 11, 12);
  h.cut_nu = cut_nu(100, 1e8, -1, 1);
  h.spectrum.alpha = -1.4;
  h.can = {-100, 200, 300};
  h.fixedcan = {1, 2, -3, 4, 5};
  h.genvol = {0, 500, 300, 1.4e8, 1000};
  h.coord_origin = coord_origin(1.5, -2.5, 3.25);
  h.tolvancut = {0.5, 10};
  h.norma = {2.5, 1e6};
  h.livetime = {3600.5, 12.25};
  h.seabottom.z = -2400;
  h.depth.z = 3000;
  h.DAQ.livetime_s = 60.5;
  h.K40.livetime_s = 0.125;
  h.tgen.numberOfSeconds = 86400;
  h.time_interval = {1.5e9, 1.6e9};
  h.primary.type = -13;
  flux f;
  f.type = 14;
  f.key = "atm";
  f.file_1 = "a.dat";
  f.file_2 = "b.dat";
  // Two copies of one record, then another type in the second: a round trip that lost an element
  // or swapped the two would show in the printed text.
  h.flux = {f, f};
  h.flux[1].type = 12;
  // Without this call write would leave out the members set above, except start_run, which it
  // writes in any case.
  h.push();
  return h;
}

}  // namespace

TEST(HeadWrite, FreshHeader)
{
  const JHead h;
  const std::string uuid = h.UUID.toString();
  // The identifier is random for each header, so the expected text has to take it from the header
  // itself.
  EXPECT_EQ(writeOf(h), "start_run: 0\nUUID: " + uuid + "\nend_event:\n");

  std::ostringstream inserted;
  // Equal addresses prove that the operator returns the caller's stream, so insertions can be
  // chained. The operator gives the text of write, not that of print.
  EXPECT_EQ(&(inserted << h), &inserted);
  EXPECT_EQ(inserted.str(), writeOf(h));

  // start_run and end_event are written also when not valid; UUID only when valid
  JHead none;
  // clear() also drops the validity of the UUID that the constructor set.
  none.clear();
  EXPECT_EQ(writeOf(none), "start_run: 0\nend_event:\n");
}

TEST(HeadWrite, PrintOfEveryMember)
{
  JHead h;
  // A header is also a map from tag to text, so it accepts tags without a typed member. They are
  // printed after the members and before end_event, "seed" ahead of "zzz" as the map sorts them.
  h["seed"] = "42";
  h["zzz"] = "";
  // Members that are not valid are printed with their zeros or empty text. The four lists
  // detector, physics, simul and flux are empty and give no line. The blank at the end of the
  // coord_origin line is part of the format.
  const std::string expected =
      "start_run: 0\n"
      "UUID: " + h.UUID.toString() + "\n"
      "XSecFile: \n"
      "drawing: \n"
      "muon_desc_file: \n"
      "target: \n"
      "calibration: \n"
      "cut_primary: 0 0 0 0\n"
      "cut_seamuon: 0 0 0 0\n"
      "cut_in: 0 0 0 0\n"
      "cut_nu: 0 0 0 0\n"
      "spectrum: 0\n"
      "can: 0 0 0\n"
      "fixedcan: 0 0 0 0 0\n"
      "genvol: 0 0 0 0 0\n"
      "coord_origin: 0 0 0 \n"
      "tolvancut: 0 0\n"
      "norma: 0 0\n"
      "livetime: 0 0\n"
      "seabottom: 0\n"
      "depth: 0\n"
      "DAQ: 0\n"
      "K40: 0\n"
      "tgen: 0\n"
      "time_interval: 0 0\n"
      "primary: 0\n"
      "seed: 42\n"
      "zzz: \n"
      "end_event:\n";
  EXPECT_EQ(printOf(h), expected);

  // tags that name no member are printed, never written
  EXPECT_EQ(writeOf(h).find("seed"), std::string::npos);
  EXPECT_EQ(writeOf(h).find("zzz"), std::string::npos);
}

TEST(HeadWrite, ListLines)
{
  JHead h;
  h.physics = {makePhysics("a 1"), makePhysics("b 2"), makePhysics("c 3")};
  // One push makes the whole list valid; write then gives one line for each element, in list
  // order.
  h.push(&JHead::physics);
  h.push(&JHead::simul);  // valid, but empty: no line
  const std::string text = writeOf(h);
  EXPECT_NE(text.find("\nphysics: a 1\nphysics: b 2\nphysics: c 3\n"), std::string::npos) << text;
  // Each line repeats the bare tag. The form with a counter, such as physics_1 from getTag, must
  // not reach the text.
  EXPECT_EQ(text.find("physics_"), std::string::npos);
  EXPECT_EQ(text.find("simul"), std::string::npos);

  // lists are printed whether valid or not
  JHead p;
  p.physics = h.physics;
  EXPECT_NE(printOf(p).find("\nphysics: a 1\nphysics: b 2\nphysics: c 3\n"), std::string::npos);
}

TEST(HeadWrite, NumbersFollowTheCallersStream)
{
  JHead h;
  // Has more digits than the default precision shows, so each precision below gives another text.
  h.livetime.numberOfSeconds = 3600.123456789;
  h.livetime.errorOfSeconds = 0.25;
  h.cut_nu = cut_nu(100, 1e8, -1, 1);
  // The run number 255 and the type 11 would read ff and b if the caller's hex reached the
  // integers.
  h.start_run.run_id = 255;
  h.primary.type = 11;
  h.push(&JHead::livetime);
  h.push(&JHead::cut_nu);
  h.push(&JHead::primary);

  // One format of the caller's stream: set applies it before the output, and the two strings are
  // the lines that must then appear.
  struct Case {
    const char* name;
    void (*set)(std::ostream&);
    const char* livetime;
    const char* cut_nu;
  };
  // Precision counts significant digits by default, so 3 turns 3600.12 into 3.6e+03. Under fixed
  // it counts decimals, so 2 gives 100.00 for 100. Reals take no notice of hex.
  const Case cases[] = {
      {"default", [](std::ostream&) {}, "livetime: 3600.12 0.25\n", "cut_nu: 100 1e+08 -1 1\n"},
      {"precision 3", [](std::ostream& out) { out << std::setprecision(3); }, "livetime: 3.6e+03 0.25\n",
       "cut_nu: 100 1e+08 -1 1\n"},
      {"precision 17", [](std::ostream& out) { out << std::setprecision(17); }, "livetime: 3600.1234567890001 0.25\n",
       "cut_nu: 100 100000000 -1 1\n"},
      {"fixed", [](std::ostream& out) { out << std::fixed << std::setprecision(2); }, "livetime: 3600.12 0.25\n",
       "cut_nu: 100.00 100000000.00 -1.00 1.00\n"},
      {"hex", [](std::ostream& out) { out << std::hex; }, "livetime: 3600.12 0.25\n", "cut_nu: 100 1e+08 -1 1\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    for (const bool print : {false, true}) {
      std::ostringstream out;
      c.set(out);
      // Taken after c.set, so the check at the end compares with the caller's own format and not
      // with the defaults.
      const std::ios_base::fmtflags flags = out.flags();
      const std::streamsize precision = out.precision();
      if (print) {
        h.print(out);
      } else {
        h.write(out);
      }
      const std::string text = out.str();
      EXPECT_NE(text.find(c.livetime), std::string::npos) << text;
      EXPECT_NE(text.find(c.cut_nu), std::string::npos) << text;
      EXPECT_NE(text.find("start_run: 255\n"), std::string::npos) << text;  // integers stay decimal
      EXPECT_NE(text.find("primary: 11\n"), std::string::npos) << text;
      EXPECT_EQ(out.flags(), flags);  // the caller's settings are left as they were
      EXPECT_EQ(out.precision(), precision);
    }
  }
}

namespace {

/** A stream buffer that takes no character. */
struct JRefusingBuffer : public std::streambuf {
  // The base class has no put area, so each character arrives here, and the end-of-file value
  // makes the stream set its badbit.
  int_type overflow(int_type) override { return traits_type::eof(); }
};

}  // namespace

TEST(HeadWrite, OutputErrorsShowInTheStream)
{
  const JHead h;
  for (const bool print : {false, true}) {
    SCOPED_TRACE(print ? "print" : "write");
    JRefusingBuffer buffer;
    // Made anew for each pass, because a badbit left by print would hide whether write sets it
    // too.
    std::ostream out(&buffer);
    // With no exceptions enabled the call returns normally, and only the state of the stream tells
    // of the error.
    EXPECT_EQ(print ? &h.print(out) : &h.write(out), &out);
    EXPECT_TRUE(out.bad());

    std::ostream throwing(&buffer);
    // The stream is still good here, so this line does not throw; the exception comes from the
    // first output that fails.
    throwing.exceptions(std::ios_base::badbit);
    EXPECT_THROW(print ? h.print(throwing) : h.write(throwing), std::ios_base::failure);
    EXPECT_TRUE(throwing.bad());
  }
}

TEST(HeadWrite, TextRoundTrip)
{
  const JHead original = makeFull();
  std::stringstream text;
  original.write(text);
  JHead copy;
  // Drops the validity of the copy's own UUID, so whatever is valid afterwards came from the text.
  copy.clear();
  text >> copy;
  EXPECT_FALSE(text.fail()) << text.str();
  // print shows the values of all members and write only the valid ones, so the two comparisons
  // together cover both value and validity.
  EXPECT_EQ(printOf(copy), printOf(original));
  EXPECT_EQ(writeOf(copy), writeOf(original));
  for (const std::string& tag : JHead::getTags()) {
    // The end_event line closes the header and leaves no entry in the map.
    EXPECT_EQ(copy.count(tag), tag == "end_event" ? 0u : 1u) << tag;
  }
  EXPECT_EQ(copy["cut_nu"], "100 1e+08 -1 1");  // the written value, trimmed
  EXPECT_EQ(copy["coord_origin"], "1.5 -2.5 3.25");
  // Both physics lines share one map entry, which holds the text of the last; the typed list keeps
  // both elements, as the printed text above confirms.
  EXPECT_EQ(copy["physics"], "prop 2.0 b");

  // written valid records only: start_run always; a valid but empty list does not stay valid
  JHead sparse;
  sparse.clear();
  sparse.push(&JHead::simul);
  sparse.spectrum.alpha = 2;  // set, not valid: not written
  std::stringstream sparseText;
  sparse.write(sparseText);
  JHead back;
  back.clear();
  sparseText >> back;
  // The one entry is start_run. The empty simul list gave no line, so nothing in the text could
  // make it valid again.
  EXPECT_EQ(back.size(), 1u);
  EXPECT_TRUE(back.is_valid(&JHead::start_run));
  EXPECT_EQ(back.spectrum.alpha, 0);
}

TEST(HeadWrite, FullPrecisionReadsBackExactly)
{
  JHead original;
  // Fractions such as 1/3 and 0.1 have no exact binary form, and 1e-300 needs a large exponent, so
  // a digit lost in the text would change the value read back.
  original.livetime = {3600.123456789, 1.0 / 3.0};
  original.genvol = {-0.1, 1e-300, 2.0 / 7.0, 123456789.123, 123456789};
  original.coord_origin = coord_origin(0.1, 0.2, 0.3);
  original.push(&JHead::livetime);
  original.push(&JHead::genvol);
  original.push(&JHead::coord_origin);
  std::stringstream text;
  // Seventeen significant digits are enough to identify any double, which is why the checks below
  // ask for equality and not for a tolerance.
  text << std::setprecision(17) << original;
  JHead copy;
  text >> copy;
  EXPECT_EQ(copy.livetime.numberOfSeconds, original.livetime.numberOfSeconds);
  EXPECT_EQ(copy.livetime.errorOfSeconds, original.livetime.errorOfSeconds);
  EXPECT_EQ(copy.genvol.zmin, original.genvol.zmin);
  EXPECT_EQ(copy.genvol.zmax, original.genvol.zmax);
  EXPECT_EQ(copy.genvol.r, original.genvol.r);
  EXPECT_EQ(copy.genvol.volume, original.genvol.volume);
  EXPECT_EQ(copy.coord_origin.z, original.coord_origin.z);

  // default precision: six significant digits
  std::stringstream rounded;
  rounded << original;
  JHead approximate;
  rounded >> approximate;
  // The text holds 3600.12 for 3600.123456789 and 1.23457e+08 for 123456789.123, and reading gives
  // exactly these shorter numbers.
  EXPECT_EQ(approximate.livetime.numberOfSeconds, 3600.12);
  EXPECT_EQ(approximate.genvol.volume, 1.23457e8);
}

// The equation syntax is one shared object: a replacement is used by every later read and
// write, and the default comes back when restored.
class HeadSyntax : public ::testing::Test {
protected:
  HeadSyntax() : saved(JHead::getEquationParameters()) {}

  // Runs also when an ASSERT leaves the test early. Without it the following tests in the same
  // process would read and write with the replaced syntax.
  void TearDown() override { JHead::setEquationParameters(saved); }

  // Must be a copy: the shared object is assigned in place, so a reference would follow each
  // replacement and there would be nothing left to restore.
  const JLANG::JEquationParameters saved;
};

TEST_F(HeadSyntax, ReplacedAndRestored)
{
  // Held as a reference on purpose, to show below that a replacement changes this same object.
  const JLANG::JEquationParameters& shared = JHead::getEquationParameters();
  EXPECT_EQ(&shared, &JHead::getEquationParameters());  // one object
  EXPECT_EQ(shared.getSeparator(), ":");
  EXPECT_EQ(shared.getEndOfLine(), "\n");
  EXPECT_EQ(shared.getDivision(), "");
  EXPECT_EQ(shared.getSkip(), "");
  EXPECT_EQ(shared.getLeftBracket(), '(');
  EXPECT_EQ(shared.getRightBracket(), ')');
  EXPECT_EQ(shared.getWhiteSpace(), " \t\n\v\f\r");
  EXPECT_EQ(shared.getComment(), "");

  JHead h;
  h.start_run.run_id = 3;
  h.physics = {makePhysics("a b"), makePhysics("c")};
  h.push(&JHead::physics);

  JHead::setEquationParameters(JLANG::JEquationParameters("=", ";", "", ""));
  EXPECT_EQ(&shared, &JHead::getEquationParameters());  // replaced by assignment
  EXPECT_EQ(shared.getSeparator(), "=");
  // Only the separator and the end of line change; the blank before a value stays. end_event has
  // no value, so its separator is followed directly by the end of line.
  EXPECT_EQ(writeOf(h), "start_run= 3;UUID= " + h.UUID.toString() + ";physics= a b;physics= c;end_event=;");
  {
    JHead r;
    // Has no blank after the separator, which reading accepts. Reading stops at end_event, so the
    // later start_run=9 is not taken and the run stays 5.
    std::istringstream in("start_run=5;cut_nu=1 2 3 4;physics=x y;end_event=;start_run=9;");
    r.read(in);
    EXPECT_FALSE(in.fail());
    EXPECT_EQ(r.start_run.run_id, 5);
    // The four numbers fill E with 1 to 2 and cosT with 3 to 4.
    EXPECT_EQ(r.cut_nu.cosT.getUpperLimit(), 4);
    ASSERT_EQ(r.physics.size(), 1u);
    EXPECT_EQ(r.physics[0].buffer, "x y");
    // the old syntax is no longer understood
    JHead old;
    // Contains no "=", so no equation is found: the stream fails and the run number keeps its
    // default 0.
    std::istringstream colon("start_run: 5\nend_event:\n");
    old.read(colon);
    EXPECT_TRUE(colon.fail());
    EXPECT_EQ(old.start_run.run_id, 0);
  }

  JHead::setEquationParameters(saved);
  // The same header h follows the restored syntax at once, so it holds no syntax of its own.
  EXPECT_EQ(writeOf(h), "start_run: 3\nUUID: " + h.UUID.toString() + "\nphysics: a b\nphysics: c\nend_event:\n");
  JHead r;
  std::istringstream in("start_run: 5\nend_event:\n");
  r.read(in);
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(r.start_run.run_id, 5);
}

// Each conversion into a generic header takes the syntax of its time, also when the
// conversions before it ran under another one (the conversion's writer is kept per thread).
TEST_F(HeadSyntax, ConversionsOneAfterAnotherTakeTheSyntaxOfTheirTime)
{
  JHead h;
  h.start_run.run_id = 3;
  h.cut_nu = cut_nu(1, 2, 3, 4);
  h.push(&JHead::cut_nu);
  const auto converted = [&h]() {
    // A new generic header for each conversion, so no text of an earlier one can remain in it.
    Head generic;
    copy(h, generic);
    return generic;
  };
  // the first white-space character precedes every value (a range puts a blank between its limits)
  const struct {
    // With a tab first, cut_nu becomes tab, 1 2, tab, 3 4: the tab precedes the ranges E and cosT,
    // while the limits inside a range are still parted by a blank.
    const char* whiteSpace;
    const char* start_run;
    const char* cut_nu;
  } cases[] = {{" \t\n\v\f\r", " 3", " 1 2 3 4"}, {"\t ", "\t3", "\t1 2\t3 4"}, {" \t", " 3", " 1 2 3 4"}};
  for (const auto& c : cases) {
    JHead::setEquationParameters(JLANG::JEquationParameters(":", "\n", "", "", '(', ')', c.whiteSpace));
    // The second pass converts again under an unchanged syntax. The third case goes back from tab
    // to blank, so a writer that held on to the earlier syntax would fail there.
    for (int i = 0; i != 2; ++i) {
      const Head generic = converted();
      EXPECT_EQ(generic.at("start_run"), c.start_run) << "conversion " << i + 1 << ", white space " << ::testing::PrintToString(std::string(c.whiteSpace));
      EXPECT_EQ(generic.at("cut_nu"), c.cut_nu) << "conversion " << i + 1 << ", white space " << ::testing::PrintToString(std::string(c.whiteSpace));
    }
  }
}
