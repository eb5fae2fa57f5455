/*
 * Drives the string facet directly on string buffers, then through streams that carry it in their
 * locale, and ends with the string stream that takes over the text of another stream. The facet
 * reports through a state word that the caller passes in, so the tests compare that word along
 * with the text and the characters left in the buffer. The string stream drains the outside stream
 * when it is built and gives its failure bits back when it is destroyed or when handBackState is
 * called. For that reason many tests close an inner block before they look at the outside stream.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <ios>
#include <locale>
#include <sstream>
#include <streambuf>
#include <string>
#include <typeinfo>

#include <sys/stat.h>
#include <unistd.h>

#include "JLang/JEquationFacet.hh"
#include "JLang/JEquationParameters.hh"
#include "JLang/JException.hh"
#include "JLang/JLangToolkit.hh"
#include "JLang/JStreamState.hh"
#include "JLang/JString.hh"
#include "JLang/JStringFacet.hh"
#include "JLang/JStringStream.hh"

using namespace JLANG;

namespace {

const std::ios_base::iostate good = std::ios_base::goodbit;
const std::ios_base::iostate eof = std::ios_base::eofbit;
const std::ios_base::iostate fail = std::ios_base::failbit;

/** Runs one input operation of a facet on a string buffer; returns the rest of the input. */
struct FacetInput {
  std::stringbuf buffer;
  std::istringstream format;  // supplies the field width
  std::ios_base::iostate state = good;
  JStringFacet facet;

  explicit FacetInput(const std::string& text) : buffer(text) {}

  // Empties the buffer, so a second call returns an empty text. The character is kept as an int
  // until it has been compared with EOF, since a byte 0xFF in a signed char would look like the
  // end.
  std::string rest() {
    std::string text;
    for (int c = buffer.sbumpc(); c != EOF; c = buffer.sbumpc()) {
      text.push_back(static_cast<char>(c));
    }
    return text;
  }
};

// The locale takes charge of the new facet, so nothing is deleted here. The stream is moved out to
// the caller and keeps its locale.
std::ostringstream withStringFacet() {
  std::ostringstream out;
  out.imbue(std::locale(out.getloc(), new JStringFacet()));
  return out;
}

/** Output buffer that accepts a fixed number of characters and refuses the rest. */
class LimitedBuffer : public std::streambuf {
public:
  // No put area is set up, so every character passes through overflow and is counted there.
  explicit LimitedBuffer(std::size_t n) : room(n) {}
  std::string text;

protected:
  int_type overflow(int_type c) override {
    // A call with end-of-file carries no character. It is answered with success and uses up no
    // room.
    if (traits_type::eq_int_type(c, traits_type::eof())) {
      return traits_type::not_eof(c);
    }
    if (room == 0) {
      // Returning end-of-file is how a buffer tells the writer that the character was refused.
      // With room for 4 characters, the fifth ends up here.
      return traits_type::eof();
    }
    --room;
    text.push_back(traits_type::to_char_type(c));
    return c;
  }

private:
  std::size_t room;
};

// A value whose insertion always sets the fail bit, used to drive valueOf into its error path.
struct Unwritable {};

std::ostream& operator<<(std::ostream& out, const Unwritable&) {
  out.setstate(std::ios_base::failbit);
  return out;
}

/** A scratch directory, removed with its files. */
class ScratchDirectory {
public:
  ScratchDirectory() {
    std::string pattern = ::testing::TempDir() + "jlang_XXXXXX";
    // mkdtemp replaces the six X characters in place, which is why it gets the writable characters
    // of the string. When it fails, the path is left empty.
    path = ::mkdtemp(&pattern[0]) ? pattern : std::string();
  }
  // The files go first, because rmdir removes a directory only when it is empty.
  ~ScratchDirectory() {
    for (const std::string& file : files) {
      std::remove(file.c_str());
    }
    ::rmdir(path.c_str());
  }
  std::string file(const std::string& name, const std::string& content) {
    const std::string name_ = path + "/" + name;
    // The temporary stream is destroyed at the end of the statement, which writes out and closes
    // the file before its name is returned to the caller.
    std::ofstream(name_) << content;
    files.push_back(name_);
    return name_;
  }
  std::string fifo(const std::string& name) {
    const std::string name_ = path + "/" + name;
    ::mkfifo(name_.c_str(), 0600);
    // The pipe is listed like a regular file, so the destructor removes it too.
    files.push_back(name_);
    return name_;
  }
  std::string path;

private:
  std::vector<std::string> files;
};

}  // namespace

