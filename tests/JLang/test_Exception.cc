/*
 * Checks that THROW builds a message of source location, line feed and inserted text, and that
 * nothing carries over from one message to the next. A test notes the line of its THROW, catches
 * the exception through caught, which returns the text of what(), and compares it with
 * message(line, text). Further tests spoil the message stream, nest one THROW inside another or
 * run threads together, and still expect complete text in default format.
 */
#include <iomanip>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "JLang/JException.hh"
#include "evt/Exception.hh"
#include "tests/JLang/JBarrier.hh"

using namespace JLANG;

namespace {

// Must equal the path that THROW puts before the line number, so moving or renaming the source
// means changing this text too.
const std::string FILE_NAME = "tests/JLang/test_Exception.cc";

/// Expected message of a THROW at the given line.
std::string message(int line, const std::string& text) { return FILE_NAME + ":" + std::to_string(line) + "\n" + text; }

/// Message of the exception thrown by the given function; empty when nothing is thrown.
template <class JException_t, class JFunction_t>
std::string caught(JFunction_t f)
{
  // An exception that is not a JException_t passes through to the test framework as a failure, so
  // the template argument also checks the thrown type.
  try {
    f();
  }
  catch (const JException_t& error) {
    return error.what();
  }
  return "";
}

int lastLine = 0;

/// Converts with a message of its own that is thrown and caught inside.
std::string convert(int value)
{
  try {
    lastLine = __LINE__; THROW(JValueOutOfRange, "inner " << value);
  }
  catch (const JException&) {
  }
  return "converted";
}

}  // namespace

TEST(JException, LocationLineFeedThenText)
{
  int line = 0;
  // The assignment and the THROW share one source line because __LINE__ must give the same number
  // to both; the capture by reference brings it out to message().
  const std::string what = caught<JException>([&] { line = __LINE__; THROW(JException, "value = " << 42 << ", name = " << std::string("x")); });

  EXPECT_EQ(what, message(line, "value = 42, name = x"));
  EXPECT_EQ(what.rfind("tests/JLang/", 0), 0u) << "location relative to the project root";
}

TEST(JException, EverySubclassCarriesItsMessage)
{
  int line = 0;
  std::string what;

  what = caught<JNullPointerException>([&] { line = __LINE__; THROW(JNullPointerException, "a"); });
  EXPECT_EQ(what, message(line, "a"));
  what = caught<JIndexOutOfRange>([&] { line = __LINE__; THROW(JIndexOutOfRange, "b"); });
  EXPECT_EQ(what, message(line, "b"));
  what = caught<JValueOutOfRange>([&] { line = __LINE__; THROW(JValueOutOfRange, "c"); });
  EXPECT_EQ(what, message(line, "c"));

  // caught as the base classes
  what = caught<JException>([&] { line = __LINE__; THROW(JIndexOutOfRange, "d"); });
  EXPECT_EQ(what, message(line, "d"));
  what = caught<std::exception>([&] { line = __LINE__; THROW(JValueOutOfRange, "e"); });
  EXPECT_EQ(what, message(line, "e"));
}

TEST(JException, MessagesDoNotShareText)
{
  int line1 = 0;
  int line2 = 0;

  const std::string first = caught<JException>([&] { line1 = __LINE__; THROW(JException, "a rather long first message"); });
  const std::string second = caught<JException>([&] { line2 = __LINE__; THROW(JException, "short"); });

  EXPECT_EQ(first, message(line1, "a rather long first message"));
  EXPECT_EQ(second, message(line2, "short"));
}

TEST(JException, MessageSurvivesReuseOfTheBuffer)
{
  int line = 0;

  try {
    line = __LINE__; THROW(JException, "kept");
  }
  catch (const JException& error) {
    // what() is read after the stream has been fetched again and written to, so the exception must
    // hold its own copy of the text.
    Exception::getOstream() << "something else";
    EXPECT_EQ(error.what(), message(line, "kept"));
  }
}

TEST(JException, BadInsertionSpoilsNoLaterMessage)
{
  const char* none = nullptr;
  int line = 0;

  // A null text and format manipulators in one message ...
  caught<JException>([&] { THROW(JException, "lost " << none << " text"); });
  caught<JException>([&] { THROW(JException, std::hex << std::showbase << std::setfill('*') << std::setw(8) << std::setprecision(2) << std::boolalpha << true); });

  // ... leave the next message complete and in default format.
  const std::string what = caught<JException>([&] { line = __LINE__; THROW(JException, 255 << ' ' << 3.14159265 << ' ' << true); });
  // Leftover settings would show here: hex with showbase would turn 255 into 0xff, precision 2
  // would give 3.1, and boolalpha would print true instead of 1.
  EXPECT_EQ(what, message(line, "255 3.14159 1"));
}

TEST(JException, NestedMessageDoesNotInterleave)
{
  int line = 0;

  // convert throws and catches while the outer message is still being put together, so its text
  // "inner 1" must not reach the outer one.
  const std::string what = caught<JException>([&] { line = __LINE__; THROW(JException, "outer " << convert(1) << " end"); });
  EXPECT_EQ(what, message(line, "outer converted end"));
  EXPECT_GT(lastLine, 0);
}

TEST(JException, MessageBufferIsClearedAtEachCall)
{
  std::ostringstream& out = Exception::getOstream();

  const char* none = nullptr;
  out << "old" << std::hex << std::uppercase << std::setprecision(2) << std::setw(5) << std::setfill('#') << none;

  ASSERT_TRUE(out.bad());

  std::ostringstream& again = Exception::getOstream();

  EXPECT_EQ(&again, &out);
  EXPECT_TRUE(again.good());
  EXPECT_EQ(again.str(), "");

  again << 255 << ' ' << 1.0 / 3.0 << ' ' << 7;
  EXPECT_EQ(again.str(), "255 0.333333 7");
}

TEST(JException, ThreadsBuildTheirOwnMessages)
{
  auto work = [](int id, int& failures) {
    for (int i = 0; i != 2000; ++i) {
      const std::string text = "thread " + std::to_string(id) + " message " + std::to_string(i);
      const std::string what = caught<JException>([&] { THROW(JException, "thread " << id << " message " << i); });
      // The line number is not recorded here, so just the tail of the message is compared; the
      // size test comes first because the unsigned subtraction would wrap for a shorter message.
      if (what.size() < text.size() || what.compare(what.size() - text.size(), text.size(), text) != 0) {
        ++failures;
      }
    }
  };

  std::vector<int> failures(4, 0);

  runTogether(static_cast<int>(failures.size()), [&](const int thread) { work(thread, failures[thread]); });

  EXPECT_EQ(failures, std::vector<int>(failures.size(), 0));
}
