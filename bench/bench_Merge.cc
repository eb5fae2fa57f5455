// Cost of adding and matching run headers, per header, for productions of 100, 1,000 and 10,000
// files: each case does 10,000 operations (rounds of n headers), so that its time per iteration
// is 10,000 times the time per header.  The variant "library" is the production of 10,000 files;
// its ratios to the smaller productions show whether the time per header stays constant.  Before
// timing, the sum of the headers must hold the total of their events, primaries and live times.
//
// And the merge of whole event files: `jokrav merge` of 5 generated VOSBIR files beside ROOT's
// `hadd -fk` on the same files, both run as programs (time from start to exit), each writing a
// fresh output in the same folder.  JOKRAV_BENCH_MERGE_EVENTS sets the events per file (default
// 10^6; 1,000 when --benchmark_min_time is below 0.01 s, as in the smoke run).  Before timing,
// the merged file must hold the events of its inputs, member by member and in their order, a
// header that counts them all, and the baskets of the inputs as they were (the same compressed
// bytes, the same compression); the program exits with status 1 otherwise.
//
// Run: bash scripts/bench.sh, or build-bench/bin/bench_Merge --benchmark_repetitions=5.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TFile.h"
#include "TROOT.h"
#include "TTree.h"

#include "bench/JBenchRatio.hh"
#include "JOKrav/JEventFile.hh"
#include "JOKrav/JHead.hh"

extern char** environ;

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

// --- Merging event files -------------------------------------------------------------------

/** The generated inputs, the folder of the outputs and the programs that merge. */
struct JMergeFiles {
  std::string folder;
  std::vector<std::string> inputs;
  long events = 0;  ///< per input
  std::string hadd;
};

JMergeFiles& getMergeFiles()
{
  static JMergeFiles files;
  return files;
}

/** Events per input: JOKRAV_BENCH_MERGE_EVENTS, else 1,000 for a smoke run (a tiny minimum time), else 10^6. */
long getMergeEvents(int argc, char** argv)
{
  if (const char* text = std::getenv("JOKRAV_BENCH_MERGE_EVENTS")) {
    return std::max(1L, std::strtol(text, nullptr, 10));
  }
  return JBENCH::isSmoke(argc, argv) ? 1000 : 1000000;
}

/**
 * Runs a program with its arguments, its output thrown away and its messages kept in the
 * folder's file "stderr"; the seconds from its start to its exit, or a negative number when it
 * failed (its messages then printed).
 */
double runProgram(const std::vector<std::string>& arguments)
{
  const std::string messages = getMergeFiles().folder + "/stderr";
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  int status = 0;
  const bool ok = posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) == 0 &&
                  waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  const auto stop = std::chrono::steady_clock::now();
  posix_spawn_file_actions_destroy(&actions);
  if (!ok) {
    std::fprintf(stderr, "bench_Merge: %s failed:\n", arguments.front().c_str());
    if (FILE* file = std::fopen(messages.c_str(), "r")) {
      char line[4096];
      while (std::fgets(line, sizeof line, file) != nullptr) {
        std::fputs(line, stderr);
      }
      std::fclose(file);
    }
    return -1.0;
  }
  return std::chrono::duration<double>(stop - start).count();
}