// --- reading ----------------------------------------------------------------------------------

TEST(JStringFacet, GetReadsTheWholeTextLineFeedsIncluded) {
  // The width of a new stream is 0, which get takes as no limit, so blanks and line feeds are read
  // like other characters. Reaching the end after at least one character gives end-of-file without
  // a failure.
  FacetInput input("a b\nc");
  std::string text = "old";
  input.facet.get(input.buffer, input.format, input.state, text);
  EXPECT_EQ(text, "a b\nc");
  EXPECT_EQ(input.state, eof);
}

TEST(JStringFacet, GetStopsAtTheFieldWidth) {
  FacetInput input("a b\nc");
  // The limit counts characters, not words: 2 takes "a" and the blank. The end is not touched, so
  // the state stays good.
  input.format.width(2);
  std::string text;
  input.facet.get(input.buffer, input.format, input.state, text);
  EXPECT_EQ(text, "a ");
  EXPECT_EQ(input.state, good);
  EXPECT_EQ(input.rest(), "b\nc");
}

TEST(JStringFacet, GetWithNegativeWidthHasNoLimit) {
  FacetInput input("abc def");
  input.format.width(-3);
  std::string text;
  input.facet.get(input.buffer, input.format, input.state, text);
  EXPECT_EQ(text, "abc def");
  EXPECT_EQ(input.state, eof);
}

TEST(JStringFacet, GetAtEndFailsAndKeepsTheText) {
  // Nothing can be extracted here, which adds the fail bit and leaves the old text in place.
  FacetInput input("");
  std::string text = "old";
  input.facet.get(input.buffer, input.format, input.state, text);
  EXPECT_EQ(text, "old");
  EXPECT_EQ(input.state, eof | fail);
}

TEST(JStringFacet, GetlineReadsOneLineAndConsumesItsLineFeed) {
  FacetInput input("first line\nsecond\n");
  std::string text;
  input.facet.getline(input.buffer, input.state, text);
  EXPECT_EQ(text, "first line");
  EXPECT_EQ(input.state, good);
  // The line feed is taken from the buffer but not stored, so the next call starts at "second".
  EXPECT_EQ(input.rest(), "second\n");
}

TEST(JStringFacet, GetlineAtEndAddsEndOfFileAndFail) {
  FacetInput input("");
  input.state = std::ios_base::badbit;  // the state word is not cleared first
  std::string text = "old";
  input.facet.getline(input.buffer, input.state, text);
  EXPECT_EQ(text, "old");
  EXPECT_EQ(input.state, std::ios_base::badbit | eof | fail);
}

TEST(JStringFacet, StreamGetlineSetsEndOfFileOnlyWhenExhausted) {
  const JStringFacet facet;
  std::istringstream in("one\ntwo");
  std::string text;

  facet.getline(in, text);
  EXPECT_EQ(text, "one");
  EXPECT_EQ(in.rdstate(), good);

  // The last line has no line feed, so reading it runs into the end: end-of-file, but no failure.
  // The third call finds no character at all, fails and keeps "two".
  facet.getline(in, text);
  EXPECT_EQ(text, "two");
  EXPECT_EQ(in.rdstate(), eof);

  facet.getline(in, text);
  EXPECT_EQ(text, "two");
  EXPECT_EQ(in.rdstate(), eof | fail);
}

