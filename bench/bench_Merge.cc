// Cost of adding and matching run headers, per header, for productions of 100, 1,000 and 10,000
// files: each case does 10,000 operations (rounds of n headers), so that its time per iteration
// is 10,000 times the time per header.  The variant "library" is the production of 10,000 files;
// its ratios to the smaller productions show whether the time per header stays constant.  Before
// timing, the sum of the headers must hold the total of their events, primaries and live times.
//
// Run: bash scripts/bench.sh, or build-bench/bin/bench_Merge --benchmark_repetitions=5.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "bench/JBenchRatio.hh"
#include "JOKrav/JHead.hh"

namespace {

using JOKRAV::JHead;

const char* const TEXT =
    "start_run: 1234\n"
    "XSecFile: xsec/total_cross_sections.root\n"
    "detector: geometry/detector_v2.detx\n"
    "physics: bRelGan 4.2 (deep inelastic and quasi-elastic scattering)\n"
    "physics: photon tracking 1.7\n"
    "simul: bRelGan 4.2 2026-11-30 08:15:00\n"
    "simul: photon-tracker 1.7 2026-12-01 14:02:11\n"
    "cut_nu: 100 1e+08 -1 1\n"
    "spectrum: 1.4\n"
    "can: -117.2 139.5 205.7\n"
    "genvol: -117.2 539.5 705.7 8.4e+08 1000\n"
    "coord_origin: 0 0 0\n"
    "norma: 1.5 5000\n"
    "livetime: 3600 60\n"
    "tgen: 31556952\n"
    "time_interval: 1700000000 1700003600\n"
    "primary: 14\n"
    "flux: 14 atmospheric flux_nu_mu.dat flux_anti_nu_mu.dat\n"
    "flux: 12 atmospheric flux_nu_e.dat flux_anti_nu_e.dat\n"
    "target: sea water\n"
    "end_event:\n";

const int OPERATIONS = 10000;

/// The header of the first file of a production.
const JHead& getHeader()
{
  static const JHead header = [] {
    JHead buffer;
    std::istringstream in(TEXT);
    buffer.read(in);
    return buffer;
  }();
  return header;
}

/**
 * The header of file i of the production, made in place from the first: the same settings,
 * a start of its own.  Assignment reuses the storage of the previous header, so that making it
 * costs the same for every i and touches nothing that is not in the cache already: the time per
 * header then shows only what the operation itself costs.
 */
void setHeader(const int i, JHead& header)
{
  header = getHeader();
  header.time_interval.t1 += 3600.0 * i;
  header.time_interval.t2 += 3600.0 * i;
}

/// The sum of the headers of a production of n files.
JHead addAll(const int n, JHead& next)
{
  JHead sum = getHeader();
  for (int i = 1; i != n; ++i) {
    setHeader(i, next);
    sum.add(next);
  }
  return sum;
}

bool check()
{
  JHead next;
  const JHead sum = addAll(100, next);
  const bool ok = sum.genvol.numberOfEvents == 100000 && sum.norma.numberOfPrimaries == 500000 &&
                  sum.livetime.numberOfSeconds == 360000 && sum.time_interval.t2 - sum.time_interval.t1 == 360000 &&
                  sum.match(getHeader()) && getHeader().match(sum);
  if (!ok) {
    std::fprintf(stderr, "bench_Merge: the sum of 100 headers is not the total of their counts\n");
  }
  return ok;
}

void BM_Add(benchmark::State& state, const int n)
{
  JHead next;
  for (auto _ : state) {
    for (int round = 0; round != OPERATIONS / n; ++round) {
      const JHead sum = addAll(n, next);
      benchmark::DoNotOptimize(sum.genvol.numberOfEvents);
    }
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * OPERATIONS);
}

void BM_Match(benchmark::State& state, const int n)
{
  JHead next;
  for (auto _ : state) {
    int matches = 0;
    for (int round = 0; round != OPERATIONS / n; ++round) {
      for (int i = 0; i != n; ++i) {
        setHeader(i, next);
        matches += getHeader().match(next) ? 1 : 0;
      }
    }
    benchmark::DoNotOptimize(matches);
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * OPERATIONS);
}

void registerBenchmarks()
{
  for (const int n : {10000, 100, 1000}) {
    const std::string variant = n == 10000 ? "library" : "production of " + std::to_string(n) + " files";
    JBENCH::addMinimum(benchmark::RegisterBenchmark(("add/per header/" + variant).c_str(), BM_Add, n))
        ->Unit(benchmark::kMillisecond);
    JBENCH::addMinimum(benchmark::RegisterBenchmark(("match/per header/" + variant).c_str(), BM_Match, n))
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv)
{
  if (!check()) {
    return 1;
  }
  registerBenchmarks();
  return JBENCH::runWithRatios(argc, argv);
}
