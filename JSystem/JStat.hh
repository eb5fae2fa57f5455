#ifndef JSYSTEM_JSTAT_HH
#define JSYSTEM_JSTAT_HH

#include <cerrno>
#include <cstring>
#include <string>

#include <sys/stat.h>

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

/// File-status object, one per process (see color_facets in JLang/JColorFacet.hh); it is
/// one shared query object, so threads query through a JStat of their own.
inline JStat getFileStatus;

}  // namespace JSYSTEM

#endif
