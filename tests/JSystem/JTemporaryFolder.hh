#ifndef TESTS_JSYSTEM_JTEMPORARYFOLDER_HH
#define TESTS_JSYSTEM_JTEMPORARYFOLDER_HH

#include <stdlib.h>

#include <filesystem>
#include <string>
#include <system_error>

#include <gtest/gtest.h>

namespace JSYSTEM {

/**
 * A folder of a test's own: made with mkdtemp under the test framework's temporary folder,
 * removed with everything in it when the object goes.  Tests of different processes and
 * threads never share a file name.
 */
class JTemporaryFolder {
public:
  explicit JTemporaryFolder(const std::string& stem = "jokrav")
  {
    std::string pattern = ::testing::TempDir();
    if (!pattern.empty() && pattern.back() != '/') {
      pattern += '/';
    }
    pattern += stem + "_XXXXXX";
    if (::mkdtemp(&pattern[0]) != nullptr) {
      path = pattern;
    }
  }

  JTemporaryFolder(const JTemporaryFolder&) = delete;
  JTemporaryFolder& operator=(const JTemporaryFolder&) = delete;

  ~JTemporaryFolder()
  {
    if (!path.empty()) {
      std::error_code error;
      std::filesystem::remove_all(path, error);
    }
  }

  /// False when the folder could not be made.
  bool is_valid() const { return !path.empty(); }

  /// The folder, without a trailing '/'.
  const std::string& getPath() const { return path; }

  /// The path of a file in the folder.
  std::string operator/(const std::string& name) const { return path + "/" + name; }

private:
  std::string path;
};

}  // namespace JSYSTEM

#endif
