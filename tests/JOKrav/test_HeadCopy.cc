// Conversion between the generic and the typed header, and comparison across the two.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "JLang/JEquation.hh"
#include "JLang/JUUID.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadReport.hh"
#include "tests/JOKrav/JHeadTestTools.hh"
#include "JOKrav/JHeadWriter.hh"
#include "JOKrav/JOKravDictionary.hh"

using namespace JOKRAV;
using namespace JHEADTEST;

namespace {

using JMap_t = std::map<std::string, std::string>;

JMap_t mapOf(const Head& header) { return JMap_t(header.begin(), header.end()); }

Head makeHead(const JMap_t& entries)
{
  Head header;
  header.insert(entries.begin(), entries.end());
  return header;
}

Head genericOf(const JHead& header)
{
  Head generic;
  copy(header, generic);
  return generic;
}

std::vector<std::string> buffersOf(const std::vector<physics>& list)
{
  std::vector<std::string> buffers;
  for (const physics& p : list) {
    buffers.push_back(p.buffer);
  }
  return buffers;
}

}  // namespace

TEST(HeadCopy, FreshHeader)
{
  const JHead h;
  const JMap_t expected{{"UUID", " " + h.UUID.toString()}, {"end_event", ""}, {"start_run", " 0"}};
  EXPECT_EQ(mapOf(genericOf(h)), expected);

  // the target's earlier content is replaced
  Head target = makeHead({{"old", "text"}, {"start_run", " 9"}});
  copy(h, target);
  EXPECT_EQ(mapOf(target), expected);

  // back: start_run and end_event become valid, the identifier is kept
  const JHead back(genericOf(h));
  EXPECT_TRUE(back.is_valid(&JHead::start_run));
  EXPECT_TRUE(back.is_valid(&JHead::end_event));
  EXPECT_EQ(back.UUID, h.UUID);
  EXPECT_EQ(back.size(), 3u);
}

TEST(HeadCopy, ListElementsAreNumbered)
{
  JHead h;
  h.physics = {makePhysics("a"), makePhysics("b"), makePhysics("c")};
  h.push(&JHead::physics);
  const Head generic = genericOf(h);
  EXPECT_EQ(generic.at("physics"), " a");
  EXPECT_EQ(generic.at("physics_1"), " b");
  EXPECT_EQ(generic.at("physics_2"), " c");
  EXPECT_EQ(generic.count("physics_3"), 0u);

  const JHead back(generic);
  EXPECT_EQ(buffersOf(back.physics), (std::vector<std::string>{"a", "b", "c"}));
  EXPECT_EQ(back.at("physics"), " a");
  EXPECT_EQ(back.count("physics_1"), 0u);
  EXPECT_EQ(back.count("physics_2"), 0u);
}

TEST(HeadCopy, TwelveElementsKeepTheirOrder)
{
  JHead h;
  std::vector<std::string> texts;
  for (int i = 0; i != 12; ++i) {
    texts.push_back("e" + std::to_string(i));
    h.physics.push_back(makePhysics(texts.back()));
  }
  h.push(&JHead::physics);
  const Head generic = genericOf(h);
  EXPECT_EQ(generic.at("physics"), " e0");
  EXPECT_EQ(generic.at("physics_10"), " e10");
  EXPECT_EQ(generic.at("physics_11"), " e11");

  const JHead back(generic);
  EXPECT_EQ(buffersOf(back.physics), texts);
  EXPECT_EQ(mapOf(genericOf(back)), mapOf(generic));

  // counters compare as numbers, also with leading zeros and beyond any integer
  const JHead odd(makeHead({{"physics_002", " c"},
                            {"physics_10", " e"},
                            {"physics_1", " b"},
                            {"physics_99999999999999999999", " f"},
                            {"physics_9", " d"},
                            {"physics", " a"}}));
  EXPECT_EQ(buffersOf(odd.physics), (std::vector<std::string>{"a", "b", "c", "d", "e", "f"}));
}

