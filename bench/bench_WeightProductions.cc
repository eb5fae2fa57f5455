// The weight column of data frames (JDataFrame/JWeightColumn.hh) over the files of productions,
// on one thread, beside the same column with other choices of JWeightOptions on the same files:
//
//   weight_production/4_files_of_M/{library,per_file}   the 4 files of one production weighted
//       with the header of their sum (the default) beside each file normalised by its own
//       header (JWeightOptions::perFile); goal: at most 1.1x
//   weight_combination/8_files_of_M/{library,production}  the files of two productions of one
//       generator and particle (bRelGan, primary 14) that differ in their spectrum (E^-2 and
//       E^-1.5), with the flux powerlaw:1e-4,2, combined through their generation densities
//       (JWeightOptions::combine) beside the same files and flux weighted as two productions;
//       goal: at most 1.2x
//
// The files are made once by make_example_events --events M --runs 4 from the headers of
// examples/headers/brelgan.txt with the record primary: 14, and spectrum: 1.5 for the second
// production, in a folder of their own in the build folder, removed at exit.  M is 250,000
// (JOKRAV_BENCH_PRODUCTION_EVENTS sets another number; 1,000 when --benchmark_min_time is below
// 0.01 s, as in the smoke run).  Only the event loop is timed: the frames are built and run once
// before.  Before timing, every event must be weighted; the production's sums equal exactly the
// sums of N x w3 computed here from the events, N = 1 / (4 M) / tgen; the per-file sums equal
// exactly the production's own estimates of its files (the sums with each file's own header);
// the production's sums with the flux agree with w2 x flux x N computed here, and the combined
// sums with the combination computed here from the energy densities of the two spectra, within
// 1e-10.  The program exits with status 1 otherwise.
//
// Run: bash scripts/bench.sh, or build-bench/bin/bench_WeightProductions --benchmark_repetitions=3.

#include <benchmark/benchmark.h>

#include <stdlib.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ROOT/RDataFrame.hxx"
#include "TROOT.h"

#include "bench/JBenchRatio.hh"
#include "JDataFrame/JWeightColumn.hh"
#include "JOKrav/JEventFile.hh"
#include "JOKrav/JHead.hh"
#include "JTools/JExactSum.hh"

