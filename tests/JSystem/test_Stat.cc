/*
 * Checks JStat, an object that is called with a path, keeps the stat record of that query and then
 * tests true or false. Real files come from a temporary folder that is removed at the end of each
 * test.
 */
#include <cerrno>
#include <fstream>
#include <string>

#include <gtest/gtest.h>

#include "JSystem/JStat.hh"
#include "tests/JSystem/JTemporaryFolder.hh"

using namespace JSYSTEM;

namespace {

/// A file with the given bytes in a folder of the test's own.
std::string makeFile(const JTemporaryFolder& folder, const std::string& text)
{
  const std::string name = folder / "file";
  // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
  // file, so its full size is there for the query that follows.
  std::ofstream(name) << text;
  return name;
}

}  // namespace

TEST(JStat, MissingPathTestsFalse)
{
  JStat status;

  EXPECT_FALSE(status.getStatus()) << "no query yet";

  EXPECT_FALSE(status("/nonexistent/path/of/a/file"));
  EXPECT_EQ(status.getResult(), ENOENT);
  EXPECT_EQ(status.st_size, 0);

  EXPECT_FALSE(status(""));
  // The cast makes the null a character pointer, so that it takes the same kind of argument as a C
  // string.
  EXPECT_FALSE(status(static_cast<const char*>(nullptr)));
  EXPECT_NE(status.getResult(), 0);
}

TEST(JStat, ExistingFileAndDirectoryTestTrue)
{
  const JTemporaryFolder folder;
  ASSERT_TRUE(folder.is_valid());
  const std::string file = makeFile(folder, "0123456789");

  JStat status;

  ASSERT_TRUE(status(file));
  EXPECT_EQ(status.getResult(), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_size, 10);

  ASSERT_TRUE(status(folder.getPath()));
  EXPECT_TRUE(S_ISDIR(status.st_mode));

  // a failure after a success clears the record
  EXPECT_FALSE(status("/nonexistent"));
  EXPECT_EQ(status.st_mode, 0u);
}

TEST(JStat, GlobalObject)
{
  const JTemporaryFolder folder;
  ASSERT_TRUE(folder.is_valid());
  const std::string file = makeFile(folder, "x");

  EXPECT_TRUE(getFileStatus(file.c_str()));
  EXPECT_FALSE(getFileStatus("a header text, not a file name"));
  // Tests the result kept from the query just before, so the order of these lines matters.
  EXPECT_TRUE(!getFileStatus);
}
