#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <ios>
#include <locale>
#include <map>
#include <sstream>
#include <streambuf>
#include <string>

#include "JLang/JEquation.hh"
#include "JLang/JEquationParameters.hh"
#include "JLang/JNullStream.hh"
#include "JLang/JRedirectString.hh"
#include "JLang/JStringFacet.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JOKravDictionary.hh"
#include "JROOT/JRootDictionary.hh"
#include "JROOT/JRootReader.hh"
#include "tests/JROOT/JRootTestClasses.hh"

using namespace JROOT;
using JLANG::JType;

namespace {

class JRootReaderTest : public ::testing::Test {
protected:
  void SetUp() override { ASSERT_TRUE(declareTestClasses()); }

  /** Reads one object from a text with the header registry; returns the reader's final state. */
  template <class T>
  static std::ios_base::iostate read(const std::string& text, T& object,
                                     const JRootDictionary_t& dictionary = JOKRAV::JOKravDictionary::getInstance())
  {
    std::istringstream in(text);
    JRootReader reader(in, getHeaderSyntax(), dictionary);
    reader.getObject(object);
    return reader.rdstate();
  }
};

}  // namespace

TEST_F(JRootReaderTest, RecordFieldByField)
{
  JOKRAV::genvol g;
  EXPECT_FALSE(read("0 500 300 1.4e+08 1000", g) & std::ios_base::failbit);
  EXPECT_EQ(g.zmin, 0);
  EXPECT_EQ(g.zmax, 500);
  EXPECT_EQ(g.r, 300);
  EXPECT_EQ(g.volume, 1.4e8);
  EXPECT_EQ(g.numberOfEvents, 1000);

  // reading stops at the first bad field; what was read stays, the rest keeps its value
  JOKRAV::genvol h;
  h.r = h.volume = h.numberOfEvents = 7;
  EXPECT_TRUE(read("1 2 x 4 5", h) & std::ios_base::failbit);
  EXPECT_EQ(h.zmin, 1);
  EXPECT_EQ(h.zmax, 2);
  EXPECT_EQ(h.r, 7);
  EXPECT_EQ(h.volume, 7);
  EXPECT_EQ(h.numberOfEvents, 7);

  // end of the text alone does not stop the walk: the next value fails
  JROOTTEST::Pair p;
  p.b = 9;
  EXPECT_EQ(read("1", p), std::ios_base::eofbit | std::ios_base::failbit);
  EXPECT_EQ(p.a, 1);
  EXPECT_EQ(p.b, 9);

  // a value out of range fails and keeps the field
  JROOTTEST::Numbers n;
  n.s = 3;
  EXPECT_TRUE(read("70000", n) & std::ios_base::failbit);
  EXPECT_EQ(n.s, 3);
  EXPECT_FALSE(read("4 -5 1 q", n) & std::ios_base::failbit);
  EXPECT_EQ(n.s, 4);
  EXPECT_EQ(n.n, -5);
  EXPECT_TRUE(n.flag);
  EXPECT_EQ(n.c, 'q');
}

TEST_F(JRootReaderTest, BaseClassFieldsFirst)
{
  JOKRAV::cut_nu c;
  read("100 1e8 -1 1", c);
  EXPECT_EQ(c.E.getLowerLimit(), 100);
  EXPECT_EQ(c.E.getUpperLimit(), 1e8);
  EXPECT_EQ(c.cosT.getLowerLimit(), -1);
  EXPECT_EQ(c.cosT.getUpperLimit(), 1);

  // also without the range streamer: the range is then walked through its own members
  JOKRAV::cut_nu d;
  read("2 3 4 5", d, JRootDictionary::getInstance());
  EXPECT_EQ(d.E.getLowerLimit(), 2);
  EXPECT_EQ(d.E.getUpperLimit(), 3);
  EXPECT_EQ(d.cosT.getLowerLimit(), 4);
  EXPECT_EQ(d.cosT.getUpperLimit(), 5);

  // bases in order, then the class's own members (one of them hiding the first base's)
  JROOTTEST::Derived x;
  read("1 2.5 3 4 5", x);
  EXPECT_EQ(static_cast<JROOTTEST::Base&>(x).a, 1);
  EXPECT_EQ(x.x, 2.5);
  EXPECT_EQ(x.y, 3);
  EXPECT_EQ(x.a, 4);
  EXPECT_EQ(x.z, 5);

  JOKRAV::coord_origin o(0, 0, 9);
  read("1 2", o);
  EXPECT_EQ(o.x, 1);
  EXPECT_EQ(o.y, 2);
  EXPECT_EQ(o.z, 9);
}

