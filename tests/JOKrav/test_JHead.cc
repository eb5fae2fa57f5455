/*
 * Checks the arithmetic, comparison and text forms of the header records, and then the header that
 * holds them. The records are plain values, so their tests set fields and call match, less, add or
 * mul without a header. A header is both a set of typed members and a map from tag to text, in
 * which the presence of a tag marks the member as valid. Its tests look at the two sides
 * separately: assignment changes only the value, push only the map, and erase resets both.
 */
#include <gtest/gtest.h>

#include <limits>
#include <set>
#include <sstream>

#include "JOKrav/JHead.hh"
#include "JROOT/JRootClass.hh"

using namespace JOKRAV;

TEST(Records, Defaults)
{
  // Without arguments a range spans all finite doubles.
  const JRange_t range;
  EXPECT_EQ(range.getLowerLimit(), std::numeric_limits<double>::lowest());
  EXPECT_EQ(range.getUpperLimit(), std::numeric_limits<double>::max());
  // Limits in the wrong order are kept as given and not swapped.
  const JRange_t reversed(5.0, 1.0);
  EXPECT_EQ(reversed.getLowerLimit(), 5.0);
  EXPECT_EQ(reversed.getUpperLimit(), 1.0);

  // The ranges inside a cut start as 0 to 0, unlike a range on its own.
  const cut_nu c;
  EXPECT_EQ(c.E.getLowerLimit(), 0.0);
  EXPECT_EQ(c.E.getUpperLimit(), 0.0);
  EXPECT_EQ(c.cosT.getLowerLimit(), 0.0);
  EXPECT_EQ(c.cosT.getUpperLimit(), 0.0);
  EXPECT_TRUE(coord_origin().x == 0.0 && coord_origin().y == 0.0 && coord_origin().z == 0.0);
  EXPECT_EQ(calibration::statical(), "statical");
  EXPECT_EQ(calibration::dynamical(), "dynamical");
}

template <class T>
T make(void (*set)(T&))
{
  T object;
  set(object);
  return object;
}

TEST(Records, MatchAndLess)
{
  String a, b, c;
  // Compared word by word: blanks at the ends and repeated blanks between words do not count.
  a.buffer = "  model   A ";
  b.buffer = "model A";
  c.buffer = "model B";
  EXPECT_TRUE(a.match(b));
  EXPECT_TRUE(a.less(c));
  EXPECT_FALSE(c.less(a));
  String shorter;
  shorter.buffer = "model";
  // A text that is the beginning of a longer one comes first.
  EXPECT_TRUE(shorter.less(a));

  // Two livetimes match when both are positive, whatever their size, or when both are zero. A
  // negative one matches nothing, not even itself.
  livetime l5, l7, l0, lneg;
  l5.numberOfSeconds = 5;
  l7.numberOfSeconds = 7;
  lneg.numberOfSeconds = -1;
  EXPECT_TRUE(l5.match(l7));
  EXPECT_FALSE(l0.match(l7));
  EXPECT_TRUE(l0.match(l0));
  EXPECT_FALSE(lneg.match(lneg));
  EXPECT_FALSE(lneg.match(l5));

  DAQ d0, d3;
  d3.livetime_s = 3;
  DAQ dneg;
  dneg.livetime_s = -3;
  EXPECT_FALSE(d0.match(d3));
  EXPECT_FALSE(dneg.match(dneg));
  K40 k0, k3;
  k3.livetime_s = 3;
  EXPECT_TRUE(k3.match(k3));
  EXPECT_FALSE(k0.match(k3));

  genvol g1, g2;
  g1.volume = g2.volume = 10;
  // The number of events plays no part in the match, while a different radius prevents it.
  g1.numberOfEvents = 1;
  g2.numberOfEvents = 2;
  EXPECT_TRUE(g1.match(g2));
  g2.r = 1;
  EXPECT_FALSE(g1.match(g2));

  simul s1, s2;
  s1.program = s2.program = "gen";
  // Simulations of one program match although their versions differ.
  s1.version = "1";
  s2.version = "2";
  EXPECT_TRUE(s1.match(s2));

  // cut orders by E lower, E upper, cosT lower, cosT upper
  struct Case {
    cut a, b;
    bool less;
  };
  // The first field that differs decides: in the third case E upper 3 < 4 settles it, although
  // cosT lower is -1 against -2. Equal cuts are not less than each other, as a strict order
  // requires.
  const Case cases[] = {
      {cut(1, 9, -1, 1), cut(2, 3, -1, 1), true},   {cut(2, 3, -1, 1), cut(1, 9, -1, 1), false},
      {cut(1, 3, -1, 1), cut(1, 4, -2, 1), true},   {cut(1, 3, -1, 1), cut(1, 3, 0, 0), true},
      {cut(1, 3, 0, 0.5), cut(1, 3, 0, 1), true},   {cut(1, 3, 0, 1), cut(1, 3, 0, 1), false},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(c.a.less(c.b), c.less);
  }
  EXPECT_TRUE(cut(1, 3, 0, 1).match(cut(1, 3, 0, 1)));
  EXPECT_FALSE(cut(1, 3, 0, 1).match(cut(1, 3, 0, 2)));
}

