// Robustness of the header text formats against hostile input.
//
// Header texts and generic headers are mutated deterministically (insertions, deletions and
// replacements of bytes and tokens, truncations) and pushed through read, write, print and
// both conversions.  Nothing may crash or throw, what was read before the first bad line
// stays, and the text of a typed header reads back as the same header.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iomanip>
#include <map>
#include <memory>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "TBufferFile.h"

#include "JLang/JEquation.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadReport.hh"
#include "JHeadTestTools.hh"

using namespace JOKRAV;

namespace {

/** Deterministic pseudo-random numbers (xorshift64*), the same sequence on every platform. */
class JRandom {
public:
  explicit JRandom(std::uint64_t seed) : state(seed != 0 ? seed : 1) {}

  std::uint64_t next()
  {
    state ^= state >> 12;
    state ^= state << 25;
    state ^= state >> 27;
    return state * 2685821657736338717ULL;
  }

  /** A number in [0, n); 0 when n is 0. */
  std::size_t below(std::size_t n) { return n != 0 ? static_cast<std::size_t>(next() % n) : 0; }

  template <class T>
  const T& pick(const std::vector<T>& list)
  {
    return list[below(list.size())];
  }

private:
  std::uint64_t state;
};

/** A text in printable form for failure messages: C escapes, cut after a few hundred bytes. */
std::string show(const std::string& text)
{
  std::ostringstream out;
  const std::size_t n = std::min<std::size_t>(text.size(), 400);
  for (std::size_t i = 0; i != n; ++i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c == '\n') {
      out << "\\n";
    } else if (c == '\\') {
      out << "\\\\";
    } else if (c == '"') {
      out << "\\\"";
    } else if (c < 32 || c >= 127) {
      out << "\\x" << std::hex << std::setw(2) << std::setfill('0') << static_cast<int>(c) << std::dec;
    } else {
      out << static_cast<char>(c);
    }
  }
  if (n != text.size()) {
    out << "... (" << text.size() << " bytes)";
  }
  return "\"" + out.str() + "\"";
}

/** Runs an operation; an exception that leaves it is a test failure. */
bool noThrow(const char* operation, const std::string& input, const std::function<void()>& f)
{
  try {
    f();
    return true;
  } catch (const std::exception& error) {
    ADD_FAILURE() << operation << " threw " << error.what() << " on input " << show(input);
  } catch (...) {
    ADD_FAILURE() << operation << " threw a non-standard exception on input " << show(input);
  }
  return false;
}

/** Reads a text into a header; returns the state of the stream afterwards. */
std::ios_base::iostate readText(const std::string& text, JHead& header)
{
  std::istringstream in(text);
  noThrow("read", text, [&] { header.read(in); });
  return in.rdstate();
}

/**
 * The text of write with the given precision.  write fails its stream exactly when it leaves
 * out a record whose text would not read back.
 */
std::string writeText(const JHead& header, int precision, const std::string& input)
{
  std::ostringstream out;
  out.precision(precision);
  noThrow("write", input, [&] { header.write(out); });
  EXPECT_EQ(out.fail(), !getUnwritable(header).empty()) << "write state for input " << show(input);
  EXPECT_EQ(out.str().substr(out.str().size() < 11 ? 0 : out.str().size() - 11), "end_event:\n") << show(input);
  return out.str();
}

std::string printText(const JHead& header, const std::string& input)
{
  std::ostringstream out;
  noThrow("print", input, [&] { header.print(out); });
  EXPECT_FALSE(out.fail()) << "print failed for input " << show(input);
  return out.str();
}

/** Keys of a map. */
std::vector<std::string> keysOf(const Head& header)
{
  std::vector<std::string> keys;
  for (const Head::value_type& entry : header) {
    keys.push_back(entry.first);
  }
  return keys;
}

/** Whether a key names a member of JHead. */
bool is_member(const std::string& key)
{
  for (const std::string& tag : JHead::getTags()) {
    if (tag == key) {
      return true;
    }
  }
  return false;
}

/** The valid members of a header, with start_run that write always writes. */
std::vector<std::string> writtenKeysOf(const JHead& header)
{
  std::vector<std::string> keys;
  for (const Head::value_type& entry : header) {
    if (is_member(entry.first) && entry.first != "end_event") {
      keys.push_back(entry.first);
    }
  }
  if (header.count("start_run") == 0) {
    keys.insert(keys.begin(), "start_run");
  }
  std::sort(keys.begin(), keys.end());
  return keys;
}

