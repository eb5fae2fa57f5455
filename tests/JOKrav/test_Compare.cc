/*
 * Compares, merges and orders small headers in which only a few records are valid. Setting a
 * member is not enough for match: the record counts once it has been pushed, while add and less
 * also look at plain values. match asks whether the other header agrees in what this one holds, so
 * its answer can differ between the two directions.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <random>
#include <string>

#include "JLang/JException.hh"
#include "JOKrav/JHead.hh"
#include "tests/JOKrav/JHeadTestTools.hh"

using namespace JOKRAV;
using namespace JHEADTEST;

namespace {

// Gives headers with two valid records that differ only in the number of events, which match does
// not compare.
JHead makeGenerated(double numberOfEvents)
{
  JHead h;
  h.cut_nu = cut_nu(100, 1e8, -1, 1);
  h.push(&JHead::cut_nu);
  h.genvol.volume = 1e9;
  h.genvol.numberOfEvents = numberOfEvents;
  h.push(&JHead::genvol);
  return h;
}

flux makeFlux(int type)
{
  flux f;
  f.type = type;
  return f;
}

}  // namespace

TEST(Compare, MatchIsOneWayForSubsets)
{
  const JHead a = makeGenerated(10);
  JHead b = makeGenerated(10);
  b.spectrum.alpha = 2;
  b.push(&JHead::spectrum);

  EXPECT_TRUE(a.match(a));
  EXPECT_EQ(a.getNumberOfMatches(a), 3u);  // UUID, cut_nu, genvol
  EXPECT_TRUE(a.match(b));
  // b holds a valid spectrum that a lacks, so it finds one match fewer in a than in itself. a asks
  // only for its own records and finds all of them in b.
  EXPECT_FALSE(b.match(a));
  EXPECT_TRUE(a == b);
  EXPECT_FALSE(b == a);
}

TEST(Compare, NotComparedMembersAreIgnored)
{
  JHead a = makeGenerated(10);
  JHead b = makeGenerated(20);
  a.time_interval.t1 = 1;
  a.push(&JHead::time_interval);
  b.XSecFile.buffer = "other";
  b.push(&JHead::XSecFile);
  EXPECT_TRUE(a.match(b));
  EXPECT_TRUE(b.match(a));
}

TEST(Compare, GetMatchHasAFreshIdentifier)
{
  const JHead a = makeGenerated(10);
  const JHead b = makeGenerated(10);
  const JHead m = a.getMatch(b);
  EXPECT_NE(m.UUID, a.UUID);
  EXPECT_NE(m.UUID, b.UUID);
  EXPECT_TRUE(m.is_valid(&JHead::genvol));
  EXPECT_FALSE(m.is_valid(&JHead::spectrum));
}

TEST(Compare, NegativeLivetimeDoesNotMatchItself)
{
  JHead a = makeGenerated(10);
  a.livetime.numberOfSeconds = -1;
  a.push(&JHead::livetime);
  // The live time is valid but does not agree with itself when negative, so the count stays at
  // UUID, cut_nu and genvol. For the same reason match does not ask for it in the other header.
  EXPECT_EQ(a.getNumberOfMatches(a), 3u);
  EXPECT_TRUE(a.match(makeGenerated(10)));
}

TEST(Compare, AddSumsAndRenews)
{
  JHead a = makeGenerated(10);
  JHead b = makeGenerated(32);
  a.livetime.numberOfSeconds = 100;
  a.livetime.errorOfSeconds = 3;
  b.livetime.numberOfSeconds = 50;
  b.livetime.errorOfSeconds = 4;
  a.push(&JHead::livetime);
  b.push(&JHead::livetime);
  a.DAQ.livetime_s = 1;
  b.DAQ.livetime_s = 2;
  a.norma.numberOfPrimaries = 5;
  b.norma.numberOfPrimaries = 6;
  const JLANG::JUUID before = a.UUID;

  a.add(b);
  EXPECT_EQ(a.genvol.numberOfEvents, 42);
  EXPECT_EQ(a.livetime.numberOfSeconds, 150);
  // The errors are added in quadrature: the root of 9 + 16 is 5.
  EXPECT_EQ(a.livetime.errorOfSeconds, 5);
  EXPECT_EQ(a.DAQ.livetime_s, 3);
  EXPECT_EQ(a.norma.numberOfPrimaries, 11);
  EXPECT_NE(a.UUID, before);
  EXPECT_NE(a.UUID, b.UUID);
}

TEST(Compare, AddOfHeadersThatDoNotMatchThrows)
{
  JHead a = makeGenerated(10);
  JHead b = makeGenerated(10);
  a.livetime.numberOfSeconds = 100;
  a.push(&JHead::livetime);
  b.push(&JHead::livetime);  // 0 s
  EXPECT_FALSE(a.match(b));
  const JHead before = a;
  // The failed add must leave the header as it was, identifier included, which the comparison with
  // the copy checks.
  EXPECT_EQ(messageOf([&] { a.add(b); }), "JHead::add() headers do not match.");
  EXPECT_EQ(a.genvol.numberOfEvents, before.genvol.numberOfEvents);
  EXPECT_EQ(a.UUID, before.UUID);
}

TEST(Compare, LessThrowsWhenLiveTimesDisagree)
{
  JHead a = makeGenerated(10);
  JHead b = makeGenerated(10);
  // The ordered members are equal and only a has a live time, so neither answer would be right and
  // less throws. Once both are set, 5 against 50 gives no order either.
  a.DAQ.livetime_s = 5;
  EXPECT_EQ(messageOf([&] { a.less(b); }), "JHead::less() headers do not compare.");
  b.DAQ.livetime_s = 50;
  EXPECT_FALSE(a.less(b));
  EXPECT_FALSE(b.less(a));
}

TEST(Compare, ListsAreOrderedLexicographically)
{
  struct Case {
    std::vector<int> first, second;
    bool less;
  };
  // The length decides first, so {9} comes before {1, 1}. For equal lengths the first differing
  // element decides, so {1, 3} comes before {2, 2}.
  const Case cases[] = {
      {{1, 3}, {2, 2}, true}, {{2, 2}, {1, 3}, false}, {{1, 3}, {1, 3}, false},
      {{9}, {1, 1}, true},    {{1, 1}, {9}, false},    {{}, {1}, true},
  };
  for (const Case& c : cases) {
    JHead a, b;
    for (int type : c.first) a.flux.push_back(makeFlux(type));
    for (int type : c.second) b.flux.push_back(makeFlux(type));
    EXPECT_EQ(a < b, c.less);
  }

  JHead one, two;
  one.physics = {makePhysics("zzz")};
  two.physics = {makePhysics("a"), makePhysics("a")};
  EXPECT_TRUE(one < two);
  EXPECT_FALSE(two < one);
}

TEST(Compare, SortingGivesAConsistentOrder)
{
  std::vector<JHead> headers;
  for (int i = 0; i != 24; ++i) {
    JHead h;
    // The values repeat, for example i = 1 and i = 7 give equal headers, so the sort also has to
    // cope with ties.
    h.flux = {makeFlux(i % 3), makeFlux((i / 3) % 2)};
    if (i % 4 == 0) {
      h.physics = {makePhysics("model A")};
    }
    headers.push_back(h);
  }
  std::mt19937 random(7);
  std::shuffle(headers.begin(), headers.end(), random);
  std::sort(headers.begin(), headers.end());
  for (size_t i = 1; i < headers.size(); ++i) {
    EXPECT_FALSE(headers[i] < headers[i - 1]) << i;
  }
}

TEST(Compare, MaximumNumberOfMatches) { EXPECT_EQ(JHead::getMaximumNumberOfMatches(), 22u); }

TEST(Compare, ValidityByValue)
{
  livetime l;
  // By value, a live time of 0 counts as not set. -1 counts as set, although such a record does
  // not match itself.
  EXPECT_FALSE(JHead::is_valid(l));
  l.numberOfSeconds = 1;
  EXPECT_TRUE(JHead::is_valid(l));
  l.numberOfSeconds = -1;
  EXPECT_TRUE(JHead::is_valid(l));
}
