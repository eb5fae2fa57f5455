/*
 * Checks weights with a flux given as a text or as an object, on events that carry particles. The
 * fixture writes one neutrino file and keeps its events, and expected() weighs them with the
 * library's weighter configured with the same flux, as a reference for the frame. One test mixes
 * this file with one of an older event class without particles, in both orders. The others cover a
 * flux restricted to a code no event has, and a flux object that reads more than the primary.
 */
#include <gtest/gtest.h>

#include <stdlib.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "TFile.h"
#include "TTree.h"

#include "evt/Evt.hh"
#include "evt/Head.hh"
#include "JDataFrame/JWeightColumn.hh"
#include "JLang/JClonable.hh"
#include "JOKrav/JEvtWeightFactorHelper.hh"
#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JFluxModel.hh"
#include "JOKrav/JHead.hh"

using namespace JDATAFRAME;
using JOKRAV::JHead;
using JOKRAV::JWeightStatus_t;

namespace {

/// An event file of class version 1 of Evt (id, w, w_info: no particles), of a VOSBIR header.
const std::string VERSION_1 = std::string(JOKRAV_SOURCE_DIR) + "/tests/fixtures/Evt_v1_vosbir.root";

const char* const NEUTRINO = "simul: bRelGan 4.2 2026-11-30 08:15:00\ngenvol: 0 500 300 1.4e+08 1000\nprimary: 14\nend_event:\n";

/// Events of neutrinos of codes 14 and -14 (a few without a primary) over four decades of energy.
std::vector<Evt> makeEvents(const int n)
{
  std::vector<Evt> events(n);
  for (int i = 0; i != n; ++i) {
    Evt& event = events[i];
    event.id = i;
    // There is no fourth entry, so the weight relies on the normalisation of the header. The
    // second entry runs from 1000 to 17000.
    event.w = {1.0, 1.0e3 * (1 + i % 17), 0.5};
    // One event in 50 stays without particles: 40 of the 2000 events in the fixture, which leaves
    // 1960 with a primary.
    if (i % 50 == 49) {
      continue;  // no primary
    }
    // The remainder runs from 0 to 100, so cosT covers -1 to 1 in steps of 0.02; i = 1 gives 37
    // and so -0.26. It never leaves that range, which keeps the square root below real.
    const double cosT = -1.0 + 2.0 * ((i * 37) % 101) / 100.0;
    const double sinT = std::sqrt(1.0 - cosT * cosT);
    // Every third event has code -14. The energy runs from 10 to just under 1e5; i = 1 gives the
    // remainder 919 and so 10^4.676, about 4.7e4.
    event.particles.emplace_back(i % 3 == 0 ? -14 : 14, std::pow(10.0, 1.0 + 4.0 * ((i * 7919) % 1000) / 1000.0),
                                 Vec(1.0, 2.0, 3.0), Vec(sinT, 0.0, -cosT), 0.0);
    event.particles.emplace_back(13, 1.0, Vec(1.0, 2.0, 3.0), Vec(sinT, 0.0, -cosT), 0.0);
    // The neutrino was added first, so it is element 0, and the particle of code 13 and energy 1.0
    // is element 1.
    event.primary = 0;
  }
  return events;
}

void writeEventFile(const std::string& path, const JHead& header, const std::vector<Evt>& events)
{
  TFile file(path.c_str(), "RECREATE");
  ASSERT_FALSE(file.IsZombie()) << path;
  Head generic;
  JOKRAV::copy(header, generic);
  file.WriteObject(&generic, "Head");
  TTree tree("events", "events");
  Evt event;
  Evt* address = &event;
  tree.Branch("Evt", &address);
  // 2000 events then make several clusters in the file.
  tree.SetAutoFlush(300);
  for (const Evt& e : events) {
    event = e;
    tree.Fill();
  }
  tree.Write();
  file.Close();
}

class WeightFlux : public testing::Test {
protected:
  void SetUp() override
  {
    std::string pattern = testing::TempDir() + "/weight_flux_XXXXXX";
    ASSERT_NE(mkdtemp(&pattern[0]), nullptr);
    std::istringstream in(NEUTRINO);
    header.read(in);
    events = makeEvents(2000);
    path = pattern + "/neutrino.root";
    writeEventFile(path, header, events);
  }

  /// Weights and statuses of the events of the file by the selected weighter with the flux.
  void expected(const JOKRAV::JFlux& flux, std::vector<double>& weights, std::vector<int>& status) const
  {
    std::unique_ptr<JOKRAV::JEvtWeight> weighter = JOKRAV::getEventWeighter.select(header);
    // The cast to a reference throws if the selected weighter takes no flux, so a wrong choice of
    // weighter cannot pass unnoticed. The flux has to be configured before the first getWeight.
    dynamic_cast<JOKRAV::JEvtWeightFactorHelper<JOKRAV::JFlux>&>(*weighter).configure(flux);
    for (const Evt& event : events) {
      double weight = 0.0;
      status.push_back(static_cast<int>(weighter->getWeight(event, weight)));
      weights.push_back(weight);
    }
  }

