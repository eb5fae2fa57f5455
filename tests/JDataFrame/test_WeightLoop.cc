/*
 * Checks that JWeightLoop, which runs over event files on threads, gives the same sums, weights
 * and statuses as JWeightFrame, down to the bits. The fixture first writes ROOT files whose events
 * follow from the entry number plus a seed, so a run can be repeated on the same events. Both
 * classes then get the same files and options, and the frame's results serve as the reference, for
 * the kept list as for blocks handed to a sink. Two further tests cover progress and refused
 * fluxes, and the error for a file with damaged baskets.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <sstream>
#include <string>
#include <vector>

#include "TFile.h"
#include "TTree.h"

#include "evt/Evt.hh"
#include "evt/Head.hh"
#include "JDataFrame/JWeightFrame.hh"
#include "JDataFrame/JWeightLoop.hh"
#include "JLang/JClonable.hh"
#include "JLang/JException.hh"
#include "JOKrav/JFluxModel.hh"
#include "JOKrav/JHead.hh"

using namespace JDATAFRAME;

namespace {

const std::string VERSION_1 = std::string(JOKRAV_SOURCE_DIR) + "/tests/fixtures/Evt_v1_vosbir.root";

/// A neutrino production of spectral index alpha over 10 GeV to 1 PeV, in a cylinder that nests in the others.
std::string getHeader(const double alpha, const double radius)
{
  std::ostringstream out;
  out.precision(17);
  const double volume = M_PI * radius * radius * 600.0;
  out << "start_run: 1\nsimul: VOSBIR 2.3 2026-10-02 11:40:00\ncut_nu: 10 1e6 -1 1\nspectrum: " << alpha
      << "\ngenvol: -150 450 " << radius << ' ' << volume << " 1\ncoord_origin: 0 0 0\ntgen: 3600\nprimary: 14\nend_event:\n";
  return out.str();
}

/// Neutrino events over four decades of energy, every 50th without a primary, every 97th with a weight of its own.
void writeEventFile(const std::string& path, const std::string& text, const int n, const int seed)
{
  JOKRAV::JHead header;
  std::istringstream in(text);
  header.read(in);
  header.UUID = JLANG::JUUID::rndm();
  TFile file(path.c_str(), "RECREATE");
  ASSERT_FALSE(file.IsZombie()) << path;
  Head generic;
  JOKRAV::copy(header, generic);
  file.WriteObject(&generic, "Head");
  TTree tree("events", "events");
  Evt event;
  // The branch is given the address of this pointer, so pointer and event must outlive the
  // filling; the loop changes the event in place.
  Evt* address = &event;
  tree.Branch("Evt", &address);
  // 300 entries a cluster make 500 clusters of the 150000 in a1.root, but ten of the 3000 in
  // a2.root.
  tree.SetAutoFlush(300);  // many clusters: files of many entries are cut into ranges on threads
  for (int i = 0; i != n; ++i) {
    const int k = i + seed;
    event = Evt();
    event.id = i;
    event.w = {1.0, 1.0e3 * (1 + k % 17), 0.5};
    if (k % 97 == 0) {
      event.w.push_back(0.25);
      event.w.push_back(1.5);
    }
    if (k % 50 != 49) {
      // (k * 37) % 101 takes the values 0 to 100, so cosT covers -1 to 1 inclusive and the root
      // below has no negative argument.
      const double cosT = -1.0 + 2.0 * ((k * 37) % 101) / 100.0;
      const double sinT = std::sqrt(1.0 - cosT * cosT);
      const Vec position(10.0 * (k % 7), -5.0 * (k % 5), 400.0 * ((k % 13) / 13.0) - 100.0);
      // The energy steps through 10^1 to 10^4.996: for k = 1 the exponent is 1 + 4 * 919 / 1000 =
      // 4.676. The product k * 7919 must fit an int, which holds up to k = 271181.
      event.particles.emplace_back(k % 3 == 0 ? -14 : 14, std::pow(10.0, 1.0 + 4.0 * ((k * 7919) % 1000) / 1000.0),
                                   position, Vec(sinT, 0.0, -cosT), 0.0);
      event.particles.emplace_back(13, 1.0 + k % 11, position, Vec(sinT, 0.0, -cosT), 0.5 * (k % 3));
      event.primary = 0;
    }
    tree.Fill();
  }
  tree.Write();
  file.Close();
}

// Unlike ==, a comparison of bits tells 0.0 from -0.0 and lets a NaN match itself; memcpy reads
// them without breaking the aliasing rules.
std::uint64_t bitsOf(const double value)
{
  std::uint64_t bits;
  std::memcpy(&bits, &value, sizeof bits);
  return bits;
}

/// A flux of the caller's own, of the members that the library's models do not read.
struct OwnFlux : public JLANG::JClonable<JOKRAV::JFlux, OwnFlux> {
  // For k = 0, with primary energy 10, z = -100, time 0 and second energy 1, this gives 1e-4 / 100
  // * 0.9 = 9e-7. An event without a primary or a second particle gets -1 before particles[1] is
  // read.
  double getFactor(const Evt& evt) const override
  {
    const Particle* primary = evt.getPrimary();
    if (primary == nullptr || evt.particles.size() < 2) {
      return -1.0;
    }
    return 1.0e-4 / (primary->E * primary->E) * (1.0 + primary->pos.z / 1000.0) * (1.0 + evt.particles[1].t) /
           evt.particles[1].E;
  }
};

class WeightLoop : public testing::Test {
protected:
  void SetUp() override
  {
    std::string pattern = testing::TempDir() + "/weight_loop_XXXXXX";
    // mkdtemp replaces the six X in place, hence the writable buffer and the copy to folder
    // afterwards.
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    folder = pattern;
    // a large file and a small one of one production, one of another production, one of class version 1
    writeEventFile(folder + "/a1.root", getHeader(2.0, 600.0), 150000, 0);
    writeEventFile(folder + "/a2.root", getHeader(2.0, 600.0), 3000, 7);
    writeEventFile(folder + "/b.root", getHeader(1.4, 300.0), 5000, 11);
  }

  std::string folder;
};

}  // namespace

TEST_F(WeightLoop, GivesTheSumsAndWeightsOfTheFrameBitForBitOnAnyNumberOfThreads)
{
  const std::vector<std::string> productions{folder + "/a1.root", folder + "/a2.root", folder + "/b.root"};
  std::vector<std::string> withVersion1 = productions;
  withVersion1.push_back(VERSION_1);

  struct Case {
    const char* name;
    std::vector<std::string> files;
    JWeightOptions options;
  };
  std::vector<Case> cases(5);
  cases[0] = {"without a flux", withVersion1, {}};
  cases[1] = {"a power law", withVersion1, {}};
  cases[1].options.setFlux("powerlaw:1e-4,2.2");
  cases[2] = {"per file, a table", withVersion1, {}};
  cases[2].options.setFlux("grid:E=10,1e3,1e5,1e7;-14=2e-4,2e-8,2e-12,2e-16;14=1e-4,1e-8,1e-12,1e-16");
  cases[2].options.perFile = true;
  cases[3] = {"combined productions", productions, {}};
  cases[3].options.setFlux("powerlaw:1e-4,2.2");
  cases[3].options.combine = true;
  // The loop below recognises this case by its address, so it has to stay at index 4 and the loop
  // has to take its cases by reference.
  cases[4] = {"a flux of the caller's own", withVersion1, {}};
  cases[4].options.setFlux(OwnFlux());

  for (const Case& test : cases) {
    SCOPED_TRACE(test.name);
    JWeightFrame frame(test.files, test.options);
    auto frameSums = frame.getSums();
    auto frameList = frame.getWeights();
    const JWeightSums& expected = *frameSums;

    for (const unsigned threads : {1u, 4u}) {
      SCOPED_TRACE(std::to_string(threads) + " threads");
      const JWeightLoop loop(test.files, test.options);
      const JWeightLoop::JResult result = loop.run(threads, true);
      ASSERT_EQ(result.sums.files.size(), expected.files.size());
      // the events are read from the baskets, but for the caller's flux, which may read any member
      unsigned long long events = 0;
      for (const JWeightFileSums& file : expected.files) {
        events += file.events;
      }
      EXPECT_EQ(result.fromBaskets, &test == &cases[4] ? 0u : events);
      for (std::size_t i = 0; i != expected.files.size(); ++i) {
        const JWeightFileSums& a = result.sums.files[i];
        const JWeightFileSums& b = expected.files[i];
        EXPECT_EQ(a.events, b.events) << "file " << i;
        EXPECT_EQ(a.status, b.status) << "file " << i;
        EXPECT_TRUE(a.sum.equals(b.sum)) << "file " << i;
        EXPECT_TRUE(a.squares.equals(b.squares)) << "file " << i;
        EXPECT_TRUE(a.own.equals(b.own)) << "file " << i;
        EXPECT_EQ(bitsOf(a.minimum), bitsOf(b.minimum)) << "file " << i;
        EXPECT_EQ(bitsOf(a.maximum), bitsOf(b.maximum)) << "file " << i;
        EXPECT_EQ(a.zero, b.zero) << "file " << i;
        EXPECT_EQ(a.negative, b.negative) << "file " << i;
        EXPECT_EQ(a.firstFailure, b.firstFailure) << "file " << i;
        EXPECT_EQ(a.firstStatus, b.firstStatus) << "file " << i;
        ASSERT_EQ(result.list.weights[i].size(), frameList->weights[i].size()) << "file " << i;
        for (std::size_t entry = 0; entry != frameList->weights[i].size(); ++entry) {
          ASSERT_EQ(bitsOf(result.list.weights[i][entry]), bitsOf(frameList->weights[i][entry]))
              << "file " << i << ", entry " << entry;
          ASSERT_EQ(result.list.status[i][entry], frameList->status[i][entry]) << "file " << i << ", entry " << entry;
        }
      }
    }
    // handed to a sink on threads, the weights come in the order of the files and their entries
    {
      const JWeightLoop loop(test.files, test.options);
      std::vector<std::vector<double>> weights(test.files.size());
      std::vector<std::vector<int>> status(test.files.size());
      const JWeightLoop::JResult result =
          loop.run(4, [&](unsigned file, long long first, const double* w, const int* s, std::size_t size) {
            // The value of first has to equal the number of weights already taken for the file:
            // after a block of 300 from 0, the next must begin at 300. The appends take no lock,
            // so blocks of one file must not arrive at the same time. A failed ASSERT here leaves
            // the lambda, not the test.
            ASSERT_EQ(static_cast<std::size_t>(first), weights[file].size()) << "file " << file;
            weights[file].insert(weights[file].end(), w, w + size);
            status[file].insert(status[file].end(), s, s + size);
          });
      EXPECT_TRUE(result.list.weights.empty());
      for (std::size_t i = 0; i != expected.files.size(); ++i) {
        EXPECT_TRUE(result.sums.files[i].sum.equals(expected.files[i].sum)) << "file " << i;
        ASSERT_EQ(weights[i].size(), frameList->weights[i].size()) << "file " << i;
        for (std::size_t entry = 0; entry != weights[i].size(); ++entry) {
          ASSERT_EQ(bitsOf(weights[i][entry]), bitsOf(frameList->weights[i][entry])) << "file " << i << ", entry " << entry;
          ASSERT_EQ(status[i][entry], frameList->status[i][entry]) << "file " << i << ", entry " << entry;
        }
      }
    }
    // the weighted events, so that the comparison is not one of empty sums
    EXPECT_GT(expected.files[0].getWeighted(), 100000u);
  }
}

TEST_F(WeightLoop, ReportsProgressAndRefusesFluxesForTheInterpreter)
{
  const JWeightLoop loop({folder + "/a1.root", folder + "/b.root"});
  std::atomic<unsigned long long> seen{0};
  // The callback may run on several threads, hence the atomic. Its argument is added up, so it
  // must be an increment and not a running total: 150000 + 5000 = 155000.
  const JWeightLoop::JResult result = loop.run(4, false, [&seen](unsigned long long done) { seen += done; });
  EXPECT_EQ(seen, 155000u);
  EXPECT_TRUE(result.list.weights.empty());

  JWeightOptions options;
  options.flux = "SomeFlux";
  EXPECT_FALSE(JWeightLoop::accepts(options));
  EXPECT_THROW(JWeightLoop({folder + "/b.root"}, options), JLANG::JException);
}

TEST_F(WeightLoop, AFileWhoseEventsCannotBeReadIsNamed)
{
  // the file's last baskets cut off: its header and tree directory read, its events do not
  const std::string damaged = folder + "/damaged.root";
  {
    TFile in((folder + "/a1.root").c_str());
    // Opened after the input, the output is ROOT's current directory, to which the cloned tree
    // attaches itself.
    TFile out(damaged.c_str(), "RECREATE");
    TTree* tree = in.Get<TTree>("events");
    out.WriteObject(in.Get<Head>("Head"), "Head");
    TTree* copy = tree->CloneTree(-1, "fast");
    copy->Write();
    out.Close();
  }
  // Built while the file is still intact, so that the error arises in run and not in the
  // constructor.
  const JWeightLoop loop({damaged});
  {
    // overwrite the middle of the file, where the events' baskets lie
    FILE* file = fopen(damaged.c_str(), "r+b");
    ASSERT_NE(file, nullptr);
    fseek(file, 0, SEEK_END);
    const long size = ftell(file);
    fseek(file, size / 2, SEEK_SET);
    const std::vector<char> zeros(size / 8, 0);
    fwrite(zeros.data(), 1, zeros.size(), file);
    fclose(file);
  }
  try {
    loop.run(1);
    FAIL() << "no error";
  } catch (const JLANG::JException& error) {
    EXPECT_NE(std::string(error.what()).find("/damaged.root: its events cannot be read from entry"), std::string::npos)
        << error.what();
  }
}
