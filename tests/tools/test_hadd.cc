// ROOT's file merger hadd (the wheel's) on event files and header files, with the library
// (it merges the headers by the rules of jokrav merge, or writes the header of a refused merge)
// and without it (the header is lost, as jokrav says): exit statuses and messages checked.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const std::string TOOL = JOKRAV_TOOL_PROGRAM;
const std::string MAKE_EXAMPLE_EVENTS = JOKRAV_MAKE_EXAMPLE_EVENTS;
const std::string HADD = JOKRAV_HADD;
const std::string LIBRARY_DIR = JOKRAV_LIBRARY_DIR;
const std::string EXAMPLES = JOKRAV_SOURCE_DIR "/examples/headers/";

const std::string LOST = "the run header is lost: the key Head holds 2 bare TObject cycles, as ROOT's file merger (hadd) "
                         "writes the headers of its inputs when it cannot load this library; merge the input files again "
                         "with 'jokrav merge'";

struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

std::string slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

/** A printed header without its UUID line (a merge gives a fresh one). */
std::string withoutUUID(const std::string& printed)
{
  std::istringstream in(printed);
  std::string result;
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 5, "UUID:") != 0) {
      result += line + '\n';
    }
  }
  return result;
}

/**
 * One folder for the whole suite, with the inputs made once: three plain DRUMOS runs (fresh
 * UUIDs), two plain runs of the Miscellaneous example, and the VOSBIR example.
 */
class HaddTest : public ::testing::Test {
protected:
  static void SetUpTestSuite()
  {
    std::string pattern = ::testing::TempDir() + "jokrav_hadd_XXXXXX";
    ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
    folder = pattern + "/";
    for (const std::string& arguments :
         {"--plain --runs 3 events '" + EXAMPLES + "drumos.txt' '" + EXAMPLES + "miscellaneous.txt'",
          "events '" + EXAMPLES + "vosbir.txt'"}) {
      const Result made = run(MAKE_EXAMPLE_EVENTS, arguments);
      ASSERT_EQ(made.status, 0) << made.out << made.err;
    }
  }

  static void TearDownTestSuite() { std::system(("rm -rf '" + folder + "'").c_str()); }

  /**
   * Runs a program in the folder with the given arguments (a shell word list), without
   * LD_LIBRARY_PATH unless `libraries` names a folder, stopped after 60 s.
   */
  static Result run(const std::string& program, const std::string& arguments, const std::string& libraries = "")
  {
    const std::string environment = libraries.empty() ? "env -u LD_LIBRARY_PATH" : "env LD_LIBRARY_PATH='" + libraries + "'";
    const std::string command = "cd '" + folder + "' && " + environment + " timeout 60 '" + program + "' " + arguments +
                                " >.out 2>.err </dev/null";
    Result result;
    const int status = std::system(command.c_str());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(folder + ".out");
    result.err = slurp(folder + ".err");
    ::unlink((folder + ".out").c_str());
    ::unlink((folder + ".err").c_str());
    return result;
  }

  /** The tool. */
  static Result tool(const std::string& arguments) { return run(TOOL, arguments); }

  /** The wheel's hadd, where ROOT finds the library (its rootmaps on LD_LIBRARY_PATH). */
  static Result hadd(const std::string& arguments) { return run(HADD, arguments, LIBRARY_DIR); }

  /** The UUID of a file's header. */
  static std::string getUUID(const std::string& path)
  {
    const std::string printed = tool("print " + path).out;
    const size_t at = printed.find("UUID: ");
    return at == std::string::npos ? "" : printed.substr(at + 6, 36);
  }

  static std::string folder;
};

std::string HaddTest::folder;

