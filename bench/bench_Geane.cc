/*
 * Times one getE or getX call per iteration on the shared gWater and gRock objects. The water
 * cases take their start energy from the benchmark argument, while the rock cases use one fixed
 * energy. Inputs written as literals pass through DoNotOptimize before each call, so the compiler
 * can't compute the result once and reuse it, and the result passes through it so that the call
 * isn't dropped.
 */
#include <benchmark/benchmark.h>

#include "JPhysics/JGeane.hh"
#include "JPhysics/JGeaneWater.hh"

namespace {

using JPHYSICS::gRock;
using JPHYSICS::gWater;

// The argument is the start energy [GeV]: 10 stays in the lowest range, 1000 crosses one range
// boundary, 1e5 crosses two.

void BM_WaterGetE(benchmark::State& state) {
  const double E = static_cast<double>(state.range(0));
  double dx = 100.0;

  for (auto _ : state) {
    benchmark::DoNotOptimize(dx);
    benchmark::DoNotOptimize(gWater.getE(E, dx));
  }
}
BENCHMARK(BM_WaterGetE)->Arg(10)->Arg(1000)->Arg(100000);

void BM_WaterGetEFullRange(benchmark::State& state) {
  const double E = static_cast<double>(state.range(0));
  double dx = 1.0e6;  // walks every range down to 0

  for (auto _ : state) {
    benchmark::DoNotOptimize(dx);
    benchmark::DoNotOptimize(gWater.getE(E, dx));
  }
}
BENCHMARK(BM_WaterGetEFullRange)->Arg(10)->Arg(1000)->Arg(100000);

void BM_WaterGetX(benchmark::State& state) {
  const double E0 = static_cast<double>(state.range(0));
  double E1 = 1.0;

  for (auto _ : state) {
    benchmark::DoNotOptimize(E1);
    benchmark::DoNotOptimize(gWater.getX(E0, E1));
  }
}
BENCHMARK(BM_WaterGetX)->Arg(10)->Arg(1000)->Arg(100000);

void BM_RockGetE(benchmark::State& state) {
  // Not const, since this literal must go through DoNotOptimize; the water cases read theirs at
  // run time.
  double E = 1000.0;
  double dx = 100.0;

  for (auto _ : state) {
    benchmark::DoNotOptimize(E);
    benchmark::DoNotOptimize(dx);
    benchmark::DoNotOptimize(gRock.getE(E, dx));
  }
}
BENCHMARK(BM_RockGetE);

void BM_RockGetX(benchmark::State& state) {
  double E0 = 1000.0;
  double E1 = 1.0;

  for (auto _ : state) {
    benchmark::DoNotOptimize(E0);
    benchmark::DoNotOptimize(E1);
    benchmark::DoNotOptimize(gRock.getX(E0, E1));
  }
}
BENCHMARK(BM_RockGetX);

}  // namespace

BENCHMARK_MAIN();
