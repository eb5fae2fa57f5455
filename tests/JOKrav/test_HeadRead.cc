// Reading of the run-header text into a typed header.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <ios>
#include <sstream>
#include <string>

#include "JLang/JUUID.hh"
#include "JOKrav/JHead.hh"
#include "tests/JSystem/JTemporaryFolder.hh"

using namespace JOKRAV;

namespace {

/** Everything a header shows: all its records (print writes them all) and its map. */
std::string stateOf(const JHead& header)
{
  // Two headers are compared through this text, so a change in a record, a map entry or the unique
  // ID shows up as a difference.
  std::ostringstream out;
  // 17 significant digits tell any two different doubles apart; the default of 6 could hide a
  // small change.
  out.precision(17);
  header.print(out);
  out << "--\n";
  for (const Head::value_type& entry : header) {
    // The brackets make empty values and blanks at the ends visible.
    out << '[' << entry.first << "]=[" << entry.second << "]\n";
  }
  out << "uid " << header.GetUniqueID() << '\n';
  return out.str();
}

// Collects what is left in the stream, white space included, since get skips nothing. It stops at
// the first failure, so a caller must clear the stream state first or the result is empty whatever
// remains.
std::string readRest(std::istream& in)
{
  std::string rest;
  for (char c; in.get(c);) {
    rest += c;
  }
  return rest;
}

}  // namespace

TEST(HeadRead, StopsAtEndEvent)
{
  const std::string body = "start_run: 12\ncut_nu: 100 1e+08 -1 1\nseed: 42\n";
  struct Case {
    std::string text;
    bool fail;
  };
  const Case cases[] = {
      {body + "end_event:\n", false},
      {body + "end_event:", false},  // last bytes, no newline
      {body + "end_event:\nstart_run: 99\nlivetime: 5 1\n", false},  // well-formed lines after it are ignored
      {"start_run: 12\r\ncut_nu: 100 1e+08 -1 1\r\nseed: 42\r\nend_event:\r\n", false},  // CR LF line ends
      {body, true},                                                 // the text runs out
      {body + "not an equation\nstart_run: 99\nlivetime: 5 1\n", true},  // malformed line ends reading
  };
  // The expected header is the same for every case: only the stream state depends on how the text
  // ends.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);
    JHead h;
    std::istringstream in(c.text);
    EXPECT_EQ(&h.read(in), &in);
    EXPECT_EQ(in.fail(), c.fail);
    EXPECT_EQ(h.start_run.run_id, 12);
    EXPECT_EQ(h.cut_nu.E.getUpperLimit(), 1e8);
    EXPECT_EQ(h.cut_nu.cosT.getLowerLimit(), -1);
    // In the CR LF case this also shows that the carriage return does not become part of the
    // value.
    EXPECT_EQ(h["start_run"], "12");
    EXPECT_EQ(h["cut_nu"], "100 1e+08 -1 1");
    EXPECT_EQ(h["seed"], "42");
    EXPECT_EQ(h.count("end_event"), 0u);
    // Three of the texts hold livetime or a second start_run behind the stop; neither may reach
    // the map or the fields.
    EXPECT_EQ(h.count("livetime"), 0u);
    EXPECT_EQ(h.livetime.numberOfSeconds, 0);
    // The UUID entry comes from the new header itself, not from the text.
    EXPECT_EQ(h.size(), 4u);  // UUID, start_run, cut_nu, seed
    // the caller's stream is consumed to its end, also when reading stopped early
    in.clear();
    EXPECT_EQ(readRest(in), "");
  }
}

TEST(HeadRead, ExtractionOperatorReads)
{
  JHead h;
  std::istringstream in("primary: 14\nend_event:\n");
  EXPECT_EQ(&(in >> h), &in);
  EXPECT_FALSE(in.fail());
  EXPECT_EQ(h.primary.type, 14);
  EXPECT_TRUE(h.is_valid(&JHead::primary));
}

