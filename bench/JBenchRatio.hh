#ifndef BENCH_JBENCHRATIO_HH
#define BENCH_JBENCHRATIO_HH

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <string>
#include <vector>

/**
 * \file
 * A console reporter that also prints, after all runs, the ratio of every benchmark to its
 * baseline: a benchmark named "<case>/<variant>" is compared with "<case>/baseline" of the same
 * run, by the smallest real time per iteration over the repetitions.  With aggregates only,
 * the benchmarks need the statistic "min" (addMinimum).
 */
namespace JBENCH {

class JRatioReporter : public benchmark::ConsoleReporter {
public:
  /// Name of the baseline of a benchmark name; the name itself for a baseline or a name without '/'.
  static std::string getBaseline(const std::string& name)
  {
    const std::string::size_type slash = name.rfind('/');
    return slash == std::string::npos ? name : name.substr(0, slash) + "/baseline";
  }

  void ReportRuns(const std::vector<Run>& reports) override
  {
    for (const Run& run : reports) {
      const bool use = run.run_type == Run::RT_Iteration || run.aggregate_name == "min";
      if (use && !run.error_occurred && run.iterations > 0) {
        const std::string name = run.run_name.function_name;
        const double time = run.GetAdjustedRealTime() * getSeconds(run.time_unit);
        auto i = best.find(name);
        if (i == best.end()) {
          order.push_back(name);
          best[name] = time;
        } else {
          i->second = std::min(i->second, time);
        }
      }
    }
    ConsoleReporter::ReportRuns(reports);
  }

  /// Seconds of a time unit.
  static double getSeconds(const benchmark::TimeUnit unit)
  {
    switch (unit) {
      case benchmark::kNanosecond:
        return 1e-9;
      case benchmark::kMicrosecond:
        return 1e-6;
      case benchmark::kMillisecond:
        return 1e-3;
      default:
        return 1.0;
    }
  }

  void Finalize() override
  {
    ConsoleReporter::Finalize();
    std::printf("\n%-60s %12s\n", "ratio to the baseline (smallest time of the repetitions)", "ratio");
    for (const std::string& name : order) {
      const std::string baseline = getBaseline(name);
      const auto i = best.find(baseline);
      if (baseline != name && i != best.end() && i->second > 0.0) {
        std::printf("%-60s %12.3f\n", name.c_str(), best[name] / i->second);
      }
    }
  }

private:
  std::vector<std::string> order;
  std::map<std::string, double> best;
};

/// Adds the statistic "min" over the repetitions to a benchmark.
inline benchmark::internal::Benchmark* addMinimum(benchmark::internal::Benchmark* b)
{
  return b->ComputeStatistics("min", [](const std::vector<double>& v) { return *std::min_element(v.begin(), v.end()); });
}

/// Runs the registered benchmarks with the ratio reporter; the body of main.
inline int runWithRatios(int argc, char** argv)
{
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
    return 1;
  }
  JRatioReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  benchmark::Shutdown();
  return 0;
}

}  // namespace JBENCH

#endif
