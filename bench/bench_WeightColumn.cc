// Scaling of the weight column of data frames: events per second of its event loop over one
// event file of 10^7 events (JOKRAV_BENCH_EVENTS sets another number) on 1, 2, 4, 8 threads
// and all cores, beside baselines in the same run:
//   rdf_formula  a plain data frame on as many threads with the same formula as a compiled
//                definition, summed exactly: what ROOT's data frame costs by itself;
//   ttreereader  a hand-written single-threaded TTreeReader loop over the same file, reading the
//                same branch and computing the same formula into the same exact sum;
//   bare_loop    the same formula inlined over the same events in memory (no reading at all).
// Before timing, the three must give the same exact sum of weights, and the column must give it
// on every number of threads; the program exits with status 1 otherwise.
//
// Only the event loop is timed: the file is written (and read once, so that it is in the page
// cache) and the frame built and compiled before the timing; the file has about 64 clusters
// per thread of the largest number.  Counters: events_per_second, and for the column on N
// threads `efficiency` = rate(N) / (N x rate(1 thread)); the goal is at least 0.7 up to 8
// threads, and the 1-thread column at most 1.5 x the TTreeReader loop.
//
// The column with a flux, on one thread, beside the column without one on the same file of
// generated neutrino events (JOKRAV_BENCH_FLUX_EVENTS events, default 10^6, each with 2 particles,
// the primary neutrino and the outgoing lepton): cases weight_flux_<kind>/1_thread_<N>_events_
// 2_particles/<variant>, <kind> powerlaw, table (50 energies x 10 cosT values, two particle codes)
// and formula, each with the variants
//   library      the column with that flux (the w2 path: the particles are read as well);
//   no_flux      the column without a flux on the same file (the w3 path: only w is read).
// The counter `vs_no_flux` of the library variant is rate(flux) / rate(no flux); the goal is at
// least 0.7.  Before timing, every weight with the power law must equal, bit for bit, w2 x flux
// x normalisation computed here from the events as they were generated, the column without a flux
// must give the exact sum of w3 x normalisation, and the table and the formula (the same function
// of E, cosT and the particle code) the sum of that function within 1e-10; the program exits with
// status 1 otherwise.
//
// weight_flux_loop_<kind>/... are the compiled loop of the tool with and without the flux, and
// weight_flux_unzip_floor/.../{w,w_and_primary} the floor that unzipping sets for any reader:
// every basket of w, and of w and the primary's members, unzipped by ROOT and nothing else done
// (the counter vs_w_alone of the second is the highest throughput ratio that any reader of the
// file could reach).
//
// Run: bash scripts/bench.sh, or build-bench/bin/bench_WeightColumn --benchmark_repetitions=3
// (the ratios of the library variants to the others are printed at the end)

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ROOT/RDataFrame.hxx"
#include "TBasket.h"
#include "TBranch.h"
#include "TFile.h"
#include "TROOT.h"
#include "TTree.h"
#include "TTreeReader.h"
#include "TTreeReaderArray.h"

#include "bench/JBenchRatio.hh"
#include "evt/Evt.hh"
#include "evt/Head.hh"
#include "JDataFrame/JWeightColumn.hh"
#include "JDataFrame/JWeightLoop.hh"
#include "JOKrav/JEventFile.hh"
#include "JOKrav/JHead.hh"
#include "JTools/JExactSum.hh"

namespace {

/// bRelGan without a flux: weight N(evt) x w3, N = 1 / numberOfEvents unless w4 > 0 (and finite).
const char* const HEADER = "simul: bRelGan 4.2 2026-11-30 08:15:00\ngenvol: 0 500 300 1.4e+08 123456789\nend_event:\n";
const double NORMALISATION = 1.0 / 123456789.0;

std::size_t getNumberOfEvents()
{
  const char* text = std::getenv("JOKRAV_BENCH_EVENTS");
  return text != nullptr ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : 10000000u;
}

unsigned getCores() { return std::max(1u, std::thread::hardware_concurrency()); }

/// The events: 3 weights, every 16th with a positive w4 of its own.
const std::vector<Evt>& getEvents()
{
  static const std::vector<Evt> events = [] {
    std::vector<Evt> buffer(getNumberOfEvents());
    for (std::size_t i = 0; i != buffer.size(); ++i) {
      buffer[i].id = static_cast<int>(i);
      buffer[i].w = {1.0, 1.0 + 1e-7 * static_cast<double>(i % 1000), 2.0 + 1e-6 * static_cast<double>(i % 777)};
      if (i % 16 == 0) {
        buffer[i].w.push_back(1e-6 * (1 + i % 5));
      }
    }
    return buffer;
  }();
  return events;
}

/// The formula of the weighter, inlined, with its branches (list length, w4, finiteness).
inline bool weigh(const double* w, const std::size_t n, double& weight)
{
  if (n < 3) {
    return false;
  }
  const double N = n >= 4 && w[3] > 0.0 && w[3] <= std::numeric_limits<double>::max() ? w[3] : NORMALISATION;
  weight = N * w[2];
  return std::isfinite(weight);
}

/// A folder of its own, removed at exit, with the event file written once.
class JEventFile {
public:
  static const JEventFile& get()
  {
    static const JEventFile file;
    return file;
  }

