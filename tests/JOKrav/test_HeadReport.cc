// The report of header reading: where reading stopped and why, the line of every record, and
// the records that were read only in part.  The report comes from the one reading loop, so
// the header and the stream come out as JHead::read leaves them.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadReport.hh"
#include "JHeadTestTools.hh"

using namespace JOKRAV;

namespace {

// One row of the table of partly read records: a header text without its end_event line, and the
// single problem the report must hold for it. When reason is empty, line and tag are only fillers,
// as the test does not compare them.
struct JProblemCase {
  std::string text;
  size_t line;
  std::string tag;
  std::string reason;  // empty: no problem
};

/** Reads a text with the report, and the same text with JHead::read; both must agree. */
JHeadReport readBoth(const std::string& text, JHead& header)
{
  // Each reader gets its own stream over the same text, so both start at the first byte and their
  // final states can be compared.
  std::istringstream in(text);
  const JHeadReport report = readHeader(in, header);

  JHead plain;
  plain.clear();
  std::istringstream again(text);
  plain.read(again);
  EXPECT_EQ(JHEADTEST::writeExactly(header), JHEADTEST::writeExactly(plain)) << text;
  // The casts pick the comparison of the plain maps of keys and texts; the typed members are
  // compared through writeExactly above.
  EXPECT_EQ(static_cast<const Head::map_type&>(header), static_cast<const Head::map_type&>(plain)) << text;
  EXPECT_EQ(in.rdstate(), again.rdstate()) << text;
  return report;
}

}  // namespace

TEST(HeadReport, RecordsReadOnlyInPart)
{
  const std::vector<JProblemCase> cases = {
      {"start_run: 12x4\n", 1, "start_run", "field start_run.run_id does not parse: '12x4'"},
      {"start_run: x\n", 1, "start_run", "field start_run.run_id does not parse: 'x'"},
      {"genvol: 1 2 3 4 5 6 7\n", 1, "genvol", "words left over: '6 7'"},
      {"genvol: 1 2 3 1e6xyz 5\n", 1, "genvol", "field genvol.volume does not parse: '1e6xyz'"},
      {"genvol: 1 2 3 4 1e6xyz\n", 1, "genvol", "field genvol.numberOfEvents does not parse: '1e6xyz'"},
      {"cut_nu: 1 abc 3 4\n", 1, "cut_nu", "field cut_nu.E does not parse: 'abc'"},
      {"cut_nu: 1 2 3 4e\n", 1, "cut_nu", "field cut_nu.cosT does not parse: '4e'"},
      {"cut_nu: 1 2 3 4 5\n", 1, "cut_nu", "words left over: '5'"},
      {"coord_origin: 1 2 3x\n", 1, "coord_origin", "field coord_origin.z does not parse: '3x'"},
      {"flux: 1e6xyz atmospheric a b\n", 1, "flux", "field flux.type does not parse: '1e6xyz'"},
      {"simul: prog 1 2026 12:00 extra\n", 1, "simul", "words left over: 'extra'"},
      {"spectrum: 1 2 3\n", 1, "spectrum", "words left over: '2 3'"},
      {"\n\nstart_run: 1\n  \ngenvol: 1 2 3 4 5 x\n", 5, "genvol", "words left over: 'x'"},
      {"start_run: 1\ncut_nu: (1 2\n3 4)\nspectrum: 2 x\n", 4, "spectrum", "words left over: 'x'"},
      // Values that end before the last field, and the legacy layouts, are the format's own.
      {"coord_origin: 1 2\n", 0, "", ""},
      {"cut_nu: 1 2 3\n", 0, "", ""},
      {"detector: my.det\n", 0, "", ""},
      {"detector: old.det 42\n", 0, "", ""},
      {"physics: any (text) at all\n", 0, "", ""},
      {"calibration:\nseed: 1 2 3\n", 0, "", ""},
      // A text record is one line: the lines after the first of a group are left over.
      {"physics: (a\nb c)\n", 1, "physics", "words left over: 'b c'"},
      {"genvol: 0 500 300 1.4e+08 1000\nlivetime: -inf nan\n", 0, "", ""},
  };
  for (const JProblemCase& c : cases) {
    JHead header;
    header.clear();
    // With end_event appended, every row must come out complete: a record read only in part does
    // not stop the reading.
    const JHeadReport report = readBoth(c.text + "end_event:\n", header);
    EXPECT_TRUE(report.complete) << c.text;
    if (c.reason.empty()) {
      // The streamed message is evaluated only when the expectation fails, so front() is never
      // called on an empty list.
      EXPECT_TRUE(report.problems.empty()) << c.text << report.problems.front().reason;
      EXPECT_TRUE(report) << c.text;
      continue;
    }
    EXPECT_FALSE(report) << c.text;
    // The size must be asserted, not just expected, because the lines below index element 0.
    ASSERT_EQ(report.problems.size(), 1u) << c.text;
    EXPECT_EQ(report.problems[0].line, c.line) << c.text;
    EXPECT_EQ(report.problems[0].tag, c.tag) << c.text;
    EXPECT_EQ(report.problems[0].reason, c.reason) << c.text;
  }
}

