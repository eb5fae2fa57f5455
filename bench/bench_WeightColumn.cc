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
// Run: bash scripts/bench.sh, or build-bench/bin/bench_WeightColumn --benchmark_repetitions=3

#include <benchmark/benchmark.h>

#include <stdlib.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ROOT/RDataFrame.hxx"
#include "TFile.h"
#include "TROOT.h"
#include "TTree.h"
#include "TTreeReader.h"
#include "TTreeReaderArray.h"

#include "evt/Evt.hh"
#include "evt/Head.hh"
#include "JDataFrame/JWeightColumn.hh"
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
  return 0;
}();

}  // namespace