  std::string path;

private:
  JEventFile()
  {
    char pattern[] = "/tmp/bench_weight_column_XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (folder == nullptr) {
      std::perror("bench_WeightColumn: mkdtemp");
      std::exit(1);
    }
    this->folder = folder;
    path = this->folder + "/events.root";

    JOKRAV::JHead header;
    std::istringstream text(HEADER);
    header.read(text);
    Head generic;
    JOKRAV::copy(header, generic);

    const std::vector<Evt>& events = getEvents();
    TFile out(path.c_str(), "RECREATE");
    out.WriteObject(&generic, "Head");
    TTree tree("events", "events");
    Evt event;
    Evt* address = &event;
    tree.Branch("Evt", &address);
    // about 64 clusters per thread of all cores
    tree.SetAutoFlush(static_cast<Long64_t>(std::max<std::size_t>(1000, events.size() / (64 * getCores()))));
    for (const Evt& e : events) {
      event = e;
      tree.Fill();
    }
    tree.Write();
    out.Close();
  }

  ~JEventFile()
  {
    std::remove(path.c_str());
    rmdir(folder.c_str());
  }

  std::string folder;
};

/// Exact sum of the weights of the hand-written TTreeReader loop.
double readerSum(const std::string& path)
{
  TFile file(path.c_str());
  TTreeReader reader("events", &file);
  TTreeReaderArray<double> w(reader, "Evt.w");
  JTOOLS::JExactSum sum;
  while (reader.Next()) {
    double weight;
    if (weigh(&w[0], w.GetSize(), weight)) {
      sum.add(weight);
    }
  }
  return sum.get();
}

double bareSum()
{
  JTOOLS::JExactSum sum;
  for (const Evt& event : getEvents()) {
    double weight;
    if (weigh(event.w.data(), event.w.size(), weight)) {
      sum.add(weight);
    }
  }
  return sum.get();
}

/// The frame of the column for a number of threads, built and compiled (by a first loop).
struct JColumn {
  explicit JColumn(const unsigned threads)
  {
    if (ROOT::IsImplicitMTEnabled()) {
      ROOT::DisableImplicitMT();
    }
    if (threads > 1) {
      ROOT::EnableImplicitMT(threads);
    }
    frame.reset(new JDATAFRAME::JWeightFrame({JEventFile::get().path}));
    sum = run();
  }

  ~JColumn()
  {
    frame.reset();
    if (ROOT::IsImplicitMTEnabled()) {
      ROOT::DisableImplicitMT();
    }
  }

  double run() { return frame->getSums()->files[0].getSum(); }

  std::unique_ptr<JDATAFRAME::JWeightFrame> frame;
  double sum;
};

/// Shortest event loop of the column on one thread, in seconds.
double single_thread_seconds = 0.0;

void column(benchmark::State& state, const unsigned threads)
{
  JColumn column(threads);
  const double expected = bareSum();

  if (column.sum != expected || readerSum(JEventFile::get().path) != expected) {
    state.SkipWithError("the column, the TTreeReader loop and the bare loop give different sums");
    std::fprintf(stderr, "bench_WeightColumn: sums differ\n");
    std::exit(1);
  }

  double shortest = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(column.run());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    shortest = shortest == 0.0 ? seconds : std::min(shortest, seconds);
    state.SetIterationTime(seconds);
  }
  if (threads == 1) {
    single_thread_seconds = single_thread_seconds == 0.0 ? shortest : std::min(single_thread_seconds, shortest);
  } else if (single_thread_seconds > 0.0) {
    state.counters["efficiency"] = single_thread_seconds / (threads * shortest);
  }

  const double events = static_cast<double>(getNumberOfEvents());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * events));
  state.counters["events_per_second"] = benchmark::Counter(events * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["threads"] = threads;
}

/**
 * The same formula as a compiled definition of a plain data frame, summed exactly by the same
 * kind of action: what ROOT's data frame costs by itself on as many threads.
 */