TEST(HeadRead, RepeatedLines)
{
  const std::string text =
      "physics: gen 1.0 a\n"
      "cut_nu: 1 2 3 4\n"
      "physics: gen 2.0 b\n"
      "cut_nu: 5 6\n"  // later line wins, in part: cosT keeps the earlier values
      "end_event:\n";
  JHead h;
  {
    std::istringstream in(text);
    h.read(in);
    ASSERT_FALSE(in.fail());
  }
  // List records gain an element for each line, while a single record is overwritten field by
  // field.
  ASSERT_EQ(h.physics.size(), 2u);
  EXPECT_EQ(h.physics[0].buffer, "gen 1.0 a");
  EXPECT_EQ(h.physics[1].buffer, "gen 2.0 b");
  EXPECT_EQ(h["physics"], "gen 2.0 b");
  // Reading makes no counted keys; those arise when a header is copied to the generic Head.
  EXPECT_EQ(h.count("physics_1"), 0u);
  EXPECT_EQ(h.cut_nu.E.getLowerLimit(), 5);
  EXPECT_EQ(h.cut_nu.E.getUpperLimit(), 6);
  EXPECT_EQ(h.cut_nu.cosT.getLowerLimit(), 3);
  EXPECT_EQ(h.cut_nu.cosT.getUpperLimit(), 4);
  EXPECT_EQ(h["cut_nu"], "5 6");

  // a second reading appends to lists; single records are as after the first reading
  {
    std::istringstream in(text);
    // The first cut_nu line sets all four limits to 1 2 3 4 again and the second replaces only the
    // first two, so the record ends as 5 6 3 4 once more.
    h.read(in);
  }
  ASSERT_EQ(h.physics.size(), 4u);
  EXPECT_EQ(h.physics[2].buffer, "gen 1.0 a");
  EXPECT_EQ(h.physics[3].buffer, "gen 2.0 b");
  EXPECT_EQ(h.cut_nu.E.getLowerLimit(), 5);
  EXPECT_EQ(h.cut_nu.cosT.getUpperLimit(), 4);
}

TEST(HeadRead, RecordLayouts)
{
  JHead h;
  // A value that the two-number coord_origin line cannot supply, so that a reset of z would be
  // noticed.
  h.coord_origin.z = 9;
  std::istringstream in(
      "detector: my.det\n"
      "detector: old.det 12345\n"
      "detector: prog new.det\n"
      "simul: prog v1 2020-01-01 12:00:00\n"
      "flux: 3 key f1.dat f2.dat\n"
      "coord_origin: 1 2\n"
      "spectrum: -2 7\n"
      "genvol: 0 500 300 1.4e+08 1000\n"
      "XSecFile:  some  file name \n"
      "end_event:\n");
  h.read(in);
  ASSERT_FALSE(in.fail());

  ASSERT_EQ(h.detector.size(), 3u);
  // How the words of a detector line are assigned depends on their number and kind: a lone word is
  // the file name, and the program becomes a question mark.
  EXPECT_EQ(h.detector[0].program, "?");
  EXPECT_EQ(h.detector[0].filename, "my.det");
  // A second word that is a number is not taken as a file name: old.det stays the file and 12345
  // is dropped.
  EXPECT_EQ(h.detector[1].program, "?");
  EXPECT_EQ(h.detector[1].filename, "old.det");
  EXPECT_EQ(h.detector[2].program, "prog");
  EXPECT_EQ(h.detector[2].filename, "new.det");

  ASSERT_EQ(h.simul.size(), 1u);
  EXPECT_EQ(h.simul[0].program, "prog");
  EXPECT_EQ(h.simul[0].version, "v1");
  EXPECT_EQ(h.simul[0].date, "2020-01-01");
  EXPECT_EQ(h.simul[0].time, "12:00:00");

  ASSERT_EQ(h.flux.size(), 1u);
  EXPECT_EQ(h.flux[0].type, 3);
  EXPECT_EQ(h.flux[0].key, "key");
  EXPECT_EQ(h.flux[0].file_1, "f1.dat");
  EXPECT_EQ(h.flux[0].file_2, "f2.dat");

  EXPECT_EQ(h.coord_origin.x, 1);
  EXPECT_EQ(h.coord_origin.y, 2);
  EXPECT_EQ(h.coord_origin.z, 9);  // not in the line: unchanged
  // The surplus 7 is ignored and does not fail the reading.
  EXPECT_EQ(h.spectrum.alpha, -2);

  EXPECT_EQ(h.genvol.zmax, 500);
  EXPECT_EQ(h.genvol.r, 300);
  EXPECT_EQ(h.genvol.volume, 1.4e8);
  EXPECT_EQ(h.genvol.numberOfEvents, 1000);

  EXPECT_EQ(h.XSecFile.buffer, "some  file name");  // inner blanks kept, ends trimmed
}

