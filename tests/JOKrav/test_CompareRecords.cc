/*
 * Checks the rules of header comparison record by record, using tables whose rows each apply one
 * small change to a copy of the same full header. Since everything else is equal, a wrong result
 * points to the rule of that one record. The same header serves matching, getMatch, ordering, the
 * refusal to order and addition. The remaining tests follow detector elements and empty lists
 * through writing, reading and the generic header, and check how texts are compared word by word.
 */
#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "JLang/JException.hh"
#include "JOKrav/JHead.hh"
#include "tests/JOKrav/JHeadTestTools.hh"

using namespace JOKRAV;
using JHEADTEST::messageOf;

namespace {

/// A header with every compared record valid and set to a value other than its default.
JHead makeFull()
{
  // The lists get one element each, so that a row can change that element, add a second one or
  // clear the list. All values are in place before push is called. Adding a compared record to the
  // header means setting it here too, otherwise the count of 22 matches no longer covers it.
  JHead h;
  h.cut_primary = cut_primary(1, 2, -1, 1);
  h.cut_seamuon = cut_seamuon(3, 4, -0.5, 0.5);
  h.cut_in = cut_in(5, 6, 0, 1);
  h.cut_nu = cut_nu(100, 1e8, -1, 1);
  h.simul.resize(1);
  h.simul[0].program = "bRelGan";
  h.simul[0].version = "1.2";
  h.simul[0].date = "240101";
  h.simul[0].time = "12:00";
  h.physics.resize(1);
  h.physics[0].buffer = "model A";
  h.spectrum.alpha = 2;
  h.can.zmin = 0;
  h.can.zmax = 100;
  h.can.r = 50;
  h.fixedcan.xcenter = 1;
  h.fixedcan.ycenter = 2;
  h.fixedcan.zmin = 3;
  h.fixedcan.zmax = 4;
  h.fixedcan.radius = 5;
  h.genvol.zmin = -10;
  h.genvol.zmax = 200;
  h.genvol.r = 300;
  h.genvol.volume = 1e6;
  h.genvol.numberOfEvents = 1000;
  h.coord_origin = coord_origin(1, 2, 3);
  h.norma.primaryFlux = 1.5;
  h.norma.numberOfPrimaries = 5000;
  h.livetime.numberOfSeconds = 3600;
  h.livetime.errorOfSeconds = 60;
  h.seabottom.z = -2500;
  h.depth.z = 2000;
  h.DAQ.livetime_s = 250;
  h.K40.livetime_s = 0.5;
  h.tgen.numberOfSeconds = 10;
  h.time_interval.t1 = 1000;
  h.time_interval.t2 = 1600;
  h.primary.type = 14;
  h.flux.resize(1);
  h.flux[0].type = 14;
  h.flux[0].key = "k";
  h.flux[0].file_1 = "f1";
  h.flux[0].file_2 = "f2";
  h.target.buffer = "rock";
  h.push();
  return h;
}

using Change = std::function<void(JHead&)>;

}  // namespace

