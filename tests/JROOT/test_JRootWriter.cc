/*
 * Checks the writer that turns objects into equations of key and value on a stream, or into bare
 * value texts. A named object goes out as one value when the option is true; otherwise its path
 * grows member by member until the registry has a streamer, so the registry decides how long the
 * keys become. JRecordingWriter overrides the put of a single equation and so collects what a
 * plain writer would print. The remaining tests follow formatting, failures and locale between the
 * writer and its target, with two buffers that refuse characters to bring the failures about.
 */
#include <gtest/gtest.h>

#include <ios>
#include <iostream>
#include <locale>
#include <sstream>
#include <streambuf>
#include <string>
#include <vector>

#include "JLang/JEquation.hh"
#include "JLang/JEquationParameters.hh"
#include "JLang/JNullStream.hh"
#include "JLang/JRedirectString.hh"
#include "JLang/JStringFacet.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JOKravDictionary.hh"
#include "JROOT/JRootDictionary.hh"
#include "JROOT/JRootReader.hh"
#include "JROOT/JRootWriter.hh"
#include "tests/JROOT/JRootTestClasses.hh"

using namespace JROOT;
using JLANG::JType;

namespace {

const JRootDictionary_t& getHeaderDictionary() { return JOKRAV::JOKravDictionary::getInstance(); }

/** A writer that keeps its equations instead of writing them, as the header-map writer does. */
class JRecordingWriter : public JRootWriter {
public:
  // The base class needs a target, and the null stream serves as one; the equations themselves end
  // up in the list and not there.
  JRecordingWriter(const JLANG::JEquationParameters& parameters, const JRootDictionary_t& dictionary) :
      JRootWriter(JLANG::null, parameters, dictionary)
  {
  }

  using JRootWriter::put;

  // The named puts come down to this overload, so overriding it catches their equations. The using
  // declaration above is needed because this override would otherwise hide the other overloads.
  JRootWriter& put(const JLANG::JEquation& equation) override
  {
    equations.push_back(equation);
    return *this;
  }

  std::vector<JLANG::JEquation> equations;
};

/** A buffer that refuses every character. */
class JRefusingBuffer : public std::streambuf {
protected:
  // No put area is set, so each character written arrives here; returning end of file makes the
  // stream set its bad bit.
  int_type overflow(int_type) override { return traits_type::eof(); }
};

/** A buffer that refuses its first character and keeps all others. */
class JRefusingOnce : public std::streambuf {
public:
  // Holds what arrives after the refused character, and so shows whether a writer goes on after a
  // failure.
  std::string text;

protected:
  int_type overflow(int_type c) override
  {
    // Only the first call fails. Later characters would be accepted, so nothing but the writer's
    // own state can hold them back.
    if (!refused) {
      refused = true;
      return traits_type::eof();
    }
    text += traits_type::to_char_type(c);
    return c;
  }

private:
  bool refused = false;
};

class JRootWriterTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(declareTestClasses()); }

  /** Text of a named object written with the header syntax. */
  template <class T>
  static std::string write(const std::string& name, const T& object, const bool option,
                           const JRootDictionary_t& dictionary = getHeaderDictionary())
  {
    std::ostringstream out;
    // The handle refers to the object by its address, and the temporary writer ends with this
    // statement, before the text is read.
    JRootWriter(out, getHeaderSyntax(), dictionary).put(name, JRootWritableClass(object), option);
    return out.str();
  }
};

