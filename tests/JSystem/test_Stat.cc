#include <cerrno>
#include <cstdio>
#include <string>

#include <unistd.h>

#include <gtest/gtest.h>

#include "JSystem/JStat.hh"

using namespace JSYSTEM;

namespace {

/// Temporary file with some bytes, removed at the end of the test.
class TemporaryFile {
public:
  explicit TemporaryFile(const std::string& text)
  {
    char buffer[] = "/tmp/test_Stat_XXXXXX";
    const int fd = ::mkstemp(buffer);
    if (fd >= 0) {
      name = buffer;
      if (::write(fd, text.data(), text.size()) != static_cast<ssize_t>(text.size())) {
        name.clear();
      }
      ::close(fd);
    }
  }

  ~TemporaryFile()
  {
    if (!name.empty()) {
      std::remove(name.c_str());
    }
  }

  std::string name;
};

}  // namespace

TEST(JStat, MissingPathTestsFalse)
{
  JStat status;

  EXPECT_FALSE(status.getStatus()) << "no query yet";

  EXPECT_FALSE(status("/nonexistent/path/of/a/file"));
  EXPECT_EQ(status.getResult(), ENOENT);
  EXPECT_EQ(status.st_size, 0);

  EXPECT_FALSE(status(""));
  EXPECT_FALSE(status(static_cast<const char*>(nullptr)));
  EXPECT_NE(status.getResult(), 0);
}

TEST(JStat, ExistingFileAndDirectoryTestTrue)
{
  TemporaryFile file("0123456789");
  ASSERT_FALSE(file.name.empty());

  JStat status;

  ASSERT_TRUE(status(file.name));
  EXPECT_EQ(status.getResult(), 0);
  EXPECT_TRUE(S_ISREG(status.st_mode));
  EXPECT_EQ(status.st_size, 10);

  ASSERT_TRUE(status("/tmp"));
  EXPECT_TRUE(S_ISDIR(status.st_mode));

  // a failure after a success clears the record
  EXPECT_FALSE(status("/nonexistent"));
  EXPECT_EQ(status.st_mode, 0u);
}

TEST(JStat, GlobalObject)
{
  TemporaryFile file("x");
  ASSERT_FALSE(file.name.empty());

  EXPECT_TRUE(getFileStatus(file.name.c_str()));
  EXPECT_FALSE(getFileStatus("a header text, not a file name"));
  EXPECT_TRUE(!getFileStatus);
}