// Conversions one after another (the conversion's writer serves them all, on one thread) give
// what each header gives alone: no element, counter or text is left over from the one before.
TEST(HeadCopy, ConversionsOneAfterAnotherAreIndependent)
{
  const std::size_t sizes[] = {3, 1, 12, 0, 2};
  std::vector<JMap_t> alone;
  std::vector<JHead> headers;
  for (const std::size_t n : sizes) {
    JHead h;
    for (std::size_t i = 0; i != n; ++i) {
      h.physics.push_back(makePhysics("p" + std::to_string(n) + "_" + std::to_string(i)));
    }
    h.push(&JHead::physics);
    h.cut_nu = cut_nu(1, 2, 3, static_cast<double>(n));
    h.push(&JHead::cut_nu);
    JMap_t expected{{"UUID", " " + h.UUID.toString()}, {"start_run", " 0"}, {"end_event", ""},
                    {"cut_nu", " 1 2 3 " + std::to_string(n)}};
    for (std::size_t i = 0; i != n; ++i) {
      expected[i == 0 ? "physics" : getTag("physics", static_cast<int>(i))] = " " + h.physics[i].buffer;
    }
    if (n == 0) {
      expected["physics"] = "";  // a valid empty list writes no element: its own text stays
    }
    alone.push_back(expected);
    headers.push_back(h);
  }
  for (int round = 0; round != 2; ++round) {
    for (std::size_t k = 0; k != headers.size(); ++k) {
      EXPECT_EQ(mapOf(genericOf(headers[k])), alone[k]) << "header " << k << ", round " << round;
    }
  }
}

TEST(HeadCopy, OnlyACountedElement)
{
  const JHead h(makeHead({{"physics_1", " only"}, {"start_run", " 4"}}));
  ASSERT_EQ(h.physics.size(), 1u);
  EXPECT_EQ(h.physics[0].buffer, "only");
  EXPECT_TRUE(h.is_valid(&JHead::physics));
  EXPECT_EQ(h.at("physics"), " only");
  EXPECT_EQ(h.count("physics_1"), 0u);

  std::ostringstream text;
  h.write(text);
  EXPECT_NE(text.str().find("\nphysics: only\n"), std::string::npos) << text.str();
  EXPECT_EQ(genericOf(h).at("physics"), " only");
}

TEST(HeadCopy, EmptyValuesAppendNoElement)
{
  JHead h(makeHead({{"physics", ""}, {"physics_1", "   "}, {"physics_2", " x"}, {"simul", " \t "}, {"cut_nu", "  "}}));
  EXPECT_EQ(buffersOf(h.physics), std::vector<std::string>{"x"});
  // the empty element keeps no counted key: converted back, the elements take the counted keys
  EXPECT_EQ(h.count("physics_1"), 0u);
  EXPECT_EQ(genericOf(JHead(genericOf(h))), genericOf(h));
  EXPECT_TRUE(h.simul.empty());
  EXPECT_TRUE(h.is_valid(&JHead::simul));
  EXPECT_EQ(h.at("simul"), " \t ");

  // blank-only text: valid, nothing read, the text kept as it stands
  EXPECT_TRUE(h.is_valid(&JHead::cut_nu));
  EXPECT_EQ(h.at("cut_nu"), "  ");
  EXPECT_EQ(h.cut_nu.E.getUpperLimit(), 0);

  // the blank-only entry does not reset a value that the target holds
  JHead target;
  target.cut_nu = cut_nu(1, 2, 3, 4);
  copy(makeHead({{"cut_nu", " "}}), target);
  EXPECT_TRUE(target.is_valid(&JHead::cut_nu));
  EXPECT_EQ(target.cut_nu.cosT.getUpperLimit(), 4);
}

TEST(HeadCopy, ARecordReadAgainKeepsTheTextReadLast)
{
  // as when a header text repeats a record: the field and the key's text both from the last entry
  const JHead h(makeHead({{"target_2", " first"}, {"target_5", " last"}, {"can", " 1 2 3"}, {"can_1", " 4"}}));
  EXPECT_EQ(h.target.buffer, "last");
  EXPECT_EQ(h.at("target"), " last");
  EXPECT_EQ(h.can.zmin, 4);
  EXPECT_EQ(h.can.zmax, 2);
  EXPECT_EQ(h.at("can"), " 4");
  EXPECT_EQ(genericOf(JHead(genericOf(h))), genericOf(h));

  // a text that the typed header had before stays
  JHead to;
  to["target"] = " before";
  copy(makeHead({{"target", " a"}, {"target_1", " b"}}), to);
  EXPECT_EQ(to.target.buffer, "b");
  EXPECT_EQ(to.at("target"), " before");
}

