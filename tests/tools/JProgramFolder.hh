#ifndef JOKRAV_TESTS_JPROGRAMFOLDER_HH
#define JOKRAV_TESTS_JPROGRAMFOLDER_HH

// A test fixture that runs one of the project's programs in a folder of its own, and what
// the tests of programs read back: the exit status, standard output and standard error.

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

namespace JOKRAV_TEST {

/** What a program run gave. */
struct Result {
  int status = -1;
  std::string out;
  std::string err;
};

/** The content of a file; empty when it cannot be read. */
inline std::string slurp(const std::string& path)
{
  std::ifstream in(path, std::ios::binary);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

inline bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

/** A folder of its own under the test's temporary folder, where the program runs. */
class JProgramFolder : public ::testing::Test {
protected:
  /**
   * \param program  the program to run
   * \param prefix   the start of the folder's name
   * \param seconds  the time after which a run is stopped (0: none but the test's own limit)
   */
  JProgramFolder(std::string program, std::string prefix, int seconds) :
      program(std::move(program)),
      prefix(std::move(prefix)),
      seconds(seconds)
  {}

  void SetUp() override
  {
    std::string pattern = ::testing::TempDir() + prefix + "_XXXXXX";
    ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
    folder = pattern + "/";
  }

  void TearDown() override { std::system(("rm -rf '" + folder + "'").c_str()); }

  /**
   * Runs the program in the folder with the given arguments (a shell word list); its standard
   * input is the file input (of the folder, or absolute).
   */
  Result run(const std::string& arguments, const std::string& input = "/dev/null") const
  {
    const std::string limit = seconds > 0 ? "timeout " + std::to_string(seconds) + " " : std::string();
    const std::string command =
        "cd '" + folder + "' && " + limit + "'" + program + "' " + arguments + " >.out 2>.err <'" + input + "'";
    Result result;
    const int status = std::system(command.c_str());
    result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    result.out = slurp(folder + ".out");
    result.err = slurp(folder + ".err");
    ::unlink((folder + ".out").c_str());
    ::unlink((folder + ".err").c_str());
    return result;
  }

  /** Writes a file of the folder; returns its path. */
  std::string write(const std::string& name, const std::string& text) const
  {
    std::ofstream(folder + name, std::ios::binary) << text;
    return folder + name;
  }

  bool exists(const std::string& name) const
  {
    struct stat status;
    return ::stat((folder + name).c_str(), &status) == 0;
  }

  std::string folder;

private:
  std::string program;
  std::string prefix;
  int seconds;
};

}  // namespace JOKRAV_TEST

#endif
