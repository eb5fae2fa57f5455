#ifndef BENCH_JBENCHRATIO_HH
#define BENCH_JBENCHRATIO_HH

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include <stdlib.h>

/**
 * \file
 * A console reporter that also prints, after all runs, the ratios that scripts/bench_summary.py
 * prints: for benchmarks named "<case>/<text>/<variant>", the variant "library" divided by every
 * other variant of the same "<case>/<text>", by the smallest real time per iteration over the
 * repetitions.  With aggregates only, the benchmarks need the statistic "min" (addMinimum).
 * Also what the programs share about a run: whether it is a smoke run, and a folder for its files.
 */
namespace JBENCH {

class JRatioReporter : public benchmark::ConsoleReporter {
public:
  /// "<case>/<text>" and the variant of a name "<case>/<text>/<variant>"; an empty variant otherwise.
  static std::pair<std::string, std::string> split(const std::string& name)
  {
    const std::string::size_type last = name.rfind('/');
    if (last == std::string::npos || name.find('/') == last) {
      return {name, ""};
    }
    return {name.substr(0, last), name.substr(last + 1)};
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
    std::printf("\n%-80s %s\n", "ratio of the library to the other variants (smallest times)", "ratio");
    for (const std::string& name : order) {
      const auto [group, variant] = split(name);
      if (variant != "library") {
        continue;
      }
      for (const std::string& other : order) {
        const auto [otherGroup, otherVariant] = split(other);
        if (otherGroup == group && otherVariant != "library" && !otherVariant.empty() && best[other] > 0.0) {
          const std::string label = group + " / " + otherVariant;
          std::printf("%-80s %6.3f\n", label.c_str(), best[name] / best[other]);
        }
      }
    }
  }

private:
  std::vector<std::string> order;
  std::map<std::string, double> best;
};

/// Whether the run is a smoke run: --benchmark_min_time below 0.01 s (scripts/bench.sh --smoke), for smaller inputs.
inline bool isSmoke(int argc, char** argv)
{
  const std::string option = "--benchmark_min_time=";
  for (int i = 1; i < argc; ++i) {
    if (std::string(argv[i]).compare(0, option.size(), option) == 0 && std::atof(argv[i] + option.size()) < 0.01) {
      return true;
    }
  }
  return false;
}

/// The folder of this run's files (empty until makeRunFolder).
inline std::string& getRunFolder()
{
  static std::string folder;
  return folder;
}

/// Removes the run's folder with all it holds, once.
inline void removeRunFolder()
{
  if (!getRunFolder().empty()) {
    std::error_code error;
    std::filesystem::remove_all(getRunFolder(), error);
    getRunFolder().clear();
  }
}

/**
 * Makes the run's folder PARENT/PROGRAM.XXXXXX, removed at exit (or by removeRunFolder); false,
 * with a message, when it cannot be made.
 */
inline bool makeRunFolder(const std::string& parent, const std::string& program)
{
  std::string pattern = parent + "/" + program + ".XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "%s: no temporary folder in %s\n", program.c_str(), parent.c_str());
    return false;
  }
  getRunFolder() = pattern;
  std::atexit(removeRunFolder);
  return true;
}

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