void rdf_formula(benchmark::State& state, const unsigned threads)
{
  if (ROOT::IsImplicitMTEnabled()) {
    ROOT::DisableImplicitMT();
  }
  if (threads > 1) {
    ROOT::EnableImplicitMT(threads);
  }
  {
    ROOT::RDataFrame frame("events", JEventFile::get().path);
    auto node = frame.Define("weight", [](const ROOT::RVecD& w) {
      double weight = std::numeric_limits<double>::quiet_NaN();
      return weigh(w.data(), w.size(), weight) ? weight : std::numeric_limits<double>::quiet_NaN();
    }, {"Evt.w"});
    const auto run = [&node]() {
      auto sums = node.Aggregate(
          [](JTOOLS::JExactSum& sum, double weight) {
            if (!std::isnan(weight)) {
              sum.add(weight);
            }
          },
          [](JTOOLS::JExactSum a, const JTOOLS::JExactSum& b) {
            a += b;
            return a;
          },
          "weight", JTOOLS::JExactSum());
      return sums->get();
    };
    if (run() != bareSum()) {
      std::fprintf(stderr, "bench_WeightColumn: sums differ\n");
      std::exit(1);
    }
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(run());
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  if (ROOT::IsImplicitMTEnabled()) {
    ROOT::DisableImplicitMT();
  }
  state.counters["events_per_second"] =
      benchmark::Counter(static_cast<double>(getNumberOfEvents()) * state.iterations(), benchmark::Counter::kIsRate);
}

/// Shortest run of the compiled loop on one thread, in seconds.
double single_thread_loop_seconds = 0.0;

/**
 * The compiled loop of the tool and of Python's EventFile.weights (JWeightLoop) on as many
 * threads of its own: the same sums as the column, without a data frame.
 */
void loop(benchmark::State& state, const unsigned threads)
{
  const JDATAFRAME::JWeightLoop weighing({JEventFile::get().path});
  if (weighing.run(threads).sums.files[0].getSum() != bareSum()) {
    std::fprintf(stderr, "bench_WeightColumn: the sums of the compiled loop differ\n");
    std::exit(1);
  }
  double shortest = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(weighing.run(threads).sums.files[0].getSum());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    shortest = shortest == 0.0 ? seconds : std::min(shortest, seconds);
    state.SetIterationTime(seconds);
  }
  if (threads == 1) {
    single_thread_loop_seconds = single_thread_loop_seconds == 0.0 ? shortest : std::min(single_thread_loop_seconds, shortest);
  } else if (single_thread_loop_seconds > 0.0) {
    state.counters["efficiency"] = single_thread_loop_seconds / (threads * shortest);
  }
  state.counters["events_per_second"] =
      benchmark::Counter(static_cast<double>(getNumberOfEvents()) * state.iterations(), benchmark::Counter::kIsRate);
  state.counters["threads"] = threads;
}

void ttreereader(benchmark::State& state)
{
  const std::string& path = JEventFile::get().path;
  readerSum(path);  // the file in the page cache
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(readerSum(path));
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["events_per_second"] =
      benchmark::Counter(static_cast<double>(getNumberOfEvents()) * state.iterations(), benchmark::Counter::kIsRate);
}

void bare_loop(benchmark::State& state)
{
  getEvents();
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(bareSum());
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  state.counters["events_per_second"] =
      benchmark::Counter(static_cast<double>(getNumberOfEvents()) * state.iterations(), benchmark::Counter::kIsRate);
}

