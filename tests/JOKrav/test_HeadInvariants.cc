// Whatever line reading stops on, everything before that line is in the header and in its map,
// exactly as when the text ends before it, and the caller's stream shows the failure.
#include <gtest/gtest.h>

#include <sstream>
#include <string>
#include <vector>

#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadReport.hh"
#include "JHeadTestTools.hh"

using namespace JOKRAV;

namespace {

/** The lines of a header text; a value over several lines is one entry. */
const std::vector<std::string> LINES = {
    "start_run: 17",
    "UUID: 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",
    "XSecFile: cross sections v3.root",
    "detector: jdet geometry/full.detx",
    "detector: legacy.det",
    "physics: model A 1.0",
    "simul: tracker 2.1 2026-01-02 03:04:05",
    "cut_nu: (100 1e+08\n-1 1)",
    "spectrum: -2.7",
    "genvol: 0 500 300 1.4e+08 1000",
    "coord_origin: 1.5 -2.25",
    "livetime: 3600.123456789 0.5",
    "physics: (model B) (with brackets)",
    "flux: 14 atmospheric nu_mu.dat anti_nu_mu.dat",
    "seed: 42 43",
    "time_interval: 1.7e9 1.7000036e9",
};

/** Lines that are no equation. */
const std::vector<std::string> BAD = {
    "this is garbage", ": value", "lonely", "\x01\x02 binary", "key value: x", "(((", "\xff\xfe no colon",
};

// Concatenates the entries from up to but not including to, each closed by a newline; equal bounds
// give an empty text. The loop tests for inequality, so from must not exceed to.
std::string join(size_t from, size_t to)
{
  std::string text;
  for (size_t i = from; i != to; ++i) {
    text += LINES[i] + "\n";
  }
  return text;
}

// Counts newline characters, not entries of LINES: the cut_nu entry spans two lines, so join(0, 8)
// holds 8 entries but 9 newlines.
size_t countLines(const std::string& text)
{
  size_t n = 0;
  for (const char c : text) {
    n += c == '\n';
  }
  return n;
}

}  // namespace

// Puts each bad line at each position among the good ones, from before the first to after the
// last, and compares the result with a header read from the good lines before it alone.
TEST(HeadInvariants, EverythingBeforeTheLineWhereReadingStops)
{
  for (size_t k = 0; k <= LINES.size(); ++k) {
    const std::string before = join(0, k);

    JHead expected;
    // A new header has an identifier of its own; without clearing, the headers would differ
    // wherever the UUID line is not among those read.
    expected.clear();
    std::istringstream prefix(before);
    expected.read(prefix);

    for (const std::string& bad : BAD) {
      // Well-formed lines and an end_event follow the bad line, so a reader that skipped it and
      // went on would show up as extra records and a complete report.
      const std::string text = before + bad + "\n" + join(k, LINES.size()) + "end_event:\n";

      JHead header;
      header.clear();
      std::istringstream in(text);
      const JHeadReport report = readHeader(in, header);
      EXPECT_TRUE(in.fail()) << text;
      EXPECT_FALSE(report.complete) << text;
      EXPECT_EQ(report.stopLine, countLines(before) + 1) << text;
      EXPECT_EQ(report.stopReason.rfind("not an equation: ", 0), 0u) << report.stopReason;
      // Records count equations, so the cut_nu value over two lines adds one.
      EXPECT_EQ(report.records.size(), k) << text;

      EXPECT_EQ(static_cast<const Head::map_type&>(header), static_cast<const Head::map_type&>(expected)) << text;
      EXPECT_EQ(JHEADTEST::writeExactly(header), JHEADTEST::writeExactly(expected)) << text;

      // The plain read must leave the same header and stream state as readHeader does with its
      // report.
      JHead plain;
      plain.clear();
      std::istringstream again(text);
      plain.read(again);
      EXPECT_EQ(again.rdstate(), in.rdstate()) << text;
      EXPECT_EQ(JHEADTEST::writeExactly(plain), JHEADTEST::writeExactly(expected)) << text;
    }
  }
}

TEST(HeadInvariants, ReadingAddsToWhatTheHeaderHeld)
{
  // A reading that stops early keeps what the header held before and adds the lines before
  // the stop; it never clears the header.
  JHead header;
  header.clear();
  std::istringstream first("start_run: 1\nphysics: first\ncan: 1 2 3\nend_event:\n");
  header.read(first);
  ASSERT_FALSE(first.fail());

  std::istringstream second("physics: second\nspectrum: 2\ngarbage here\ncan: 4 5 6\nend_event:\n");
  header.read(second);
  EXPECT_TRUE(second.fail());
  EXPECT_EQ(header.start_run.run_id, 1);
  ASSERT_EQ(header.physics.size(), 2u);
  EXPECT_EQ(header.physics[1].buffer, "second");
  EXPECT_EQ(header.spectrum.alpha, 2.0);
  EXPECT_EQ(header.can.zmax, 2.0) << "the line after the stop is not read";
  // The list keeps both physics lines, the map only the text of the latest.
  EXPECT_EQ(header.at("physics"), "second");
  EXPECT_EQ(header.count("spectrum"), 1u);
}

TEST(HeadInvariants, ATextThatEndsEarlyFailsTheStream)
{
  for (size_t k = 0; k <= LINES.size(); ++k) {
    const std::string text = join(0, k);
    JHead header;
    header.clear();
    std::istringstream in(text);
    const JHeadReport report = readHeader(in, header);
    EXPECT_TRUE(in.fail()) << text;
    EXPECT_EQ(report.records.size(), k) << text;
    EXPECT_EQ(report.stopReason, k == 0 ? "empty input" : "end of text without end_event") << text;
    // No line is at fault here, so the stop is the last line itself, without the + 1; for empty
    // text it is 0.
    EXPECT_EQ(report.stopLine, countLines(text)) << text;
    for (size_t i = 0; i != k; ++i) {
      // Repeated tags such as physics and detector share one map key, so the count stays 1.
      const std::string tag = LINES[i].substr(0, LINES[i].find(':'));
      EXPECT_EQ(header.count(tag), 1u) << tag << " in " << text;
    }
  }
}
