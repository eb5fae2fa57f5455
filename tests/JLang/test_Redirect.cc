/*
 * Swaps the buffer of a stream inside a block and looks at the stream again after the block. The
 * input tests check that reading resumes where it stopped and that failures met inside the block
 * are gone. The output tests spread single letters over several string streams and compare what
 * each one received. The redirections stand in blocks of their own because their destructors do
 * the restoring. The last two tests cover the null stream, which ends every read at once and
 * accepts any amount of output.
 */
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "JLang/JNullStream.hh"
#include "JLang/JRedirectStream.hh"
#include "JLang/JRedirectString.hh"

using namespace JLANG;

TEST(JRedirectString, ReadsTheTextThenReturns)
{
  std::istringstream in("first second");
  std::string word;

  in >> word;
  ASSERT_EQ(word, "first");

  {
    JRedirectString redirect(in, "inner");

    EXPECT_TRUE(redirect.getStatus());
    EXPECT_TRUE(static_cast<bool>(redirect));
    // This read runs into the end of "inner", which sets the end-of-file bit but not the fail bit,
    // so the stream still converts to true. Only the next read fails.
    EXPECT_TRUE(in >> word);
    EXPECT_EQ(word, "inner");
    EXPECT_FALSE(in >> word);  // end of the text
    EXPECT_TRUE(in.eof());
  }

  EXPECT_TRUE(in.good());
  EXPECT_TRUE(in >> word);
  EXPECT_EQ(word, "second");
}

TEST(JRedirectString, FailureDoesNotOutlastTheRedirection)
{
  std::istringstream in("12 13");
  int value = 0;

  {
    JRedirectString redirect(in, "abc");
    EXPECT_FALSE(in >> value);
  }

  // The failed read took its characters from "abc", so the number 12 is still waiting in the
  // original text and comes out below.
  EXPECT_TRUE(in.good());
  EXPECT_TRUE(in >> value);
  EXPECT_EQ(value, 12);

  {
    JRedirectString redirect(in, "x");  // a second value after the failed one
    char c = 0;
    EXPECT_TRUE(in >> c);
    EXPECT_EQ(c, 'x');
  }

  EXPECT_TRUE(in >> value);
  EXPECT_EQ(value, 13);
}

TEST(JRedirectString, NestsAndRestoresOnException)
{
  std::istringstream in("outer");
  std::string word;

  // The throw unwinds the block, so the destructor of first has put the old buffer back before the
  // handler is entered.
  try {
    JRedirectString first(in, "one two");
    in >> word;
    EXPECT_EQ(word, "one");
    {
      JRedirectString second(in, "nested");
      in >> word;
      EXPECT_EQ(word, "nested");
    }
    in >> word;
    EXPECT_EQ(word, "two");
    throw 1;
  }
  catch (int) {
  }

  in >> word;
  EXPECT_EQ(word, "outer");
}

TEST(JRedirectString, RestoringAMissingBufferDoesNotThrow)
{
  std::istream in(nullptr);

  try {
    // The mask is stored before the exception is raised, so the bad bit stays enabled after the
    // catch. Restoring the null buffer therefore raises again, inside a destructor.
    in.exceptions(std::ios::badbit);  // throws at once: the stream has no buffer
  }
  catch (const std::ios::failure&) {
  }

  {
    JRedirectString redirect(in, "text");
    std::string word;
    in >> word;
    EXPECT_EQ(word, "text");
  }  // restores the null buffer, which sets the bad bit

  EXPECT_EQ(in.rdbuf(), nullptr);
  EXPECT_TRUE(in.bad());
}

TEST(JRedirectStream, WritesIntoTheTarget)
{
  std::ostringstream out;
  std::ostringstream target;

  out << "a";
  {
    JRedirectStream redirect(out, target);

    EXPECT_TRUE(redirect.getStatus());
    out << "b" << 42;
    {
      std::ostringstream inner;
      JRedirectStream nested(out, inner);
      out << "c";
      EXPECT_EQ(inner.str(), "c");
    }
    out << "d";
  }
  out << "e";

  EXPECT_EQ(out.str(), "ae");
  EXPECT_EQ(target.str(), "b42d");
}

TEST(JRedirectStream, StateIsResetAtTheEnd)
{
  std::ostringstream out;
  {
    JRedirectStream redirect(out, null);
    out << "dropped";
    // Writing to the null stream does not fail by itself, so the failure is set by hand to have
    // something to reset.
    out.setstate(std::ios::failbit);
  }
  EXPECT_TRUE(out.good());
  out << "kept";
  EXPECT_EQ(out.str(), "kept");
}

TEST(JNullStream, ReadingFailsWritingSucceeds)
{
  {
    JNullStream stream;
    std::string word;

    EXPECT_FALSE(stream >> word);
    EXPECT_TRUE(stream.eof());
    EXPECT_TRUE(stream.fail());
  }
  {
    JNullStream stream;

    for (int i = 0; i != 10000; ++i) {
      stream << "some text " << i << ' ' << 1.5 << '\n';
    }
    stream << std::string(100000, 'x') << std::flush;
    stream.put(static_cast<char>(0xFF));  // a byte that reads as end-of-file in a signed char
    EXPECT_TRUE(stream.good());

    // one stream state: a failed read refuses output until the state is cleared
    int value = 0;
    EXPECT_FALSE(stream >> value);
    stream << "refused";
    EXPECT_TRUE(stream.fail());
    stream.clear();
    stream << "accepted";
    EXPECT_TRUE(stream.good());
  }
}

TEST(JNullStream, GlobalStreamAndLocale)
{
  EXPECT_TRUE(null.good());

  const std::locale locale = null.getloc();
  null.imbue(locale);
  EXPECT_EQ(null.sync(), 0);

  std::istream in(null.rdbuf());
  char c = 0;
  EXPECT_FALSE(in >> c);
  EXPECT_TRUE(null.good()) << "a stream over the buffer keeps a state of its own";
}