TEST(HeadCopy, UnknownKeysTravelBothWays)
{
  JHead h;
  h["seed"] = "42";
  h["Head"] = " 1 2";
  const Head generic = genericOf(h);
  EXPECT_EQ(generic.at("seed"), "42");
  EXPECT_EQ(generic.at("Head"), " 1 2");

  const JHead back(makeHead({{"seed", " 42 "}, {"cut_nu_1", " x"}}));
  EXPECT_EQ(back.at("seed"), " 42 ");
  EXPECT_EQ(back.at("cut_nu_1"), " x");
  EXPECT_EQ(back.size(), 2u);
}

// Only non-static data members of JHead and its bases are read; any other key is text.
TEST(HeadCopy, KeysThatNameNoMember)
{
  const JHead fresh(makeHead({{"UUID", " " + JLANG::JUUID().toString()}}));
  const std::string before = printOf(fresh);
  const char* keys[] = {"Head", "JHead", "TObject", "fgIsA", "fUniqueID", "fBits", "E", "buffer", "x", "run_id"};
  for (const char* key : keys) {
    SCOPED_TRACE(key);
    JHead h(makeHead({{"UUID", " " + JLANG::JUUID().toString()}, {key, " 1 2"}}));
    EXPECT_EQ(h.at(key), " 1 2");
    EXPECT_EQ(h.GetUniqueID(), 0u);
    h.Head::erase(key);
    EXPECT_EQ(printOf(h), before);
  }
  EXPECT_EQ(JHead().IsA(), JHead::Class());
}

TEST(HeadCopy, UUIDEntry)
{
  const JLANG::JUUID id = JLANG::JUUID::rndm();
  const Head generic = makeHead({{"UUID", "  " + id.toString() + " \t"}});

  const JHead h(generic);
  EXPECT_EQ(h.UUID, id);
  EXPECT_EQ(h.at("UUID"), "  " + id.toString() + " \t");

  // into a default header: the identifier is replaced, its empty map text stays
  JHead target;
  copy(generic, target);
  EXPECT_EQ(target.UUID, id);
  EXPECT_EQ(target.at("UUID"), "");

  // without an entry, or with an empty or invalid one, the identifier stays nil
  const JMap_t cases[] = {{}, {{"UUID", ""}}, {{"UUID", " zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz"}},
                          {{"UUID", " 1234"}}, {{"start_run", " 1"}}};
  for (const JMap_t& entries : cases) {
    const JHead typed(makeHead(entries));
    EXPECT_TRUE(typed.UUID.is_nil());
    EXPECT_EQ(typed.is_valid(&JHead::UUID), entries.count("UUID") != 0);
  }
}

TEST(HeadCopy, CopyIntoATypedHeaderAdds)
{
  JHead to;
  to.physics = {makePhysics("first")};
  to["physics"] = " first";
  to["seed"] = "1";
  copy(makeHead({{"physics", " second"}, {"seed", "2"}, {"start_run", " 8"}}), to);
  EXPECT_EQ(buffersOf(to.physics), (std::vector<std::string>{"first", "second"}));
  EXPECT_EQ(to.at("physics"), " first");  // existing texts stay
  EXPECT_EQ(to.at("seed"), "1");
  EXPECT_EQ(to.start_run.run_id, 8);

  // an empty generic header changes nothing
  const std::string before = printOf(to);
  copy(Head(), to);
  EXPECT_EQ(printOf(to), before);
}