TEST(JStringFacet, IgnoreSkipsTheLineAndTheEmptyLinesAfterIt) {
  FacetInput input("# comment\n\n\ntext line\n");
  input.facet.ignore(input.buffer);
  EXPECT_EQ(input.rest(), "text line\n");
}

TEST(JStringFacet, IgnoreAlwaysEndsAtLineFeedWhateverTheSyntax) {
  std::stringbuf buffer("# x;y\nz");
  // The end of line of this facet is ";", yet ignore passes over "x;y" up to the line feed and
  // leaves the buffer at "z".
  const JEquationFacet facet(JEquationParameters("=", ";", "", "#"));
  facet.ignore(buffer);
  EXPECT_EQ(buffer.sgetc(), 'z');
}

// --- facets in a locale -------------------------------------------------------------------------

TEST(JStringFacet, StringAndEquationFacetShareOneLocaleSlot) {
  // Both facet types use the same locale id, so installing one replaces the other. A lookup also
  // checks the type of the object it finds: an equation facet answers for both types, a string
  // facet only for its own.
  const std::locale plain;
  EXPECT_FALSE(std::has_facet<JStringFacet>(plain));

  const std::locale withString(plain, new JStringFacet());
  EXPECT_TRUE(std::has_facet<JStringFacet>(withString));
  EXPECT_FALSE(std::has_facet<JEquationFacet>(withString));
  EXPECT_THROW(std::use_facet<JEquationFacet>(withString), std::bad_cast);

  const std::locale withEquation(withString, new JEquationFacet(JEquationParameters(":", "\n", "", "")));
  EXPECT_TRUE(std::has_facet<JEquationFacet>(withEquation));
  EXPECT_TRUE(std::has_facet<JStringFacet>(withEquation));
  EXPECT_EQ(std::use_facet<JEquationFacet>(withEquation).getSeparator(), ":");

  const std::locale replaced(withEquation, new JStringFacet());
  EXPECT_FALSE(std::has_facet<JEquationFacet>(replaced));
}

TEST(JStringFacet, CloneKeepsTheDynamicTypeAndTheParameters) {
  const JEquationFacet facet(JEquationParameters("=", ";", ".", "#", '[', ']', "\t", "//"));
  // The locale takes the clone and keeps it alive, so the reference obtained below is valid as
  // long as loc exists.
  const std::locale loc(std::locale(), facet.clone());
  const JEquationFacet& copy = std::use_facet<JEquationFacet>(loc);
  EXPECT_EQ(copy.getEndOfLine(), ";");
  EXPECT_EQ(copy.getLeftBracket(), '[');
  EXPECT_EQ(copy.getComment(), "//");

  const std::locale plain(std::locale(), JStringFacet().clone());
  EXPECT_TRUE(std::has_facet<JStringFacet>(plain));
  EXPECT_FALSE(std::has_facet<JEquationFacet>(plain));
}

// --- writing ----------------------------------------------------------------------------------

TEST(JString, WrittenWithoutFacetLikeAStandardString) {
  std::ostringstream out;
  out.width(6);
  // Without the facet the output follows the standard rule, which sets the width back to 0 after
  // use. Through the facet the width stays, as the next test shows.
  out << JString("abc");
  EXPECT_EQ(out.str(), "   abc");
  EXPECT_EQ(out.width(), 0);
}

TEST(JString, WrittenThroughTheStringFacetWithFillAndAdjustment) {
  struct Case {
    std::ios_base::fmtflags adjustment;
    std::streamsize width;
    std::string expected;
  };
  // A width of 6 leaves 6 - 3 = 3 places for the fill character, before the text for right and
  // after it for left. A width of 2 is smaller than the text and does not shorten it.
  const Case cases[] = {
      {std::ios_base::right, 6, "***abc"},
      {std::ios_base::left, 6, "abc***"},
      {std::ios_base::fmtflags(), 6, "abc"},  // neither flag: no fill
      {std::ios_base::right, 2, "abc"},
      {std::ios_base::right, -6, "abc"},  // a negative width asks for no fill
      {std::ios_base::left, -1, "abc"},
  };
  for (const Case& c : cases) {
    std::ostringstream out = withStringFacet();
    // The third argument clears both adjustment flags first, so the case with no flag really runs
    // with neither of them set.
    out.setf(c.adjustment, std::ios_base::adjustfield);
    out.fill('*');
    out.width(c.width);
    out << JString("abc");
    EXPECT_EQ(out.str(), c.expected) << "width " << c.width;
    EXPECT_EQ(out.width(), c.width) << "the width is not reset";
    EXPECT_TRUE(out.good());
  }
}

