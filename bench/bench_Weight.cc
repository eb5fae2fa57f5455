// Cost of weighting events in memory: the library's weighters, per event through a JEvtWeight
// pointer (throwing and status forms) and in batches, against a hand-written loop that computes
// the same formula with the same branches (list lengths, w4 > 0 and finite, the finiteness check
// of the result).  Before timing, every form must give bit for bit the weights of the baseline.
//
// Run: bash scripts/bench.sh, or build-bench/bin/bench_Weight --benchmark_repetitions=5 (the
// ratios are printed at the end); JOKRAV_BENCH_EVENTS sets the number of events (default 10^7).

#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "bench/JBenchRatio.hh"
#include "evt/Evt.hh"
#include "JLang/JClonable.hh"
#include "JOKrav/JEvtWeight.hh"
#include "JOKrav/JEvtWeightBRelGan.hh"
#include "JOKrav/JEvtWeightDrumos.hh"

namespace {

using namespace JOKRAV;

/// A flux of the caller's: a constant, evaluated through the virtual call as any flux is.
struct ConstFlux : public JLANG::JClonable<JFlux, ConstFlux> {
  explicit ConstFlux(double value) : value(value) {}
  double getFactor(const Evt&) const override { return value; }
  double value;
};

/// A weight factor of the caller's.
struct ConstFactor : public JLANG::JClonable<JEvtWeightFactor, ConstFactor> {
  explicit ConstFactor(double value) : value(value) {}
  double getFactor(const Evt&) const override { return value; }
  double value;
};

const double NORMALISATION = 1.0 / 123456789.0;

std::size_t getNumberOfEvents()
{
  const char* text = std::getenv("JOKRAV_BENCH_EVENTS");
  return text != nullptr ? static_cast<std::size_t>(std::strtoull(text, nullptr, 10)) : 10000000u;
}

/// Events with 3 weights, every 16th with a positive w4 of its own.
const std::vector<Evt>& getEvents()
{
  static const std::vector<Evt> events = [] {
    std::vector<Evt> buffer(getNumberOfEvents());
    for (std::size_t i = 0; i != buffer.size(); ++i) {
      buffer[i].id = static_cast<int>(i);
      buffer[i].w = {1.0, 1.0 + 1e-7 * static_cast<double>(i % 1000), 2.0 + 1e-6 * static_cast<double>(i % 777)};
      if (i % 16 == 0) {
        buffer[i].w.push_back(0.5);
      }
    }
    return buffer;
  }();
  return events;
}

struct Weighters {
  ConstFlux flux{1.5};
  ConstFactor factor{2.5};
  JEvtWeightBRelGan brelganFlux;   // the flux weighter with a flux: N x w2 x flux
  JEvtWeightBRelGan brelgan;       // without: N x w3
  JEvtWeightDrumos drumosFactor;   // the factor weighter with a factor: N x factor
  JEvtWeightDrumos drumos;         // without: N (w5 when there are 5 weights)

  Weighters()
  {
    for (JEvtWeight* weighter : std::vector<JEvtWeight*>{&brelganFlux, &brelgan, &drumosFactor, &drumos}) {
      weighter->setNormalisation(NORMALISATION);
    }
    brelganFlux.JEvtWeightFactorHelper<JFlux>::configure(flux);
    drumosFactor.JEvtWeightFactorHelper<JEvtWeightFactor>::configure(factor);
  }
};

Weighters& getWeighters()
{
  static Weighters weighters;
  return weighters;
}

// ------------------------------------------------------------------------------------------
// Baselines: the formulas written out, with the same branches as the library.

inline bool is_normalisation(const double value) { return value > 0.0 && value <= std::numeric_limits<double>::max(); }

inline double getNormalisation(const Evt& evt, const double normalisation)
{
  return evt.w.size() >= 4 && is_normalisation(evt.w[3]) ? evt.w[3] : normalisation;
}

/// N(evt) x w2 x flux, or w5, or N(evt) x w3; NaN where the library reports a failure.
inline double fluxWeight(const Evt& evt, const JFlux* flux, const double normalisation)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const std::size_t n = evt.w.size();
  double x = 0.0;
  if (flux != nullptr) {
    if (n < 2) {
      return nan;
    }
    x = evt.w[1] * flux->getFactor(evt);
  } else {
    if (n >= 5) {
      return std::isfinite(evt.w[4]) ? evt.w[4] : nan;
    }
    if (n < 3) {
      return nan;
    }
    x = evt.w[2];
  }
  const double weight = getNormalisation(evt, normalisation) * x;
  return std::isfinite(weight) ? weight : nan;
}

/// N(evt) x factor, or w5, or N(evt).
inline double factorWeight(const Evt& evt, const JEvtWeightFactor* factor, const double normalisation)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  double f = 1.0;
  if (factor != nullptr) {
    f = factor->getFactor(evt);
  } else if (evt.w.size() >= 5) {
    return std::isfinite(evt.w[4]) ? evt.w[4] : nan;
  }
  const double weight = getNormalisation(evt, normalisation) * f;
  return std::isfinite(weight) ? weight : nan;
}

