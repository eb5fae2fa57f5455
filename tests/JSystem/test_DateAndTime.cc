/*
 * Checks the text and clock behaviour of JDateAndTime. Fixed second counts are compared with known
 * calendar texts in universal time, and with strftime in local time. The global getDateAndTime is
 * used as a stamp taken at program start, which later readings of the clock must not precede.
 */
#include <cstdlib>
#include <ctime>
#include <regex>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "JSystem/JDateAndTime.hh"

using namespace JSYSTEM;

TEST(JDateAndTime, LoadTimeStamp)
{
  const std::time_t now = std::time(nullptr);

  EXPECT_GT(getDateAndTime.getSeconds(), 0);
  EXPECT_LE(getDateAndTime.getSeconds(), now);
  // One day is the allowance for a long test run; a stamp of zero or of some fixed date would fall
  // below it.
  EXPECT_GT(getDateAndTime.getSeconds(), now - 24 * 3600) << "read when the program was loaded";
  EXPECT_EQ(getDateAndTime.getMicroseconds(), 0);
  EXPECT_FALSE(getDateAndTime.isUTC());

  EXPECT_TRUE(std::regex_match(getDateAndTime.toString(), std::regex(R"(\d{4}-\d{2}-\d{2} \d{2}:\d{2}:\d{2})")))
      << getDateAndTime.toString();
}

TEST(JDateAndTime, StampsInUniversalTime)
{
  // 951782400 is 11016 whole days after the epoch, the leap day of a century year. The second -1
  // lies just before the epoch and must not be taken for an error.
  const struct {
    std::time_t seconds;
    int microseconds;
    const char* date;
    const char* time;
    const char* text;
  } table[] = {
      {0, 0, "1970-01-01", "00:00:00", "1970-01-01 00:00:00"},
      {951782400, 0, "2000-02-29", "00:00:00", "2000-02-29 00:00:00"},
      {1234567890, 0, "2009-02-13", "23:31:30", "2009-02-13 23:31:30"},
      {1234567890, 42, "2009-02-13", "23:31:30", "2009-02-13 23:31:30.000042"},
      {-1, 0, "1969-12-31", "23:59:59", "1969-12-31 23:59:59"},
  };

  for (const auto& entry : table) {
    JDateAndTime object(entry.seconds, entry.microseconds);
    // Without this the texts would depend on the time zone of the machine.
    object.setUTC(true);

    EXPECT_EQ(object.getDate(), entry.date);
    EXPECT_EQ(object.getTime(), entry.time);
    EXPECT_EQ(object.toString(), entry.text);

    std::ostringstream out;
    out << object;
    EXPECT_EQ(out.str(), entry.text);
  }
}

TEST(JDateAndTime, LocalTimeAndUpdate)
{
  JDateAndTime object(1234567890);

  std::tm tm = {};
  const std::time_t t = 1234567890;
  ASSERT_NE(localtime_r(&t, &tm), nullptr);
  char buffer[32];
  std::strftime(buffer, sizeof(buffer), "%Y-%m-%d %H:%M:%S", &tm);

  EXPECT_EQ(object.toString(), buffer);

  object.update();
  EXPECT_GE(object.getSeconds(), getDateAndTime.getSeconds());
}

TEST(JDateAndTime, TimeOutsideTheCalendarGivesEmptyStamp)
{
  // 2^62 seconds are some 146 thousand million years, more than the int year of std::tm can hold,
  // so the conversion to a calendar date fails.
  JDateAndTime object(static_cast<std::time_t>(1) << 62);
  object.setUTC(true);

  EXPECT_EQ(object.toString(), "");
  EXPECT_EQ(object.getDate(), "");
}
