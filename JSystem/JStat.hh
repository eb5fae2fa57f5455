#ifndef JSYSTEM_JSTAT_HH
#define JSYSTEM_JSTAT_HH

#include <cerrno>
#include <cstring>
#include <string>

#include <linux/magic.h>
#include <sys/stat.h>
#include <sys/vfs.h>

#include "JLang/JAbstractObjectStatus.hh"

namespace JSYSTEM {

/**
 * File-status query: applied to a file name it runs `stat` on it and keeps the record
 * (mode, size, times) and the outcome.  The object tests true after a successful query.
 */
class JStat : public JLANG::JAbstractObjectStatus, public stat {
public:
  /// Outcome before any query: not a file.
  static constexpr int NO_QUERY = -1;

  JStat() : stat(), result(NO_QUERY) {}

  /**
   * Queries the status of the named file.
   *
   * \return this object; its outcome is 0 on success, otherwise the system error number
   */
  JStat& operator()(const char* file_name)
  {
    struct stat& record = *this;

    if (file_name == nullptr) {
      result = EFAULT;
    }
    else if (::stat(file_name, &record) == 0) {
      result = 0;
      return *this;
    }
    else {
      result = errno;
    }

    std::memset(&record, 0, sizeof(record));  // no stale record after a failure

    return *this;
  }

  JStat& operator()(const std::string& file_name) { return (*this)(file_name.c_str()); }

  /// 0 after a successful query, otherwise the system error number of the failed one.
  int getResult() const { return result; }

  bool getStatus() const override { return result == 0; }

private:
  int result;
};

/**
 * Whether an open file lies on one of the kernel's virtual file systems: procfs, sysfs,
 * debugfs, tracefs, the cgroup file systems, or the devtmpfs of /dev.  Their files report
 * sizes that say nothing of their content (0 for files of any length, or none at all), so
 * they are never read as data.  devtmpfs reports the type of tmpfs; it is recognised as the
 * file system of /dev itself.  A file whose file system cannot be queried counts as virtual.
 *
 * \param fd     descriptor of the open file
 * \param status the file's status (fstat of fd)
 */
inline bool is_virtual_file_system(const int fd, const struct stat& status)
{
  struct statfs system;

  if (::fstatfs(fd, &system) != 0) {
    return true;
  }

  switch (static_cast<unsigned long>(system.f_type)) {
    case PROC_SUPER_MAGIC:
    case SYSFS_MAGIC:
    case DEBUGFS_MAGIC:
    case TRACEFS_MAGIC:
    case CGROUP_SUPER_MAGIC:
    case CGROUP2_SUPER_MAGIC:
      return true;
    case TMPFS_MAGIC:
    case RAMFS_MAGIC: {
      struct stat dev;
      return ::stat("/dev", &dev) == 0 && dev.st_dev == status.st_dev;
    }
    default:
      return false;
  }
}

/// File-status object, one per process (see color_facets in JLang/JColorFacet.hh); it is
/// one shared query object, so threads query through a JStat of their own.
inline JStat getFileStatus;

}  // namespace JSYSTEM

#endif