TEST(JString, RefusedOutputStopsSilently) {
  LimitedBuffer buffer(4);
  std::ostream out(&buffer);
  out.imbue(std::locale(out.getloc(), new JStringFacet()));
  out.setf(std::ios_base::right, std::ios_base::adjustfield);
  out.fill('-');
  // Right adjustment asks for 1000000 - 3 = 999997 fill characters ahead of the text. The buffer
  // takes four and refuses the fifth, after which nothing more is written, not even the text. The
  // stream is not told, so it stays good.
  out.width(1000000);
  out << JString("abc");
  EXPECT_EQ(buffer.text, "----");
  EXPECT_TRUE(out.good());
}

TEST(JString, ValueOf) {
  EXPECT_EQ(JString::valueOf(std::string("a text  ")), "a text  ");
  EXPECT_EQ(JString::valueOf(42), "42");
  EXPECT_EQ(JString::valueOf(0.25), "0.25");
  // The default precision of six digits turns 100000000 into the exponent form.
  EXPECT_EQ(JString(1e8), "1e+08");
  EXPECT_EQ(JString(std::string("copy")), "copy");

  try {
    JString::valueOf(Unwritable());
    FAIL() << "no exception";
  } catch (const JException& error) {
    const std::string message = error.what();
    // The message starts with the file name and a colon, and its own text begins after the first
    // line feed. Cutting at these two places keeps the test independent of the line at which the
    // exception is thrown.
    EXPECT_EQ(message.substr(0, message.find(':')), "JLang/JString.hh");
    EXPECT_EQ(message.substr(message.find('\n') + 1), "JString::valueOf()");
  }
}

TEST(JString, WhiteSpaceManipulator) {
  std::ostringstream plain;
  plain << white_space << 'x';
  EXPECT_EQ(plain.str(), " x");

  // Of the white space characters of the facet, here a tab and a blank, the first is written. The
  // width of 5 adds no fill to it.
  const JEquationParameters tab(":", "\n", "", "", '(', ')', "\t ");
  std::ostringstream withTab;
  withTab.imbue(std::locale(withTab.getloc(), new JEquationFacet(tab)));
  withTab.width(5);
  withTab << white_space;
  EXPECT_EQ(withTab.str(), "\t");

  // An empty list of white space characters falls back to a blank, as does a stream without an
  // equation facet.
  const JEquationParameters none(":", "\n", "", "", '(', ')', "");
  std::ostringstream withNone;
  withNone.imbue(std::locale(withNone.getloc(), new JEquationFacet(none)));
  withNone << white_space;
  EXPECT_EQ(withNone.str(), " ");

  std::ostringstream withString = withStringFacet();  // a string facet carries no white space
  withString << white_space;
  EXPECT_EQ(withString.str(), " ");
}

// --- stream state and string stream ------------------------------------------------------------

TEST(JStringStream, TakesOverTheRestOfTheStream) {
  // White space ahead of the text is skipped, line feeds included, while the white space at its
  // end is kept.
  std::istringstream in("  \n\t abc def\nghi \n");
  {
    JStringStream buffer(in);
    EXPECT_EQ(buffer.str(), "abc def\nghi \n");
    std::string word;
    buffer >> word;
    EXPECT_EQ(word, "abc");
  }
  EXPECT_EQ(in.rdbuf()->sgetc(), EOF);
  // The characters were drained from the buffer without marking the outside stream, so its state
  // is still good although nothing is left to read.
  EXPECT_EQ(in.rdstate(), good);
}