TEST(HeadReport, WhereAndWhyReadingStopped)
{
  struct JStopCase {
    std::string text;
    bool complete;
    // Counted from 1; 0 when reading completed or the input was empty. Without end_event it is the
    // line of the last record, 2 for "start_run: 1\ncan: 1 2 3\n".
    size_t stopLine;
    std::string stopReason;
    // Records read before the stop. The end_event line is not counted, nor is anything after a bad
    // line: the can after 'lonely' is missing from the count.
    size_t records;
  };
  const std::vector<JStopCase> cases = {
      {"start_run: 1\nend_event:\n", true, 0, "", 1},
      {"start_run: 1\nend_event:\nthis is garbage\n", true, 0, "", 1},
      {"start_run: 1\ncan: 1 2 3\nthis is garbage\ngenvol: 1 2 3 4 5\nend_event:\n", false, 3,
       "not an equation: 'this is garbage'", 2},
      {"start_run: 1\n\n  : value\nend_event:\n", false, 3, "not an equation: ': value'", 1},
      {"start_run: 1\nlonely\n\ncan: 1 2 3\n", false, 2, "not an equation: 'lonely'", 1},
      {"start_run: 1\ncut_nu: (1 2\n3 4)\nnonsense here\n", false, 4, "not an equation: 'nonsense here'", 2},
      {"start_run: 1\ncan: 1 2 3\n", false, 2, "end of text without end_event", 2},
      {"start_run: 1\ncan: 1 2 3", false, 2, "end of text without end_event", 2},
      {"start_run: 1\ngarbage", false, 2, "not an equation: 'garbage'", 1},
      {"", false, 0, "empty input", 0},
      {" \n\t\n", false, 0, "empty input", 0},
      {"\n\n\nstart_run: 1\nbroken line\n", false, 5, "not an equation: 'broken line'", 1},
  };
  for (const JStopCase& c : cases) {
    JHead header;
    header.clear();
    const JHeadReport report = readBoth(c.text, header);
    EXPECT_EQ(report.complete, c.complete) << c.text;
    EXPECT_EQ(report.stopLine, c.stopLine) << c.text;
    EXPECT_EQ(report.stopReason, c.stopReason) << c.text;
    EXPECT_EQ(report.records.size(), c.records) << c.text;
    // No row here expects a partly read record, so the report converts to the same value as
    // complete. In RecordsReadOnlyInPart it can be false although complete is true.
    EXPECT_EQ(static_cast<bool>(report), c.complete) << c.text;
  }
}

TEST(HeadReport, EveryRecordWithItsLine)
{
  JHead header;
  header.clear();
  const JHeadReport report = readBoth(
      "\nstart_run: 7\ncut_nu: (1 2\n3\n4)\nseed: 42\n\nphysics: ((x))\ngenvol: 1 2 3 4 5\nend_event:\n", header);
  const std::vector<JHeadRecord> expected = {
      {2, "start_run", "7"}, {3, "cut_nu", "1 2\n3\n4"}, {6, "seed", "42"}, {8, "physics", "x"},
      {9, "genvol", "1 2 3 4 5"}};
  ASSERT_EQ(report.records.size(), expected.size());
  for (size_t i = 0; i != expected.size(); ++i) {
    EXPECT_EQ(report.records[i].line, expected[i].line) << i;
    EXPECT_EQ(report.records[i].tag, expected[i].tag) << i;
    EXPECT_EQ(report.records[i].value, expected[i].value) << i;
  }
  EXPECT_TRUE(report);
}

TEST(HeadReport, AStreamThatHadFailed)
{
  JHead header;
  header.clear();
  std::istringstream in("start_run: 1\nend_event:\n");
  in.setstate(std::ios_base::failbit);
  // Called directly, since readBoth builds its own streams from a text and could not pass on one
  // that has already failed.
  const JHeadReport report = readHeader(in, header);
  EXPECT_FALSE(report.complete);
  EXPECT_EQ(report.stopLine, 0u);
  EXPECT_EQ(report.stopReason, "the stream had failed before reading");
  EXPECT_TRUE(header.empty());
  EXPECT_TRUE(in.fail());
}

TEST(HeadReport, LinesOfAHeaderFile)
{
  std::string pattern = ::testing::TempDir() + "head_report_XXXXXX";
  // mkdtemp replaces the XXXXXX in place, so it needs the writable buffer, and the file name can
  // be put together only afterwards.
  ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
  const std::string file = pattern + "/header.txt";
  // The temporary stream closes at the end of this statement, so the text is on disk before it is
  // read.
  std::ofstream(file) << "start_run: 3\n\ngenvol: 1 2 3 4 5 6\nend_event:\n";

  JHead header;
  header.clear();
  const JHeadReport report = readBoth("\n\n" + file, header);
  EXPECT_TRUE(report.complete);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].line, 3u);
  EXPECT_EQ(report.problems[0].reason, "words left over: '6'");
  EXPECT_EQ(header.start_run.run_id, 3);

  // The file goes first, because rmdir removes only an empty directory.
  std::remove(file.c_str());
  ::rmdir(pattern.c_str());
}
