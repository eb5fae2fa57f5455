/*
 * Sends a fully filled JHead and a generic Head through a ROOT file and compares the copies with
 * the originals. Both tests use throughAFile, which writes the object under the name "header",
 * reopens the file and returns a new object, or null when reading fails. The values are chosen so
 * that a loss of precision, sign, range or blanks shows up as a difference. The generic test also
 * builds a JHead from the copy, to check that the stored texts still convert to typed records.
 */
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "TFile.h"

#include "evt/Head.hh"
#include "JOKrav/JHead.hh"
#include "tests/JOKrav/JHeadTestTools.hh"
#include "tests/JSystem/JTemporaryFolder.hh"

using namespace JOKRAV;

namespace {

/// Writes the object into a ROOT file of the folder and reads it back.
template <class T>
std::unique_ptr<T> throughAFile(const T& object, const JSYSTEM::JTemporaryFolder& folder, const char* name)
{
  const std::string path = folder / name;
  {
    TFile file(path.c_str(), "RECREATE");
    // EXPECT rather than ASSERT, because a fatal assertion needs a function returning void. A
    // failure here is reported, and the callers stop on a null result.
    EXPECT_FALSE(file.IsZombie());
    EXPECT_GT(file.WriteObject(&object, "header"), 0);
    file.Close();
  }
  TFile file(path.c_str(), "READ");
  EXPECT_FALSE(file.IsZombie());
  // The object outlives the TFile, which closes on return, and the unique_ptr becomes its owner.
  return std::unique_ptr<T>(file.Get<T>("header"));
}

}  // namespace

// Every record set to values that need every digit, lists of two elements, the map with texts of
// its own: the header read back from a ROOT file is the same, field by field and bit by bit.
TEST(PersistenceEveryRecord, TypedHeaderThroughAFile)
{
  JHead h;
  h.start_run.run_id = -123456;
  h.XSecFile.buffer = "xsec file.dat";
  h.drawing.buffer = "drawing text";
  h.detector.resize(2);
  h.detector[0].program = "prog";
  h.detector[0].filename = "det.detx";
  h.detector[1].program = "?";
  h.detector[1].filename = "1024";
  h.muon_desc_file.buffer = "muons";
  h.target.buffer = "sea water";
  h.physics.resize(2);
  h.physics[0].buffer = "model A 1.0";
  // Two blanks in a row, to show that the text is not split and joined again on the way.
  h.physics[1].buffer = "model  B";
  h.simul.resize(2);
  h.simul[0].program = "bRelGan";
  h.simul[0].version = "3.2";
  h.simul[0].date = "240101";
  h.simul[0].time = "12:34:56";
  h.simul[1].program = "JMorvel";
  h.simul[1].version = "v1";
  h.simul[1].date = "240202";
  h.simul[1].time = "01:02:03";
  h.calibration.buffer = "dynamical";
  // The last value is the double next above 0.3; rounded to 16 digits it would come back as 0.3.
  h.cut_primary = cut_primary(0.1, 0.2, -0.3, 0.30000000000000004);
  // Both energies lie outside the range of a float, where they would turn into 0 and infinity.
  h.cut_seamuon = cut_seamuon(1e-300, 1e300, -1, 1);
  h.cut_in = cut_in(1.0 / 3, 2.0 / 3, -0.1, 0.1);
  h.cut_nu = cut_nu(100, 1e8, -1, 1);
  h.spectrum.alpha = 1.4142135623730951;
  h.can.zmin = -117.2;
  h.can.zmax = 539.5;
  h.can.r = 705.7;
  h.fixedcan.xcenter = 0.5;
  h.fixedcan.ycenter = -0.25;
  h.fixedcan.zmin = 1.1;
  h.fixedcan.zmax = 2.2;
  h.fixedcan.radius = 3.3;
  h.genvol.zmin = -117.2;
  h.genvol.zmax = 539.5;
  h.genvol.r = 705.7;
  h.genvol.volume = 8.4e8;
  h.genvol.numberOfEvents = 123456789;
  h.coord_origin = coord_origin(1.5, -2.5, 3.125);
  h.tolvancut.gDir = 0.7;
  h.tolvancut.Emin = 10.01;
  h.norma.primaryFlux = 2.718281828459045;
  // Larger than 4294967295, so it does not fit in 32 bits.
  h.norma.numberOfPrimaries = 9876543210;
  h.livetime.numberOfSeconds = 3600.123456789;
  h.livetime.errorOfSeconds = 0.001;
  h.seabottom.z = -2500.5;
  h.depth.z = 2475.25;
  h.DAQ.livetime_s = 250.75;
  h.K40.livetime_s = 12.5;
  h.tgen.numberOfSeconds = 31536000.5;
  // Near 1.7e9 neighbouring floats are 128 apart, so the fractions .25 and .75 need a double to
  // survive.
  h.time_interval.t1 = 1700000000.25;
  h.time_interval.t2 = 1700003600.75;
  h.primary.type = -13;
  h.flux.resize(2);
  h.flux[0].type = 12;
  h.flux[0].key = "nue";
  h.flux[0].file_1 = "a.dat";
  h.flux[0].file_2 = "b.dat";
  h.flux[1].type = -14;
  h.flux[1].key = "anumu";
  h.flux[1].file_1 = "c.dat";
  h.flux[1].file_2 = "d.dat";
  // Comes after all fields are set, so that their final values are pushed, and before the two map
  // entries below, so that the texts assigned by hand are the last word.
  h.push();
  h["unknown_tag"] = " free text";
  h["physics"] = " model A 1.0";

  const JSYSTEM::JTemporaryFolder folder("persistence_every_record");
  ASSERT_TRUE(folder.is_valid());
  const std::unique_ptr<JHead> copy = throughAFile(h, folder, "typed.root");
  ASSERT_NE(copy, nullptr);

  EXPECT_EQ(static_cast<const Head::map_type&>(*copy), static_cast<const Head::map_type&>(h));
  EXPECT_EQ(copy->UUID, h.UUID);
  EXPECT_EQ(JHEADTEST::printOf(*copy), JHEADTEST::printOf(h));  // every record, 17 digits

  // a few fields in full, written as literals
  EXPECT_EQ(copy->start_run.run_id, -123456);
  ASSERT_EQ(copy->simul.size(), 2u);
  EXPECT_EQ(copy->simul[1].program, "JMorvel");
  EXPECT_EQ(copy->simul[1].version, "v1");
  EXPECT_EQ(copy->simul[1].date, "240202");
  EXPECT_EQ(copy->simul[1].time, "01:02:03");
  ASSERT_EQ(copy->detector.size(), 2u);
  EXPECT_EQ(copy->detector[1].program, "?");
  EXPECT_EQ(copy->detector[1].filename, "1024");
  EXPECT_EQ(copy->physics[1].buffer, "model  B");
  EXPECT_EQ(copy->cut_primary.cosT.getUpperLimit(), 0.30000000000000004);
  EXPECT_EQ(copy->cut_seamuon.E.getLowerLimit(), 1e-300);
  // This literal is the same double as the 1.0 / 3 set above, so exact equality holds.
  EXPECT_EQ(copy->cut_in.E.getLowerLimit(), 0.33333333333333331);
  EXPECT_EQ(copy->spectrum.alpha, 1.4142135623730951);
  EXPECT_EQ(copy->fixedcan.radius, 3.3);
  EXPECT_EQ(copy->genvol.numberOfEvents, 123456789);
  EXPECT_EQ(copy->coord_origin.z, 3.125);
  EXPECT_EQ(copy->tolvancut.Emin, 10.01);
  EXPECT_EQ(copy->norma.numberOfPrimaries, 9876543210);
  EXPECT_EQ(copy->livetime.numberOfSeconds, 3600.123456789);
  EXPECT_EQ(copy->time_interval.t2, 1700003600.75);
  EXPECT_EQ(copy->primary.type, -13);
  ASSERT_EQ(copy->flux.size(), 2u);
  EXPECT_EQ(copy->flux[1].type, -14);
  EXPECT_EQ(copy->flux[1].file_2, "d.dat");
}