TEST(JStringStream, OverAnExhaustedStreamIsEmptyAndTheStreamCarriesTheSentryBits) {
  // Skipping the blanks reaches the end of the input, which sets both bits on the outside stream
  // already during construction.
  std::istringstream in("   ");
  {
    JStringStream buffer(in);
    EXPECT_EQ(buffer.str(), "");
    EXPECT_EQ(in.rdstate(), eof | fail);
  }
  EXPECT_EQ(in.rdstate(), eof | fail);
}

TEST(JStringStream, OverAFailedStreamStartsFailed) {
  std::istringstream in("1 2");
  // The failure is passed on to the new stream, and no text is taken from the old one.
  in.setstate(fail);
  JStringStream buffer(in);
  EXPECT_TRUE(buffer.fail());
  EXPECT_EQ(buffer.str(), "");
}

TEST(JStringStream, FailureReachesTheOutsideStreamOnlyOnDestruction) {
  std::istringstream in("word");
  {
    JStringStream buffer(in);
    int number = 0;
    // "word" is not a number, so the inner stream fails. The outside stream stays good until the
    // block closes.
    buffer >> number;
    EXPECT_TRUE(buffer.fail());
    EXPECT_EQ(in.rdstate(), good);
  }
  EXPECT_TRUE(in.fail());
}

TEST(JStringStream, HandBackStateEarly) {
  std::istringstream in("word");
  JStringStream buffer(in);
  int number = 0;
  buffer >> number;
  buffer.handBackState();
  EXPECT_TRUE(in.fail());
}

TEST(JStringStream, DestructionWithExceptionsEnabledDoesNotThrow) {
  std::istringstream in("word");
  // With these bits enabled, setting the fail bit on the outside stream raises an exception. One
  // that left a destructor would end the program, so the bit has to arrive without it.
  in.exceptions(std::ios_base::failbit | std::ios_base::badbit);
  EXPECT_NO_THROW({
    JStringStream buffer(in);
    int number = 0;
    buffer >> number;
  });
  EXPECT_TRUE(in.fail());
}

TEST(JStringStream, EarlyHandBackGivesTheOrdinaryFailure) {
  std::istringstream in("word");
  in.exceptions(std::ios_base::failbit);
  JStringStream buffer(in);
  int number = 0;
  buffer >> number;
  // The bit is set before the exception is raised, so the outside stream is failed afterwards even
  // though the call did not return.
  EXPECT_THROW(buffer.handBackState(), std::ios_base::failure);
  EXPECT_TRUE(in.fail());
}  // the destructor hands nothing back twice and throws nothing

TEST(JStringStream, ExceptionFromItsOwnSentryStillHandsBack) {
  std::istringstream in("");
  in.exceptions(std::ios_base::failbit);
  // The exception leaves the constructor, so the destructor of buffer itself does not run. The
  // outside stream must still end up failed.
  EXPECT_THROW(JStringStream buffer(in), std::ios_base::failure);
  EXPECT_TRUE(in.fail());
}

TEST(JStreamState, InnerStreamTakesTheOutsideBitsAndGivesItsOwnBack) {
  std::istringstream outside("x");
  std::istringstream inside("y");
  // The inner stream starts with this bit. At the end of the block its own bad bit is added to the
  // outside stream, which then holds both.
  outside.setstate(eof);
  {
    JStreamState state(outside, inside);
    EXPECT_EQ(inside.rdstate(), eof);
    inside.setstate(std::ios_base::badbit);
    EXPECT_EQ(outside.rdstate(), eof);
  }
  EXPECT_EQ(outside.rdstate(), eof | std::ios_base::badbit);
}

TEST(JStringStream, LoadReadsTheFileThatTheTextNames) {
  ScratchDirectory scratch;
  const std::string path = scratch.file("header.txt", "start_run: 7\nend_event:\n");

  // The blanks ahead of the path are skipped on construction, so what remains is exactly the file
  // name. After load the content of the file stands in its place and is read from the beginning.
  std::istringstream in("  \n" + path);
  JStringStream buffer(in);
  buffer.load();
  EXPECT_EQ(buffer.str(), "start_run: 7\nend_event:\n");
  std::string word;
  buffer >> word;
  EXPECT_EQ(word, "start_run:");
}

