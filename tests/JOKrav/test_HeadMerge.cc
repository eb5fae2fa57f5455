// The rules of a merge of headers and the header of a refused merge (JOKrav/JHeadMerge.hh),
// apart from ROOT's file merger, which tests/tools/test_hadd.cc runs.

#include <gtest/gtest.h>

#include <set>
#include <string>

#include "TList.h"
#include "TNamed.h"

#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JHeadMerge.hh"
#include "tests/JOKrav/JHeadTestTools.hh"

using namespace JOKRAV;

namespace {

// The list of compared records is kept beside JHead's own comparison: they must agree.
TEST(HeadMerge, ComparedTagsAreThoseThatMatchingCompares)
{
  JHead header;
  header.push();
  std::set<std::string> matched;
  for (const auto& entry : header.getMatch(header)) {
    if (entry.first != "UUID") {
      matched.insert(entry.first);
    }
  }
  const std::vector<std::string>& tags = getComparedTags();
  EXPECT_EQ(std::set<std::string>(tags.begin(), tags.end()), matched);
  EXPECT_EQ(tags.size(), matched.size());
}

// A refused merge keeps no record that a weighter reads: by content alone the Miscellaneous
// weighter would take it; every weighter refuses it, and the selection says why.
TEST(HeadMerge, NoWeighterTakesTheHeaderOfARefusedMerge)
{
  JHead first;
  first.start_run.run_id = 7;
  first.push(&JHead::start_run);
  const JHead refused = getRefusedMergeHeader(first, "two reasons\nfor one line");
  EXPECT_TRUE(is_refused_merge(refused));
  EXPECT_EQ(getRefusedMerge(refused), "two reasons for one line");
  EXPECT_EQ(refused.start_run.run_id, 7);
  EXPECT_FALSE(refused.UUID == first.UUID);
  for (const auto& weighter : getEventWeighter) {
    EXPECT_FALSE(weighter->check(refused)) << weighter->getName();
  }
  EXPECT_EQ(JHEADTEST::messageOf([&] { getEventWeighter.select(refused); }),
            "JEvtWeighter::select(): The header is that of a refused merge, which weighs no event: two reasons for "
            "one line.");
}

// ROOT's file merger may give any object of the key's name: the merge never throws, and the
// result is the header of a refused merge in the first object's own class.
TEST(HeadMerge, AnObjectThatIsNoHeaderGivesARefusedMerge)
{
  Head object;
  object["UUID"] = " 3f6c2a1e-8b4d-4c2a-9e1f-0a7b5c3d2e11";
  object["DAQ"] = " 100";  // data taking, which merges
  TList others;
  TNamed stranger("Head", "not a header");
  others.Add(&stranger);
  EXPECT_EQ(mergeHeaderObjects(object, &others), 1);
  EXPECT_EQ(getRefusedMerge(object),
            "ROOT's file merger (hadd) refused these 2 headers: input 2 is a TNamed, not a run header. No header "
            "keeps the rate of these events, and none weighs them: merge the input files with 'jokrav merge', which "
            "names each file it refuses and why");
  EXPECT_EQ(object.count("UUID"), 1u);
  EXPECT_NE(object["UUID"], " 3f6c2a1e-8b4d-4c2a-9e1f-0a7b5c3d2e11");
}

}  // namespace