// Fills some records, among them one that repeats, and leaves the others at their defaults, so
// that a walk over the tags meets full, empty and repeated records.
JOKRAV::JHead makeHeader()
{
  JOKRAV::JHead head;
  head.start_run.run_id = 16;
  head.cut_nu = JOKRAV::cut_nu(1, 100, -1, 1);
  head.coord_origin = JOKRAV::coord_origin(1, 2, 3);
  JOKRAV::physics p;
  p.buffer = "model A";
  head.physics.push_back(p);
  // The vector holds a copy, so the same record can be changed and added again. The two blanks
  // have to reach the output unchanged.
  p.buffer = "model  B";
  head.physics.push_back(p);
  JOKRAV::simul s;
  s.program = "prog";
  s.version = "1.2";
  s.date = "2020-01-01";
  s.time = "12:00";
  head.simul.push_back(s);
  JOKRAV::flux f;
  f.type = 14;
  f.key = "k";
  f.file_1 = "a.dat";
  f.file_2 = "b.dat";
  head.flux.push_back(f);
  JOKRAV::detector d;
  d.program = "sim";
  d.filename = "det.detx";
  head.detector.push_back(d);
  head.XSecFile.buffer = "xsec  file";
  return head;
}

}  // namespace

TEST_F(JRootWriterTest, TypedPut)
{
  std::ostringstream out;
  JRootWriter(out, getHeaderSyntax(), getHeaderDictionary()).put("x", 5);
  EXPECT_EQ(out.str(), "x: 5\n");

  // default separator and end of line of an empty syntax
  std::ostringstream plain;
  JRootWriter(plain, JLANG::JEquationParameters("", "", "", ""), getHeaderDictionary()).put("x", 5);
  EXPECT_EQ(plain.str(), "x= 5\n");

  std::ostringstream many;
  {
    JRootWriter writer(many, getHeaderSyntax(), getHeaderDictionary());
    writer.put("s", std::string("word"));
    writer.put("v", std::vector<double>{1.5, 2});
    writer.put("e", std::vector<double>());
    writer.put("b", true);
    writer.put("r", JOKRAV::JRange_t(1, 2));
  }
  // Each value brings its own leading blank, which makes the gap behind the colon. An empty vector
  // is written as its count 0, and true as 1.
  EXPECT_EQ(many.str(), "s: word\nv: 2 1.5 2\ne: 0\nb: 1\nr: 1 2\n");
}

TEST_F(JRootWriterTest, FormattingOfTheTarget)
{
  // precision and notation are taken over
  std::ostringstream out;
  // Ten significant digits instead of the default six make the takeover visible.
  out.precision(10);
  JRootWriter(out, getHeaderSyntax(), getHeaderDictionary()).put("x", 1.0 / 3.0);
  EXPECT_EQ(out.str(), "x: 0.3333333333\n");

  std::ostringstream fixed;
  fixed << std::fixed;
  fixed.precision(2);
  JRootWriter(fixed, getHeaderSyntax(), getHeaderDictionary()).put("x", 1.0);
  EXPECT_EQ(fixed.str(), "x: 1.00\n");

  // with defaults six significant digits
  JOKRAV::livetime t;
  t.numberOfSeconds = 123456789;
  t.errorOfSeconds = 0.25;
  // At six digits 123456789 is rounded to 1.23457e+08, so such a value does not read back exactly.
  EXPECT_EQ(write("livetime", t, true), "livetime: 1.23457e+08 0.25\n");

  // the number base, alphabetic truth values and hexadecimal reals are not: the text must read back
  std::ostringstream hex;
  // Were these flags taken over, 16 would come out as 10, false as a word and 1.5 in hexadecimal
  // notation. A decimal reader would then take the run number for ten.
  hex << std::hex << std::boolalpha << std::hexfloat;
  JOKRAV::start_run run;
  run.run_id = 16;
  {
    JRootWriter writer(hex, getHeaderSyntax(), getHeaderDictionary());
    writer.put("start_run", JRootWritableClass(run), true);
    writer.put("b", false);
    writer.put("d", 1.5);
  }
  EXPECT_EQ(hex.str(), "start_run: 16\nb: 0\nd: 1.5\n");
  EXPECT_TRUE(hex.flags() & std::ios_base::hex);  // the target's own flags are unchanged

  std::istringstream in(" 16");
  JOKRAV::start_run back;
  JRootReader(in, getHeaderSyntax(), getHeaderDictionary()).getObject(back);
  EXPECT_EQ(back.run_id, 16);
}