TEST(JStringStream, LoadLeavesTextsThatNameNoOpenableFile) {
  ScratchDirectory scratch;
  const std::string path = scratch.file("header.txt", "start_run: 7\n");
  const std::string pipe = scratch.fifo("pipe");

  // For each of these load must give up without touching anything: the buffer keeps its text whole
  // and stays good, so it can still be read as ordinary text.
  const std::string texts[] = {
      path + "\n",                      // the whole text is the name
      scratch.path + "/missing",        //
      path + std::string(1, '\0') + "x",  // would be cut short at the NUL
      pipe,                             // would block without a writer
      "/dev/zero",                      // would never end
      std::string(100000, 'a'),         // too long for a name
  };
  for (const std::string& text : texts) {
    std::istringstream in(text);
    JStringStream buffer(in);
    buffer.load();
    EXPECT_EQ(buffer.str(), text);
    EXPECT_TRUE(buffer.good());
  }
}

TEST(JStringStream, LoadOfAFileWithoutCharactersLeavesItEmptyAndFailed) {
  ScratchDirectory scratch;
  // A directory may be opened for reading but gives no characters, so it is expected to end like
  // the empty file.
  const std::string texts[] = {scratch.file("empty.txt", ""), scratch.path};
  for (const std::string& text : texts) {
    std::istringstream in(text);
    {
      JStringStream buffer(in);
      buffer.load();
      EXPECT_EQ(buffer.str(), "");
      EXPECT_TRUE(buffer.fail());
    }
    EXPECT_TRUE(in.fail());
  }
}

TEST(JStringStream, LoadKeepsTheStateFlags) {
  ScratchDirectory scratch;
  const std::string path = scratch.file("values.txt", "1 2");

  std::istringstream in(path);
  JStringStream buffer(in);
  std::string name;
  // Reading the name runs to the end of the text and sets the end-of-file bit. load replaces the
  // text but not the state, so the bit is still there, and has to be cleared before the new text
  // can be read.
  buffer >> name;
  EXPECT_TRUE(buffer.eof());
  buffer.load();
  EXPECT_EQ(buffer.str(), "1 2");
  EXPECT_TRUE(buffer.eof());
}

// --- locale of a stream only ---------------------------------------------------------------------

TEST(JLangToolkit, ImbueStreamKeepsBufferStateAndExceptionMask) {
  const std::ios_base::iostate masks[] = {good, std::ios_base::badbit, std::ios_base::badbit | fail};
  for (const std::ios_base::iostate mask : masks) {
    std::istringstream in("word more");
    in.setstate(eof);
    // None of the masks holds the end-of-file bit that is already set, so this call does not
    // throw.
    in.exceptions(mask);
    // The cast selects rdbuf of the base class, which returns the buffer in use. The member of the
    // string stream hides it and returns the stream's own buffer.
    std::streambuf* const buffer = static_cast<std::ios&>(in).rdbuf();

    EXPECT_NO_THROW(imbueStream(in, std::locale(in.getloc(), new JStringFacet()))) << "mask " << mask;
    EXPECT_TRUE(std::has_facet<JStringFacet>(in.getloc()));
    // The imbue member of a stream would hand the locale to the buffer as well.
    EXPECT_FALSE(std::has_facet<JStringFacet>(buffer->getloc())) << "the buffer keeps its locale";
    EXPECT_EQ(static_cast<std::ios&>(in).rdbuf(), buffer);
    EXPECT_EQ(in.rdstate(), eof);
    EXPECT_EQ(in.exceptions(), mask);

    // With the end-of-file bit still set, the next read would fail without looking at the buffer.
    in.clear();
    std::string word;
    in >> word;
    EXPECT_EQ(word, "word");
  }
}