/** The first difference between two events, member by member and exactly; empty when they are the same. */
std::string eventDifference(const Evt& a, const Evt& b)
{
  const auto same = [](const Vec& u, const Vec& v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
  if (a.id != b.id || a.w != b.w || a.w_info != b.w_info || a.primary != b.primary) {
    return "id, w, w_info or primary";
  }
  if (a.particles.size() != b.particles.size()) {
    return "number of particles";
  }
  for (std::size_t i = 0; i != a.particles.size(); ++i) {
    const Particle& p = a.particles[i];
    const Particle& q = b.particles[i];
    if (p.type != q.type || p.E != q.E || p.t != q.t || !same(p.pos, q.pos) || !same(p.dir, q.dir)) {
      return "particle " + std::to_string(i);
    }
  }
  return "";
}

/** The compression of a ROOT file and the compressed bytes of its event tree. */
std::pair<int, Long64_t> getCompression(const std::string& path)
{
  JOKRAV::JEventFileReader in(path);
  return {in.getFile().GetCompressionSettings(), in.getTree().GetZipBytes()};
}

/**
 * What differs between a merged file and its inputs: its events (each input's compared on a
 * thread of its own), the number of events its header counts, and the baskets; empty when nothing.
 */
std::string checkMerged(const std::vector<std::string>& inputs, const std::string& merged)
{
  std::vector<Long64_t> offsets{0};
  Long64_t generated = 0;
  Long64_t zipped = 0;
  for (const std::string& input : inputs) {
    JOKRAV::JEventFileReader in(input);
    offsets.push_back(offsets.back() + in.getEntries());
    generated += in.getHeader().genvol.numberOfEvents;
    zipped += in.getTree().GetZipBytes();
  }
  {
    JOKRAV::JEventFileReader out(merged);
    if (out.getEntries() != offsets.back()) {
      return std::to_string(out.getEntries()) + " events, not " + std::to_string(offsets.back());
    }
    if (out.getHeader().genvol.numberOfEvents != generated) {
      return "its header counts " + std::to_string(out.getHeader().genvol.numberOfEvents) + " generated events, not " +
             std::to_string(generated);
    }
  }
  const std::pair<int, Long64_t> compression = getCompression(merged);
  if (compression.first != getCompression(inputs.front()).first || compression.second != zipped) {
    return "its baskets are not those of the inputs (compression " + std::to_string(compression.first) + ", " +
           std::to_string(compression.second) + " compressed bytes, the inputs " + std::to_string(zipped) + ")";
  }
  ROOT::EnableThreadSafety();
  std::vector<std::string> differences(inputs.size());
  std::vector<std::thread> threads;
  for (std::size_t i = 0; i != inputs.size(); ++i) {
    threads.emplace_back([&, i] {
      JOKRAV::JEventFileReader in(inputs[i]);
      JOKRAV::JEventFileReader out(merged);
      for (Long64_t e = 0; e != in.getEntries() && differences[i].empty(); ++e) {
        const std::string difference = eventDifference(in.getEvent(e), out.getEvent(offsets[i] + e));
        if (!difference.empty()) {
          differences[i] = "event " + std::to_string(offsets[i] + e) + " (" + inputs[i] + " event " +
                           std::to_string(e) + "): " + difference;
        }
      }
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  for (const std::string& difference : differences) {
    if (!difference.empty()) {
      return difference;
    }
  }
  return "";
}

/** Generates the inputs in a folder of their own and checks the merged file; false after a failure, printed. */
bool prepareMerge(long events)
{
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/bench_Merge.XXXXXX";
  if (mkdtemp(pattern.data()) == nullptr) {
    std::fprintf(stderr, "bench_Merge: no temporary folder\n");
    return false;
  }
  JMergeFiles& files = getMergeFiles();
  files.folder = pattern;
  files.events = events;
  files.hadd = std::string(TROOT::GetBinDir().Data()) + "/hadd";
  for (int run = 1; run <= 5; ++run) {
    files.inputs.push_back(files.folder + "/vosbir_" + std::to_string(run) + ".root");
  }
  if (runProgram({JOKRAV_MAKE_EXAMPLE_EVENTS, "--events", std::to_string(events), "--runs", "5", files.folder,
                  JOKRAV_SOURCE_DIR "/examples/headers/vosbir.txt"}) < 0.0) {
    return false;
  }
  std::vector<std::string> arguments{JOKRAV_TOOL_PROGRAM, "merge", "-o", files.folder + "/check.root"};
  arguments.insert(arguments.end(), files.inputs.begin(), files.inputs.end());
  if (runProgram(arguments) < 0.0) {
    return false;
  }
  std::string difference;
  try {
    difference = checkMerged(files.inputs, files.folder + "/check.root");
  } catch (const std::exception& error) {
    difference = error.what();
  }
  std::remove((files.folder + "/check.root").c_str());
  if (!difference.empty()) {
    std::fprintf(stderr, "bench_Merge: the merged file differs from its inputs: %s\n", difference.c_str());
    return false;
  }
  return true;
}

void removeMerge()
{
  const JMergeFiles& files = getMergeFiles();
  if (!files.folder.empty()) {
    for (const std::string& input : files.inputs) {
      std::remove(input.c_str());
    }
    for (const char* name : {"/merged.root", "/stderr"}) {
      std::remove((files.folder + name).c_str());
    }
    rmdir(files.folder.c_str());
  }
}

/** One merge of the inputs into a fresh output, by jokrav (library) or hadd -fk. */
void BM_MergeEventFiles(benchmark::State& state, const bool library)
{
  const JMergeFiles& files = getMergeFiles();
  const std::string output = files.folder + "/merged.root";
  std::vector<std::string> arguments = library ? std::vector<std::string>{JOKRAV_TOOL_PROGRAM, "merge", "-o", output}
                                               : std::vector<std::string>{files.hadd, "-fk", output};
  arguments.insert(arguments.end(), files.inputs.begin(), files.inputs.end());
  for (auto _ : state) {
    std::remove(output.c_str());
    const double seconds = runProgram(arguments);
    if (seconds < 0.0) {
      state.SkipWithError("the merge failed");
      break;
    }
    state.SetIterationTime(seconds);
  }
  std::remove(output.c_str());
  state.SetItemsProcessed(static_cast<int64_t>(state.iterations()) * 5 * files.events);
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
  const std::string files = "merge_event_files/5_files_of_" + std::to_string(getMergeFiles().events) + "_events/";
  for (const bool library : {true, false}) {
    JBENCH::addMinimum(
        benchmark::RegisterBenchmark((files + (library ? "library" : "hadd_fk")).c_str(), BM_MergeEventFiles, library))
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kMillisecond);
  }
}

}  // namespace

int main(int argc, char** argv)
{
  if (!check()) {
    return 1;
  }
  const bool prepared = prepareMerge(getMergeEvents(argc, argv));
  if (prepared) {
    registerBenchmarks();
  }
  const int status = prepared ? JBENCH::runWithRatios(argc, argv) : 1;
  removeMerge();
  return status;
}