/** Number of problems of a tag. */
std::size_t countOf(const std::vector<JHeadProblem>& problems, const std::string& tag)
{
  return static_cast<std::size_t>(
      std::count_if(problems.begin(), problems.end(), [&](const JHeadProblem& p) { return p.tag == tag; }));
}

/**
 * Text written with all digits reads back as the same header: the same written member keys
 * and list lengths, map texts that are the written values, and the same text when written
 * again.  Records whose text would not read back are left out by write, and only those.
 */
void checkRoundTrip(const JHead& header, const std::string& input)
{
  const std::vector<JHeadProblem> skipped = getUnwritable(header);
  const std::string first = writeText(header, 17, input);
  JHead again;
  again.clear();
  const std::ios_base::iostate state = readText(first, again);
  EXPECT_FALSE(state & std::ios_base::failbit) << "written text does not read back for input " << show(input)
                                                << "\nwritten " << show(first);
  EXPECT_TRUE(getUnwritable(again).empty()) << show(input);
  const std::string second = writeText(again, 17, input);
  EXPECT_EQ(first, second) << "round trip changes the header for input " << show(input);

  // The written list members come back with every element but those left out, and the map
  // holds the written keys.
  EXPECT_EQ(header.detector.size(), again.detector.size() + countOf(skipped, "detector")) << show(input);
  EXPECT_EQ(header.physics.size(), again.physics.size() + countOf(skipped, "physics")) << show(input);
  EXPECT_EQ(header.simul.size(), again.simul.size() + countOf(skipped, "simul")) << show(input);
  EXPECT_EQ(header.flux.size(), again.flux.size() + countOf(skipped, "flux")) << show(input);

  std::vector<std::string> written = writtenKeysOf(header);
  written.erase(std::remove_if(written.begin(), written.end(),
                               [&](const std::string& key) {
                                 // a valid but empty list writes no line, nor a list left out whole
                                 const auto none = [&](std::size_t size) { return size == countOf(skipped, key); };
                                 if (key == "detector") return none(header.detector.size());
                                 if (key == "physics") return none(header.physics.size());
                                 if (key == "simul") return none(header.simul.size());
                                 if (key == "flux") return none(header.flux.size());
                                 return countOf(skipped, key) != 0;
                               }),
                written.end());
  EXPECT_EQ(written, keysOf(again)) << "keys differ after the round trip of input " << show(input);

  // Each map text is the value of the last written line of its key.
  std::map<std::string, std::string> values;
  std::istringstream lines(first);
  for (std::string line; std::getline(lines, line);) {
    const std::string::size_type colon = line.find(':');
    values[line.substr(0, colon)] = JLANG::JEquation::clean(line.substr(colon + 1), JHead::getEquationParameters());
  }
  for (const Head::value_type& entry : again) {
    EXPECT_EQ(entry.second, values[entry.first]) << entry.first << " for input " << show(input);
  }
}

/** Everything a caller may do with a header: write, print, both conversions, and back. */
void exercise(const JHead& header, const std::string& input)
{
  writeText(header, 6, input);
  printText(header, input);
  const bool checked = getUnwritable(header, true).empty();

  Head generic;
  noThrow("copy(JHead, Head)", input, [&] { copy(header, generic); });
  noThrow("JHead(Head)", input, [&] {
    const JHead typed(generic);
    writeText(typed, 17, input);
    printText(typed, input);
    Head again;
    copy(typed, again);
    // After one conversion the generic form is stable: it converts back to itself.
    Head twice;
    copy(JHead(again), twice);
    if (checked) {
      EXPECT_EQ(static_cast<const Head::map_type&>(again), static_cast<const Head::map_type&>(twice))
          << "generic form not stable for input " << show(input);
      EXPECT_EQ(typed.physics.size(), JHead(again).physics.size()) << show(input);
    }
  });
  noThrow("copy(Head, JHead)", input, [&] {
    JHead target;
    copy(generic, target);
    copy(generic, target);  // twice: lists grow, texts stay
  });
}

