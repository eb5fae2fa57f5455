/*
 * Checks that a JHead survives storage by ROOT and that ROOT's dictionary describes it as
 * expected. makeHeader fills a header, the two Persistence tests send it through a file and
 * through a memory buffer, and expectEqual compares what comes back with the original. The
 * Dictionary tests store nothing; they look up class names, class versions and the order of the
 * data members.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>

#include "TBufferFile.h"
#include "TClass.h"
#include "TDataMember.h"
#include "TFile.h"
#include "TList.h"

#include "JOKrav/JHead.hh"
#include "tests/JSystem/JTemporaryFolder.hh"

using namespace JOKRAV;

namespace {

JHead makeHeader()
{
  JHead h;
  h.start_run.run_id = 42;
  h.push(&JHead::start_run);
  h.cut_nu = cut_nu(100, 1e8, -1, 1);
  h.push(&JHead::cut_nu);
  h.genvol.numberOfEvents = 123456789;
  h.genvol.volume = 3.5e9;
  h.push(&JHead::genvol);
  h.calibration.buffer = "dynamical";
  h.push(&JHead::calibration);
  h.K40.livetime_s = 12.5;
  h.push(&JHead::K40);
  // Set without a push, unlike the records around it; expectEqual compares the field itself.
  h.coord_origin = coord_origin(1, 2, 3);
  physics p;
  p.buffer = "model A";
  // push_back copies p, so reusing p for the second entry leaves physics[0] at "model A".
  h.physics.push_back(p);
  p.buffer = "model B";
  h.physics.push_back(p);
  h.push(&JHead::physics);
  flux f;
  f.type = 14;
  f.key = "k";
  f.file_1 = "a.dat";
  h.flux.push_back(f);
  h.push(&JHead::flux);
  detector d;
  d.program = "prog";
  d.filename = "det.detx";
  h.detector.push_back(d);
  h["unknown_tag"] = " free text";
  return h;
}

// Fits headers from makeHeader: limits, list sizes and some texts are compared with the literals
// used there, so change both together. A failing ASSERT leaves this function but not the calling
// test.
void expectEqual(const JHead& a, const JHead& b)
{
  // The cast restricts the comparison to the tag and text map; the typed fields follow one by one.
  EXPECT_EQ(static_cast<const Head::map_type&>(a), static_cast<const Head::map_type&>(b));
  EXPECT_EQ(a.UUID, b.UUID);
  EXPECT_EQ(a.start_run.run_id, b.start_run.run_id);
  EXPECT_TRUE(a.cut_nu.match(b.cut_nu));
  EXPECT_EQ(b.cut_nu.E.getLowerLimit(), 100);
  EXPECT_EQ(b.cut_nu.E.getUpperLimit(), 1e8);
  EXPECT_EQ(b.cut_nu.cosT.getLowerLimit(), -1);
  EXPECT_EQ(b.cut_nu.cosT.getUpperLimit(), 1);
  EXPECT_EQ(a.genvol.numberOfEvents, b.genvol.numberOfEvents);
  EXPECT_EQ(a.genvol.volume, b.genvol.volume);
  EXPECT_EQ(a.calibration.buffer, b.calibration.buffer);
  EXPECT_EQ(a.K40.livetime_s, b.K40.livetime_s);
  EXPECT_EQ(a.coord_origin.z, b.coord_origin.z);
  ASSERT_EQ(b.physics.size(), 2u);
  EXPECT_EQ(b.physics[1].buffer, "model B");
  ASSERT_EQ(b.flux.size(), 1u);
  EXPECT_EQ(b.flux[0].type, 14);
  EXPECT_EQ(b.flux[0].file_1, "a.dat");
  ASSERT_EQ(b.detector.size(), 1u);
  EXPECT_EQ(b.detector[0].filename, "det.detx");
}

}  // namespace

TEST(Dictionary, EveryClassIsKnown)
{
  const char* records[] = {"start_run", "String",   "detector",  "muon_desc_file", "target",       "XSecFile",
                           "drawing",   "cut",      "cut_primary", "cut_seamuon",  "cut_in",       "cut_nu",
                           "generator", "physics",  "simul",     "spectrum",       "can",          "fixedcan",
                           "genvol",    "coord_origin", "tolvancut", "norma",      "livetime",     "flux",
                           "seabottom", "depth",    "DAQ",       "tgen",           "time_interval", "primary",
                           "end_event", "calibration", "K40"};
  for (const char* name : records) {
    TClass* c = TClass::GetClass((std::string("JOKRAV::") + name).c_str());
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(c->GetClassVersion(), 1) << name;
  }
  TClass* head = TClass::GetClass("JOKRAV::JHead");
  ASSERT_NE(head, nullptr);
  // ROOT stores the class version with an object and uses it to pick the layout on reading, so
  // this number matters for files already written.
  EXPECT_EQ(head->GetClassVersion(), 5);
  EXPECT_NE(TClass::GetClass("JLANG::JUUID"), nullptr);
  EXPECT_NE(TClass::GetClass("JOKRAV::JRange_t"), nullptr);
  EXPECT_NE(TClass::GetClass("JTOOLS::JRange<double>"), nullptr);
  for (const char* type : {"simul", "physics", "flux", "detector"}) {
    const std::string name = std::string("vector<JOKRAV::") + type + ">";
    // Both spellings must lead to the same TClass object, for example vector<JOKRAV::flux> and the
    // std:: form that names its allocator; hence the comparison of pointers.
    const std::string alternate =
        std::string("std::vector<JOKRAV::") + type + ", std::allocator<JOKRAV::" + type + "> >";
    TClass* c = TClass::GetClass(name.c_str());
    ASSERT_NE(c, nullptr) << name;
    EXPECT_EQ(TClass::GetClass(alternate.c_str()), c) << alternate;
  }
}

TEST(Dictionary, HeadMembersInOrder)
{
  TClass* head = TClass::GetClass("JOKRAV::JHead");
  ASSERT_NE(head, nullptr);
  std::vector<std::string> names;
  for (TObject* object : *head->GetListOfDataMembers(false)) {
    const TDataMember* member = static_cast<const TDataMember*>(object);
    // Transient members are not written, and static ones, such as those a ClassDef macro adds,
    // belong to no object.
    if (!member->IsPersistent() || (member->Property() & kIsStatic)) {
      continue;
    }
    names.push_back(member->GetName());
  }
  // Comparing vectors also checks the order, so a member added or moved in JHead needs the same
  // change in getTags.
  EXPECT_EQ(names, JHead::getTags());
  EXPECT_EQ(names.size(), 31u);
}

TEST(Persistence, ThroughAFile)
{
  const JHead original = makeHeader();
  const JSYSTEM::JTemporaryFolder folder("persistence");
  ASSERT_TRUE(folder.is_valid());
  const std::string path = folder / "head.root";
  {
    // The inner scope ends the writing file before the same path is opened again, so the header is
    // read from disk.
    TFile file(path.c_str(), "RECREATE");
    ASSERT_FALSE(file.IsZombie());
    ASSERT_GT(file.WriteObject(&original, "header"), 0);
    file.Close();
  }
  TFile file(path.c_str(), "READ");
  ASSERT_FALSE(file.IsZombie());
  std::unique_ptr<JHead> copy(file.Get<JHead>("header"));
  ASSERT_NE(copy, nullptr);
  expectEqual(original, *copy);
  file.Close();
}

TEST(Persistence, ThroughAMemoryBuffer)
{
  const JHead original = makeHeader();
  TBufferFile out(TBuffer::kWrite);
  out.WriteObjectAny(&original, JHead::Class());
  // The false leaves the memory with out, so out must outlive in; declaring it first ensures that.
  TBufferFile in(TBuffer::kRead, out.Length(), out.Buffer(), false);
  std::unique_ptr<JHead> copy(static_cast<JHead*>(in.ReadObjectAny(JHead::Class())));
  ASSERT_NE(copy, nullptr);
  expectEqual(original, *copy);
}