// The generic header of event files through a ROOT file: the same tags and texts, in order.
TEST(PersistenceEveryRecord, GenericHeaderThroughAFile)
{
  Head h;
  h["UUID"] = " 0a1b2c3d-0000-4000-8000-000000000001";
  h["physics"] = " model A";
  h["physics_1"] = " model B";
  // The suffix jumps from 1 to 10 on purpose: the typed header below still lists three entries,
  // with this one at index 2.
  h["physics_10"] = " model C";
  h["genvol"] = " -117.2 539.5 705.7 840000000 123456789";
  // A tag with an empty text must remain an entry; it is one of the seven counted below.
  h["empty"] = "";
  h["text with blanks"] = "  two  blanks  ";
  // The unique ID is kept by TObject and not by the map, so it shows that the base class is stored
  // too.
  h.SetUniqueID(7);

  const JSYSTEM::JTemporaryFolder folder("persistence_generic");
  ASSERT_TRUE(folder.is_valid());
  const std::unique_ptr<Head> copy = throughAFile(h, folder, "generic.root");
  ASSERT_NE(copy, nullptr);

  EXPECT_EQ(static_cast<const Head::map_type&>(*copy), static_cast<const Head::map_type&>(h));
  // Counted before the lookups below, because operator[] on a map would add a missing tag.
  ASSERT_EQ(copy->size(), 7u);
  EXPECT_EQ(copy->begin()->first, "UUID");
  EXPECT_EQ((*copy)["text with blanks"], "  two  blanks  ");
  EXPECT_EQ((*copy)["physics_10"], " model C");
  EXPECT_EQ(copy->GetUniqueID(), 7u);

  // The conversion drops the leading blank, " model C" becoming "model C", and takes the fifth
  // number of the genvol text as numberOfEvents.
  const JHead typed(*copy);
  ASSERT_EQ(typed.physics.size(), 3u);
  EXPECT_EQ(typed.physics[2].buffer, "model C");
  EXPECT_EQ(typed.genvol.numberOfEvents, 123456789);
}