// A value that cannot be parsed stops its own record at the failing field; reading goes on.
TEST(HeadRead, UnparsableValue)
{
  JHead h;
  // The preset values differ from those in the text, so that a field left alone can be told from
  // one that was read.
  h.start_run.run_id = 7;
  h.cut_nu = cut_nu(9, 9, 9, 9);
  std::istringstream in("start_run: 99999999999\ncut_nu: 1 x 3 4\ngenvol: 1 2 y\nprimary: 5\nend_event:\n");
  h.read(in);
  EXPECT_FALSE(in.fail());
  // 99999999999 does not fit in an int, whose maximum is 2147483647 at 32 bits, so the previous
  // number stays.
  EXPECT_EQ(h.start_run.run_id, 7);
  EXPECT_EQ(h.cut_nu.E.getLowerLimit(), 1);
  // Of 1 x 3 4 only the 1 is stored. The x ends the record, so the 3 and 4 behind it do not reach
  // cosT, which keeps its 9.
  EXPECT_EQ(h.cut_nu.E.getUpperLimit(), 9);
  EXPECT_EQ(h.cut_nu.cosT.getLowerLimit(), 9);
  EXPECT_EQ(h.genvol.zmax, 2);
  EXPECT_EQ(h.genvol.r, 0);
  EXPECT_EQ(h.primary.type, 5);
  // The map takes the text of the line as it stands, whether or not the fields could be parsed
  // from it.
  EXPECT_EQ(h["start_run"], "99999999999");
  EXPECT_EQ(h["cut_nu"], "1 x 3 4");
  EXPECT_EQ(h["genvol"], "1 2 y");
}

TEST(HeadRead, UUIDLines)
{
  const JLANG::JUUID other = JLANG::JUUID::rndm();
  struct Case {
    std::string value;
    bool changes;
  };
  const Case cases[] = {
      {"", false},
      {"zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz", false},  // 36 characters, not an identifier
      {"1234", false},                                   // too short
      {other.toString(), true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.value);
    JHead h;
    h.clear();  // UUID not valid: the line makes it valid
    const JLANG::JUUID before = h.UUID;
    std::istringstream in("UUID: " + c.value + "\nend_event:\n");
    h.read(in);
    // Any UUID line makes the record valid, even an empty or unreadable one; validity therefore
    // does not tell that the identifier came from the text.
    EXPECT_TRUE(h.is_valid(&JHead::UUID));
    EXPECT_EQ(h["UUID"], c.value);
    // Only a readable identifier replaces the one the header had after clear.
    EXPECT_EQ(h.UUID, c.changes ? other : before);
  }
}

TEST(HeadRead, EmptyValueAppendsNoElement)
{
  JHead h;
  h.cut_nu = cut_nu(1, 2, 3, 4);
  std::istringstream in("physics:\nsimul:   \ncut_nu:\nphysics: real one\nend_event:\n");
  h.read(in);
  EXPECT_FALSE(in.fail());
  // The first physics line has no value and adds nothing, so the list holds one element rather
  // than an empty one followed by the real one.
  ASSERT_EQ(h.physics.size(), 1u);
  EXPECT_EQ(h.physics[0].buffer, "real one");
  EXPECT_TRUE(h.simul.empty());
  // A list can be valid and empty at once: the line was present, but gave no element.
  EXPECT_TRUE(h.is_valid(&JHead::simul));
  EXPECT_EQ(h["simul"], "");
  EXPECT_TRUE(h.is_valid(&JHead::cut_nu));
  EXPECT_EQ(h.cut_nu.E.getUpperLimit(), 2);  // previous value kept
}

// Only non-static data members of JHead and its bases are read; any other key is text.
TEST(HeadRead, KeysThatNameNoMember)
{
  const char* keys[] = {"Head",   "JHead",     "TObject", "fgIsA", "fUniqueID", "fBits",
                        "physics_1", "Physics", "E",     "buffer",  "x",     "run_id"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    JHead h;
    // Taken from this very header, since each new header has another UUID and would never compare
    // equal.
    const std::string before = stateOf(h);
    std::istringstream in(std::string(key) + ": 1 2\nend_event:\n");
    h.read(in);
    EXPECT_FALSE(in.fail());
    ASSERT_EQ(h.count(key), 1u);
    EXPECT_EQ(h[key], "1 2");
    // Once the key itself is removed, any remaining difference means that the line also changed a
    // field or another entry.
    h.Head::erase(key);
    EXPECT_EQ(stateOf(h), before);
  }
  // the class descriptions are intact
  JHead h;
  // The key fgIsA has the name of the static class pointer that ROOT's ClassDef declares; had a
  // line written to it, the class lookup would no longer hold.
  EXPECT_EQ(h.IsA(), JHead::Class());
}