TEST_F(JRootReaderTest, SkipsWhatIsNoWholeObject)
{
  JROOTTEST::Awkward a;
  JROOTTEST::Awkward::counter = 5;
  EXPECT_FALSE(read("1 2 3", a) & std::ios_base::failbit);
  EXPECT_EQ(a.first, 1);
  EXPECT_EQ(a.last, 2);
  EXPECT_EQ(a.pointer, nullptr);
  EXPECT_EQ(a.array[0], 7);
  EXPECT_EQ(a.array[2], 9);
  EXPECT_EQ(JROOTTEST::Awkward::counter, 5);
  EXPECT_EQ(&a.reference, &a.first);
  EXPECT_EQ(a.constant, 6);

  // of a standard-library class only the public members: a container's size is no field
  JROOTTEST::Library l;
  EXPECT_FALSE(read("1 2 3.5 4", l, JRootDictionary::getInstance()) & std::ios_base::failbit);
  EXPECT_EQ(l.first, 1);
  EXPECT_EQ(l.table, (std::map<int, int>{{1, 1}}));
  EXPECT_EQ(l.pair.first, 2);
  EXPECT_EQ(l.pair.second, 3.5);
  EXPECT_EQ(l.last, 4);

  // a member of a type that ROOT cannot name is left out
  JROOTTEST::Unnamed u;
  EXPECT_FALSE(read("1 2", u) & std::ios_base::failbit);
  EXPECT_EQ(u.first, 1);
  EXPECT_EQ(u.inner.q, 5);
  EXPECT_EQ(u.last, 2);

  // a virtual base is not entered
  JROOTTEST::Virtual v;
  read("4 5", v);
  EXPECT_EQ(v.v, 4);
  EXPECT_EQ(v.a, 0);

  // the header's static fgIsA is no object to read into
  JOKRAV::JHead head;
  std::istringstream in("");
  JRootReader reader(in, getHeaderSyntax(), JOKRAV::JOKravDictionary::getInstance());
  reader.getObject(JRootReadableClass(head).find("fgIsA"));
  EXPECT_EQ(reader.rdstate(), std::ios_base::goodbit);
}

TEST_F(JRootReaderTest, RealsFromABufferThatTakesNothingBack)
{
  // one character at a time, and nothing can be put back
  class JOneByOne : public std::streambuf {
  public:
    explicit JOneByOne(const std::string& text) : text(text) {}

  protected:
    int_type underflow() override
    {
      if (next == text.size()) {
        return traits_type::eof();
      }
      c = text[next++];
      setg(&c, &c, &c + 1);
      return traits_type::to_int_type(c);
    }

  private:
    std::string text;
    std::size_t next = 0;
    char c = 0;
  };

  struct Case {
    const char* text;
    double value;
    bool failed;
  };
  const Case cases[] = {{"-5", -5, false},  {" -0.25e1", -2.5, false}, {"+2.5", 2.5, false}, {"-.5", -0.5, false},
                        {"-inf", -INFINITY, false}, {"- 5", 7, true}, {"--5", 7, true},   {"-", 7, true},
                        {"-x", 7, true}, {"3", 3, false}};
  for (const Case& c : cases) {
    JOneByOne buffer(c.text);
    std::istream in(&buffer);
    JRootReader reader(in, getHeaderSyntax(), JRootDictionary::getInstance());
    double value = 7;
    reader.getObject(value);
    EXPECT_EQ(reader.fail(), c.failed) << c.text;
    EXPECT_EQ(value, c.value) << c.text;
  }
}