const int registered = [] {
  // the 1-thread case first: the efficiencies are taken against it
  std::vector<unsigned> counts = {1, 2, 4, 8};
  if (std::find(counts.begin(), counts.end(), getCores()) == counts.end() && getCores() > 1) {
    counts.push_back(getCores());
  }
  for (const unsigned n : counts) {
    const std::string name = "weight_column/" + std::to_string(n) + (n == 1 ? "_thread" : "_threads") +
                             (n == getCores() ? "_all_cores" : "");
    benchmark::RegisterBenchmark((name + "/library").c_str(), column, n)->UseManualTime()->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/rdf_formula").c_str(), rdf_formula, n)->UseManualTime()->Unit(benchmark::kMillisecond);
    if (n == 1) {
      benchmark::RegisterBenchmark((name + "/ttreereader").c_str(), ttreereader)->UseManualTime()->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((name + "/bare_loop").c_str(), bare_loop)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
  }
  for (const unsigned n : counts) {
    const std::string name = "weight_loop/" + std::to_string(n) + (n == 1 ? "_thread" : "_threads") +
                             (n == getCores() ? "_all_cores" : "");
    benchmark::RegisterBenchmark((name + "/library").c_str(), loop, n)->UseManualTime()->Unit(benchmark::kMillisecond);
    if (n == 1) {
      benchmark::RegisterBenchmark((name + "/ttreereader").c_str(), ttreereader)->UseManualTime()->Unit(benchmark::kMillisecond);
    }
  }
  return 0;
}();

// ---------------------------------------------------------------------------------------------
// The column with a flux beside the column without one, on one thread, on one file of generated
// neutrino events with their particles.

/// Generation of the events of the flux file (bRelGan): E^-2 over cut_nu, cosT uniform over it,
/// the vertex uniform in the cylinder of genvol; the weights as the neutrino generators give them.
const double FLUX_EMIN = 1.0e3;         // cut_nu [GeV]
const double FLUX_EMAX = 1.0e7;
const double FLUX_COSTMIN = -1.0;       // cut_nu, cosT = -dir.z
const double FLUX_COSTMAX = 0.2;
const double FLUX_ZMIN = -117.2;        // genvol [m]
const double FLUX_ZMAX = 539.5;
const double FLUX_RADIUS = 705.7;
const double FLUX_VOLUME = 8.4e8;       // genvol.volume [m^3], w1
const double FLUX_SECONDS = 31556952.0; // tgen [s]
const double FLUX_LAMBDA = 1.0e9;       // interaction length of the weight V / lambda [m]
const double PI = 3.14159265358979323846;

/// The power law of the powerlaw case: PHI0 x (E / 1 GeV)^-GAMMA.
const double POWERLAW_PHI0 = 1.0e-4;
const double POWERLAW_GAMMA = 2.0;
const char* const POWERLAW_TEXT = "powerlaw:1e-4,2";

/// The formula of the formula case: the same function as the table's (getModelFlux).
const char* const FORMULA_TEXT = "formula:1e-4*pow(E,-2)*(1+0.5*cosT)*(1-0.4*(type<0))";

/// Nodes of the table of the table case: energies (logarithmic, beyond cut_nu on both sides)
/// and cosT values (linear over [-1, 1]); a column for 14 and one for -14.
const int TABLE_ENERGIES = 50;
const int TABLE_COST = 10;
const double TABLE_EMIN = 500.0;
const double TABLE_EMAX = 2.0e7;

/**
 * The flux of the table and of the formula: 1e-4 x E^-2 x (1 + 0.5 cosT), x 0.6 for
 * antineutrinos.  Between the nodes of the table its interpolations (log flux linear in log E,
 * the flux linear in cosT) give this function exactly but for rounding.
 */
double getModelFlux(const int type, const double E, const double cosT)
{
  return 1.0e-4 * std::pow(E, -2.0) * (1.0 + 0.5 * cosT) * (type < 0 ? 0.6 : 1.0);
}

std::size_t getNumberOfFluxEvents()
{
  const char* text = std::getenv("JOKRAV_BENCH_FLUX_EVENTS");
  return text != nullptr ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : 1000000u;
}

/**
 * Uniform numbers of one event, a function of the event's number only (splitmix64 from a
 * state that the number sets), so that the checks make the events again without keeping them.
 */
class JEventRandom {
public:
  explicit JEventRandom(const std::uint64_t event) : state(event * 0xD1B54A32D192ED03ull) { next(); }

  double uniform() { return static_cast<double>(next() >> 11) * 0x1.0p-53; }

  double uniform(const double a, const double b) { return std::min(a + uniform() * (b - a), b); }

private:
  std::uint64_t next()
  {
    std::uint64_t z = (state += 0x9E3779B97F4A7C15ull);
    z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
    z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
    return z ^ (z >> 31);
  }

  std::uint64_t state;
};

/**
 * Event i of the flux file: the primary neutrino (14 for even i, -14 for odd i; index 0,
 * primary = 0) and the outgoing lepton (13 or -13, energy (1 - y) E), w = {V, w2, w3} with
 * w2 = T x (V / lambda) x Omega / g(E), g(E) the density of E^-2 over cut_nu, T = 1 / (n N) =
 * tgen for the normalisation n = 1 / (N tgen), and w3 = w2 x E^-2.
 */
Evt makeFluxEvent(const std::size_t i)
{
  JEventRandom random(i);
  const double u = random.uniform();
  const double E =
      std::min(std::max(1.0 / (1.0 / FLUX_EMIN - u * (1.0 / FLUX_EMIN - 1.0 / FLUX_EMAX)), FLUX_EMIN), FLUX_EMAX);
  const double cosT = random.uniform(FLUX_COSTMIN, FLUX_COSTMAX);
  const double sinT = std::sqrt(std::max(0.0, (1.0 - cosT) * (1.0 + cosT)));
  const double phi = random.uniform(0.0, 2.0 * PI);
  const Vec dir(sinT * std::cos(phi), sinT * std::sin(phi), -cosT);
  const double rho = FLUX_RADIUS * std::sqrt(random.uniform());
  const double azimuth = random.uniform(0.0, 2.0 * PI);
  const Vec pos(rho * std::cos(azimuth), rho * std::sin(azimuth), random.uniform(FLUX_ZMIN, FLUX_ZMAX));
  const double y = random.uniform();
  const int code = i % 2 == 0 ? 14 : -14;

  Evt event;
  event.id = static_cast<int>(i + 1);
  event.particles.emplace_back(code, E, pos, dir, 0.0);
  event.particles.emplace_back(code > 0 ? 13 : -13, (1.0 - y) * E, pos, dir, 0.0);
  event.primary = 0;
  const double w2 = FLUX_SECONDS * (FLUX_VOLUME / FLUX_LAMBDA) * (2.0 * PI * (FLUX_COSTMAX - FLUX_COSTMIN)) *
                    (1.0 / FLUX_EMIN - 1.0 / FLUX_EMAX) * E * E;
  event.w = {FLUX_VOLUME, w2, w2 / (E * E)};
  return event;
}

/// The normalisation of the bRelGan weighter for the header of the flux file: 1 / N / tgen.
double getFluxNormalisation() { return 1.0 / static_cast<double>(getNumberOfFluxEvents()) / FLUX_SECONDS; }

/// A folder of its own, removed at exit, with the flux file and the text of the table written once.
class JFluxEventFile {
public:
  static const JFluxEventFile& get()
  {
    static const JFluxEventFile file;
    return file;
  }

  std::string path;   ///< the event file
  std::string table;  ///< the text of the table

private:
  JFluxEventFile()
  {
    char pattern[] = "/tmp/bench_weight_flux_XXXXXX";
    const char* folder = mkdtemp(pattern);
    if (folder == nullptr) {
      std::perror("bench_WeightColumn: mkdtemp");
      std::exit(1);
    }
    this->folder = folder;
    path = this->folder + "/events.root";
    table = this->folder + "/table.txt";

    std::FILE* out = std::fopen(table.c_str(), "w");
    if (out == nullptr) {
      std::perror("bench_WeightColumn: table");
      std::exit(1);
    }
    std::fprintf(out, "# 1e-4 x E^-2 x (1 + 0.5 cosT) [GeV^-1 m^-2 s^-1 sr^-1], x 0.6 for -14\n");
    std::fprintf(out, "# columns: E cosT 14 -14\n");
    for (int i = 0; i != TABLE_ENERGIES; ++i) {
      const double E = i + 1 == TABLE_ENERGIES
                           ? TABLE_EMAX
                           : TABLE_EMIN * std::pow(TABLE_EMAX / TABLE_EMIN, static_cast<double>(i) / (TABLE_ENERGIES - 1));
      for (int j = 0; j != TABLE_COST; ++j) {
        const double cosT = j + 1 == TABLE_COST ? 1.0 : -1.0 + 2.0 * static_cast<double>(j) / (TABLE_COST - 1);
        std::fprintf(out, "%.17g %.17g %.17g %.17g\n", E, cosT, getModelFlux(14, E, cosT), getModelFlux(-14, E, cosT));
      }
    }
    if (std::fclose(out) != 0) {
      std::perror("bench_WeightColumn: table");
      std::exit(1);
    }

    const std::size_t N = getNumberOfFluxEvents();
    const std::string text = "simul: bRelGan 4.2 2026-12-10 22:41:07\ncut_nu: 1000 1e+07 -1 0.2\nspectrum: 2\n"
                             "genvol: -117.2 539.5 705.7 8.4e+08 " + std::to_string(N) +
                             "\ncoord_origin: 0 0 0\ntgen: 31556952\nend_event:\n";
    JOKRAV::JHead header;
    std::istringstream in(text);
    header.read(in);

    JOKRAV::JEventFileWriter writer(path);
    writer.setHeader(header);
    for (std::size_t i = 0; i != N; ++i) {
      writer.put(makeFluxEvent(i));
    }
    writer.close();
  }

  ~JFluxEventFile()
  {
    std::remove(path.c_str());
    std::remove(table.c_str());
    rmdir(folder.c_str());
  }

  std::string folder;
};

/// The kinds of flux of the cases; "" is the column without a flux.
const char* const FLUX_KINDS[] = {"powerlaw", "table", "formula"};

std::string getFluxText(const std::string& kind)
{
  if (kind == "powerlaw") {
    return POWERLAW_TEXT;
  }
  if (kind == "table") {
    return "table:" + JFluxEventFile::get().table;
  }
  if (kind == "formula") {
    return FORMULA_TEXT;
  }
  return "";
}

/// The frame of the column on the flux file, on one thread, with the flux of a kind (or none).
struct JFluxColumn {
  explicit JFluxColumn(const std::string& kind)
  {
    JDATAFRAME::JWeightOptions options;
    const std::string text = getFluxText(kind);
    if (!text.empty()) {
      options.setFlux(text);
    }
    frame.reset(new JDATAFRAME::JWeightFrame({JFluxEventFile::get().path}, options));
  }

  double run() { return frame->getSums()->files[0].getSum(); }

  std::unique_ptr<JDATAFRAME::JWeightFrame> frame;
};

/// The frames of the flux cases by kind, built (on one thread) and checked on first use.
std::map<std::string, std::unique_ptr<JFluxColumn>>& getFluxColumns()
{
  static std::map<std::string, std::unique_ptr<JFluxColumn>> columns;
  return columns;
}

std::map<std::string, std::unique_ptr<JFluxColumn>>& getFluxColumns();

[[noreturn]] void failFlux(const std::string& what)
{
  std::fprintf(stderr, "bench_WeightColumn: %s\n", what.c_str());
  getFluxColumns().clear();  // the frames before ROOT's own teardown at exit
  std::exit(1);
}

/// Checks that a file's sums count every event as weighted.
void checkWeighted(const JDATAFRAME::JWeightFileSums& sums, const std::string& kind)
{
  if (sums.events != getNumberOfFluxEvents() || sums.getFailed() != 0) {
    failFlux("the column " + (kind.empty() ? std::string("without a flux") : "with the flux " + kind) + " weighs " +
             std::to_string(sums.getWeighted()) + " of " + std::to_string(getNumberOfFluxEvents()) + " events");
  }
}

/// The exact sum of the weights of the power law computed here from the events (checkFluxColumns).
double powerlaw_sum = 0.0;

/**
 * Builds the frames of the flux cases and checks, before any timing, that they weigh what the
 * events say: the weights of the power law bit for bit N x (w2 x PHI0 x E^-GAMMA), N = 1 / N /
 * tgen computed here; the sum without a flux exactly that of N x w3; the sums of the table and of
 * the formula that of N x (w2 x getModelFlux) within 1e-10; every event weighted.  Exits with
 * status 1 otherwise.
 */
void checkFluxColumns()
{
  static const bool checked = [] {
    if (ROOT::IsImplicitMTEnabled()) {
      ROOT::DisableImplicitMT();
    }
    std::map<std::string, std::unique_ptr<JFluxColumn>>& columns = getFluxColumns();
    columns[""].reset(new JFluxColumn(""));
    for (const char* kind : FLUX_KINDS) {
      columns[kind].reset(new JFluxColumn(kind));
    }

    const double normalisation = getFluxNormalisation();
    if (columns[""]->frame->getFiles()[0].normalisation != normalisation) {
      failFlux("the normalisation of the flux file differs from 1 / N / tgen");
    }

    // the exponent read through a volatile, so that the compiler calls std::pow as the power law does
    // (a constant exponent could be folded into multiplications, which round otherwise)
    volatile double exponent = POWERLAW_GAMMA;
    const double gamma = exponent;

    JTOOLS::JExactSum plain;
    JTOOLS::JExactSum powerlaw;
    JTOOLS::JExactSum model;
    const JDATAFRAME::JWeightList list = *columns["powerlaw"]->frame->getWeights();
    if (list.weights.size() != 1 || list.weights[0].size() != getNumberOfFluxEvents()) {
      failFlux("the column with the power law gives a list of weights of another size");
    }
    for (std::size_t i = 0; i != getNumberOfFluxEvents(); ++i) {
      const Evt event = makeFluxEvent(i);
      const Particle& primary = event.particles[0];
      const double w2 = event.w[1];
      const double weight = normalisation * (w2 * (POWERLAW_PHI0 * std::pow(primary.E / 1.0, -gamma)));
      if (list.status[0][i] != 0 || list.weights[0][i] != weight) {
        char text[200];
        std::snprintf(text, sizeof text, "event %zu: the column with the power law gives %.17g (status %d), by hand %.17g"
                      " (E %.17g, w2 %.17g, gamma %g)",
                      i, list.weights[0][i], list.status[0][i], weight, primary.E, w2, gamma);
        failFlux(text);
      }
      plain.add(normalisation * event.w[2]);
      powerlaw.add(weight);
      model.add(normalisation * (w2 * getModelFlux(primary.type, primary.E, -primary.dir.z)));
    }

    const JDATAFRAME::JWeightFileSums none = getFluxColumns()[""]->frame->getSums()->files[0];
    checkWeighted(none, "");
    if (none.getSum() != plain.get()) {
      failFlux("the column without a flux and N x w3 by hand give different sums");
    }
    const JDATAFRAME::JWeightFileSums power = getFluxColumns()["powerlaw"]->frame->getSums()->files[0];
    checkWeighted(power, "powerlaw");
    if (power.getSum() != powerlaw.get()) {
      failFlux("the column with the power law and its weights by hand give different sums");
    }
    powerlaw_sum = powerlaw.get();
    for (const char* kind : {"table", "formula"}) {
      const JDATAFRAME::JWeightFileSums sums = getFluxColumns()[kind]->frame->getSums()->files[0];
      checkWeighted(sums, kind);
      if (!(std::fabs(sums.getSum() - model.get()) <= 1e-10 * model.get())) {
        char text[200];
        std::snprintf(text, sizeof text, "the column with the %s flux sums to %.17g, by hand %.17g", kind, sums.getSum(),
                      model.get());
        failFlux(text);
      }
    }
    return true;
  }();
  (void)checked;
}

/// Shortest event loop of the column without a flux, in seconds, by the kind of flux it is beside.
std::map<std::string, double> no_flux_seconds;

/**
 * The event loop of the column on the flux file, on one thread: with the flux of the kind
 * (`withFlux`), or without a flux beside it.
 */
void flux_column(benchmark::State& state, const std::string& kind, const bool withFlux)
{
  if (ROOT::IsImplicitMTEnabled()) {
    ROOT::DisableImplicitMT();
  }
  checkFluxColumns();
  JFluxColumn& column = *getFluxColumns()[withFlux ? kind : ""];

  double shortest = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(column.run());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    shortest = shortest == 0.0 ? seconds : std::min(shortest, seconds);
    state.SetIterationTime(seconds);
  }
  if (!withFlux) {
    double& best = no_flux_seconds[kind];
    best = best == 0.0 ? shortest : std::min(best, shortest);
  } else if (no_flux_seconds[kind] > 0.0 && shortest > 0.0) {
    state.counters["vs_no_flux"] = no_flux_seconds[kind] / shortest;
  }

  const double events = static_cast<double>(getNumberOfFluxEvents());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * events));
  state.counters["events_per_second"] = benchmark::Counter(events * state.iterations(), benchmark::Counter::kIsRate);
}