/** The header text shipped with the examples. */
std::string getExampleHeader()
{
  std::ifstream in(JOKRAV_SOURCE_DIR "/examples/header.txt");
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/** Own header texts: every record type, legacy layouts, groups over several lines. */
const std::vector<std::string>& getSeeds()
{
  static const std::vector<std::string> seeds = [] {
    std::vector<std::string> list;
    list.push_back(getExampleHeader());
    list.push_back(
        "start_run: 17\n"
        "UUID: 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n"
        "XSecFile: cross sections v3.root\n"
        "drawing: Volume\n"
        "detector: jdet geometry/full.detx\n"
        "detector: legacy.det\n"
        "detector: old.det 42\n"
        "muon_desc_file: muons.dsc\n"
        "target: sea water\n"
        "physics: model A 1.0\n"
        "physics: (model B) (with brackets)\n"
        "simul: tracker 2.1 2026-01-02 03:04:05\n"
        "calibration: statical\n"
        "cut_primary: 1 1e6 -1 1\n"
        "cut_seamuon: 10 1e5 0 1\n"
        "cut_in: 0.5 2.5e3 -0.5 0.5\n"
        "cut_nu: 100 1e+08 -1 1\n"
        "spectrum: -2.7\n"
        "can: -100 300.25 250\n"
        "fixedcan: 1 -2 -100 300 250\n"
        "genvol: 0 500 300 1.4e+08 1000\n"
        "coord_origin: 1.5 -2.25 1e-3\n"
        "tolvancut: 0.25 100\n"
        "norma: 3.5e-4 1e9\n"
        "livetime: 3600.123456789 0.5\n"
        "seabottom: -2500\n"
        "depth: 2475.5\n"
        "DAQ: 7200\n"
        "K40: 60\n"
        "tgen: 31556952\n"
        "time_interval: 1.7e9 1.7000036e9\n"
        "primary: -14\n"
        "flux: 14 atmospheric nu_mu.dat anti_nu_mu.dat\n"
        "seed: 42 43\n"
        "end_event:\n");
    list.push_back("start_run: 1\ncut_nu: (1 2\n3 4)\nphysics: a\nphysics: b\nseed:\nend_event:\n");
    return list;
  }();
  return seeds;
}

/** Pieces that malformed and hostile texts are made of. */
const std::vector<std::string>& getTokens()
{
  static const std::vector<std::string> tokens = {
      std::string(1, '\0'),
      "(",
      ")",
      ":",
      "\n",
      "\r",
      "\t",
      " ",
      "\xff",
      "\xc3\xa9",
      "\x80",
      "nan",
      "inf",
      "-inf",
      "NaN",
      "1e999",
      "-1e999",
      "1e-999",
      "99999999999999999999",
      "-99999999999999999999",
      "-2147483649",
      "-1",
      "-0",
      "0x1p3",
      "1e",
      ".",
      "-",
      "+",
      "end_event:",
      "end_event",
      "physics:",
      "physics_1:",
      "_:",
      "::",
      "((",
      "))",
      "UUID: ",
      "00000000-0000-0000-0000-000000000000",
      std::string(5000, 'x'),
      std::string(3000, '('),
      std::string(3000, ')'),
      std::string(2000, ' ') + "\n",
      std::string(2000, '9'),
  };
  return tokens;
}

/** One random edit of a text; the position of the first changed byte is stored in \c at. */
std::string mutate(const std::string& text, JRandom& random, std::size_t& at)
{
  std::string result = text;
  at = random.below(result.size() + 1);
  switch (random.below(5)) {
    case 0:  // insert a token
      result.insert(at, random.pick(getTokens()));
      break;
    case 1:  // delete some bytes
      result.erase(at, 1 + random.below(8));
      break;
    case 2:  // replace one byte by any byte
      if (at < result.size()) {
        result[at] = static_cast<char>(random.below(256));
      } else {
        result.push_back(static_cast<char>(random.below(256)));
      }
      break;
    case 3:  // replace some bytes by a token
      result.replace(at, random.below(6), random.pick(getTokens()));
      break;
    default:  // truncate
      result.erase(at);
      break;
  }
  return result;
}

/** The complete lines of a text that end before a position. */
std::string linesBefore(const std::string& text, std::size_t position)
{
  const std::string::size_type end = text.rfind('\n', position == 0 ? 0 : position - 1);
  if (end == std::string::npos || end >= position) {
    return "";
  }
  return text.substr(0, end + 1);
}

/** Keys of the lines that JHead::read records from a text of well-formed lines up to end_event. */
std::vector<std::pair<std::string, std::string>> expectedEntries(const std::string& lines)
{
  std::vector<std::pair<std::string, std::string>> entries;
  std::istringstream in(lines);
  for (std::string line; std::getline(in, line);) {
    const std::string::size_type colon = line.find(':');
    if (colon == std::string::npos) {
      continue;  // the continuation of a group
    }
    const std::string key = line.substr(0, colon);
    if (key == "end_event") {
      break;
    }
    std::string value = line.substr(colon + 1);
    value.erase(0, value.find_first_not_of(" \t"));
    value.erase(value.find_last_not_of(" \t") + 1);
    entries.emplace_back(key, value);
  }
  return entries;
}

/** Whether the elements of each list of the first header start the same list of the second. */
void expectListsStart(const JHead& prefix, const JHead& header, const std::string& input)
{
  const auto starts = [](const auto& a, const auto& b) { return a.size() <= b.size(); };
  EXPECT_TRUE(starts(prefix.detector, header.detector) && starts(prefix.physics, header.physics) &&
              starts(prefix.simul, header.simul) && starts(prefix.flux, header.flux))
      << "elements read before the damage are lost for input " << show(input);
  for (std::size_t i = 0; i != std::min(prefix.physics.size(), header.physics.size()); ++i) {
    EXPECT_EQ(prefix.physics[i].buffer, header.physics[i].buffer) << show(input);
  }
  for (std::size_t i = 0; i != std::min(prefix.flux.size(), header.flux.size()); ++i) {
    EXPECT_EQ(prefix.flux[i].key, header.flux[i].key) << show(input);
  }
}

}  // namespace