TEST_F(HaddTest, MergesHeadersAsJokravMerge)
{
  // Typed headers in header files, of one production: the DRUMOS example with another UUID.
  const std::string text = slurp(EXAMPLES + "drumos.txt");
  const std::string uuid = "5c8f1a3d-7e2b-4f9c-b1d4-6a3e8c2f7b77";
  ASSERT_TRUE(contains(text, uuid));
  std::string other = text;
  other.replace(other.find(uuid), uuid.size(), "5c8f1a3d-7e2b-4f9c-b1d4-6a3e8c2f7b78");
  std::ofstream(folder + "other.txt", std::ios::binary) << other;
  ASSERT_EQ(tool("convert --typed '" + EXAMPLES + "drumos.txt' typed_1.root").status, 0);
  ASSERT_EQ(tool("convert --typed other.txt typed_2.root").status, 0);

  const struct {
    std::string name;
    std::string inputs;
    std::string kind;  ///< the class of the merged header, as rootls shows it
  } cases[] = {
      {"events", "events/drumos_1.root events/drumos_2.root events/drumos_3.root", "Head"},
      {"typed", "typed_1.root typed_2.root", "JOKRAV::JHead"},
  };
  for (const auto& test : cases) {
    const std::string output = "hadd_" + test.name + ".root";
    const Result merged = hadd(output + " " + test.inputs);
    EXPECT_EQ(merged.status, 0) << merged.out << merged.err;
    EXPECT_TRUE(contains(merged.out, "hadd Target path: " + output + ":/\n")) << merged.out;
    EXPECT_FALSE(contains(merged.err, "Error")) << merged.err;
    EXPECT_FALSE(contains(merged.err, "Warning")) << merged.err;

    const std::string reference = "merge_" + test.name + ".root";
    const Result merge = tool("merge -o " + reference + " " + test.inputs);
    ASSERT_EQ(merge.status, 0) << merge.err;
    const Result printed = tool("print " + output);
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(withoutUUID(printed.out), withoutUUID(tool("print " + reference).out)) << test.name;
    EXPECT_TRUE(contains(printed.out, "livetime: " + std::string(test.name == "events" ? "10800" : "7200") + " "))
        << printed.out;

    // One header key with one cycle, of the inputs' class, which weighs every event.
    const Result checked = tool("check " + output);
    EXPECT_EQ(checked.status, 0) << checked.out << checked.err;
    EXPECT_TRUE(contains(checked.out, output + ": note: weighter DRUMOS, normalisation ")) << checked.out;
    EXPECT_TRUE(contains(checked.out, output + ": no findings, ")) << checked.out;
    const Result keys = run(HADD.substr(0, HADD.rfind('/')) + "/rootls", "-l " + output, LIBRARY_DIR);
    EXPECT_TRUE(contains(keys.out, test.kind + " ")) << keys.out;
    EXPECT_TRUE(contains(keys.out, " Head;1 ")) << keys.out;
    EXPECT_FALSE(contains(keys.out, " Head;2 ")) << keys.out;

    // The merge replaces the inputs' texts by that of the merged header: one cycle, one text.
    EXPECT_TRUE(contains(keys.out, "TList  ")) << keys.out;
    EXPECT_TRUE(contains(keys.out, " HeadText;1 ")) << keys.out;
    EXPECT_FALSE(contains(keys.out, " HeadText;2 ")) << keys.out;
    const Result text = tool("print --key HeadText " + output);
    EXPECT_EQ(text.status, 0) << text.err;
    EXPECT_EQ(text.err, "");
    EXPECT_EQ(text.out, printed.out) << test.name;
  }
}