// One row per record and field: the second header differs from the first in that value only.
TEST(CompareRecords, MatchRuleOfEveryRecord)
{
  const struct Case {
    const char* what;
    Change change;
    bool match;  // first.match(second)
    bool back;   // second.match(first)
  } cases[] = {
      {"nothing", [](JHead&) {}, true, true},
      {"cut_primary E lower", [](JHead& h) { h.cut_primary.E = JRange_t(1.5, 2); }, false, false},
      {"cut_seamuon E upper", [](JHead& h) { h.cut_seamuon.E = JRange_t(3, 4.5); }, false, false},
      {"cut_in cosT lower", [](JHead& h) { h.cut_in.cosT = JRange_t(0.5, 1); }, false, false},
      {"cut_nu cosT upper", [](JHead& h) { h.cut_nu.cosT = JRange_t(-1, 0.5); }, false, false},
      {"simul program", [](JHead& h) { h.simul[0].program = "VOSBIR"; }, false, false},
      {"simul version", [](JHead& h) { h.simul[0].version = "9"; }, true, true},
      {"simul date", [](JHead& h) { h.simul[0].date = "991231"; }, true, true},
      {"simul time", [](JHead& h) { h.simul[0].time = "23:59"; }, true, true},
      {"simul second element", [](JHead& h) { h.simul.push_back(h.simul[0]); }, false, false},
      {"physics text", [](JHead& h) { h.physics[0].buffer = "model B"; }, false, false},
      {"physics spacing", [](JHead& h) { h.physics[0].buffer = "  model\tA "; }, true, true},
      {"spectrum alpha", [](JHead& h) { h.spectrum.alpha = 2.5; }, false, false},
      {"can zmin", [](JHead& h) { h.can.zmin = -1; }, false, false},
      {"can zmax", [](JHead& h) { h.can.zmax = 101; }, false, false},
      {"can r", [](JHead& h) { h.can.r = 51; }, false, false},
      {"fixedcan xcenter", [](JHead& h) { h.fixedcan.xcenter = 0; }, false, false},
      {"fixedcan ycenter", [](JHead& h) { h.fixedcan.ycenter = 0; }, false, false},
      {"fixedcan zmin", [](JHead& h) { h.fixedcan.zmin = 0; }, false, false},
      {"fixedcan zmax", [](JHead& h) { h.fixedcan.zmax = 0; }, false, false},
      {"fixedcan radius", [](JHead& h) { h.fixedcan.radius = 0; }, false, false},
      {"genvol zmin", [](JHead& h) { h.genvol.zmin = 0; }, false, false},
      {"genvol zmax", [](JHead& h) { h.genvol.zmax = 0; }, false, false},
      {"genvol r", [](JHead& h) { h.genvol.r = 0; }, false, false},
      {"genvol volume", [](JHead& h) { h.genvol.volume = 2e6; }, false, false},
      {"genvol numberOfEvents", [](JHead& h) { h.genvol.numberOfEvents = 7; }, true, true},
      {"coord_origin x", [](JHead& h) { h.coord_origin.x = 0; }, false, false},
      {"coord_origin y", [](JHead& h) { h.coord_origin.y = 0; }, false, false},
      {"coord_origin z", [](JHead& h) { h.coord_origin.z = 0; }, false, false},
      {"norma primaryFlux", [](JHead& h) { h.norma.primaryFlux = 2.5; }, false, false},
      {"norma numberOfPrimaries", [](JHead& h) { h.norma.numberOfPrimaries = 1; }, true, true},
      {"livetime other positive", [](JHead& h) { h.livetime.numberOfSeconds = 1; }, true, true},
      {"livetime error", [](JHead& h) { h.livetime.errorOfSeconds = 0; }, true, true},
      {"livetime zero", [](JHead& h) { h.livetime.numberOfSeconds = 0; }, false, false},
      {"livetime negative", [](JHead& h) { h.livetime.numberOfSeconds = -1; }, false, true},  // not itself
      {"seabottom z", [](JHead& h) { h.seabottom.z = -2000; }, false, false},
      {"depth z", [](JHead& h) { h.depth.z = 2500; }, false, false},
      {"tgen", [](JHead& h) { h.tgen.numberOfSeconds = 20; }, false, false},
      {"primary type", [](JHead& h) { h.primary.type = 13; }, false, false},
      {"flux type", [](JHead& h) { h.flux[0].type = 12; }, false, false},
      {"flux key", [](JHead& h) { h.flux[0].key = "other"; }, true, true},
      {"flux file_1", [](JHead& h) { h.flux[0].file_1 = "g1"; }, true, true},
      {"flux file_2", [](JHead& h) { h.flux[0].file_2 = "g2"; }, true, true},
      {"flux second element", [](JHead& h) { h.flux.push_back(h.flux[0]); }, false, false},
      {"DAQ other positive", [](JHead& h) { h.DAQ.livetime_s = 1; }, true, true},
      {"DAQ zero", [](JHead& h) { h.DAQ.livetime_s = 0; }, false, false},
      {"K40 other positive", [](JHead& h) { h.K40.livetime_s = 1; }, true, true},
      {"K40 zero", [](JHead& h) { h.K40.livetime_s = 0; }, false, false},
      {"target", [](JHead& h) { h.target.buffer = "water"; }, false, false},
      // not compared
      {"start_run", [](JHead& h) { h.start_run.run_id = 7; }, true, true},
      {"XSecFile", [](JHead& h) { h.XSecFile.buffer = "x"; }, true, true},
      {"drawing", [](JHead& h) { h.drawing.buffer = "x"; }, true, true},
      {"detector", [](JHead& h) { h.detector.resize(1); }, true, true},
      {"muon_desc_file", [](JHead& h) { h.muon_desc_file.buffer = "x"; }, true, true},
      {"calibration", [](JHead& h) { h.calibration.buffer = "x"; }, true, true},
      {"tolvancut", [](JHead& h) { h.tolvancut.Emin = 1; }, true, true},
      {"time_interval", [](JHead& h) { h.time_interval.t2 = 2000; }, true, true},
  };

  const JHead first = makeFull();
  // The UUID entry is counted along with the records, so the 22 stands for 21 records and the
  // identifier.
  EXPECT_EQ(first.getNumberOfMatches(first), 22u);

  for (const Case& c : cases) {
    // A new copy for each row keeps the changes from adding up.
    JHead second = first;
    c.change(second);

    EXPECT_EQ(first.match(second), c.match) << c.what;
    EXPECT_EQ(second.match(first), c.back) << c.what;
    // One changed record costs exactly one match, 22 - 1 = 21, however many of its fields would
    // differ. The count is taken from the first header, so the row with the negative livetime also
    // gives 21.
    EXPECT_EQ(first.getNumberOfMatches(second), c.match ? 22u : 21u) << c.what;
  }
}