TEST_F(JRootWriterTest, NamedObjects)
{
  const JOKRAV::cut_nu c(1, 100, -1, 1);
  EXPECT_EQ(write("cut_nu", c, true), "cut_nu: 1 100 -1 1\n");
  // The range has a streamer in the header registry, so the path ends at E and cosT. They come
  // from the base cut, but the base does not appear in the key.
  EXPECT_EQ(write("cut_nu", c, false), "cut_nu.E: 1 100\ncut_nu.cosT: -1 1\n");
  // An empty name brings no division with it, so the keys do not start with a dot.
  EXPECT_EQ(write("", c, false), "E: 1 100\ncosT: -1 1\n");

  // without the range streamer the path goes down to the range's own members
  EXPECT_EQ(write("cut_nu", c, false, JRootDictionary::getInstance()),
            "cut_nu.E.lower: 1\ncut_nu.E.upper: 100\ncut_nu.cosT.lower: -1\ncut_nu.cosT.upper: 1\n");

  // the division of the syntax joins the path
  std::ostringstream out;
  JRootWriter(out, JLANG::JEquationParameters("=", "\n", "/", ""), getHeaderDictionary())
      .put("cut", JRootWritableClass(c), false);
  EXPECT_EQ(out.str(), "cut/E= 1 100\ncut/cosT= -1 1\n");

  EXPECT_EQ(write("coord_origin", JOKRAV::coord_origin(1, 2, 3), true), "coord_origin: 1 2 3 \n");
  // A record without values still gives its key and separator, with no blank behind them.
  EXPECT_EQ(write("end_event", JOKRAV::end_event(), true), "end_event:\n");
  EXPECT_EQ(write("XSecFile", makeHeader().XSecFile, true), "XSecFile: xsec  file\n");

  // members of unregistered fundamental types only: an empty value
  EXPECT_EQ(write("k", JROOTTEST::Pair(), true, JRootDictionary_t()), "k:\n");
  // With false an equation needs a member that has a streamer. The empty registry has none, so
  // nothing is written, not even the key.
  EXPECT_EQ(write("k", JROOTTEST::Pair(), false, JRootDictionary_t()), "");
}

TEST_F(JRootWriterTest, WritesOnlyWholeObjects)
{
  JROOTTEST::Awkward a;
  a.first = 1;
  a.last = 2;
  int i = 3;
  // Points to a real int with the value 3, so that a writer following the pointer would leave a 3
  // in the text.
  a.pointer = &i;
  JROOTTEST::Awkward::counter = 4;
  EXPECT_EQ(write("w", a, true), "w: 1 2\n");
  EXPECT_EQ(write("w", a, false), "w.first: 1\nw.last: 2\n");

  JROOTTEST::Library l;
  l.first = 1;
  l.pair = {2, 3.5};
  l.last = 4;
  // The values are those of first, the two halves of the pair, and last; the map in the same class
  // adds nothing.
  EXPECT_EQ(write("l", l, true, JRootDictionary::getInstance()), "l: 1 2 3.5 4\n");

  JROOTTEST::Derived d;
  // Derived has an a of its own that hides this one, so the cast is needed to reach the base's.
  static_cast<JROOTTEST::Base&>(d).a = 1;
  d.x = 2;
  d.y = 3;
  d.a = 4;
  d.z = 5;
  EXPECT_EQ(write("d", d, true), "d: 1 2 3 4 5\n");
  // The key d.a appears twice because keys do not name the base: first comes the a of Base with 1,
  // then that of Derived with 4.
  EXPECT_EQ(write("d", d, false), "d.a: 1\nd.x: 2\nd.y: 3\nd.a: 4\nd.z: 5\n");

  // the header's static fgIsA and its base TObject are never written, the tag map neither
  JOKRAV::JHead head;
  EXPECT_EQ(write("", static_cast<const Head&>(head), false), "");
}

