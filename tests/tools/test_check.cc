// jokrav check on headers that contradict themselves: the findings and notes, on the line of
// the record, and the exit status (1 with a finding, 0 with notes only).

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/tools/JProgramFolder.hh"

#include "TFile.h"
#include "TList.h"
#include "TObjString.h"

#include "JOKrav/JEventFile.hh"
#include "JOKrav/JHeadFile.hh"

namespace {

// run() changes into the test's folder before it starts the program, so a relative path here would
// be looked up from that folder.
const std::string TOOL = JOKRAV_TOOL_PROGRAM;
// The two literals are joined at compile time, so the macro must expand to a string literal; file
// names are appended directly, hence the closing slash.
const std::string EXAMPLES = JOKRAV_SOURCE_DIR "/examples/headers/";

/// A valid identifier on line 1, so that only the record under test gives a finding.
const std::string UUID = "UUID: 3f6c2a1e-8b4d-4c2a-9e1f-0a7b5c3d2e11\n";
// The ending shared by the finding for a missing UUID record and the one for the nil identifier.
// It is a std::string so that a literal can be put before it with +.
const std::string NO_IDENTIFIER = "; files without an identifier cannot be told apart when merged or weighted together";

using JOKRAV_TEST::contains;
using JOKRAV_TEST::Result;
using JOKRAV_TEST::slurp;

/** A folder of its own where the tool runs, each run stopped after 60 s. */
class CheckTest : public JOKRAV_TEST::JProgramFolder {
protected:
  // A run that exceeds the 60 s is ended by timeout, which then exits with 124; that matches
  // neither 0 nor 1, so a hanging tool fails the status checks.
  CheckTest() : JProgramFolder(TOOL, "jokrav_check", 60) {}
};

TEST_F(CheckTest, HeadersThatContradictThemselves)
{
  // Ends in a newline and so takes up exactly one line of the header; the line numbers expected
  // below depend on that.
  const std::string DRUMOS = "simul: DRUMOS 1.5 2026-08-20 06:30:00\n";
  const std::string VOSBIR = "simul: VOSBIR 2.3 2026-10-02 11:40:00\n";
  // The cases come in pairs around a limit. With time_interval 1000 4600 the duration is 3600:
  // livetime 3000 is 600 away, more than its error of 60, and is a finding, while 3650 is 50 away
  // and is not. Even with an error of 0 a small margin remains: 3600.00001 is found, 3600.000001
  // passes. Likewise for a cylinder of pi * 1 * 10 = 31.4159..., volume 31.4 gives a note and
  // 31.41592 none. In the last case the normalisation is 1 / (2500000 * 3600) = 1.11e-10.
  const struct {
    std::string text;                ///< without end_event:
    std::vector<std::string> lines;  ///< lines of the output, each in it
    int status;
    // Shows that a neighbouring check stayed silent. For example, the range 0 to 10 must be called
    // non-positive but not reversed, and "note: genvol" bars only the note on the volume, so that
    // a genvol finding may still appear.
    std::string absent;              ///< a part that the output must not hold; empty: none
  } cases[] = {
      // DRUMOS normalises by the duration of time_interval, not by livetime.
      {UUID + DRUMOS + "livetime: 3000 60\ntime_interval: 1000 4600\n",
       {"t.txt:3: livetime: numberOfSeconds 3000 differs from the duration 3600 of time_interval (t2 - t1) by more "
        "than errorOfSeconds 60; the weighter DRUMOS uses the duration 3600"},
       1, ""},
      {UUID + DRUMOS + "time_interval: 0 10\nlivetime: 10.5 0.1\n",
       {"t.txt:4: livetime: numberOfSeconds 10.5 differs from the duration 10 of time_interval (t2 - t1) by more "
        "than errorOfSeconds 0.1; the weighter DRUMOS uses the duration 10"},
       1, ""},
      {UUID + DRUMOS + "livetime: 3600.00001 0\ntime_interval: 1000 4600\n",
       {"t.txt:3: livetime: numberOfSeconds 3600.00001 differs from the duration 3600 of time_interval (t2 - t1) by "
        "more than errorOfSeconds 0; the weighter DRUMOS uses the duration 3600"},
       1, ""},
      {UUID + DRUMOS + "livetime: 3650 60\ntime_interval: 1000 4600\n", {"t.txt: no findings, 1 note"}, 0, "livetime"},
      {UUID + DRUMOS + "livetime: 3600.000001 0\ntime_interval: 1000 4600\n", {"t.txt: no findings, 1 note"}, 0,
       "livetime"},
      // An interval without duration: the weighter uses livetime.
      {UUID + DRUMOS + "livetime: 3600 0\ntime_interval: 7 7\n", {"t.txt: no findings, 1 note"}, 0, "livetime"},
      // Not a DRUMOS header: its weighter reads neither.
      {UUID + "DAQ: 100\nlivetime: 5 0\ntime_interval: 0 100\n", {"t.txt: no findings, 1 note"}, 0, "livetime"},

      // The generators' weighters divide by genvol.numberOfEvents.
      {UUID + VOSBIR + "genvol: 0 1 1 3.141592653589793 0\n",
       {"t.txt:3: genvol: numberOfEvents 0: the normalisation of VOSBIR divides by it and is infinite"}, 1, "note: genvol"},
      {UUID + "simul: PELVARO 7.7 2026-09-14 17:05:00\ngenvol: 0 0 0 0 -5\n",
       {"t.txt:3: genvol: negative numberOfEvents -5",
        "t.txt:3: genvol: numberOfEvents -5: the normalisation of Pelvaro divides by it and is negative"},
       1, ""},
      {UUID + "physics: bRelGan 4.2\ngenvol: 0 0 0 0 0\n",
       {"t.txt:3: genvol: numberOfEvents 0: the normalisation of bRelGan divides by it and is infinite"}, 1, ""},
      {UUID + "genvol: 0 0 0 0 0\nsimul: TOLVAN 1.12\n",
       {"t.txt:2: genvol: numberOfEvents 0: the normalisation of Tolvan divides by it and is infinite"}, 1, ""},
      {UUID + DRUMOS + "genvol: 0 0 0 0 0\n", {"t.txt: no findings, 1 note"}, 0, "numberOfEvents"},

      // Energies are generated above 0; reversed ranges are found as before.
      {UUID + "cut_nu: 0 10 -1 1\n", {"t.txt:2: cut_nu: non-positive range E [0, 10]"}, 1, "reversed"},
      {UUID + "cut_primary: -1 10 0 1\n", {"t.txt:2: cut_primary: non-positive range E [-1, 10]"}, 1, ""},
      {UUID + "cut_seamuon: 0 0 0 1\n", {"t.txt:2: cut_seamuon: non-positive range E [0, 0]"}, 1, ""},
      {UUID + "cut_in: -5 -10 0 1\n",
       {"t.txt:2: cut_in: reversed range E [-5, -10]", "t.txt:2: cut_in: non-positive range E [-5, -10]",
        "t.txt: 2 findings, 1 note"},
       1, ""},
      {UUID + "cut_nu: 10 1 -1 1\n", {"t.txt:2: cut_nu: reversed range E [10, 1]", "t.txt: 1 finding, 1 note"}, 1,
       "non-positive"},
      // cosT is a cosine.
      {UUID + "cut_in: 1 10 -1.5 1\n", {"t.txt:2: cut_in: range cosT [-1.5, 1] outside [-1, 1]"}, 1, ""},
      {UUID + "cut_nu: 1 10 0 1.0000001\n", {"t.txt:2: cut_nu: range cosT [0, 1.0000001] outside [-1, 1]"}, 1, ""},
      {UUID + "cut_seamuon: 1 10 1 -1\n", {"t.txt:2: cut_seamuon: reversed range cosT [1, -1]", "t.txt: 1 finding, 1 note"},
       1, "outside"},
      {UUID + "cut_nu: 1e-3 10 -1 1\ncut_in: 1 1 1 1\n", {"t.txt: no findings, 1 note"}, 0, "cut_"},

      // A header needs an identifier.
      {"DAQ: 100\n", {"t.txt: no UUID record" + NO_IDENTIFIER, "t.txt: 1 finding, 1 note"}, 1, ""},
      {"UUID: 00000000-0000-0000-0000-000000000000\nDAQ: 100\n",
       {"t.txt:1: UUID: the nil identifier" + NO_IDENTIFIER, "t.txt: 1 finding, 1 note"}, 1, ""},
      {"UUID: 0123\nDAQ: 100\n", {"t.txt:1: UUID: not a valid identifier: '0123'", "t.txt: 1 finding, 1 note"}, 1, ""},

      // A volume apart from its cylinder's is a note: the weighting uses genvol.volume.
      {UUID + VOSBIR + "genvol: 0 10 1 31.4 100\n",
       {"t.txt:3: note: genvol: volume 31.4 differs from the cylinder's pi r^2 (zmax - zmin) = 31.41592653589793; "
        "the weighting uses genvol.volume",
        "t.txt: no findings, 2 notes"},
       0, ""},
      {UUID + VOSBIR + "genvol: 5 -5 1 -31.4 100\n",
       {"t.txt:3: genvol: reversed range zmin zmax [5, -5]",
        "t.txt:3: note: genvol: volume -31.4 differs from the cylinder's pi r^2 (zmax - zmin) = -31.41592653589793; "
        "the weighting uses genvol.volume"},
       1, ""},
      {UUID + VOSBIR + "genvol: 0 10 1 31.41592 100\n", {"t.txt: no findings, 1 note"}, 0, "note: genvol"},
      {UUID + VOSBIR + "genvol: 0 0 0 0 100\n", {"t.txt: no findings, 1 note"}, 0, "note: genvol"},

      // A header without contradictions.
      {UUID + VOSBIR + "cut_nu: 1 1e+07 -1 1\ngenvol: -150 450 600 678584013.1753954 2500000\ntgen: 3600\n",
       {"t.txt: note: weighter VOSBIR, normalisation 1.1111111111111111e-10", "t.txt: no findings, 1 note"}, 0, "note: genvol"},
  };
  // Every case overwrites the same t.txt, so no case depends on the one before it.
  for (const auto& test : cases) {
    write("t.txt", test.text + "end_event:\n");
    const Result result = run("check t.txt");
    EXPECT_EQ(result.status, test.status) << test.text << result.out << result.err;
    // Findings and notes belong on standard output; any text on standard error fails the case,
    // even when the status is right.
    EXPECT_EQ(result.err, "") << test.text;
    for (const std::string& line : test.lines) {
      // The newline pins the end of the line, so an expected "1 note" is not met by "1 notes", nor
      // a number by a longer one that starts the same. The start of the line and the order of the
      // lines are not checked.
      EXPECT_TRUE(contains(result.out, line + "\n")) << test.text << "expected: " << line << "\n" << result.out;
    }
    // The guard is needed because find() reports an empty part at position 0: contains() would be
    // true and the expectation would fail for every case without an absent part.
    if (!test.absent.empty()) {
      EXPECT_FALSE(contains(result.out, test.absent)) << test.text << "not expected: " << test.absent << "\n"
                                                      << result.out;
    }
  }
}

// Once converted, the records have no text line to point at, so the expected messages name the
// file and the record without a line number.
TEST_F(CheckTest, FindingsOfRootFilesConcernTheWholeFile)
{
  // Four contradictions in one header: the nil identifier, livetime 3000 against a duration of
  // 3600 with an error of 60, an energy range that starts at 0, and a cosine of -2. They add up to
  // the "4 findings" expected below.
  write("drumos.txt", "UUID: 00000000-0000-0000-0000-000000000000\nsimul: DRUMOS 1.5 2026-08-20 06:30:00\n"
                      "livetime: 3000 60\ntime_interval: 1000 4600\ncut_seamuon: 0 10 -2 1\nend_event:\n");
  // Has no UUID record, no events to divide by, and volume 3 where the cylinder gives pi * 2^2 *
  // (1 - 0) = 12.566...
  write("vosbir.txt", "simul: VOSBIR 2.3 2026-10-02 11:40:00\ngenvol: 0 1 2 3 0\nend_event:\n");
  // Conversion must succeed although the header holds findings. These are assertions because the
  // checks below need the ROOT files to exist.
  ASSERT_EQ(run("convert drumos.txt drumos.root").status, 0);
  ASSERT_EQ(run("convert vosbir.txt vosbir.root").status, 0);

  Result result = run("check drumos.root");
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  // The first element is a std::string through NO_IDENTIFIER; the others are wrapped because all
  // elements of a braced list in a range-for must have the same type.
  for (const std::string& line :
       {"drumos.root: UUID: the nil identifier" + NO_IDENTIFIER,
        std::string("drumos.root: livetime: numberOfSeconds 3000 differs from the duration 3600 of time_interval "
                    "(t2 - t1) by more than errorOfSeconds 60; the weighter DRUMOS uses the duration 3600"),
        std::string("drumos.root: cut_seamuon: non-positive range E [0, 10]"),
        std::string("drumos.root: cut_seamuon: range cosT [-2, 1] outside [-1, 1]"),
        std::string("drumos.root: 4 findings, 1 note")}) {
    EXPECT_TRUE(contains(result.out, line + "\n")) << "expected: " << line << "\n" << result.out;
  }

  result = run("check vosbir.root");
  EXPECT_EQ(result.status, 1) << result.out << result.err;
  for (const std::string& line :
       {"vosbir.root: no UUID record" + NO_IDENTIFIER,
        std::string("vosbir.root: genvol: numberOfEvents 0: the normalisation of VOSBIR divides by it and is infinite"),
        std::string("vosbir.root: note: genvol: volume 3 differs from the cylinder's pi r^2 (zmax - zmin) = "
                    "12.566370614359172; the weighting uses genvol.volume")}) {
    EXPECT_TRUE(contains(result.out, line + "\n")) << "expected: " << line << "\n" << result.out;
  }
}

// All three ROOT files start from the same header. Two then have only their header text replaced,
// so any difference in the result comes from the text beside the header.
TEST_F(CheckTest, TheHeaderTextBesideTheHeaderSaysTheSame)
{
  write("drumos.txt", UUID + "simul: DRUMOS 1.5 2026-08-20 06:30:00\nlivetime: 3600 60\nend_event:\n");
  // Differs from drumos.txt only in the livetime, 7200 instead of 3600, and is itself a readable
  // header.
  write("other.txt", UUID + "simul: DRUMOS 1.5 2026-08-20 06:30:00\nlivetime: 7200 60\nend_event:\n");
  ASSERT_EQ(run("convert drumos.txt agrees.root").status, 0);
  ASSERT_EQ(run("convert drumos.txt differs.root").status, 0);
  ASSERT_EQ(run("convert drumos.txt texts.root").status, 0);
  {
    // UPDATE keeps the converted content. The enclosing block closes the file before run() starts
    // another process that reads it.
    TFile file((folder + "differs.root").c_str(), "UPDATE");
    ASSERT_GT(JOKRAV::writeHeaderText(file, JOKRAV::readHeaderFile(folder + "other.txt").header), 0);
  }
  {
    TFile file((folder + "texts.root").c_str(), "UPDATE");  // as ROOT's file merger without the library leaves it
    TList list;
    // Makes the list delete the two strings when it goes out of scope; by default a TList does not
    // own its elements.
    list.SetOwner(true);
    list.Add(new TObjString("start_run: 7\nend_event:\n"));
    list.Add(new TObjString("start_run: 8\nend_event:\n"));
    // WriteTObject stores the whole list as one object under the key, and WriteDelete removes the
    // earlier text once the new one is written, so that a single entry of that name remains.
    ASSERT_GT(file.WriteTObject(&list, JOKRAV::EVENT_FILE_HEADER_TEXT_KEY, "WriteDelete"), 0);
  }
  const struct {
    std::string file;
    std::string finding;  ///< empty: none about the text
  } cases[] = {
      {"agrees.root", ""},
      {"differs.root", "differs.root: the header text HeadText differs from the header Head, which this library reads; "
                       "readers without it read the text"},
      {"texts.root", "texts.root: the header text HeadText holds 2 texts, as ROOT's file merger (hadd) leaves it when it "
                     "cannot load this library: none is the header of this file; merge the input files again with "
                     "'jokrav merge'"},
  };
  for (const auto& test : cases) {
    const Result result = run("check " + test.file);
    EXPECT_EQ(result.err, "") << test.file;
    EXPECT_EQ(result.status, test.finding.empty() ? 0 : 1) << test.file << '\n' << result.out;
    // Compared in both directions: the words must appear when a finding is expected and must be
    // missing for agrees.root.
    EXPECT_EQ(contains(result.out, "header text"), !test.finding.empty()) << result.out;
    if (!test.finding.empty()) {
      EXPECT_TRUE(contains(result.out, test.finding + "\n")) << result.out;
    }
  }
}

// The examples are read in place, so the output names them by their full path; the expected texts
// start at the file name and match as a part of the line.
TEST_F(CheckTest, ExampleHeadersSetTheirVolumesApartOnPurpose)
{
  const struct {
    std::string program;
    std::string note;  ///< empty: the volume is the cylinder's
  } cases[] = {
      {"brelgan", "brelgan.txt:10: note: genvol: volume 8.4e+08 differs from the cylinder's pi r^2 (zmax - zmin) = "
                  "1027441547.9328402; the weighting uses genvol.volume"},
      {"tolvan", "tolvan.txt:8: note: genvol: volume 1.2e+09 differs from the cylinder's pi r^2 (zmax - zmin) = "
                 "1608495438.637974; the weighting uses genvol.volume"},
      {"vosbir", "vosbir.txt:9: note: genvol: volume 5.1e+08 differs from the cylinder's pi r^2 (zmax - zmin) = "
                 "678584013.1753954; the weighting uses genvol.volume"},
      {"pelvaro", ""},
      {"drumos", ""},
      {"daq", ""},
      {"miscellaneous", ""},
  };
  for (const auto& test : cases) {
    const Result result = run("check " + EXAMPLES + test.program + ".txt");
    // A volume that differs is only a note, so the status stays 0 for every example.
    EXPECT_EQ(result.status, 0) << test.program << '\n' << result.out;
    // The count also covers the examples without a volume note: a second note there would turn "1
    // note" into "2 notes" and fail.
    EXPECT_TRUE(contains(result.out, test.program + ".txt: no findings, " + (test.note.empty() ? "1 note" : "2 notes")))
        << result.out;
    if (!test.note.empty()) {
      EXPECT_TRUE(contains(result.out, test.note + "\n")) << result.out;
    }
  }
}

}  // namespace