TEST(HeadRobustness, SeedsAreValidHeaders)
{
  ASSERT_FALSE(getExampleHeader().empty()) << "examples/header.txt not found";
  for (const std::string& text : getSeeds()) {
    JHead header;
    header.clear();
    EXPECT_EQ(readText(text, header) & std::ios_base::failbit, 0) << show(text);
    for (const auto& entry : expectedEntries(text)) {
      EXPECT_EQ(header.count(entry.first), 1u) << entry.first << " in " << show(text);
    }
    EXPECT_EQ(header.count("end_event"), 0u);
  }
}

TEST(HeadRobustness, ValidTextsReadBackAfterWriting)
{
  for (const std::string& text : getSeeds()) {
    JHead header;
    header.clear();
    readText(text, header);
    checkRoundTrip(header, text);
    exercise(header, text);
  }
}

TEST(HeadRobustness, TruncationKeepsTheLinesBefore)
{
  const std::string text =
      "start_run: 7\n"
      "UUID: 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0\n"
      "detector: prog file.detx\n"
      "physics: (model) 1.2\n"
      "physics: other\n"
      "cut_nu: 100 1e+08 -1 1\n"
      "coord_origin: 1 -2 3\n"
      "flux: 14 key a.dat b.dat\n"
      "seed: 42\n"
      "end_event:\n";
  for (std::size_t position = 0; position <= text.size(); ++position) {
    const std::string input = text.substr(0, position);
    JHead header;
    header.clear();
    const std::ios_base::iostate state = readText(input, header);

    for (const auto& entry : expectedEntries(linesBefore(input, position))) {
      const Head::const_iterator i = header.find(entry.first);
      if (i == header.end()) {
        ADD_FAILURE() << "line of " << entry.first << " lost for input " << show(input);
      } else if (entry.first != "detector" && entry.first != "physics") {  // repeated tags: the last line wins
        EXPECT_EQ(i->second, entry.second) << show(input);
      }
    }
    // Only a text that reaches the line of end_event reads without failure.
    const bool complete = input.find("end_event:") != std::string::npos;
    EXPECT_EQ(complete, (state & std::ios_base::failbit) == 0) << show(input);

    exercise(header, input);
    checkRoundTrip(header, input);
  }
}

namespace {

/**
 * Number of random cases of a test; JOKRAV_ROBUSTNESS_SCALE multiplies it for long runs
 * (for example under sanitizers), JOKRAV_ROBUSTNESS_SEED changes the sequence.
 */
int getIterations(int n)
{
  const char* scale = std::getenv("JOKRAV_ROBUSTNESS_SCALE");
  return scale != nullptr && std::atoi(scale) > 0 ? n * std::atoi(scale) : n;
}

std::uint64_t getSeed(std::uint64_t seed)
{
  const char* text = std::getenv("JOKRAV_ROBUSTNESS_SEED");
  return text != nullptr ? seed ^ std::strtoull(text, nullptr, 10) : seed;
}

}  // namespace

TEST(HeadRobustness, MutatedTextsKeepWhatWasReadBefore)
{
  JRandom random(getSeed(20261222));
  for (int iteration = 0; iteration != getIterations(1000); ++iteration) {
    const std::string& seed = random.pick(getSeeds());
    std::size_t at = 0;
    std::string input = mutate(seed, random, at);
    if (random.below(4) == 0) {  // sometimes a second edit after the first
      std::size_t second = 0;
      input = mutate(input, random, second);
      at = std::min(at, second);
    }

    JHead header;
    header.clear();
    readText(input, header);

    // The complete lines before the first edit are intact: they are read as without the edit.
    const std::string intact = linesBefore(seed, at);
    JHead prefix;
    prefix.clear();
    readText(intact, prefix);
    for (const Head::value_type& entry : prefix) {
      EXPECT_EQ(header.count(entry.first), 1u)
          << "line of " << entry.first << " lost (edit at " << at << ") for input " << show(input);
    }
    expectListsStart(prefix, header, input);

    exercise(header, input);
    checkRoundTrip(header, input);
  }
}