TEST_F(JRootWriterTest, ValueTextReadsBack)
{
  JOKRAV::flux f;
  f.type = 14;
  f.key = "k";
  f.file_1 = "a.dat";
  f.file_2 = "b.dat";
  JROOTTEST::Derived d;
  // A power of two, written in full at six digits, so the comparison after reading back can be
  // exact.
  d.x = 0.125;
  d.z = -3;

  std::ostringstream text;
  {
    JRootWriter writer(text, getHeaderSyntax(), getHeaderDictionary());
    writer.putObject(f);
    writer.putObject(d);
  }
  // Four words for the flux, then five numbers for Derived: 0 and 0.125 from Base, 0 from Other,
  // and its own 0 and -3.
  EXPECT_EQ(text.str(), " 14 k a.dat b.dat 0 0.125 0 0 -3");

  std::istringstream in(text.str());
  JRootReader reader(in, getHeaderSyntax(), getHeaderDictionary());
  JOKRAV::flux g;
  JROOTTEST::Derived e;
  // The text holds no names, so the objects have to be read in the order in which they were
  // written.
  reader.getObject(g);
  reader.getObject(e);
  EXPECT_FALSE(reader.fail());
  EXPECT_EQ(g.type, 14);
  EXPECT_EQ(g.key, "k");
  EXPECT_EQ(g.file_2, "b.dat");
  EXPECT_EQ(e.x, 0.125);
  EXPECT_EQ(e.z, -3);
}

TEST_F(JRootWriterTest, SubclassReceivesTheEquationsOfAPlainWriter)
{
  const JOKRAV::JHead head = makeHeader();
  // Holds the address of the header and no copy, so the header has to outlive it.
  const JRootWritableClass root(head);

  std::ostringstream out;
  JRecordingWriter recorder(getHeaderSyntax(), getHeaderDictionary());
  {
    JRootWriter writer(out, getHeaderSyntax(), getHeaderDictionary());
    // Plain writer and recorder get the same calls in the same order, so any difference comes from
    // the path to the overridden put.
    for (const std::string& tag : JOKRAV::JHead::getTags()) {
      writer.put(tag, root.find(tag.c_str()), true);
      recorder.put(tag, root.find(tag.c_str()), true);
    }
    // With false one call gives two equations, cut_in.E and cut_in.cosT, which covers the walk
    // through the members too.
    writer.put("cut_in", root.find("cut_in"), false);
    recorder.put("cut_in", root.find("cut_in"), false);
  }

  std::string text;
  for (const JLANG::JEquation& equation : recorder.equations) {
    // No blank is added behind the colon because the value brings its own: "start_run", ":" and "
    // 16". The value of end_event is empty, so its line ends at the colon.
    text += equation.getKey() + ":" + equation.getValue() + "\n";
  }
  EXPECT_EQ(text, out.str());

  const std::string lines[] = {"start_run: 16\n",
                               "detector: sim det.detx\n",
                               "physics: model A\nphysics: model  B\n",
                               "simul: prog 1.2 2020-01-01 12:00\n",
                               "cut_nu: 1 100 -1 1\n",
                               "coord_origin: 1 2 3 \n",
                               "flux: 14 k a.dat b.dat\n",
                               "cut_in.E: 0 0\ncut_in.cosT: 0 0\n",
                               "end_event:\n"};
  for (const std::string& line : lines) {
    EXPECT_NE(out.str().find(line), std::string::npos) << line;
  }
  // Both searches must stop at the same position, so the first "UUID" in the text begins the line
  // with the full identifier.
  EXPECT_EQ(out.str().find("UUID: " + head.UUID.toString() + "\n"), out.str().find("UUID"));
}