TEST_F(HaddTest, RefusedMergeGivesAHeaderThatNothingWeighs)
{
  const std::string drumos = getUUID("events/drumos_1.root");
  const std::string misc = getUUID("events/miscellaneous_1.root");
  ASSERT_EQ(drumos.size(), 36u);
  const std::string NO_MATCH = "input 2 (UUID 0b1d7e52-4f3a-4d8e-a6c9-51e2f8b07c33) does not match input 1 (UUID " +
                               drumos + "): cut_seamuon, cut_nu, simul, spectrum, can, genvol, coord_origin, livetime, "
                               "seabottom, tgen, primary";
  const struct {
    std::string name;
    std::string options;    ///< of hadd, before the output
    std::string files;    ///< the input files
    size_t inputs;          ///< the headers the merge saw (in its last step)
    std::vector<std::string> reasons;
  } cases[] = {
      {"no_match", "", "events/drumos_1.root events/vosbir.root", 2, {NO_MATCH}},
      {"twice", "", "events/drumos_1.root events/drumos_1.root", 2,
       {"input 2 has the same UUID " + drumos + " as input 1, the same file twice"}},
      // The merger calls the merge once per input: the third is compared with the first, not with the sum.
      {"twice_later", "", "events/drumos_1.root events/drumos_2.root events/drumos_1.root", 3,
       {"input 3 has the same UUID " + drumos + " as input 1, the same file twice"}},
      {"miscellaneous", "", "events/miscellaneous_1.root events/miscellaneous_2.root", 2,
       {"input 1 (UUID " + misc + ") is a Miscellaneous file, whose rate no merged header keeps",
        "input 2 (UUID " + getUUID("events/miscellaneous_2.root") + ") is a Miscellaneous file, whose rate no merged "
                                                                     "header keeps"}},
      // In steps of two files, the refusal of the first step is passed on as it is.
      {"steps", "-n 2", "events/drumos_1.root events/vosbir.root events/drumos_2.root", 2, {NO_MATCH}},
  };
  for (const auto& test : cases) {
    const std::string output = "refused_" + test.name + ".root";
    std::string reason = "ROOT's file merger (hadd) refused these " + std::to_string(test.inputs) + " headers: ";
    for (size_t i = 0; i != test.reasons.size(); ++i) {
      reason += (i != 0 ? "; " : "") + test.reasons[i];
    }
    reason += ". No header keeps the rate of these events, and none weighs them: merge the input files with "
              "'jokrav merge', which names each file it refuses and why";

    // hadd tells each refusal, and its exit status does not.
    const Result merged = hadd(test.options + " " + output + " " + test.files);
    EXPECT_EQ(merged.status, 0) << test.name << merged.err;
    for (const std::string& part : test.reasons) {
      EXPECT_TRUE(contains(merged.err, "Error in <JOKRAV::mergeHeaderObjects>: " + part +
                                           "; the merged file gets the header of a refused merge, which weighs no event: "
                                           "merge the input files with 'jokrav merge'\n"))
          << test.name << '\n' << merged.err;
    }

    const Result printed = tool("print " + output);
    EXPECT_EQ(printed.status, 0) << printed.err;
    EXPECT_TRUE(contains(printed.out, "\nmerge_refused: " + reason + "\nend_event:\n")) << printed.out;
    EXPECT_FALSE(contains(printed.out, "\nlivetime:")) << printed.out;  // no normalisation to take

    const Result checked = tool("check " + output);
    EXPECT_EQ(checked.status, 1) << test.name << checked.err;
    EXPECT_EQ(checked.err, "");
    EXPECT_TRUE(contains(checked.out, output + ": the header of a refused merge, which weighs no event: " + reason + "\n"))
        << checked.out;
    EXPECT_TRUE(contains(checked.out, output + ": 1 finding, 1 note\n")) << checked.out;

    const Result weighed = tool("weight " + output);
    EXPECT_EQ(weighed.status, 1) << test.name << weighed.err;
    EXPECT_TRUE(contains(weighed.err, "jokrav weight: " + output +
                                          ": no weighter: JEvtWeighter::select(): The header is that of a refused merge, "
                                          "which weighs no event: " + reason + ".\n"))
        << weighed.err;
    EXPECT_TRUE(contains(weighed.out, "not weighted   ")) << weighed.out;

    const Result remerged = tool("merge -o again_" + test.name + ".root " + output + " events/drumos_3.root");
    EXPECT_EQ(remerged.status, 1) << remerged.err;
    EXPECT_TRUE(contains(remerged.err, "jokrav merge: " + output + ": the header of a refused merge, which weighs no "
                                       "event: " + reason + "\n"))
        << remerged.err;
    EXPECT_TRUE(contains(remerged.err, "jokrav merge: again_" + test.name + ".root: nothing written\n")) << remerged.err;
  }
}

TEST_F(HaddTest, WithoutTheLibraryTheHeaderIsLost)
{
  // From the folder of the inputs, which holds no rootmap, and without LD_LIBRARY_PATH.
  const Result merged = run(HADD, "lost.root events/drumos_1.root events/drumos_2.root");
  EXPECT_EQ(merged.status, 0) << merged.err;
  EXPECT_TRUE(contains(merged.err, "TKey and object retrieve disagree on type (Head vs TObject)")) << merged.err;

  const struct {
    std::string command;
    int status;
  } cases[] = {{"check", 2}, {"print", 2}, {"weight", 2}, {"merge -o again_lost.root", 2}};
  for (const auto& test : cases) {
    const Result result = tool(test.command + " lost.root");
    EXPECT_EQ(result.status, test.status) << test.command << result.err;
    const std::string name = test.command.substr(0, test.command.find(' '));
    EXPECT_EQ(result.err, "jokrav " + name + ": lost.root: " + LOST + "\n") << test.command;
  }
}

}  // namespace