  JHead header;
  std::vector<Evt> events;
  std::string path;
};

// Events without a valid weight may give NaN on both sides, which == alone would call different.
bool same(const double a, const double b) { return (std::isnan(a) && std::isnan(b)) || a == b; }

}  // namespace

TEST_F(WeightFlux, FilesWithAndWithoutParticlesInOneFrame)
{
  // Each term is limited to one code by its @, so neutrinos and antineutrinos follow different
  // spectra and a mix-up of the codes changes the weights.
  const std::string spec = "powerlaw:1e-4,2@14 + 0.5*powerlaw:3e-4,2.7@-14";
  const std::unique_ptr<JOKRAV::JFluxModel> flux = JOKRAV::makeFlux(spec);
  std::vector<double> weights;
  std::vector<int> status;
  expected(*flux, weights, status);

  // the version-1 file first and last: the frame reads the particles of the one, none of the other
  for (const std::vector<std::string>& files : {std::vector<std::string>{VERSION_1, path},
                                                std::vector<std::string>{path, VERSION_1}}) {
    JWeightOptions options;
    options.setFlux(spec);
    JWeightFrame frame(files, options);
    // The position of the neutrino file in the list; 1 - mine is that of the version-1 file.
    const std::size_t mine = files[0] == path ? 0 : 1;
    EXPECT_TRUE(frame.getFiles()[mine].particles);
    EXPECT_FALSE(frame.getFiles()[1 - mine].particles);
    auto sums = frame.getSums();
    auto list = frame.getWeights();

    ASSERT_EQ(list->weights[mine].size(), weights.size());
    JTOOLS::JExactSum sum, squares;
    for (std::size_t i = 0; i != weights.size(); ++i) {
      EXPECT_TRUE(same(list->weights[mine][i], weights[i])) << i;
      EXPECT_EQ(list->status[mine][i], status[i]) << i;
      // Only events of status 0 enter the sums; adding the NaN of a failed one would spoil the
      // total.
      if (status[i] == 0) {
        sum.add(weights[i]);
        squares.add(weights[i] * weights[i]);
      }
    }
    EXPECT_EQ(sums->files[mine].status[static_cast<int>(JWeightStatus_t::no_primary)], 40u);
    EXPECT_TRUE(sums->files[mine].sum.equals(sum));
    EXPECT_TRUE(sums->files[mine].squares.equals(squares));
    // The effective number of events is the squared sum over the sum of squares. For n equal
    // weights it is n, and it falls as they spread.
    EXPECT_DOUBLE_EQ(sums->files[mine].getEffective(), sum.get() * sum.get() / squares.get());

    // never a silent zero: every event of version 1 is "no primary"
    const JWeightFileSums& old = sums->files[1 - mine];
    EXPECT_EQ(old.events, 12u);
    EXPECT_EQ(old.status[static_cast<int>(JWeightStatus_t::no_primary)], 12u);
    EXPECT_EQ(old.getFirstFailure(), static_cast<int>(JWeightStatus_t::no_primary));
  }
}

TEST_F(WeightFlux, ACodeOutsideARestrictedFluxWeighsZero)
{
  JWeightOptions options;
  options.setFlux("powerlaw:1e-4,2@12");  // electron neutrinos only
  JWeightFrame frame({path}, options);
  auto sums = frame.getSums();
  // The 1960 events with a primary count as weighted with weight zero, so a code outside the flux
  // is no failure. The 40 without a primary still are.
  EXPECT_EQ(sums->files[0].getWeighted(), 1960u);
  EXPECT_EQ(sums->files[0].getSum(), 0.0);
  EXPECT_EQ(sums->files[0].maximum, 0.0);
}

TEST_F(WeightFlux, AFluxObjectOfTheCallersOwnSeesTheParticles)
{
  // the flux of the second particle's energy: only a flux of one's own reads more than the primary
  struct SecondParticle : public JLANG::JClonable<JOKRAV::JFlux, SecondParticle> {
    // Gives 1.0, the energy of the second particle, or -1.0 for an event without particles. Those
    // events thus get a negative weight rather than a failure.
    double getFactor(const Evt& evt) const override { return evt.particles.size() > 1 ? evt.particles[1].E : -1.0; }
  };
  JWeightOptions options;
  options.setFlux(SecondParticle());
  JWeightFrame frame({path}, options);
  auto sums = frame.getSums();

  std::vector<double> weights;
  std::vector<int> status;
  expected(SecondParticle(), weights, status);
  JTOOLS::JExactSum sum;
  for (std::size_t i = 0; i != weights.size(); ++i) {
    if (status[i] == 0) {
      sum.add(weights[i]);
    }
  }
  EXPECT_TRUE(sums->files[0].sum.equals(sum));
  // All 2000 events are weighted, not 1960, because with a flux object the events without a
  // primary are passed to it as well.
  EXPECT_EQ(sums->files[0].getWeighted(), 2000u);

  // a flux both by class and as an object is refused
  options.flux = "SomeFlux";
  EXPECT_THROW(JWeightFrame({path}, options), JLANG::JException);
}