TEST(CompareRecords, DetectorMatch)
{
  // Both names have to be equal, upper and lower case included. The question mark is compared like
  // any other program name and does not stand for an arbitrary one.
  const struct Case {
    const char* program;
    const char* filename;
    bool match;
  } cases[] = {{"prog", "det.detx", true}, {"Prog", "det.detx", false}, {"prog", "det.det", false},
               {"?", "det.detx", false},   {"", "", false}};

  detector first;
  first.program = "prog";
  first.filename = "det.detx";
  for (const Case& c : cases) {
    detector second;
    second.program = c.program;
    second.filename = c.filename;
    EXPECT_EQ(first.match(second), c.match) << c.program << " " << c.filename;
    EXPECT_EQ(second.match(first), c.match) << c.program << " " << c.filename;
  }
}

// A record valid in one header only is not part of getMatch, whichever header holds it, and is
// reset to its default there; the header without it still matches the other.
TEST(CompareRecords, GetMatchOfARecordValidInOneHeaderOnly)
{
  // is_default looks at the value left in the member, since dropping the tag alone would leave an
  // old value behind that later code could read.
  const struct Case {
    const char* tag;
    std::function<bool(const JHead&)> is_default;
  } cases[] = {
      {"spectrum", [](const JHead& h) { return h.spectrum.alpha == 0; }},
      {"genvol", [](const JHead& h) { return h.genvol.volume == 0 && h.genvol.numberOfEvents == 0; }},
      {"flux", [](const JHead& h) { return h.flux.empty(); }},
      {"livetime", [](const JHead& h) { return h.livetime.numberOfSeconds == 0; }},
      {"target", [](const JHead& h) { return h.target.buffer.empty(); }},
  };

  const JHead full = makeFull();
  for (const Case& c : cases) {
    JHead partial = full;
    partial.Head::erase(c.tag);  // same value, not valid

    // The cast gives both pointers the same type, without which the list in braces has no common
    // element type. Going through both headers tests getMatch from the side that holds the record
    // and from the side that lacks it.
    for (const JHead* h : {&full, static_cast<const JHead*>(&partial)}) {
      const JHead& other = h == &full ? partial : full;
      const JHead match = h->getMatch(other);
      // 22 entries less the one record gives 21. The UUID entry is among them.
      EXPECT_EQ(match.size(), 21u) << c.tag;
      EXPECT_EQ(match.count(c.tag), 0u) << c.tag;
      EXPECT_TRUE(c.is_default(match)) << c.tag;
      EXPECT_EQ(match.count("UUID"), 1u) << c.tag;
    }
    // The full header asks for a record that the partial one no longer declares valid, although
    // the value is still there. The partial header does not ask for it, so the other direction
    // holds.
    EXPECT_FALSE(full.match(partial)) << c.tag;
    EXPECT_TRUE(partial.match(full)) << c.tag;
  }
}