namespace {

const char* const FLUX = "powerlaw:1e-4,2";
const double PHI0 = 1.0e-4;
const double GAMMA = 2.0;
const int RUNS = 4;

bool smoke = false;

long getEvents()
{
  if (const char* text = std::getenv("JOKRAV_BENCH_PRODUCTION_EVENTS")) {
    return std::max(1L, std::strtol(text, nullptr, 10));
  }
  return smoke ? 1000 : 250000;
}


/// The frames of the cases, by name; built and checked once.
std::map<std::string, std::unique_ptr<JDATAFRAME::JWeightFrame>>& getFrames()
{
  static std::map<std::string, std::unique_ptr<JDATAFRAME::JWeightFrame>> frames;
  return frames;
}

[[noreturn]] void fail(const std::string& what)
{
  std::fprintf(stderr, "bench_WeightProductions: %s\n", what.c_str());
  getFrames().clear();  // the frames before ROOT's own teardown at exit
  JBENCH::removeRunFolder();
  std::exit(1);
}

std::string show(const double value)
{
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

/// The files of the two productions: "a" (spectrum 2) and "b" (spectrum 1.5), RUNS each.
const std::map<std::string, std::vector<std::string>>& getFiles()
{
  static const std::map<std::string, std::vector<std::string>> files = [] {
    std::ifstream in(JOKRAV_SOURCE_DIR "/examples/headers/brelgan.txt");
    std::ostringstream text;
    text << in.rdbuf();
    std::string header = text.str();
    const std::string::size_type end = header.find("end_event:");
    if (end == std::string::npos || header.find("spectrum: 2\n") == std::string::npos) {
      fail("examples/headers/brelgan.txt has no end_event: or no spectrum: 2");
    }
    header.insert(end, "primary: 14\n");
    std::map<std::string, std::vector<std::string>> made;
    for (const char* name : {"a", "b"}) {
      std::string content = header;
      if (name[0] == 'b') {
        content.replace(content.find("spectrum: 2\n"), 12, "spectrum: 1.5\n");
      }
      const std::string path = JBENCH::getRunFolder() + "/" + name + ".txt";
      std::ofstream(path) << content;
      const std::string command = std::string(JOKRAV_MAKE_EXAMPLE_EVENTS) + " --events " + std::to_string(getEvents()) +
                                  " --runs " + std::to_string(RUNS) + " " + JBENCH::getRunFolder() + " " + path + " > " +
                                  JBENCH::getRunFolder() + "/made 2>&1";
      if (std::system(command.c_str()) != 0) {
        fail("make_example_events failed: " + command);
      }
      for (int run = 1; run <= RUNS; ++run) {
        made[name].push_back(JBENCH::getRunFolder() + "/" + name + "_" + std::to_string(run) + ".root");
      }
    }
    return made;
  }();
  return files;
}

std::vector<std::string> getBoth()
{
  std::vector<std::string> both = getFiles().at("a");
  both.insert(both.end(), getFiles().at("b").begin(), getFiles().at("b").end());
  return both;
}

/// The energy density of the primaries of a header's spectrum over cut_nu.
double getEnergyDensity(const JOKRAV::JHead& header, const double E)
{
  const double a = header.spectrum.alpha;
  const double low = header.cut_nu.E.getLowerLimit();
  const double high = header.cut_nu.E.getUpperLimit();
  return std::pow(E, -a) * (1.0 - a) / (std::pow(high, 1.0 - a) - std::pow(low, 1.0 - a));
}

/// What the events of a production give by hand: the sums without and with the flux, the combined sum with the other production.
struct JHandSums {
  double plain = 0.0;
  double flux = 0.0;
  double combined = 0.0;
};

JHandSums getHandSums(const std::vector<std::string>& files, const std::vector<std::string>& others)
{
  const JOKRAV::JHead header = JOKRAV::JEventFileReader(files.front()).getHeader();
  const JOKRAV::JHead other = JOKRAV::JEventFileReader(others.front()).getHeader();
  const double generated = RUNS * header.genvol.numberOfEvents;
  const double otherGenerated = RUNS * other.genvol.numberOfEvents;
  const double normalisation = 1.0 / generated / header.tgen.numberOfSeconds;
  JTOOLS::JExactSum plain, flux, combined;
  for (const std::string& path : files) {
    JOKRAV::JEventFileReader in(path);
    for (Long64_t i = 0; i != in.getEntries(); ++i) {
      const Evt& event = in.getEvent(i);
      const Particle* primary = event.getPrimary();
      if (event.w.size() != 3 || primary == nullptr) {
        fail(path + ": an event without 3 weights or a primary");
      }
      plain.add(normalisation * event.w[2]);
      const double weight = normalisation * (event.w[1] * (PHI0 * std::pow(primary->E, -GAMMA)));
      flux.add(weight);
      const double own = generated * getEnergyDensity(header, primary->E);
      combined.add(weight * own / (own + otherGenerated * getEnergyDensity(other, primary->E)));
    }
  }
  return {plain.get(), flux.get(), combined.get()};
}

bool isClose(const double a, const double b, const double relative) { return std::fabs(a - b) <= relative * std::fabs(b); }

JDATAFRAME::JWeightFrame& makeFrame(const std::string& name, const std::vector<std::string>& files,
                                    const JDATAFRAME::JWeightOptions& options)
{
  std::unique_ptr<JDATAFRAME::JWeightFrame>& frame = getFrames()[name];
  frame.reset(new JDATAFRAME::JWeightFrame(files, options));
  return *frame;
}

/// Builds the frames of the cases and checks what they weigh against the sums computed here.
void prepare()
{
  static const bool checked = [] {
    if (ROOT::IsImplicitMTEnabled()) {
      ROOT::DisableImplicitMT();
    }
    const std::vector<std::string>& a = getFiles().at("a");
    const std::vector<std::string>& b = getFiles().at("b");
    const JHandSums handA = getHandSums(a, b);
    const JHandSums handB = getHandSums(b, a);

    JDATAFRAME::JWeightOptions options;
    JDATAFRAME::JWeightFrame& production = makeFrame("production", a, options);
    options.perFile = true;
    JDATAFRAME::JWeightFrame& perFile = makeFrame("per_file", a, options);
    JDATAFRAME::JWeightOptions flux;
    flux.setFlux(FLUX);
    JDATAFRAME::JWeightFrame& two = makeFrame("two_productions", getBoth(), flux);
    flux.combine = true;
    JDATAFRAME::JWeightFrame& combined = makeFrame("combined", getBoth(), flux);

    const JDATAFRAME::JWeightSums sums = *production.getSums();
    const JDATAFRAME::JWeightSums own = *perFile.getSums();
    JTOOLS::JExactSum total;
    for (int i = 0; i != RUNS; ++i) {
      if (sums.files[i].getFailed() != 0 || own.files[i].getFailed() != 0 || production.getFiles()[i].production != 0 ||
          perFile.getFiles()[i].production != static_cast<std::size_t>(i)) {
        fail(a[i] + ": not every event weighted, or not of one production (or of its own with perFile)");
      }
      if (own.files[i].getSum() != sums.files[i].own.get()) {
        fail(a[i] + ": the sum per file " + show(own.files[i].getSum()) + " is not the production's own estimate " +
             show(sums.files[i].own.get()));
      }
      total += sums.files[i].sum;
    }
    if (total.get() != handA.plain) {
      fail("the production sums to " + show(total.get()) + ", N x w3 by hand to " + show(handA.plain));
    }

    const JDATAFRAME::JWeightSums separate = *two.getSums();
    const JDATAFRAME::JWeightSums together = *combined.getSums();
    JTOOLS::JExactSum fluxA, fluxB, combinedA, combinedB;
    for (int i = 0; i != 2 * RUNS; ++i) {
      if (separate.files[i].getFailed() != 0 || together.files[i].getFailed() != 0 || combined.getFiles()[i].combination < 0 ||
          two.getFiles()[i].combination >= 0) {
        fail("not every event weighted with the flux, or the files not combined (or combined without --combine)");
      }
      (i < RUNS ? fluxA : fluxB) += separate.files[i].sum;
      (i < RUNS ? combinedA : combinedB) += together.files[i].sum;
    }
    if (!isClose(fluxA.get(), handA.flux, 1e-10) || !isClose(fluxB.get(), handB.flux, 1e-10)) {
      fail("the productions sum with the flux to " + show(fluxA.get()) + " and " + show(fluxB.get()) + ", by hand to " +
           show(handA.flux) + " and " + show(handB.flux));
    }
    if (!isClose(combinedA.get(), handA.combined, 1e-10) || !isClose(combinedB.get(), handB.combined, 1e-10)) {
      fail("the combined productions sum to " + show(combinedA.get()) + " and " + show(combinedB.get()) + ", by hand to " +
           show(handA.combined) + " and " + show(handB.combined));
    }
    return true;
  }();
  (void)checked;
}

void BM_Frame(benchmark::State& state, const std::string& name)
{
  prepare();
  JDATAFRAME::JWeightFrame& frame = *getFrames().at(name);
  const std::size_t files = frame.getFiles().size();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(frame.getSums()->files[files - 1].getSum());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  const double events = static_cast<double>(files * getEvents());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * events));
  state.counters["events_per_second"] = benchmark::Counter(events * state.iterations(), benchmark::Counter::kIsRate);
}

void registerBenchmarks()
{
  const std::string M = std::to_string(getEvents());
  const std::pair<const char*, const char*> cases[] = {
      {"weight_production/4_files_of_", "production"}, {"weight_production/4_files_of_", "per_file"},
      {"weight_combination/8_files_of_", "combined"}, {"weight_combination/8_files_of_", "two_productions"}};
  for (const auto& [group, frame] : cases) {
    const std::string variant = std::string(frame) == "per_file"          ? "per_file"
                                : std::string(frame) == "two_productions" ? "production"
                                                                          : "library";
    JBENCH::addMinimum(benchmark::RegisterBenchmark((group + M + "/" + variant).c_str(), BM_Frame, std::string(frame)))
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv)
{
  smoke = JBENCH::isSmoke(argc, argv);
  if (!JBENCH::makeRunFolder(JOKRAV_BENCH_BUILD_DIR, "bench_WeightProductions")) {
    return 1;
  }
  registerBenchmarks();
  const int status = JBENCH::runWithRatios(argc, argv);
  getFrames().clear();
  JBENCH::removeRunFolder();
  return status;
}