TEST(HeadRobustness, HostileLinesReadWithoutHarm)
{
  // Each case: a line, then a well-formed line that must still be read when the first one
  // did not end the reading.
  const std::vector<std::string> lines = {
      "physics: " + std::string(200000, 'x'),
      std::string(100000, 'k') + ": value",
      "cut_nu: " + std::string(20000, '1') + " 2 3 4",
      "cut_nu: nan inf -inf 1",
      "cut_nu: 1e999 -1e999 1e-999 1",
      "start_run: 99999999999999999999",
      "start_run: -2147483649",
      "primary: -99999999999999999999",
      "flux: -99999999999999999999 a b c",
      "detector: " + std::string(1, '\0') + " x",
      "UUID: " + std::string(36, '\xff'),
      "UUID: 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f" + std::string(1, '\0'),
      "UUID: 0f1e2d3c",
      "XSecFile: \xc3\xa9t\xc3\xa9 \x80\xff",
      "physics: " + std::string(5000, '(') + "x" + std::string(5000, ')'),
      "physics: " + std::string(1000, '(') + "x",
      "physics: " + std::string(1000, ')') + "x",
      "coord_origin: 1 2",
      "spectrum: 1 2 3",
      "genvol: 1 2 x 4 5",
      ":",
      "::::",
      "\r\r: x",
      std::string(1, '\0') + ": x",
      "physics_99999999999999999999: x",
      "_1: x",
      "_: x",
  };
  for (const std::string& line : lines) {
    const std::string input = "start_run: 5\n" + line + "\ncan: 1 2 3\nend_event:\n";
    JHead header;
    header.clear();
    readText(input, header);
    EXPECT_EQ(header.start_run.run_id, 5) << show(input);
    EXPECT_EQ(header.count("start_run"), 1u) << show(input);
    exercise(header, input);
    checkRoundTrip(header, input);
  }
}

namespace {

const std::vector<std::string>& getOddKeys()
{
  static const std::vector<std::string> keys = {
      "physics_",
      "physics_00001",
      "physics_1",
      "physics_99999999999999999999",
      "physics__1",
      "physics_1_2",
      "_1",
      "_",
      "__",
      "",
      "cut_nu",
      "cut_nu_1",
      "cut_1",
      "flux_-1",
      "UUID_1",
      "start_run_7",
      "end_event",
      "end_event_1",
      "fUniqueID",
      "fBits",
      "fgIsA",
      "TObject",
      "JHead",
      "buffer",
      "run_id",
      "seed",
      std::string("phys\0ics", 8),
      "phys\xc3\xaf" "cs",
      "physics ",
      " physics",
      "physics:",
      std::string(10000, 'k'),
  };
  return keys;
}

const std::vector<std::string>& getOddValues()
{
  static const std::vector<std::string> values = {
      "",
      " ",
      " \t\n\v\f\r",
      " nan",
      " inf -inf nan 1",
      " 1e999",
      " 99999999999999999999",
      " -2147483649",
      " -1",
      " (",
      " )",
      " ((1 2)",
      " (1 2 3 4)",
      " 1 2)",
      std::string(" \0 1", 4),
      " \xff\xfe\x80",
      " a:b",
      " \n\nend_event:\n",
      " 1 2 3 4 5 6 7 8 9 10",
      " 0f1e2d3c-4b5a-6978-8796-a5b4c3d2e1f0",
      " 14 atmospheric a.dat b.dat",
      " " + std::string(100000, 'v'),
  };
  return values;
}

/** What every conversion keeps of a generic header: the entries without counter extension. */
void expectKeptEntries(const Head& from, const Head& to, const std::string& input)
{
  for (const Head::value_type& entry : from) {
    if (getTag(entry.first) == entry.first) {
      const Head::const_iterator i = to.find(entry.first);
      if (i == to.end()) {
        ADD_FAILURE() << "entry " << show(entry.first) << " lost for input " << input;
      } else {
        EXPECT_EQ(i->second, entry.second) << "text of " << show(entry.first) << " changed for input " << input;
      }
    }
  }
}

std::string showHead(const Head& header)
{
  std::string text;
  for (const Head::value_type& entry : header) {
    text += show(entry.first) + "=" + show(entry.second) + " ";
  }
  return text;
}

/** Converts a generic header to the typed form and back, in every way. */
void exerciseGeneric(const Head& from)
{
  const std::string input = showHead(from);
  noThrow("JHead(Head)", input, [&] {
    const JHead typed(from);
    expectKeptEntries(from, typed, input);
    exercise(typed, input);
    checkRoundTrip(typed, input);

    // Back to the generic form: every entry that names no member travels on unchanged.
    Head back;
    copy(typed, back);
    for (const Head::value_type& entry : from) {
      if (!is_member(getTag(entry.first)) && getTag(entry.first) == entry.first) {
        EXPECT_EQ(back.count(entry.first), 1u) << show(entry.first) << " lost for input " << input;
      }
    }
  });
  noThrow("copy(Head, JHead)", input, [&] {
    JHead typed;
    copy(from, typed);
    exercise(typed, input);
  });
}

}  // namespace