TEST(Records, AddAndMul)
{
  livetime a, b;
  a.numberOfSeconds = 100;
  a.errorOfSeconds = 3;
  b.numberOfSeconds = 50;
  b.errorOfSeconds = 4;
  // Times add up to 150, while errors add in quadrature: the root of 3*3 + 4*4 is 5.
  a.add(b);
  EXPECT_EQ(a.numberOfSeconds, 150);
  EXPECT_EQ(a.errorOfSeconds, 5);
  // Divides by the square of the factor: 150 / 4 = 37.5 and 5 / 4 = 1.25.
  a.mul(2.0);
  EXPECT_EQ(a.numberOfSeconds, 37.5);
  EXPECT_EQ(a.errorOfSeconds, 1.25);

  genvol g;
  g.zmin = 0;
  g.zmax = 200;
  g.r = 10;
  g.volume = 1000;
  g.numberOfEvents = 7;
  // Stretches by 2 about z = 100, so 0 goes to -100 and 200 to 300. The radius doubles, the volume
  // grows by 2 cubed to 8000, and the number of events stays.
  g.mul(2.0, 100.0);
  EXPECT_EQ(g.zmin, -100);
  EXPECT_EQ(g.zmax, 300);
  EXPECT_EQ(g.r, 20);
  EXPECT_EQ(g.volume, 8000);
  EXPECT_EQ(g.numberOfEvents, 7);

  norma n1, n2;
  n1.numberOfPrimaries = 2;
  n2.numberOfPrimaries = 3;
  EXPECT_EQ(n1.add(n2).numberOfPrimaries, 5);
  DAQ d1, d2;
  d1.livetime_s = 1.5;
  d2.livetime_s = 2;
  EXPECT_EQ(d1.add(d2).livetime_s, 3.5);
}

TEST(Records, DetectorText)
{
  struct Case {
    const char* text;
    const char* program;
    const char* filename;
  };
  // A single word is the file name, and the program becomes "?". A second word that is wholly a
  // number does not count as a file name, so "det.detx 12345" gives the same result, but "12a" is
  // taken as one.
  const Case cases[] = {
      {"det.detx", "?", "det.detx"},
      {"det.detx 12345", "?", "det.detx"},
      {"prog det.detx", "prog", "det.detx"},
      {"prog 12a", "prog", "12a"},
  };
  for (const Case& c : cases) {
    std::istringstream in(c.text);
    detector d;
    in >> d;
    EXPECT_EQ(d.program, c.program) << c.text;
    EXPECT_EQ(d.filename, c.filename) << c.text;
  }
  detector d;
  d.program = "p";
  d.filename = "f";
  std::ostringstream out;
  out << d;
  EXPECT_EQ(out.str(), "p f");
}

TEST(Records, StringKeepsTheLine)
{
  // Reading ends at the line break and keeps repeated blanks, although match ignores them.
  std::istringstream in("a  b   c\nnext");
  physics p;
  in >> p;
  EXPECT_EQ(p.buffer, "a  b   c");
}

TEST(UUID, TextForm)
{
  const JLANG::JUUID nil;
  EXPECT_TRUE(nil.is_nil());
  EXPECT_EQ(nil.toString(), "00000000-0000-0000-0000-000000000000");

  const JLANG::JUUID a = JLANG::JUUID::rndm();
  const JLANG::JUUID b = JLANG::JUUID::rndm();
  EXPECT_NE(a, b);
  EXPECT_EQ(a.toString().size(), 36u);
  EXPECT_EQ(a.toString().find_first_of("ABCDEF"), std::string::npos);

  JLANG::JUUID c;
  std::istringstream in("  " + a.toString() + " rest");
  in >> c;
  EXPECT_EQ(c, a);
  EXPECT_FALSE(in.fail());

  // Starts from a known identifier, so that an unwanted change by a failed read would show.
  JLANG::JUUID d = a;
  std::istringstream bad("zzzzzzzz-0000-0000-0000-000000000000");
  bad >> d;
  EXPECT_EQ(d, a);  // not an identifier: unchanged, stream good
  EXPECT_FALSE(bad.fail());

  // Has fewer than the 36 characters of an identifier, and this does fail the stream; the text
  // before had the full length and only wrong characters.
  std::istringstream shortText("1234");
  shortText >> d;
  EXPECT_EQ(d, a);
  EXPECT_TRUE(shortText.fail());
}