/// Shortest run of the compiled loop without a flux, in seconds.
double loop_no_flux_seconds = 0.0;

/**
 * The compiled loop of the tool (JWeightLoop) on the flux file, on one thread: with the flux of
 * the kind, or without a flux beside it; its sums must be those of the column.
 */
void flux_loop(benchmark::State& state, const std::string& kind, const bool withFlux)
{
  checkFluxColumns();
  JDATAFRAME::JWeightOptions options;
  const std::string text = withFlux ? getFluxText(kind) : std::string();
  if (!text.empty()) {
    options.setFlux(text);
  }
  const JDATAFRAME::JWeightLoop loop({JFluxEventFile::get().path}, options);
  const JDATAFRAME::JWeightFileSums sums = loop.run(1).sums.files[0];
  if (!sums.sum.equals(getFluxColumns()[withFlux ? kind : ""]->frame->getSums()->files[0].sum)) {
    failFlux("the compiled loop and the column give different sums with the " + kind + " flux");
  }
  double shortest = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(loop.run(1).sums.files[0].getSum());
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    shortest = shortest == 0.0 ? seconds : std::min(shortest, seconds);
    state.SetIterationTime(seconds);
  }
  if (!withFlux) {
    loop_no_flux_seconds = loop_no_flux_seconds == 0.0 ? shortest : std::min(loop_no_flux_seconds, shortest);
  } else if (loop_no_flux_seconds > 0.0 && shortest > 0.0) {
    state.counters["vs_no_flux"] = loop_no_flux_seconds / shortest;
  }
  const double events = static_cast<double>(getNumberOfFluxEvents());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * events));
  state.counters["events_per_second"] = benchmark::Counter(events * state.iterations(), benchmark::Counter::kIsRate);
}

