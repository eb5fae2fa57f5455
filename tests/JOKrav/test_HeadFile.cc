// A header text that is the name of a file: only regular files on ordinary file systems, of at
// most 16 MiB, are read in its place; any other file fails the reading with nothing read.
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include <fcntl.h>
#include <stdlib.h>
#include <unistd.h>

#include "JLang/JStringStream.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadReport.hh"

using namespace JOKRAV;

namespace {

/** A folder of the test's own, removed with its files. */
class JFolder {
public:
  JFolder()
  {
    std::string pattern = ::testing::TempDir() + "head_file_XXXXXX";
    if (::mkdtemp(&pattern[0]) != nullptr) {
      path = pattern;
    }
  }
  ~JFolder()
  {
    for (const std::string& file : files) {
      std::remove(file.c_str());
    }
    ::rmdir(path.c_str());
  }

  /** A file that starts with a text and is made as long as given with a hole (no disk space). */
  std::string file(const std::string& name, const std::string& text, off_t size)
  {
    const std::string file = path + "/" + name;
    files.push_back(file);
    std::ofstream(file) << text;
    if (size > static_cast<off_t>(text.size()) && ::truncate(file.c_str(), size) != 0) {
      ADD_FAILURE() << "cannot make " << file;
    }
    return file;
  }

  std::string path;

private:
  std::vector<std::string> files;
};

const std::string header = "start_run: 4\ngenvol: 1 2 3 4 5\nend_event:\n";

}  // namespace

TEST(HeadFile, WhichFilesAreReadInPlaceOfTheText)
{
  JFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const off_t limit = static_cast<off_t>(JLANG::JStringStream::MAXIMUM_FILE_SIZE);
  ASSERT_EQ(limit, 16 << 20);

  struct JCase {
    std::string name;  // the text read
    bool read;         // the file's header is read
    std::string stopReason;
  };
  const std::vector<JCase> cases = {
      {folder.file("plain.txt", header, 0), true, ""},
      {folder.file("limit.txt", header, limit), true, ""},  // the rest of the file is NUL bytes after end_event
      {folder.file("over.txt", header, limit + 1), false,
       "cannot read the header file: '" + folder.path + "/over.txt' is larger than 16 MiB"},
      {folder.file("empty.txt", "", 0), false,
       "cannot read the header file: '" + folder.path + "/empty.txt' is empty"},
      {"/proc/self/pagemap", false,
       "cannot read the header file: '/proc/self/pagemap' is on a virtual file system of the kernel"},
      {"/proc/self/status", false,
       "cannot read the header file: '/proc/self/status' is on a virtual file system of the kernel"},
      {"/sys/kernel/mm/transparent_hugepage/enabled", false,
       "cannot read the header file: '/sys/kernel/mm/transparent_hugepage/enabled' is on a virtual file system of the "
       "kernel"},
  };
  for (const JCase& c : cases) {
    if (c.name.rfind("/sys/", 0) == 0 && ::access(c.name.c_str(), R_OK) != 0) {
      continue;  // not every machine has that file
    }
    JHead typed;
    typed.clear();
    std::istringstream in(c.name);
    const JHeadReport report = readHeader(in, typed);
    EXPECT_EQ(report.complete, c.read) << c.name;
    EXPECT_EQ(report.stopReason.substr(0, 120), c.stopReason.substr(0, 120)) << c.name;
    EXPECT_EQ(typed.genvol.numberOfEvents, c.read ? 5.0 : 0.0) << c.name;
    EXPECT_EQ(typed.empty(), !c.read) << "nothing may be read from a file that is refused: " << c.name;
    EXPECT_EQ(in.fail(), !c.read) << c.name;

    // JHead::read is the same reading.
    JHead plain;
    plain.clear();
    std::istringstream again(c.name);
    plain.read(again);
    EXPECT_EQ(again.rdstate(), in.rdstate()) << c.name;
    EXPECT_EQ(plain.size(), typed.size()) << c.name;
  }
}

TEST(HeadFile, LoadTellsWhyAFileIsNotTaken)
{
  JFolder folder;
  ASSERT_FALSE(folder.path.empty());
  const std::string over =
      folder.file("over.txt", header, static_cast<off_t>(JLANG::JStringStream::MAXIMUM_FILE_SIZE) + 1);

  struct JCase {
    std::string name;
    bool loaded;
    std::string text;   // afterwards
    bool failed;
    std::string error;
  };
  const std::vector<JCase> cases = {
      {folder.file("plain.txt", header, 0), true, header, false, ""},
      {over, false, "", true, "'" + over + "' is larger than 16 MiB"},
      {folder.path, false, "", true, "'" + folder.path + "' is a directory"},
      {"/proc/self/pagemap", false, "", true, "'/proc/self/pagemap' is on a virtual file system of the kernel"},
      {folder.path + "/none.txt", false, folder.path + "/none.txt", false, ""},  // does not open: unchanged
      {"/dev/null", false, "/dev/null", false, ""},                              // a device is not opened
  };
  for (const JCase& c : cases) {
    std::istringstream in(c.name);
    JLANG::JStringStream buffer(in);
    EXPECT_EQ(buffer.load(), c.loaded) << c.name;
    EXPECT_EQ(buffer.str(), c.text) << c.name;
    EXPECT_EQ(buffer.fail(), c.failed) << c.name;
    EXPECT_EQ(buffer.getError(), c.error) << c.name;
  }
}

TEST(HeadFile, LineFeedsSkippedBeforeTheTextAreCounted)
{
  std::istringstream in(" \n\t\n\nkey: value\n");
  JLANG::JStringStream buffer(in);
  EXPECT_EQ(buffer.getSkippedLines(), 3u);
  EXPECT_EQ(buffer.str(), "key: value\n");

  std::istringstream blank(" \n \n");
  JLANG::JStringStream none(blank);
  EXPECT_EQ(none.str(), "");
  EXPECT_EQ(blank.rdstate(), std::ios_base::failbit | std::ios_base::eofbit);

  std::istringstream kept(" \nkey: value");
  kept.unsetf(std::ios_base::skipws);
  JLANG::JStringStream all(kept);
  EXPECT_EQ(all.getSkippedLines(), 0u);
  EXPECT_EQ(all.str(), " \nkey: value");
}