TEST(HeadRobustness, GenericHeadersWithOddKeysAndValues)
{
  for (const std::string& key : getOddKeys()) {
    for (const std::string& value : getOddValues()) {
      Head from;
      from["start_run"] = " 3";
      from["physics"] = " first";
      from[key] = value;
      exerciseGeneric(from);
    }
  }
}

TEST(HeadRobustness, RandomGenericHeaders)
{
  JRandom random(getSeed(4711));
  std::vector<std::string> keys = getOddKeys();
  keys.insert(keys.end(), JHead::getTags().begin(), JHead::getTags().end());
  for (int iteration = 0; iteration != getIterations(300); ++iteration) {
    Head from;
    const std::size_t n = 1 + random.below(8);
    for (std::size_t i = 0; i != n; ++i) {
      from[random.pick(keys)] = random.pick(getOddValues());
    }
    exerciseGeneric(from);
  }
}

TEST(HeadRobustness, ListsWithManyCountersComeBackComplete)
{
  Head from;
  from["physics"] = " e0";
  for (int i = 1; i != 40; ++i) {
    from["physics_" + std::to_string(i)] = " e" + std::to_string(i);
  }
  from["physics_99999999999999999999"] = " big";
  from["physics_000"] = " zeros";
  const JHead typed(from);
  EXPECT_EQ(typed.physics.size(), from.size());
  EXPECT_EQ(typed.count("physics"), 1u);
  EXPECT_EQ(typed.count("physics_1"), 0u);
  checkRoundTrip(typed, showHead(from));
}

namespace {

/** A stream buffer that takes a given number of characters and refuses the rest. */
class JLimitedBuffer : public std::streambuf {
public:
  explicit JLimitedBuffer(std::size_t limit) : limit(limit) {}

  std::string text;

protected:
  int_type overflow(int_type c) override
  {
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return traits_type::not_eof(c);
    }
    if (text.size() >= limit) {
      return traits_type::eof();
    }
    text.push_back(traits_type::to_char_type(c));
    return c;
  }

private:
  std::size_t limit;
};

}  // namespace

TEST(HeadRobustness, OutputThatIsCutShortIsReported)
{
  JHead header;
  header.clear();
  readText(getSeeds()[1], header);
  const std::string full = writeText(header, 6, "");
  const std::string printed = printText(header, "");
  for (std::size_t limit = 0; limit < printed.size(); limit += 7) {
    for (const bool print : {false, true}) {
      JLimitedBuffer buffer(limit);
      std::ostream out(&buffer);
      noThrow(print ? "print" : "write", "", [&] { print ? header.print(out) : header.write(out); });
      const std::string& expected = print ? printed : full;
      if (limit < expected.size()) {
        EXPECT_TRUE(out.fail()) << (print ? "print" : "write") << " cut at " << limit << " reports success";
        EXPECT_EQ(buffer.text, expected.substr(0, limit));
      }
    }
  }
}


// The text format has no quoting: a '(' opens a group that runs on over the following lines
// until its ')', reading removes brackets that enclose a whole value, and a text record is one
// line.  A record whose text would not read back is therefore not written at all: write leaves
// it out, writes everything else and end_event, fails its stream, and getUnwritable names it.

namespace {

/** The problems of getUnwritable as "tag: reason" lines. */
std::string showProblems(const std::vector<JHeadProblem>& problems)
{
  std::string text;
  for (const JHeadProblem& problem : problems) {
    text += problem.tag + ": " + problem.reason + "\n";
  }
  return text;
}

}  // namespace