/// Shortest unzipping of the baskets of w alone, in seconds.
double unzip_w_seconds = 0.0;

/**
 * The floor that unzipping sets for any reader of the flux file: every basket of the branches
 * that the loop reads without a flux (w) or with one (w, and the primary's code, energy and
 * dir.z: primary, the particles' count, type, E, dir.z) read and unzipped by ROOT, nothing
 * else done with its bytes.
 */
void unzip_floor(benchmark::State& state, const bool particles)
{
  std::vector<std::string> names{"w"};
  if (particles) {
    names.insert(names.end(), {"primary", "particles", "particles.type", "particles.E", "particles.dir.z"});
  }
  TFile file(JFluxEventFile::get().path.c_str());
  TTree* const tree = file.Get<TTree>("events");
  if (tree == nullptr) {
    failFlux("the flux file holds no tree events");
  }
  double shortest = 0.0;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    long long entries = 0;
    for (const std::string& name : names) {
      TBranch* const branch = tree->GetBranch(name.c_str());
      if (branch == nullptr) {
        failFlux("the flux file has no branch " + name);
      }
      for (Int_t i = 0; i < branch->GetWriteBasket(); ++i) {
        const TBasket* const basket = branch->GetBasket(i);
        entries += basket != nullptr ? basket->GetNevBuf() : 0;
      }
    }
    benchmark::DoNotOptimize(entries);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    shortest = shortest == 0.0 ? seconds : std::min(shortest, seconds);
    state.SetIterationTime(seconds);
  }
  if (!particles) {
    unzip_w_seconds = unzip_w_seconds == 0.0 ? shortest : std::min(unzip_w_seconds, shortest);
  } else if (unzip_w_seconds > 0.0 && shortest > 0.0) {
    state.counters["vs_w_alone"] = unzip_w_seconds / shortest;
  }
}

