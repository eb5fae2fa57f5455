// Hostile texts of many lines are read and converted in time that grows linearly with their
// length; these tests guard it by their size under the test's timeout (the times themselves
// are measured in bench/bench_Hostile.cc).
#include <gtest/gtest.h>

#include <map>
#include <sstream>
#include <string>

#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadReport.hh"
#include "JOKrav/JHeadWriter.hh"
#include "JOKrav/JOKravDictionary.hh"

using namespace JOKRAV;

namespace {

const int LINES = 200000;

}  // namespace

TEST(HeadHostile, ManyGroupsThatNeverClose)
{
  // Each group ends with its own line; a scan to the end of the text for each of them took
  // time that grows with the square of the number of lines.
  std::string text;
  for (int i = 0; i != LINES; ++i) {
    text += i % 2 == 0 ? "physics: (\n" : "physics: ((\n";
  }
  text += "seed: 1\nend_event:\n";
  JHead header;
  header.clear();
  std::istringstream in(text);
  const JHeadReport report = readHeader(in, header);
  EXPECT_TRUE(report.complete) << report.stopReason;
  ASSERT_EQ(header.physics.size(), static_cast<size_t>(LINES));
  EXPECT_EQ(header.physics[LINES - 1].buffer, "((");
  EXPECT_EQ(header.count("seed"), 1u);
  EXPECT_EQ(report.records.back().line, static_cast<size_t>(LINES + 1));
  EXPECT_FALSE(in.fail());

  // None of them can be written: each would swallow the lines after it.
  EXPECT_EQ(getUnwritable(header).size(), static_cast<size_t>(LINES));
}

TEST(HeadHostile, ManyListElementsIntoTheGenericHeader)
{
  // Each element gets the next free counter; a search from the first counter for each of them
  // took time that grows with the square of the number of elements.
  JHead header;
  header.clear();
  header.physics.resize(LINES);
  for (int i = 0; i != LINES; ++i) {
    header.physics[static_cast<size_t>(i)].buffer = "e" + std::to_string(i);
  }
  header.push(&JHead::physics);
  Head generic;
  copy(header, generic);
  EXPECT_EQ(generic.at("physics"), " e0");
  EXPECT_EQ(generic.at("physics_1"), " e1");
  EXPECT_EQ(generic.at(getTag("physics", LINES - 1)), " e" + std::to_string(LINES - 1));
  EXPECT_EQ(generic.size(), static_cast<size_t>(LINES) + 2);  // with start_run and end_event

  const JHead back(generic);
  ASSERT_EQ(back.physics.size(), static_cast<size_t>(LINES));
}

TEST(HeadHostile, TheWriterSearchesAgainWhenTheHeaderWasChangedBesideIt)
{
  // The writer goes on from the counter of the previous element of a tag only while nothing
  // else changes the header: a key freed in between is taken again, as the plain search does.
  Head target;
  JHeadWriter writer(target, JHead::getEquationParameters(), JOKravDictionary::getInstance());
  writer.put(JLANG::JEquation("physics", " a"));
  writer.put(JLANG::JEquation("physics", " b"));
  writer.put(JLANG::JEquation("physics", " c"));
  target.erase("physics_1");
  writer.put(JLANG::JEquation("physics", " d"));
  target["physics_3"] = "taken";
  writer.put(JLANG::JEquation("physics", " e"));
  using JMap_t = std::map<std::string, std::string>;
  const JMap_t expected{
      {"physics", " a"}, {"physics_1", " d"}, {"physics_2", " c"}, {"physics_3", "taken"}, {"physics_4", " e"}};
  EXPECT_EQ(JMap_t(target.begin(), target.end()), expected);
}