// Ordering by each member of the ordering list: the second header is greater in that member only.
TEST(CompareRecords, OrderByEveryMember)
{
  // Lists compare by length first, so clearing simul makes the second header the smaller one.
  // Fields that match ignores, such as the simul version or the flux key, do not order either.
  // Within a range the lower edge goes first: 99 against 100 puts the second header first,
  // although its upper edge 1e9 is above 1e8. Records outside the ordering list leave both
  // directions false.
  const struct Case {
    const char* what;
    Change change;
    bool less;     // first < second
    bool greater;  // second < first
  } cases[] = {
      {"nothing", [](JHead&) {}, false, false},
      {"physics longer", [](JHead& h) { h.physics.push_back(h.physics[0]); }, true, false},
      {"physics text", [](JHead& h) { h.physics[0].buffer = "model B"; }, true, false},
      {"physics spacing", [](JHead& h) { h.physics[0].buffer = " model  A"; }, false, false},
      {"simul program", [](JHead& h) { h.simul[0].program = "bRelGaz"; }, true, false},
      {"simul version only", [](JHead& h) { h.simul[0].version = "9"; }, false, false},
      {"simul shorter", [](JHead& h) { h.simul.clear(); }, false, true},
      {"primary", [](JHead& h) { h.primary.type = 15; }, true, false},
      {"flux", [](JHead& h) { h.flux[0].type = 15; }, true, false},
      {"flux key only", [](JHead& h) { h.flux[0].key = "z"; }, false, false},
      {"spectrum", [](JHead& h) { h.spectrum.alpha = 3; }, true, false},
      {"cut_primary E lower", [](JHead& h) { h.cut_primary.E = JRange_t(1.5, 2); }, true, false},
      {"cut_seamuon E upper", [](JHead& h) { h.cut_seamuon.E = JRange_t(3, 5); }, true, false},
      {"cut_in cosT lower", [](JHead& h) { h.cut_in.cosT = JRange_t(0.5, 1); }, true, false},
      {"cut_nu E lower", [](JHead& h) { h.cut_nu.E = JRange_t(200, 1e8); }, true, false},
      {"cut_nu E upper", [](JHead& h) { h.cut_nu.E = JRange_t(100, 1e9); }, true, false},
      {"cut_nu cosT lower", [](JHead& h) { h.cut_nu.cosT = JRange_t(0, 1); }, true, false},
      {"cut_nu cosT upper", [](JHead& h) { h.cut_nu.cosT = JRange_t(-1, 2); }, true, false},
      {"cut_nu E lower decides before E upper",
       [](JHead& h) { h.cut_nu.E = JRange_t(99, 1e9); },
       false,
       true},
      {"genvol volume", [](JHead& h) { h.genvol.volume = 2e6; }, true, false},
      {"genvol numberOfEvents only", [](JHead& h) { h.genvol.numberOfEvents = 2000; }, false, false},
      {"target", [](JHead& h) { h.target.buffer = "rocks"; }, true, false},
      {"physics decides before genvol",
       [](JHead& h) {
         // The later text "model B" makes the second header greater. The volume of 1 against 1e6
         // would say the opposite, but is not reached.
         h.physics[0].buffer = "model B";
         h.genvol.volume = 1;
       },
       true,
       false},
      {"primary decides before spectrum",
       [](JHead& h) {
         // Type 13 against 14 makes the second header the smaller one, although its alpha of 9 is
         // above 2.
         h.primary.type = 13;
         h.spectrum.alpha = 9;
       },
       false,
       true},
      {"not ordered: can", [](JHead& h) { h.can.r = 1; }, false, false},
      {"not ordered: norma", [](JHead& h) { h.norma.primaryFlux = 9; }, false, false},
      {"not ordered: tgen", [](JHead& h) { h.tgen.numberOfSeconds = 99; }, false, false},
      {"livetime of other size", [](JHead& h) { h.livetime.numberOfSeconds = 1; }, false, false},
  };

  const JHead first = makeFull();
  for (const Case& c : cases) {
    JHead second = first;
    c.change(second);
    EXPECT_EQ(first.less(second), c.less) << c.what;
    // Both directions are needed: two false answers mean that the headers are equivalent, which
    // one call alone cannot tell from greater.
    EXPECT_EQ(second.less(first), c.greater) << c.what;
  }
}