/// The weight of the power law from w and the primary's energy, as the column computes it, NaN where it gives none.
inline double getPowerLawWeight(const ROOT::RVecD& w, const bool primary, const double E, const double normalisation,
                                const double gamma)
{
  if (w.size() < 2 || !primary || !(E > 0.0 && E <= std::numeric_limits<double>::max())) {
    return std::numeric_limits<double>::quiet_NaN();
  }
  const double weight = normalisation * (w[1] * (POWERLAW_PHI0 * std::pow(E / 1.0, -gamma)));
  return std::isfinite(weight) ? weight : std::numeric_limits<double>::quiet_NaN();
}

/// How the plain frames of the power law read the particles.
enum class JReading { PARTICLES, TRIMMED, LEAVES };

/**
 * The power law on a plain data frame (one thread) over the flux file, by compiled definitions
 * and an exact sum, without the library; what ROOT's frame costs for reading what a flux needs:
 *   PARTICLES  w, the particles whole and primary, as the column reads them;
 *   TRIMMED    the same, with the members of the particles that no flux model reads (pos, dir.x,
 *              dir.y, t) switched off in the tree, so that their baskets are not read at all;
 *   LEAVES     w, the members type, E and dir.z of the particles as columns of their own, and primary.
 */
void rdf_powerlaw(benchmark::State& state, const JReading reading)
{
  if (ROOT::IsImplicitMTEnabled()) {
    ROOT::DisableImplicitMT();
  }
  checkFluxColumns();
  const double normalisation = getFluxNormalisation();
  volatile double exponent = POWERLAW_GAMMA;
  const double gamma = exponent;
  TFile file(JFluxEventFile::get().path.c_str());
  TTree* tree = file.Get<TTree>(JOKRAV::EVENT_FILE_TREE);
  if (tree == nullptr) {
    failFlux("the flux file has no event tree");
  }
  if (reading == JReading::TRIMMED) {
    for (const char* member : {"pos.x", "pos.y", "pos.z", "dir.x", "dir.y", "t"}) {
      tree->SetBranchStatus((std::string("particles.") + member).c_str(), false);
    }
  }
  {
    ROOT::RDataFrame frame(*tree);
    ROOT::RDF::RNode node = frame;
    if (reading == JReading::LEAVES) {
      node = frame.Define("weight",
                          [normalisation, gamma](const ROOT::RVecD& w, const ROOT::RVecI& type, const ROOT::RVecD& E,
                                                 const ROOT::RVecD& z, const int primary) {
                            const bool found = primary >= 0 && static_cast<std::size_t>(primary) < E.size() &&
                                               type.size() == E.size() && z.size() == E.size();
                            return getPowerLawWeight(w, found, found ? E[primary] : 0.0, normalisation, gamma);
                          },
                          {"Evt.w", "Evt.particles.type", "Evt.particles.E", "Evt.particles.dir.z", "Evt.primary"});
    } else {
      node = frame.Define("weight",
                          [normalisation, gamma](const ROOT::RVecD& w, const ROOT::RVec<Particle>& particles,
                                                 const int primary) {
                            const bool found = primary >= 0 && static_cast<std::size_t>(primary) < particles.size();
                            return getPowerLawWeight(w, found, found ? particles[primary].E : 0.0, normalisation, gamma);
                          },
                          {"Evt.w", "Evt.particles", "Evt.primary"});
    }
    const auto run = [&node]() {
      auto sums = node.Aggregate(
          [](JTOOLS::JExactSum& sum, double weight) {
            if (!std::isnan(weight)) {
              sum.add(weight);
            }
          },
          [](JTOOLS::JExactSum a, const JTOOLS::JExactSum& b) {
            a += b;
            return a;
          },
          "weight", JTOOLS::JExactSum());
      return sums->get();
    };
    if (run() != powerlaw_sum) {
      failFlux("a plain frame with the power law and the power law by hand give different sums");
    }
    for (auto _ : state) {
      const auto start = std::chrono::steady_clock::now();
      benchmark::DoNotOptimize(run());
      state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
    }
  }
  const double events = static_cast<double>(getNumberOfFluxEvents());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations() * events));
  state.counters["events_per_second"] = benchmark::Counter(events * state.iterations(), benchmark::Counter::kIsRate);
}