TEST(HeadRead, InputThatReadsNothing)
{
  const std::string good = "start_run: 5\nend_event:\n";
  struct Case {
    const char* name;
    std::string text;
    bool failed;  // stream failed at entry
  };
  const Case cases[] = {
      {"empty", "", false},
      {"white space only", " \n\t\n", false},
      {"failed at entry", good, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JHead h;
    // The new header already holds its UUID, so the state to be preserved is not an empty one.
    const std::string before = stateOf(h);
    std::istringstream in(c.text);
    if (c.failed) {
      in.setstate(std::ios_base::failbit);
    }
    h.read(in);
    // Reading nothing counts as a failure, also when the stream was good at entry.
    EXPECT_TRUE(in.fail());
    EXPECT_EQ(stateOf(h), before);
  }
}

TEST(HeadRead, StreamWithExceptionsEnabled)
{
  struct Case {
    const char* name;
    std::string text;
    bool throws;
    int run_id;
  };
  const Case cases[] = {
      {"malformed", "start_run: 3\ngarbage\nstart_run: 4\n", true, 3},
      {"no end_event", "start_run: 3\n", true, 3},
      {"empty", "", true, 0},
      {"end_event last, no newline", "start_run: 3\nend_event:", false, 3},
      {"end_event", "start_run: 3\nend_event:\n", false, 3},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JHead h;
    std::istringstream in(c.text);
    // The end-of-file bit is left out of the mask: an end_event without a newline may run into the
    // end of the text and still must not throw.
    in.exceptions(std::ios_base::failbit | std::ios_base::badbit);
    bool thrown = false;
    try {
      h.read(in);
    } catch (const std::ios_base::failure&) {
      thrown = true;
    }
    EXPECT_EQ(thrown, c.throws);
    EXPECT_EQ(in.fail(), c.throws);
    EXPECT_EQ(h.start_run.run_id, c.run_id);  // what was read before the failure is kept
    // A run_id of 0 marks the case whose text has no start_run line, where no key may appear
    // either.
    EXPECT_EQ(h.count("start_run"), c.run_id != 0 ? 1u : 0u);
  }
}

// When the whole remaining text is the path of a regular file, the file's content is read.
class HeadReadFile : public ::testing::Test {
protected:
  void SetUp() override
  {
    // A fatal failure in SetUp keeps the test body from running, so no path is built on a folder
    // that does not exist.
    ASSERT_TRUE(folder.is_valid());
    directory = folder.getPath() + "/";
    file = folder / "header.txt";
    empty = folder / "empty.txt";
    // The temporary stream is destroyed at the end of the statement, which closes the file and
    // puts its content in place before the test reads it.
    std::ofstream(file) << "start_run: 42\nphysics: from file\nend_event:\n";
    // Opening the stream creates the empty file. The call to flush also makes this an expression:
    // without it, the statement would declare a local variable named empty.
    std::ofstream(empty).flush();
  }

  const JSYSTEM::JTemporaryFolder folder{"header_read"};
  std::string directory, file, empty;
};

TEST_F(HeadReadFile, Indirection)
{
  struct Case {
    const char* name;
    std::string text;
    bool fromFile;
  };
  // White space is skipped before a path but not after it. The NUL case begins with the name of an
  // existing file, which a C file function would open because it stops at the NUL. The device
  // never reaches an end, so reading it as a file would not return.
  const Case cases[] = {
      {"path", file, true},
      {"path after white space", "  \n " + file, true},
      {"path and a newline", file + "\n", false},
      {"path with an embedded NUL", file + std::string(1, '\0') + "x", false},
      {"directory", directory, false},
      {"device", "/dev/zero", false},
      {"missing file", file + ".missing", false},
      {"empty file", empty, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    JHead h;
    std::istringstream in(c.text);
    h.read(in);
    // A text that is not replaced by a file's content is read as header lines, and a bare path is
    // no equation, so the stream fails.
    EXPECT_EQ(in.fail(), !c.fromFile);
    if (c.fromFile) {
      EXPECT_EQ(h.start_run.run_id, 42);
      ASSERT_EQ(h.physics.size(), 1u);
      EXPECT_EQ(h.physics[0].buffer, "from file");
    } else {
      // The one entry is the UUID of the new header.
      EXPECT_EQ(h.size(), 1u);  // the text is no equation: nothing is recorded
      EXPECT_EQ(h.start_run.run_id, 0);
    }
  }
}