// Headers equal in the ordered members cannot be ordered when only one sets livetime, DAQ or K40
// (by value, whether or not valid).
TEST(CompareRecords, OrderRefusedWhenOnlyOneSetsALiveTime)
{
  // A live time counts as set when it is not zero, so -1 against 0.5 is no reason to refuse, and
  // neither is another size. The last row removes only the tag and keeps the value, which shows
  // that validity plays no part here.
  const struct Case {
    const char* what;
    Change change;
    bool refused;
  } cases[] = {
      {"livetime in one only", [](JHead& h) { h.livetime.numberOfSeconds = 0; }, true},
      {"DAQ in one only", [](JHead& h) { h.DAQ.livetime_s = 0; }, true},
      {"K40 in one only", [](JHead& h) { h.K40.livetime_s = 0; }, true},
      {"livetime error only", [](JHead& h) { h.livetime.errorOfSeconds = 0; }, false},
      {"K40 of another size", [](JHead& h) { h.K40.livetime_s = 99; }, false},
      {"K40 negative", [](JHead& h) { h.K40.livetime_s = -1; }, false},
      {"livetime not valid, same value", [](JHead& h) { h.Head::erase("livetime"); }, false},
  };

  const JHead first = makeFull();
  for (const Case& c : cases) {
    JHead second = first;
    c.change(second);
    const std::string expected = c.refused ? "JHead::less() headers do not compare." : "";
    // When less throws, the inner check is left before it can judge, and the message is compared.
    // When it does not throw, the message is empty and the inner check demands that neither header
    // is less.
    EXPECT_EQ(messageOf([&] { EXPECT_FALSE(first.less(second)); }), expected) << c.what;
    EXPECT_EQ(messageOf([&] { EXPECT_FALSE(second.less(first)); }), expected) << c.what;
  }
}