const int registeredFlux = [] {
  // the column without a flux first in each group: the counter vs_no_flux is taken against it
  for (const char* kind : FLUX_KINDS) {
    const std::string name = std::string("weight_flux_") + kind + "/1_thread_" + std::to_string(getNumberOfFluxEvents()) +
                             "_events_2_particles";
    benchmark::RegisterBenchmark((name + "/no_flux").c_str(), flux_column, std::string(kind), false)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((name + "/library").c_str(), flux_column, std::string(kind), true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    const std::string loop = std::string("weight_flux_loop_") + kind + "/1_thread_" +
                             std::to_string(getNumberOfFluxEvents()) + "_events_2_particles";
    benchmark::RegisterBenchmark((loop + "/no_flux").c_str(), flux_loop, std::string(kind), false)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark((loop + "/library").c_str(), flux_loop, std::string(kind), true)
        ->UseManualTime()
        ->Unit(benchmark::kMillisecond);
    if (std::string(kind) == "powerlaw") {
      const std::string floor = std::string("weight_flux_unzip_floor/1_thread_") +
                                std::to_string(getNumberOfFluxEvents()) + "_events_2_particles";
      benchmark::RegisterBenchmark((floor + "/w").c_str(), unzip_floor, false)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      benchmark::RegisterBenchmark((floor + "/w_and_primary").c_str(), unzip_floor, true)
          ->UseManualTime()
          ->Unit(benchmark::kMillisecond);
      for (const auto& [variant, reading] : {std::make_pair("rdf_particles", JReading::PARTICLES),
                                             std::make_pair("rdf_trimmed", JReading::TRIMMED),
                                             std::make_pair("rdf_leaves", JReading::LEAVES)}) {
        benchmark::RegisterBenchmark((name + "/" + variant).c_str(), rdf_powerlaw, reading)
            ->UseManualTime()
            ->Unit(benchmark::kMillisecond);
      }
    }
  }
  return 0;
}();

}  // namespace

int main(int argc, char** argv)
{
  const int status = JBENCH::runWithRatios(argc, argv);
  getFluxColumns().clear();  // the frames before ROOT's own teardown at exit
  return status;
}