TEST_F(JRootWriterTest, StateOfTheTarget)
{
  // a refused character shows as the bad bit, on the writer and then on the target
  JRefusingBuffer refusing;
  std::ostream out(&refusing);
  {
    JRootWriter writer(out, getHeaderSyntax(), getHeaderDictionary());
    writer.put(JLANG::JEquation("x", " 1"));
    EXPECT_TRUE(writer.bad());
    // The target learns of the failure only when the writer is destroyed, so inside this block it
    // still looks good.
    EXPECT_FALSE(out.bad());
  }
  EXPECT_TRUE(out.bad());

  // a failure is not lost when a later equation goes through: the writer stops at it
  JRefusingOnce once;
  std::ostream flaky(&once);
  {
    JRootWriter writer(flaky, getHeaderSyntax(), getHeaderDictionary());
    writer.put("x", 1);
    writer.put("y", 2);
    // Goes through the overload for handles, which has to stop as well. The temporary record lives
    // until the end of the statement, long enough for the handle that points to it.
    writer.put("z", JRootWritableClass(JOKRAV::start_run()), true);
  }
  EXPECT_TRUE(flaky.bad());
  // The buffer would have taken the characters of y and z, so the empty text shows that nothing
  // was sent after the first refusal.
  EXPECT_EQ(once.text, "");

  // a target that has failed before gets nothing
  std::ostringstream failed;
  failed.setstate(std::ios_base::failbit);
  JRootWriter(failed, getHeaderSyntax(), getHeaderDictionary()).put("x", 1);
  EXPECT_EQ(failed.str(), "");
  EXPECT_TRUE(failed.fail());

  // also when the target throws on failure: no exception leaves the destructor
  std::ostream throwing(&refusing);
  // The stream has not failed yet, so setting the mask does not throw here.
  throwing.exceptions(std::ios_base::badbit);
  // The block contains the end of the writer's life, so the check covers the handover in the
  // destructor, where an escaping exception would end the program.
  EXPECT_NO_THROW({
    JRootWriter writer(throwing, getHeaderSyntax(), getHeaderDictionary());
    writer.put("x", 1);
  });
  EXPECT_TRUE(throwing.bad());

  // a writer without equation facet writes the equation's own separator
  std::ostringstream plain;
  {
    JRootWriter writer(plain, getHeaderSyntax(), getHeaderDictionary());
    // Replaces the locale that the constructor had set up, and with it the equation facet.
    writer.imbue(std::locale::classic());
    writer.put(JLANG::JEquation("x", "1"));
  }
  // The equation was made without a separator and so carries a zero character. The expected text
  // is put together in pieces because a literal containing that character would be cut off at it.
  EXPECT_EQ(plain.str(), std::string("x") + '\0' + "1\n");
}

TEST_F(JRootWriterTest, TheTargetKeepsItsLocale)
{
  std::ostringstream out;
  {
    JRootWriter writer(out, getHeaderSyntax(), getHeaderDictionary());
    EXPECT_TRUE(std::has_facet<JLANG::JEquationFacet>(writer.getloc()));
    // Stream and buffer hold separate locales, so both are checked, while the writer lives and
    // after it.
    EXPECT_FALSE(std::has_facet<JLANG::JStringFacet>(out.rdbuf()->getloc()));
    writer.put("x", 1);
  }
  EXPECT_FALSE(std::has_facet<JLANG::JStringFacet>(out.rdbuf()->getloc()));
  EXPECT_FALSE(std::has_facet<JLANG::JStringFacet>(out.getloc()));

  {
    // The standard output outlives this test, so a facet left on it would affect whatever the
    // program prints later.
    JRootWriter writer(std::cout, getHeaderSyntax(), getHeaderDictionary());
    EXPECT_TRUE(std::has_facet<JLANG::JEquationFacet>(writer.getloc()));
  }
  EXPECT_FALSE(std::has_facet<JLANG::JStringFacet>(std::cout.rdbuf()->getloc()));
  EXPECT_FALSE(std::has_facet<JLANG::JStringFacet>(std::cout.getloc()));
}