// add sums what it sums, and nothing else changes.
TEST(CompareRecords, AddSumsCountsAndLiveTimes)
{
  const JHead first = makeFull();
  JHead second = first;
  // Only fields that match leaves free are changed, and the live times stay positive, because add
  // throws for headers that do not match.
  second.genvol.numberOfEvents = 500;
  second.norma.numberOfPrimaries = 2500;
  second.livetime.numberOfSeconds = 400;
  second.livetime.errorOfSeconds = 80;
  second.DAQ.livetime_s = 50;
  second.K40.livetime_s = 0.25;
  second.time_interval.t1 = 5000;
  second.time_interval.t2 = 5300;
  second.start_run.run_id = 99;

  JHead sum = first;
  sum.add(second);

  EXPECT_EQ(sum.genvol.numberOfEvents, 1500);
  EXPECT_EQ(sum.norma.numberOfPrimaries, 7500);
  EXPECT_EQ(sum.livetime.numberOfSeconds, 4000);
  // The errors add in quadrature: 60 and 80 give the root of 3600 + 6400, which is 100.
  EXPECT_EQ(sum.livetime.errorOfSeconds, 100);
  EXPECT_EQ(sum.DAQ.livetime_s, 300);
  // 0.5, 0.25 and their sum are exact in binary, so comparing for equality is sound.
  EXPECT_EQ(sum.K40.livetime_s, 0.75);
  // The start of the first interval is kept and the length of the second is appended: 1600 + (5300
  // - 5000) = 1900. The result covers the right duration, not the actual times of the second
  // header.
  EXPECT_EQ(sum.time_interval.t1, 1000);
  EXPECT_EQ(sum.time_interval.t2, 1900);
  // The run number is not taken from the second header, so the 0 of the first remains.
  EXPECT_EQ(sum.start_run.run_id, 0);
  EXPECT_EQ(sum.genvol.volume, 1e6);
  EXPECT_EQ(sum.norma.primaryFlux, 1.5);
  EXPECT_EQ(sum.tgen.numberOfSeconds, 10);

  EXPECT_EQ(sum.size(), first.size());  // the same valid members
  EXPECT_NE(sum.UUID, first.UUID);
  EXPECT_NE(sum.UUID, second.UUID);
}

// Legacy detector elements read back as they were written, whatever the file name.
TEST(CompareRecords, DetectorRoundTrip)
{
  // A single word is the file name, even when it is a number such as 1024, and the program becomes
  // "?". A whole number after a file name is dropped, so "det.detx 1000" leaves "det.detx", while
  // "10a" is not a whole number and makes "prog" the program. On writing, the "?" is left out for
  // a plain name but kept ahead of a name in brackets.
  const struct Case {
    const char* text;
    const char* program;
    const char* filename;
    const char* written;
  } cases[] = {
      {"() 1", "?", "()", "? ()"},
      {"(x) 1", "?", "(x)", "? (x)"},
      {"det.detx", "?", "det.detx", "det.detx"},
      {"det.detx 0", "?", "det.detx", "det.detx"},
      {"det.detx 1000", "?", "det.detx", "det.detx"},
      {"1024", "?", "1024", "1024"},
      {"0", "?", "0", "0"},
      {"? 2048", "?", "?", "?"},
      {"? det.detx", "?", "det.detx", "det.detx"},
      {"? (x)", "?", "(x)", "? (x)"},
      {"prog det.detx", "prog", "det.detx", "prog det.detx"},
      {"prog 10a", "prog", "10a", "prog 10a"},
      {"prog (x)", "prog", "(x)", "prog (x)"},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.text);

    JHead header;
    std::istringstream in(std::string("detector: ") + c.text + "\nend_event:\n");
    header.read(in);
    // The test stops here when the size is wrong, as the element is accessed by index right after.
    ASSERT_EQ(header.detector.size(), 1u);
    EXPECT_EQ(header.detector[0].program, c.program);
    EXPECT_EQ(header.detector[0].filename, c.filename);

    std::ostringstream out;
    header.write(out);
    const std::string text = out.str();
    // The line feeds on both sides make the search match a complete line, so "det.detx" with
    // something before or after it is not accepted.
    EXPECT_NE(text.find(std::string("\ndetector: ") + c.written + "\n"), std::string::npos) << text;

    // Reading the written text must give the same two names again, although the text may differ
    // from the one first read.
    JHead again;
    std::istringstream back(text);
    again.read(back);
    ASSERT_EQ(again.detector.size(), 1u);
    EXPECT_EQ(again.detector[0].program, c.program);
    EXPECT_EQ(again.detector[0].filename, c.filename);

    // The same element also has to survive the way through the generic header, which holds its
    // records as texts.
    Head generic;
    copy(header, generic);
    const JHead converted(generic);
    ASSERT_EQ(converted.detector.size(), 1u);
    EXPECT_EQ(converted.detector[0].program, c.program);
    EXPECT_EQ(converted.detector[0].filename, c.filename);
  }
}