TEST(JHead, FreshHeader)
{
  const JHead a, b;
  ASSERT_EQ(a.size(), 1u);
  EXPECT_EQ(a.begin()->first, "UUID");
  // The entry is empty and the member still valid, because validity rests on the presence of the
  // tag and not on its text.
  EXPECT_EQ(a.begin()->second, "");
  EXPECT_FALSE(a.UUID.is_nil());
  EXPECT_NE(a.UUID, b.UUID);
  EXPECT_TRUE(a.is_valid(&JHead::UUID));
  EXPECT_FALSE(a.is_valid(&JHead::genvol));
}

TEST(JHead, PushAndErase)
{
  JHead h;
  h["physics"] = " some text";
  h["unknown"] = "x";
  h.push();
  // The 31 tags and "unknown"; physics and UUID were already there and are not counted twice. The
  // existing physics text survives this push().
  EXPECT_EQ(h.size(), 32u);
  EXPECT_EQ(h["physics"], " some text");
  for (const std::string& tag : JHead::getTags()) {
    EXPECT_EQ(h.count(tag), 1u) << tag;
  }

  // In contrast to push() without argument, naming the member resets its text to empty.
  h.push(&JHead::physics);
  EXPECT_EQ(h["physics"], "");

  h.physics.resize(2);
  h.erase(&JHead::physics);
  EXPECT_TRUE(h.physics.empty());
  EXPECT_EQ(h.count("physics"), 0u);

  JHead g;
  g.genvol.volume = 5;
  const size_t n = g.size();
  // genvol was never valid, so there is no entry to remove, yet its value still goes back to the
  // default.
  g.erase(&JHead::genvol);
  EXPECT_EQ(g.genvol.volume, 0);
  EXPECT_EQ(g.size(), n);

  // validity and value are independent
  g.livetime.numberOfSeconds = 3;
  EXPECT_FALSE(g.is_valid(&JHead::livetime));
  g.push(&JHead::livetime);
  // Empties the map only; the typed values stay.
  g.clear();
  EXPECT_EQ(g.livetime.numberOfSeconds, 3);
  EXPECT_FALSE(g.is_valid(&JHead::UUID));
  g.createUUID();
  EXPECT_TRUE(g.is_valid(&JHead::UUID));
}

TEST(JHead, CreateUUIDKeepsAValidIdentifier)
{
  JHead h;
  // A nil value does not lead to a new identifier: the UUID entry from the constructor is still
  // present, and createUUID goes by that.
  h.UUID = JLANG::JUUID();
  h.createUUID();
  EXPECT_TRUE(h.UUID.is_nil());
}

TEST(JHead, CopyIsDeep)
{
  JHead a;
  a.physics.resize(1);
  a.physics[0].buffer = "x";
  a.push(&JHead::physics);
  JHead b(a);
  b.physics[0].buffer = "y";
  b["physics"] = "changed";
  EXPECT_EQ(a.physics[0].buffer, "x");
  EXPECT_EQ(a["physics"], "");
  JHead c;
  // Takes over the identifier as well, so the two headers then share one UUID.
  c.setHeader(b);
  EXPECT_EQ(c.UUID, b.UUID);
  EXPECT_EQ(c.getHeader().physics[0].buffer, "y");
}

TEST(Tags, CounterExtension)
{
  struct Case {
    const char* tag;
    const char* stripped;
  };
  // The part behind the first underscore decides: digits or nothing are cut off, but "nu" and
  // "nu_1" are no counters, so these tags stay whole.
  const Case cases[] = {{"physics_12", "physics"}, {"physics", "physics"},     {"physics_", "physics"},
                        {"cut_nu", "cut_nu"},      {"cut_nu_1", "cut_nu_1"},   {"_3", ""}};
  for (const Case& c : cases) {
    EXPECT_EQ(getTag(c.tag), c.stripped) << c.tag;
  }
  EXPECT_EQ(getTag("flux", 3), "flux_3");
  EXPECT_EQ(getTag("flux", -1), "flux_-1");
}

TEST(JHead, NamesAgreeWithTheClassDescription)
{
  EXPECT_STREQ(JHead::getName(&JHead::UUID), "UUID");
  const TDataMember* uuid = JROOT::getDataMember(&JHead::UUID);
  ASSERT_NE(uuid, nullptr);
  EXPECT_STREQ(uuid->GetName(), "UUID");
  const TDataMember* genvol = JROOT::getDataMember(&JHead::genvol);
  ASSERT_NE(genvol, nullptr);
  EXPECT_STREQ(genvol->GetName(), "genvol");
  const TDataMember* flux = JROOT::getDataMember(&JHead::flux);
  ASSERT_NE(flux, nullptr);
  EXPECT_STREQ(flux->GetName(), "flux");
  const TDataMember* k40 = JROOT::getDataMember(&JHead::K40);
  ASSERT_NE(k40, nullptr);
  EXPECT_STREQ(k40->GetName(), "K40");

  // a member declared in a base, through the derived record
  const TDataMember* E = JROOT::getDataMember(&cut_nu::E);
  ASSERT_NE(E, nullptr);
  EXPECT_STREQ(E->GetName(), "E");
}
