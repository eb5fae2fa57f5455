// Nothing is lost without a word: inputs that ROOT had to recover are refused unless accepted,
// and outputs are whole or absent (of two writers of one output exactly one wins, and the
// temporary of a writer killed before it could clean up is removed by the next output made
// beside it).

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <dirent.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace {

const std::string TOOL = JOKRAV_TOOL_PROGRAM;
const std::string GENERATOR = JOKRAV_GENERATOR_PROGRAM;
const std::string EXAMPLES = JOKRAV_SOURCE_DIR "/examples/headers/";

std::string slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

int statusOf(int status) { return WIFEXITED(status) ? WEXITSTATUS(status) : -1; }

class IntegrityTest : public ::testing::Test {
protected:
  void SetUp() override
  {
    std::string pattern = ::testing::TempDir() + "jokrav_outputs_XXXXXX";
    ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
    folder = pattern + "/";
  }

  void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

  /** Names in the folder that are temporaries of an output. */
  std::vector<std::string> temporaries() const
  {
    std::vector<std::string> names;
    if (DIR* directory = ::opendir(folder.c_str())) {
      while (const dirent* entry = ::readdir(directory)) {
        const std::string name = entry->d_name;
        if (name.find(".tmp.") != std::string::npos) {
          names.push_back(name);
        }
      }
      ::closedir(directory);
    }
    return names;
  }

  /** Generates N events of the VOSBIR example into the folder (vosbir.root). */
  void generate(int events) const
  {
    const std::string command = "timeout 120 '" + GENERATOR + "' --events " + std::to_string(events) + " '" + folder +
                                "' '" + EXAMPLES + "vosbir.txt' >/dev/null 2>&1";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
  }

  /**
   * Starts the tool in the folder, its output to out.N and err.N; returns its process (the
   * tool itself, so that a signal reaches it; CTest's timeout bounds the test).
   */
  pid_t start(const std::string& arguments, int n) const
  {
    const pid_t pid = ::fork();
    if (pid == 0) {
      const std::string command = "cd '" + folder + "' && exec '" + TOOL + "' " + arguments + " >out." +
                                  std::to_string(n) + " 2>err." + std::to_string(n) + " </dev/null";
      ::execl("/bin/sh", "sh", "-c", command.c_str(), static_cast<char*>(nullptr));
      ::_exit(127);
    }
    return pid;
  }

  std::string folder;
};

TEST_F(IntegrityTest, OfTwoWritersOfOneOutputExactlyOneWins)
{
  generate(2000);
  for (int trial = 0; trial != 10; ++trial) {
    ::unlink((folder + "R.root").c_str());
    const pid_t first = start("merge -o R.root vosbir.root", 1);
    const pid_t second = start("merge -o R.root vosbir.root", 2);
    int status[2];
    ASSERT_EQ(::waitpid(first, &status[0], 0), first);
    ASSERT_EQ(::waitpid(second, &status[1], 0), second);
    const int winners = (statusOf(status[0]) == 0) + (statusOf(status[1]) == 0);
    ASSERT_EQ(winners, 1) << "trial " << trial << ": " << slurp(folder + "err.1") << slurp(folder + "err.2");
    const int loser = statusOf(status[0]) == 0 ? 2 : 1;
    EXPECT_EQ(statusOf(status[loser - 1]), 2) << "trial " << trial;
    const std::string message = slurp(folder + "err." + std::to_string(loser));
    // refused before the work ("R.root: exists; give -f") or at the commit ("R.root exists (not replaced)")
    EXPECT_TRUE(contains(message, "R.root: exists") || contains(message, "R.root exists (not replaced)")) << message;
    EXPECT_TRUE(temporaries().empty());
  }
}

TEST_F(IntegrityTest, TheTemporaryOfAKilledWriterIsRemovedByTheNextOutputBesideIt)
{
  generate(300000);
  const pid_t merge = start("merge -o merged.root vosbir.root", 1);
  // Killed once its temporary exists, while it merges.
  for (int wait = 0; wait != 600 && temporaries().empty(); ++wait) {
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  ASSERT_EQ(temporaries().size(), 1u);
  ::kill(merge, SIGKILL);
  int status = 0;
  ::waitpid(merge, &status, 0);
  const std::vector<std::string> left = temporaries();
  ASSERT_EQ(left.size(), 1u) << "the killed merge left no temporary";
  EXPECT_NE(::access((folder + "merged.root").c_str(), F_OK), 0);

  // A temporary of another host beside it is not this machine's to remove.
  const std::string foreign = ".merged.root.tmp.elsewhere.1.1.abcdef.root";
  std::ofstream(folder + foreign) << "x";

  const pid_t convert = start("convert '" + EXAMPLES + "daq.txt' daq.txt", 2);
  ASSERT_EQ(::waitpid(convert, &status, 0), convert);
  EXPECT_EQ(statusOf(status), 0) << slurp(folder + "err.2");
  EXPECT_EQ(temporaries(), std::vector<std::string>{foreign});
}

TEST_F(IntegrityTest, AnOutputThatCannotBeWrittenIsRefusedBeforeTheWork)
{
  generate(10);
  for (const char* arguments : {"weight -o missing/w.root vosbir.root", "weight --hist missing/w.png vosbir.root",
                                "merge -o missing/m.root vosbir.root", "convert vosbir.root missing/h.txt"}) {
    int status = 0;
    const pid_t tool = start(arguments, 1);
    ASSERT_EQ(::waitpid(tool, &status, 0), tool);
    EXPECT_EQ(statusOf(status), 2) << arguments;
    EXPECT_EQ(slurp(folder + "out.1"), "") << arguments;
    EXPECT_TRUE(contains(slurp(folder + "err.1"), ": cannot be written in missing: No such file or directory"))
        << arguments << '\n' << slurp(folder + "err.1");
  }
}

TEST_F(IntegrityTest, FilesThatROOTRecoveredAreRefusedUnlessAccepted)
{
  // Large enough that ROOT's automatic save has stored the file's layout before the cut.
  generate(300000);
  const std::string whole = slurp(folder + "vosbir.root");
  const struct {
    double fraction;  ///< of the file kept
    std::string arguments;
    int status;
    std::string message;  ///< on standard error; empty: the finding on standard output
  } cases[] = {
      {0.99, "check cut.root", 1, ""},
      {0.99, "weight cut.root", 1, "jokrav weight: cut.root: damaged: ROOT recovered it (TFile::Init: file "},
      {0.99, "merge -o merged.root vosbir.root cut.root", 1, "jokrav merge: cut.root: damaged: ROOT recovered it ("},
      {0.99, "print cut.root", 0, "jokrav print: cut.root: damaged: ROOT recovered it ("},
      {0.99, "merge --accept-recovered -o merged.root cut.root", 0, "jokrav merge: cut.root: damaged: "},
      // Cut before the descriptions of its classes (near its start): it cannot be read at all.
      {0.05, "check cut.root", 2, "jokrav check: cut.root: not a readable ROOT file (TFile::Init: file cut.root is truncated"},
      {0.05, "weight --accept-recovered cut.root", 2, "jokrav weight: cut.root: not a readable ROOT file (TFile::Init: "},
  };
  for (const auto& test : cases) {
    std::ofstream(folder + "cut.root", std::ios::binary) << whole.substr(0, static_cast<size_t>(test.fraction * whole.size()));
    ::unlink((folder + "merged.root").c_str());
    int status = 0;
    const pid_t tool = start(test.arguments, 1);
    ASSERT_EQ(::waitpid(tool, &status, 0), tool);
    const std::string out = slurp(folder + "out.1");
    const std::string err = slurp(folder + "err.1");
    EXPECT_EQ(statusOf(status), test.status) << test.fraction << ": " << test.arguments << '\n' << err;
    if (test.message.empty()) {
      EXPECT_TRUE(contains(out, "cut.root: damaged: ROOT recovered it (")) << test.arguments << '\n' << out;
      EXPECT_TRUE(contains(out, "how many events that is cannot be told")) << out;
    } else {
      EXPECT_TRUE(contains(err, test.message)) << test.arguments << '\n' << err;
    }
    // ROOT's own messages are replaced by the tool's one line.
    EXPECT_FALSE(contains(err, "Error in <TFile::Init>")) << err;
    EXPECT_EQ(::access((folder + "merged.root").c_str(), F_OK) == 0, test.status == 0 && test.arguments.find("merge") == 0)
        << test.arguments;
  }
}

}  // namespace