TEST(HeadCopy, RealsAreKeptExactly)
{
  JHead h;
  h.genvol = {0.25, 1e8, 2.0 / 3.0, 1.4e8, 123456789};
  h.livetime = {3600.123456789, 0.1};
  h.coord_origin = coord_origin(-0.5, 1e-7, 3);
  h.push(&JHead::genvol);
  h.push(&JHead::livetime);
  h.push(&JHead::coord_origin);
  const Head generic = genericOf(h);
  EXPECT_EQ(generic.at("genvol"), " 0.25 1e+08 0.6666666666666666 1.4e+08 123456789");
  EXPECT_EQ(generic.at("livetime"), " 3600.123456789 0.1");
  EXPECT_EQ(generic.at("coord_origin"), " -0.5 1e-07 3 ");

  const JHead back(generic);
  EXPECT_EQ(back.genvol.r, h.genvol.r);
  EXPECT_EQ(back.genvol.numberOfEvents, 123456789);
  EXPECT_EQ(back.livetime.numberOfSeconds, 3600.123456789);
  EXPECT_EQ(back.livetime.errorOfSeconds, 0.1);
  EXPECT_EQ(back.coord_origin.y, 1e-7);

  // every finite double, extremes and subnormals included
  const double values[] = {0.1 + 0.2, 1e23, 123456789012345678.0, -0.0, 1e-310,
                           std::numeric_limits<double>::denorm_min(), std::numeric_limits<double>::min(),
                           std::numeric_limits<double>::max(), std::numeric_limits<double>::lowest()};
  for (const double value : values) {
    SCOPED_TRACE(value);
    JHead one;
    one.spectrum.alpha = value;
    one.push(&JHead::spectrum);
    const double result = JHead(genericOf(one)).spectrum.alpha;
    EXPECT_EQ(result, value);
    EXPECT_EQ(std::signbit(result), std::signbit(value));
  }
}

// Numbers in their shortest form are not read back, others are (a subnormal value, a value
// that is not finite), texts always are: each record converts to the same text either way, and
// a text that does not read back is left out, beside the others.
TEST(HeadCopy, ValuesReadBackOrNotConvertAlike)
{
  struct JCase {
    const char* what;
    void (*set)(JHead&);
    const char* tag;
    const char* text;  ///< null: left out (the header's own text of the tag stays)
  };
  const JCase cases[] = {
      {"shortest numbers", [](JHead& h) { h.cut_nu = cut_nu(100, 1e8, -1, 0.25); }, "cut_nu", " 100 1e+08 -1 0.25"},
      {"a subnormal among them", [](JHead& h) { h.cut_nu = cut_nu(1e-310, 1e8, -0.0, 1); }, "cut_nu",
       " 1e-310 1e+08 -0 1"},
      {"the smallest normal value", [](JHead& h) { h.spectrum.alpha = std::numeric_limits<double>::min(); },
       "spectrum", " 2.2250738585072014e-308"},
      {"not finite", [](JHead& h) { h.can = {-std::numeric_limits<double>::infinity(), 0.5, NAN}; }, "can",
       " -inf 0.5 nan"},
      {"reals of many sizes", [](JHead& h) { h.genvol = {-117.2, 539.5, 705.7, 8.4e8, 123456789}; }, "genvol",
       " -117.2 539.5 705.7 8.4e+08 123456789"},
      {"a one-line text", [](JHead& h) { h.target.buffer = "sea  water"; }, "target", " sea  water"},
      {"a text that loses its blanks", [](JHead& h) { h.target.buffer = " sea water "; }, "target", nullptr},
  };
  for (const JCase& c : cases) {
    SCOPED_TRACE(c.what);
    JHead h{Head()};
    c.set(h);
    h[c.tag] = "";
    h["seed"] = " 42";
    const Head generic = genericOf(h);
    JMap_t expected{{"start_run", " 0"}, {"end_event", ""}, {"seed", " 42"}};
    expected[c.tag] = c.text != nullptr ? c.text : "";
    EXPECT_EQ(mapOf(generic), expected);
    EXPECT_EQ(getUnwritable(h, true).size(), c.text != nullptr ? 0u : 1u);
  }
}

