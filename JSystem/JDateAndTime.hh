#ifndef JSYSTEM_JDATEANDTIME_HH
#define JSYSTEM_JDATEANDTIME_HH

#include <ctime>
#include <ostream>
#include <string>

namespace JSYSTEM {

/**
 * Calendar time in whole seconds since the epoch, with its date and time stamps.
 *
 * A default object holds the time of its construction, read with `time`.  Stamps are
 * given in local time, or in universal time when asked to.
 */
class JDateAndTime {
public:
  /// The current time.
  JDateAndTime() : seconds(std::time(nullptr)), microseconds(0), utc(false) {}

  /// The given time.
  explicit JDateAndTime(std::time_t t, int us = 0) : seconds(t), microseconds(us), utc(false) {}

  /// Reads the current time again.
  void update()
  {
    seconds = std::time(nullptr);
    microseconds = 0;
  }

  void set(std::time_t t, int us = 0)
  {
    seconds = t;
    microseconds = us;
  }

  std::time_t getSeconds() const { return seconds; }

  /// Part of a second, in microseconds; 0 for a time read with `time`.
  int getMicroseconds() const { return microseconds; }

  /// True when the stamps are in universal time, false for local time.
  bool isUTC() const { return utc; }

  void setUTC(bool option) { utc = option; }

  /// Date stamp "YYYY-MM-DD"; empty when the time cannot be converted.
  std::string getDate() const { return format("%Y-%m-%d"); }

  /// Time stamp "hh:mm:ss"; empty when the time cannot be converted.
  std::string getTime() const { return format("%H:%M:%S"); }

  /// Stamp "YYYY-MM-DD hh:mm:ss", followed by ".uuuuuu" when there is a part of a second.
  std::string toString() const
  {
    std::string buffer = format("%Y-%m-%d %H:%M:%S");

    if (!buffer.empty() && microseconds > 0 && microseconds < 1000000) {
      std::string fraction = std::to_string(microseconds);

      buffer += '.';
      buffer.append(6 - fraction.size(), '0');
      buffer += fraction;
    }

    return buffer;
  }

  friend std::ostream& operator<<(std::ostream& out, const JDateAndTime& object) { return out << object.toString(); }

private:
  std::string format(const char* layout) const
  {
    std::tm tm = {};

    // The re-entrant forms: objects of different threads do not share a result buffer.
    if ((utc ? gmtime_r(&seconds, &tm) : localtime_r(&seconds, &tm)) == nullptr) {
      return "";
    }

    char buffer[64];

    const std::size_t n = std::strftime(buffer, sizeof(buffer), layout, &tm);

    return std::string(buffer, n);
  }

  std::time_t seconds;
  int microseconds;
  bool utc;
};

/// Load time of the library; one object per process (see color_facets in JLang/JColorFacet.hh).
inline JDateAndTime getDateAndTime;

}  // namespace JSYSTEM

#endif