TEST(HeadRobustness, AnUnclosedBracketIsNotWrittenAndSwallowsNothing)
{
  // physics comes before calibration in the written text; the ')' of calibration would close
  // the group of physics, and calibration would be lost.
  JHead header;
  header.clear();
  readText("calibration: x )\nphysics: y (\nphysics: fine\nend_event:\n", header);
  ASSERT_EQ(header.physics.size(), 2u);
  EXPECT_EQ(header.physics[0].buffer, "y (");
  EXPECT_EQ(header.calibration.buffer, "x )");
  EXPECT_EQ(showProblems(getUnwritable(header)),
            "physics: element 1 opens a bracket that it does not close: 'y ('\n");

  std::ostringstream out;
  header.write(out);
  EXPECT_TRUE(out.fail());
  EXPECT_EQ(out.str(), "start_run: 0\nphysics: fine\ncalibration: x )\nend_event:\n");
  JHead again;
  again.clear();
  EXPECT_EQ(readText(out.str(), again) & std::ios_base::failbit, 0);
  EXPECT_EQ(again.calibration.buffer, "x )");
  ASSERT_EQ(again.physics.size(), 1u);
  EXPECT_EQ(again.physics[0].buffer, "fine");

  // The same from a generic header: XSecFile would swallow muon_desc_file and physics.
  Head generic;
  generic["XSecFile"] = " ((1 2)";
  generic["muon_desc_file"] = " a:b";
  generic["physics"] = " )";
  const JHead typed(generic);
  EXPECT_EQ(showProblems(getUnwritable(typed)), "XSecFile: value opens a bracket that it does not close: '((1 2)'\n");
  EXPECT_TRUE(getUnwritable(typed, true).empty()) << "the generic header keeps the text as it is";
  const std::string written = writeText(typed, 17, "");
  JHead back;
  back.clear();
  readText(written, back);
  EXPECT_EQ(back.count("XSecFile"), 0u) << "written " << show(written);
  EXPECT_EQ(back.muon_desc_file.buffer, "a:b") << "written " << show(written);
  ASSERT_EQ(back.physics.size(), 1u) << "written " << show(written);
  EXPECT_EQ(back.physics[0].buffer, ")");
}

TEST(HeadRobustness, TextsThatReadBackDifferentlyAreNotWritten)
{
  // Each case: a record set by hand, and the reason why its text would not come back.
  struct JCase {
    const char* tag;
    std::function<void(JHead&)> set;
    std::string problem;        // for the header text
    std::string genericProblem; // for the generic header; empty: the conversion keeps it
  };
  const std::vector<JCase> cases = {
      {"target", [](JHead& h) { h.target.buffer = "two\nlines"; },
       "value holds a line end outside brackets: ' two?lines'",
       "value reads back as ' two': ' two?lines'"},
      {"target", [](JHead& h) { h.target.buffer = "(two\nlines)"; },
       "value reads back as ' two': ' (two?lines)'", "value reads back as ' (two': ' (two?lines)'"},
      {"target", [](JHead& h) { h.target.buffer = "(1 2 3 4)"; }, "value reads back as ' 1 2 3 4': ' (1 2 3 4)'",
       ""},
      {"target", [](JHead& h) { h.target.buffer = " padded "; }, "value reads back as ' padded': '  padded '",
       "value reads back as ' padded': '  padded '"},
      {"physics", [](JHead& h) { h.physics.resize(2); h.physics[1].buffer = "(a) (b"; },
       "element 1 reads back as nothing: ' '\nphysics: element 2 opens a bracket that it does not close: '(a) (b'",
       "element 1 reads back as nothing: ' '"},
      {"simul", [](JHead& h) { h.simul.resize(1); h.simul[0].program = "two words"; },
       "element 1 reads back as ' two words  ': ' two words   '",
       "element 1 reads back as ' two words  ': ' two words   '"},
      {"detector", [](JHead& h) { h.detector.resize(1); h.detector[0].program = "prog"; h.detector[0].filename = "(x)"; },
       "", ""},
  };
  for (const JCase& c : cases) {
    JHead header;
    header.clear();
    header.push(&JHead::start_run);
    c.set(header);
    (header)[c.tag] = "";
    EXPECT_EQ(showProblems(getUnwritable(header)), c.problem.empty() ? "" : std::string(c.tag) + ": " + c.problem + "\n")
        << c.tag;
    EXPECT_EQ(showProblems(getUnwritable(header, true)),
              c.genericProblem.empty() ? "" : std::string(c.tag) + ": " + c.genericProblem + "\n")
        << c.tag;
    checkRoundTrip(header, c.tag);
  }
}