TEST_F(JRootReaderTest, NothingToReadInto)
{
  std::istringstream in("1 2");
  JRootReader reader(in, getHeaderSyntax(), JOKRAV::JOKravDictionary::getInstance());
  reader.getObject(JRootReadableClass(JRootClass(JType<JOKRAV::genvol>{}), nullptr));
  struct Undescribed {
    int a = 0;
  } u;
  reader.getObject(u);
  reader.getObject(JRootReadableClass());
  EXPECT_EQ(reader.rdstate(), std::ios_base::goodbit);
  EXPECT_EQ(u.a, 0);
  EXPECT_EQ(in.tellg(), 0);
}

TEST_F(JRootReaderTest, StateIsTakenOverAndHandedBack)
{
  // a failed underlying stream: nothing is read, not even a repeated record
  {
    std::istringstream in("5 a.det b.det");
    in.setstate(std::ios_base::failbit);
    JOKRAV::start_run s;
    std::vector<JOKRAV::detector> list;
    {
      JRootReader reader(in, getHeaderSyntax(), JOKRAV::JOKravDictionary::getInstance());
      EXPECT_TRUE(reader.fail());
      reader.getObject(s);
      reader.getObject(list);
    }
    EXPECT_EQ(s.run_id, 0);
    EXPECT_TRUE(list.empty());
    EXPECT_TRUE(in.fail());
  }

  // a failed read shows on the underlying stream when the reader is gone
  {
    std::istringstream in("x");
    JOKRAV::start_run s;
    {
      JRootReader reader(in, getHeaderSyntax(), JOKRAV::JOKravDictionary::getInstance());
      reader.getObject(s);
      EXPECT_FALSE(in.fail());
    }
    EXPECT_TRUE(in.fail());
  }

  // also when the underlying stream throws on failure: no exception leaves the destructor
  {
    std::istringstream in("x");
    in.exceptions(std::ios_base::failbit);
    JOKRAV::start_run s;
    EXPECT_NO_THROW({
      JRootReader reader(in, getHeaderSyntax(), JOKRAV::JOKravDictionary::getInstance());
      reader.getObject(s);
    });
    EXPECT_TRUE(in.rdstate() & std::ios_base::failbit);
  }
}

TEST_F(JRootReaderTest, RedirectionsResetTheState)
{
  JRootReader reader(JLANG::null, getHeaderSyntax(), JOKRAV::JOKravDictionary::getInstance());
  JOKRAV::start_run first, second;
  {
    JLANG::JRedirectString redirect(reader, "bad");
    reader.getObject(first);
    EXPECT_TRUE(reader.fail());
  }
  EXPECT_FALSE(reader.fail());
  {
    JLANG::JRedirectString redirect(reader, " 12");
    reader.getObject(second);
  }
  EXPECT_EQ(first.run_id, 0);
  EXPECT_EQ(second.run_id, 12);
}

TEST_F(JRootReaderTest, EquationsWithTheGivenSyntax)
{
  std::istringstream in("cut_nu: 100 1e+08 -1 1\nspectrum: 2.5\n");
  JRootReader reader(in, getHeaderSyntax(), JOKRAV::JOKravDictionary::getInstance());
  JOKRAV::JHead head;
  const JRootReadableClass root(head);
  for (JLANG::JEquation equation; reader >> equation;) {
    JLANG::JRedirectString redirect(reader, equation.getValue());
    reader.getObject(root.find(equation.getKey().c_str()));
  }
  EXPECT_EQ(head.cut_nu.E.getUpperLimit(), 1e8);
  EXPECT_EQ(head.cut_nu.cosT.getLowerLimit(), -1);
  EXPECT_EQ(head.spectrum.alpha, 2.5);
}

TEST_F(JRootReaderTest, TheUnderlyingStreamKeepsItsLocale)
{
  std::istringstream in("1");
  {
    JRootReader reader(in, getHeaderSyntax(), JRootDictionary::getInstance());
    EXPECT_TRUE(std::has_facet<JLANG::JEquationFacet>(reader.getloc()));
    EXPECT_FALSE(std::has_facet<JLANG::JStringFacet>(in.rdbuf()->getloc()));
  }
  EXPECT_FALSE(std::has_facet<JLANG::JStringFacet>(in.rdbuf()->getloc()));
  EXPECT_FALSE(std::has_facet<JLANG::JStringFacet>(in.getloc()));
}