TEST(HeadCopy, RoundTripOfEveryRecord)
{
  JHead h;
  h.start_run.run_id = 5;
  h.XSecFile.buffer = "xsec  file";
  detector d;
  d.program = "p";
  d.filename = "f.det";
  h.detector = {d, d};
  h.target.buffer = "rock";
  h.physics = {makePhysics("a 1"), makePhysics("b 2")};
  simul s;
  s.program = "sim";
  s.version = "1";
  s.date = "d";
  s.time = "t";
  h.simul = {s};
  h.calibration.buffer = calibration::dynamical();
  h.cut_nu = cut_nu(1, 2, -1, 1);
  h.spectrum.alpha = 1.0 / 7.0;
  h.fixedcan = {1, 2, 3, 4, 5};
  h.genvol.numberOfEvents = 1e10;
  h.coord_origin = coord_origin(1, 2, 3);
  h.K40.livetime_s = 0.3;
  h.time_interval = {1, 2};
  h.primary.type = 14;
  flux f;
  f.type = 14;
  f.key = "k";
  f.file_1 = "a";
  f.file_2 = "b";
  h.flux = {f};
  h.push();
  h["seed"] = "42";

  const Head generic = genericOf(h);
  const JHead back(generic);
  EXPECT_EQ(printOf(back), printOf(h));
  EXPECT_EQ(mapOf(genericOf(back)), mapOf(generic));
  EXPECT_EQ(back.size(), h.size());
  for (const Head::value_type& entry : h) {
    EXPECT_EQ(back.count(entry.first), 1u) << entry.first;
  }
}

TEST(HeadCopy, Writer)
{
  Head target;
  target["physics_1"] = "taken";
  {
    JHeadWriter writer(target, JHead::getEquationParameters(), JOKravDictionary::getInstance());
    writer.put(JLANG::JEquation("physics", " a"));
    writer.put(JLANG::JEquation("physics", " b"));
    writer.put(JLANG::JEquation("physics", " c"));
    writer.put(JLANG::JEquation("cut_nu", " 1"));
    EXPECT_EQ(&writer.put(JLANG::JEquation("cut_nu", " 2")), &writer);
    EXPECT_FALSE(writer.fail());
  }
  const JMap_t expected{{"physics", " a"}, {"physics_1", "taken"}, {"physics_2", " b"}, {"physics_3", " c"},
                        {"cut_nu", " 1"},  {"cut_nu_1", " 2"}};
  EXPECT_EQ(mapOf(target), expected);

  // a described object under a name: one entry per list element
  Head lists;
  {
    JHeadWriter writer(lists, JHead::getEquationParameters(), JOKravDictionary::getInstance());
    JHead h;
    h.physics = {makePhysics("x"), makePhysics("y")};
    writer.put("physics", JROOT::JRootWritableClass(h).findDataMember("physics"), true);
    writer.put("livetime", JROOT::JRootWritableClass(h).findDataMember("livetime"), true);
  }
  EXPECT_EQ(mapOf(lists), (JMap_t{{"physics", " x"}, {"physics_1", " y"}, {"livetime", " 0 0"}}));
}

// Comparing a typed with a generic header converts only the generic one.  The typed header
// below holds a list element that a conversion would drop (an empty text is no element),
// so converting it too would change the results.
TEST(HeadCopy, MixedComparison)
{
  JHead typed;
  typed.cut_nu = cut_nu(1, 2, 3, 4);
  typed.push(&JHead::cut_nu);
  typed.physics = {makePhysics("")};
  typed.push(&JHead::physics);
  const Head generic = genericOf(typed);
  const JHead converted(generic);
  ASSERT_TRUE(converted.physics.empty());

  EXPECT_EQ(typed == generic, typed.match(converted));
  EXPECT_EQ(generic == typed, converted.match(typed));
  EXPECT_EQ(typed < generic, typed.less(converted));
  EXPECT_EQ(generic < typed, converted.less(typed));
  EXPECT_FALSE(typed == generic);
  EXPECT_FALSE(generic == typed);
  EXPECT_FALSE(typed < generic);
  EXPECT_TRUE(generic < typed);

  // both generic: both converted
  EXPECT_TRUE(generic == genericOf(typed));
  EXPECT_FALSE(generic < genericOf(typed));

  // equal content compares equal whichever side is generic
  JHead plain;
  plain.cut_nu = typed.cut_nu;
  plain.push(&JHead::cut_nu);
  EXPECT_TRUE(plain == genericOf(plain));
  EXPECT_TRUE(genericOf(plain) == plain);
  EXPECT_FALSE(plain < genericOf(plain));
  EXPECT_FALSE(genericOf(plain) < plain);
}