TEST(HeadRobustness, DetectorWithANumericFileNameReadsBack)
{
  // The legacy layout of one word gives program "?"; written as "? 12345", the second word
  // would be all digits and the legacy rule would make the file name "?".  The unknown
  // program is therefore not written.
  JHead header;
  header.clear();
  readText("detector: 12345\nend_event:\n", header);
  ASSERT_EQ(header.detector.size(), 1u);
  EXPECT_EQ(header.detector[0].program, "?");
  EXPECT_EQ(header.detector[0].filename, "12345");

  const std::string text = writeText(header, 17, "");
  JHead again;
  again.clear();
  readText(text, again);
  ASSERT_EQ(again.detector.size(), 1u);
  EXPECT_EQ(again.detector[0].filename, "12345") << "written " << show(text);
}

TEST(HeadRobustness, TextsThatCannotBeWrittenStayExactInROOTFiles)
{
  JHead header;
  header.clear();
  header.target.buffer = "two\nlines";
  header.physics.resize(2);
  header.physics[0].buffer = "y (";
  header.physics[1].buffer = "(1 2 3 4)";
  header.simul.resize(1);
  header.simul[0].program = "two words";
  header.push();
  ASSERT_FALSE(getUnwritable(header).empty());

  TBufferFile out(TBuffer::kWrite);
  out.WriteObjectAny(&header, JHead::Class());
  TBufferFile in(TBuffer::kRead, out.Length(), out.Buffer(), false);
  std::unique_ptr<JHead> back(static_cast<JHead*>(in.ReadObjectAny(JHead::Class())));
  ASSERT_NE(back, nullptr);
  EXPECT_EQ(back->target.buffer, "two\nlines");
  ASSERT_EQ(back->physics.size(), 2u);
  EXPECT_EQ(back->physics[0].buffer, "y (");
  EXPECT_EQ(back->physics[1].buffer, "(1 2 3 4)");
  ASSERT_EQ(back->simul.size(), 1u);
  EXPECT_EQ(back->simul[0].program, "two words");
  EXPECT_EQ(static_cast<const Head::map_type&>(*back), static_cast<const Head::map_type&>(header));
}

TEST(HeadRobustness, EnclosingBracketsOfAGenericTextStayInTheGenericHeader)
{
  // Conversion keeps the brackets of a generic text, reading a header text strips them: such a
  // record is left out of the header text, and stays exact in the generic header.
  for (const char* tag : {"physics", "target", "simul"}) {
    Head generic;
    generic[tag] = " (1 2 3 4)";
    const JHead typed(generic);
    ASSERT_EQ(getUnwritable(typed).size(), 1u) << tag;
    EXPECT_EQ(getUnwritable(typed)[0].tag, tag);
    std::ostringstream out;
    typed.write(out);
    EXPECT_TRUE(out.fail()) << tag;
    EXPECT_EQ(out.str().find(tag), std::string::npos) << out.str();

    Head back;
    copy(typed, back);
    EXPECT_EQ(back[tag], " (1 2 3 4)") << tag;
    EXPECT_EQ(JHEADTEST::printOf(JHead(back)), JHEADTEST::printOf(typed)) << tag;
  }
}

TEST(HeadRobustness, TagWithANulCharacterNamesNoMember)
{
  // "cut_nu\0x" is not the tag of a member: it must neither read its value into cut_nu
  // (a lookup by C string would stop at the NUL) nor be left out of print.
  const std::string tag("cut_nu\0x", 8);
  JHead header;
  header.clear();
  readText(tag + ": 1 2 3 4\nend_event:\n", header);
  EXPECT_EQ(header.count(tag), 1u);
  EXPECT_FALSE(header.is_valid(&JHead::cut_nu));
  EXPECT_EQ(header.cut_nu.E.getLowerLimit(), 0.0) << "a tag that names no member changed cut_nu";
  EXPECT_NE(printText(header, "").find(tag + ": 1 2 3 4\n"), std::string::npos) << "entry missing from print";

  // From a generic header such an entry must not add a physics element, which would
  // travel on and add one more with every conversion.
  Head generic;
  generic[std::string("physics\0x", 9)] = " hello";
  const JHead typed(generic);
  EXPECT_TRUE(typed.physics.empty()) << "a tag that names no member added a physics element";
  Head again;
  copy(typed, again);
  EXPECT_EQ(JHead(again).physics.size(), typed.physics.size()) << "the list grows with every conversion";
}