// A valid list without elements writes no line in the generic header, yet stays valid and empty
// through the conversion both ways.
TEST(CompareRecords, ConversionOfAValidEmptyList)
{
  // The lists are left empty and only declared valid, which is the state that could get lost when
  // a list is turned into lines.
  JHead header;
  header.push(&JHead::physics);
  header.push(&JHead::flux);
  header.push(&JHead::detector);
  header.push(&JHead::simul);

  Head generic;
  copy(header, generic);
  for (const char* tag : {"physics", "flux", "detector", "simul"}) {
    // The count comes first and ends the test on failure, because indexing below would itself
    // create a missing entry with an empty text.
    ASSERT_EQ(generic.count(tag), 1u) << tag;
    EXPECT_EQ(generic[tag], "") << tag;
    // A numbered tag such as physics_1 would stand for a further element of the list, and there is
    // none.
    EXPECT_EQ(generic.count(std::string(tag) + "_1"), 0u) << tag;
  }

  // On the way back an empty text must not turn into a list with one empty element.
  const JHead back(generic);
  for (const char* tag : {"physics", "flux", "detector", "simul"}) {
    EXPECT_EQ(back.count(tag), 1u) << tag;
  }
  EXPECT_TRUE(back.physics.empty());
  EXPECT_TRUE(back.flux.empty());
  EXPECT_TRUE(back.detector.empty());
  EXPECT_TRUE(back.simul.empty());
}

// Word lists of texts: compared word by word in byte order, white space of any kind and amount
// between and around the words; a list that is the start of another is less.
TEST(CompareRecords, WordOrderOfTexts)
{
  // The first differing word decides: "a" is less than "ab", and "b" comes after "a c" although it
  // has fewer words. This differs from lists of records, where the length goes first. The literal
  // with the non-breaking space is split in two because the letter b would otherwise be read as
  // part of the hexadecimal escape.
  const struct Case {
    const char* first;
    const char* second;
    int order;  // -1: first less, 0: they match, +1: second less
  } cases[] = {
      {"", "", 0},
      {"", " \t\n\v\f\r", 0},
      {"a b", "  a\t\tb\r\n", 0},
      {"a b", "a b c", -1},
      {"", "a", -1},
      {"a b", "ab", -1},
      {"b", "a c", 1},
      {"model A", "model B", -1},
      {"Z", "a", -1},
      {"a", "\xff", -1},  // bytes compare as unsigned
      {"abc def", "abc de", 1},
      {"a\xc2\xa0" "b", "a b", 1},  // a non-breaking space is not white space
  };
  for (const Case& c : cases) {
    physics first;
    physics second;
    first.buffer = c.first;
    second.buffer = c.second;
    EXPECT_EQ(first.less(second), c.order < 0) << c.first << "|" << c.second;
    EXPECT_EQ(second.less(first), c.order > 0) << c.first << "|" << c.second;
    // Matching has to agree with the order: two texts match exactly when neither is less than the
    // other.
    EXPECT_EQ(first.match(second), c.order == 0) << c.first << "|" << c.second;
  }

  physics text;
  text.buffer = " one\ttwo  three\n";
  // The outer parentheses keep the commas of the list from being taken as separators of macro
  // arguments.
  EXPECT_EQ(text.getWords(), (std::vector<std::string>{"one", "two", "three"}));
}