// ------------------------------------------------------------------------------------------
// The forms of weighting, each filling an array of weights.

enum class Case { flux, w3, factor, none };

const JEvtWeight& getWeighter(const Case c)
{
  Weighters& w = getWeighters();
  switch (c) {
    case Case::flux:
      return w.brelganFlux;
    case Case::w3:
      return w.brelgan;
    case Case::factor:
      return w.drumosFactor;
    case Case::none:
      break;
  }
  return w.drumos;
}

void baseline(const Case c, const std::vector<Evt>& events, double* weights)
{
  Weighters& w = getWeighters();
  const std::size_t n = events.size();
  switch (c) {
    case Case::flux:
      for (std::size_t i = 0; i != n; ++i) {
        weights[i] = fluxWeight(events[i], &w.flux, NORMALISATION);
      }
      break;
    case Case::w3:
      for (std::size_t i = 0; i != n; ++i) {
        weights[i] = fluxWeight(events[i], nullptr, NORMALISATION);
      }
      break;
    case Case::factor:
      for (std::size_t i = 0; i != n; ++i) {
        weights[i] = factorWeight(events[i], &w.factor, NORMALISATION);
      }
      break;
    case Case::none:
      for (std::size_t i = 0; i != n; ++i) {
        weights[i] = factorWeight(events[i], nullptr, NORMALISATION);
      }
      break;
  }
}

/// Through the pointer, the throwing form.
void perEvent(const JEvtWeight* weighter, const std::vector<Evt>& events, double* weights)
{
  const std::size_t n = events.size();
  for (std::size_t i = 0; i != n; ++i) {
    weights[i] = weighter->getWeight(events[i]);
  }
}

/// Through the pointer, the form with a status.
void perEventStatus(const JEvtWeight* weighter, const std::vector<Evt>& events, double* weights)
{
  const std::size_t n = events.size();
  for (std::size_t i = 0; i != n; ++i) {
    weighter->getWeight(events[i], weights[i]);
  }
}

/// A batch of all events.
void batch(const JEvtWeight* weighter, const std::vector<Evt>& events, double* weights)
{
  weighter->getWeights(events.data(), events.data() + events.size(), weights);
}

bool identical(const std::vector<double>& a, const std::vector<double>& b)
{
  return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(double)) == 0;
}

/// Every form gives the baseline's weights bit for bit.
bool check()
{
  const std::vector<Evt>& events = getEvents();
  bool ok = true;
  for (const Case c : {Case::flux, Case::w3, Case::factor, Case::none}) {
    std::vector<double> expected(events.size()), weights(events.size());
    baseline(c, events, expected.data());
    const JEvtWeight* weighter = &getWeighter(c);
    for (const auto form : {perEvent, perEventStatus, batch}) {
      std::fill(weights.begin(), weights.end(), -1.0);
      form(weighter, events, weights.data());
      if (!identical(expected, weights)) {
        std::fprintf(stderr, "bench_Weight: the weights of %s differ from the baseline's\n", weighter->getName());
        ok = false;
      }
    }
  }
  return ok;
}

void BM_Weight(benchmark::State& state, const Case c, const int form)
{
  const std::vector<Evt>& events = getEvents();
  std::vector<double> weights(events.size());
  const JEvtWeight* weighter = &getWeighter(c);

  for (auto _ : state) {
    switch (form) {
      case 0:
        baseline(c, events, weights.data());
        break;
      case 1:
        perEvent(weighter, events, weights.data());
        break;
      case 2:
        perEventStatus(weighter, events, weights.data());
        break;
      default:
        batch(weighter, events, weights.data());
        break;
    }
    benchmark::DoNotOptimize(weights.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * static_cast<int64_t>(events.size()));
}

void registerBenchmarks()
{
  const struct {
    const char* name;
    Case c;
  } cases[] = {{"flux weighter, flux", Case::flux},
               {"flux weighter, w3", Case::w3},
               {"factor weighter, factor", Case::factor},
               {"factor weighter, none", Case::none}};
  const char* forms[] = {"per event through a JEvtWeight pointer", "per event without exceptions", "in a batch"};

  for (const auto& c : cases) {
    for (int form = 1; form != 4; ++form) {
      const std::string text = std::string("getWeight/") + c.name + ", " + forms[form - 1] + "/";
      JBENCH::addMinimum(benchmark::RegisterBenchmark((text + "library").c_str(), BM_Weight, c.c, form))
          ->Unit(benchmark::kMillisecond);
      JBENCH::addMinimum(benchmark::RegisterBenchmark((text + "baseline").c_str(), BM_Weight, c.c, 0))
          ->Unit(benchmark::kMillisecond);
    }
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
