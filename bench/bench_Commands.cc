// Whole commands beside their baselines, each run as a program and timed from its start to its
// exit (manual time), with the peak resident memory of the program (ru_maxrss of wait4) as the
// counter peak_rss_MB; a variant compared with others also gets peak_rss_vs_<other>, the ratio
// of the smallest peaks.  The cases:
//
//   weight_start/small_file/{library,print}      jokrav weight F beside jokrav print F, F an
//       event file of 12 events (make_example_events --plain, examples/headers/brelgan.txt)
//   python_start/small_file/{library,read_header}  a fresh python3 running
//       jokrav.EventFile(F).weights() beside one running jokrav.read_header(F)
//   weight_threads/10_files_of_N/{j8,j1}         jokrav weight -j 8 beside -j 1 on 10 files of
//       one bRelGan production of N events each (make_example_events --events N --runs 10)
//   weight_vs_uproot/10_files_of_N/{library,uproot_numpy,sum_w2_loop}  jokrav weight -j 1 on
//       the same kind of files beside commands/weigh_uproot.py (uproot and NumPy, the same
//       weights) and commands/sum_w2_loop.cc (a TTreeReader loop that only sums w[2])
//   weight_memory/{10_files,1000_files}/{sums,output}  jokrav weight over 10 and over 1,000
//       small files of one production, for the sums and with -o OUT (the tree of the weights)
//   python_threads/<5 N>_events/{one_thread,threads}  the call EventFile(F).weights(threads=1)
//       beside weights() on every core, F the first 5 files of the production of N events each
//       merged by jokrav merge: the shortest of 3 calls in one Python process, as it prints it
//
// N is 10^6 and 10^4 (weight_threads: 10^6 only); JOKRAV_BENCH_COMMAND_EVENTS replaces 10^6,
// and a smoke run (--benchmark_min_time below 0.01 s) takes 1,000.  The files are made on first
// use in a folder of their own in the build folder, kept for the run and removed at its end.
//
// Before timing, each case checks that its commands succeed and agree: the weight and print of
// the small file give the header's normalisation and the sum of the weights computed here from
// its events; Python's weights the tool's sum (within 1e-12) and read_header the header's
// numbers; -j 8 prints what -j 1 prints; the tool's sum of a production equals exactly the sum
// of w[2] x normalisation of sum_w2_loop, and that of uproot and NumPy within 1e-12; the sums
// over 10 and 1,000 files equal those computed here from their events, and the weights written
// by -o sum exactly to the printed sum; Python's weights of the merged file have the same exact sum
// on one thread and on all.  The program exits with status 1 otherwise.
//
// Run: bash scripts/bench.sh, or build-bench/bin/bench_Commands --benchmark_repetitions=3.

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <list>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "TFile.h"
#include "TTree.h"

#include "bench/JBenchRatio.hh"
#include "JOKrav/JEventFile.hh"
#include "JOKrav/JHead.hh"
#include "JTools/JExactSum.hh"

extern char** environ;

namespace {

// --- Programs run by the cases -------------------------------------------------------------


[[noreturn]] void fail(const std::string& what)
{
  std::fprintf(stderr, "bench_Commands: %s\n", what.c_str());
  JBENCH::removeRunFolder();
  std::exit(1);
}

/// What a program gave: its exit status (-1: it did not exit), seconds from start to exit, peak memory, output.
struct JRun {
  int status = -1;
  double seconds = 0.0;
  double peakMB = 0.0;  ///< ru_maxrss, in MiB
  std::string output;   ///< its standard output, when kept
  std::string messages; ///< its standard error
};

/// The environment of this process with the given variables ("NAME=value") set.
std::vector<std::string> getEnvironment(const std::vector<std::string>& set)
{
  std::vector<std::string> environment;
  for (char** variable = environ; *variable != nullptr; ++variable) {
    const std::string text = *variable;
    const bool replaced = std::any_of(set.begin(), set.end(), [&text](const std::string& s) {
      return text.compare(0, s.find('=') + 1, s, 0, s.find('=') + 1) == 0;
    });
    if (!replaced) {
      environment.push_back(text);
    }
  }
  environment.insert(environment.end(), set.begin(), set.end());
  return environment;
}

std::string readText(const std::string& path)
{
  std::ifstream in(path);
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

/// The command line of a program, for messages.
std::string getCommandLine(const std::vector<std::string>& arguments)
{
  std::string text;
  for (const std::string& argument : arguments) {
    text += (text.empty() ? "" : " ") + argument;
  }
  return text.size() > 300 ? text.substr(0, 300) + " ..." : text;
}

/**
 * Runs a program with its arguments in the given environment (empty: this one), its standard
 * output kept or thrown away and its messages kept; the time from its start to its exit, and
 * its peak resident memory.  The program is started by the small program `measure`
 * (commands/measure.cc), which times it and takes its peak memory: a process started from this
 * one would keep this one's peak memory across exec.
 */
JRun runProgram(const std::vector<std::string>& command, const std::vector<std::string>& environment = {},
                const bool keep = false)
{
  const std::string output = JBENCH::getRunFolder() + "/stdout";
  const std::string messages = JBENCH::getRunFolder() + "/stderr";
  const std::string result = JBENCH::getRunFolder() + "/measured";
  std::vector<std::string> arguments{JOKRAV_MEASURE, result};
  arguments.insert(arguments.end(), command.begin(), command.end());
  std::vector<char*> argv;
  for (const std::string& argument : arguments) {
    argv.push_back(const_cast<char*>(argument.c_str()));
  }
  argv.push_back(nullptr);
  std::vector<char*> envp;
  for (const std::string& variable : environment) {
    envp.push_back(const_cast<char*>(variable.c_str()));
  }
  envp.push_back(nullptr);
  std::remove(result.c_str());
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, keep ? output.c_str() : "/dev/null", O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_addopen(&actions, 2, messages.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  JRun run;
  pid_t pid;
  int status = 0;
  const bool started =
      posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environment.empty() ? environ : envp.data()) == 0;
  const bool measured = started && waitpid(pid, &status, 0) == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
  posix_spawn_file_actions_destroy(&actions);
  run.messages = readText(messages);
  if (!measured) {
    fail(getCommandLine(command) + ": not started:\n" + run.messages);
  }
  std::istringstream in(readText(result));
  long kilobytes = 0;
  in >> run.status >> run.seconds >> kilobytes;
  if (!in) {
    fail(getCommandLine(command) + ": measure wrote no result");
  }
  run.peakMB = static_cast<double>(kilobytes) / 1024.0;
  if (keep) {
    run.output = readText(output);
  }
  return run;
}

/// Runs a program for a check and keeps its output; fails unless it exits with the given status.
std::string runChecked(const std::vector<std::string>& arguments, const std::vector<std::string>& environment = {},
                       const int expected = 0)
{
  const JRun run = runProgram(arguments, environment, true);
  if (run.status != expected) {
    fail(getCommandLine(arguments) + ": exit status " + std::to_string(run.status) + ", not " +
         std::to_string(expected) + ":\n" + run.messages);
  }
  return run.output;
}

// --- Files and numbers ---------------------------------------------------------------------

const std::string HEADER = JOKRAV_SOURCE_DIR "/examples/headers/brelgan.txt";

bool smoke = false;

/// Events per file of the large productions.
long getLargeEvents()
{
  if (const char* text = std::getenv("JOKRAV_BENCH_COMMAND_EVENTS")) {
    return std::max(1L, std::strtol(text, nullptr, 10));
  }
  return smoke ? 1000 : 1000000;
}

const long SMALL_EVENTS = 10000;

/// The environment of the Python processes: the package of the build folder, as the Python tests have it.
const std::vector<std::string>& getPythonEnvironment()
{
  static const std::vector<std::string> environment = [] {
    const char* path = std::getenv("PYTHONPATH");
    return getEnvironment({std::string("PYTHONPATH=") + JOKRAV_PYTHON_PATH +
                               (path != nullptr && *path != '\0' ? std::string(":") + path : std::string()),
                           "PYTHONDONTWRITEBYTECODE=1"});
  }();
  return environment;
}

/// The paths of the files name_1.root ... name_n.root in a folder.
std::vector<std::string> getRuns(const std::string& folder, const int n)
{
  std::vector<std::string> paths;
  for (int run = 1; run <= n; ++run) {
    paths.push_back(folder + "/brelgan_" + std::to_string(run) + ".root");
  }
  return paths;
}

/// Makes files by make_example_events into a folder of the run's folder once; their paths.
const std::vector<std::string>& makeFiles(const std::string& name, const std::vector<std::string>& options, const int runs)
{
  static std::map<std::string, std::vector<std::string>> made;
  auto i = made.find(name);
  if (i == made.end()) {
    const std::string folder = JBENCH::getRunFolder() + "/" + name;
    std::vector<std::string> arguments{JOKRAV_MAKE_EXAMPLE_EVENTS};
    arguments.insert(arguments.end(), options.begin(), options.end());
    if (runs > 1) {
      arguments.insert(arguments.end(), {"--runs", std::to_string(runs)});
    }
    arguments.insert(arguments.end(), {folder, HEADER});
    runChecked(arguments);
    i = made.emplace(name, runs > 1 ? getRuns(folder, runs) : std::vector<std::string>{folder + "/brelgan.root"}).first;
  }
  return i->second;
}

const std::vector<std::string>& getSmallFile() { return makeFiles("small", {"--plain"}, 1); }

const std::vector<std::string>& getProduction(const long events)
{
  return makeFiles("events_" + std::to_string(events), {"--events", std::to_string(events)}, 10);
}

const std::vector<std::string>& getSmallFiles(const int n)
{
  const std::vector<std::string>& all = makeFiles("many", {"--plain"}, 1000);
  static std::map<int, std::vector<std::string>> first;
  std::vector<std::string>& files = first[n];
  if (files.empty()) {
    files.assign(all.begin(), all.begin() + n);
  }
  return files;
}

double toNumber(const std::string& text, const std::string& what)
{
  char* end = nullptr;
  const double value = std::strtod(text.c_str(), &end);
  if (text.empty() || *end != '\0') {
    fail(what + ": '" + text + "' is not a number");
  }
  return value;
}

/// The text after "<label>" up to the next space, comma or line end in a text; fails when there is none.
std::string findValue(const std::string& text, const std::string& label, const std::string& what)
{
  const std::string::size_type at = text.find(label);
  if (at == std::string::npos) {
    fail(what + ": no '" + label + "' in\n" + text);
  }
  const std::string::size_type start = text.find_first_not_of(' ', at + label.size());
  const std::string::size_type end = text.find_first_of(" ,\n", start);
  return text.substr(start, end - start);
}

/// The sum of the weights of all files, from the line "total of production 1" of jokrav weight.
double getToolSum(const std::string& output, const std::string& what)
{
  const std::string::size_type total = output.find("total of production 1 ");
  if (total == std::string::npos || output.find("total of production 2 ") != std::string::npos) {
    fail(what + ": not one production:\n" + output);
  }
  return toNumber(findValue(output.substr(total), " sum ", what), what);
}

/// The normalisation of a production of files: 1 / N / T, N the sum of their generated events, T tgen (> 0, else 1).
double getNormalisation(const std::vector<std::string>& paths)
{
  double events = 0.0;
  double seconds = 0.0;
  for (const std::string& path : paths) {
    JOKRAV::JEventFileReader in(path);
    events += in.getHeader().genvol.numberOfEvents;
    seconds = in.getHeader().tgen.numberOfSeconds;
  }
  return 1.0 / events / (seconds > 0.0 ? seconds : 1.0);
}

/**
 * The exact sum of the weights of the events of files computed here, by the rule of the
 * bRelGan weighter without a flux: w5 when an event has 5 weights, else N(evt) x w3 (N(evt) = a
 * positive finite w4, else the normalisation); the events with fewer than 3 weights counted apart.
 */
double getHandSum(const std::vector<std::string>& paths, const double normalisation, long& events, long& failed)
{
  JTOOLS::JExactSum sum;
  events = failed = 0;
  for (const std::string& path : paths) {
    JOKRAV::JEventFileReader in(path);
    for (Long64_t i = 0; i != in.getEntries(); ++i) {
      const std::vector<double>& w = in.getEvent(i).w;
      ++events;
      if (w.size() >= 5) {
        sum.add(w[4]);
      } else if (w.size() >= 3) {
        const bool own = w.size() >= 4 && w[3] > 0.0 && std::isfinite(w[3]);
        sum.add((own ? w[3] : normalisation) * w[2]);
      } else {
        ++failed;
      }
    }
  }
  return sum.get();
}

bool isClose(const double a, const double b, const double relative)
{
  return std::fabs(a - b) <= relative * std::fabs(b);
}

std::string show(const double value)
{
  char text[40];
  std::snprintf(text, sizeof text, "%.17g", value);
  return text;
}

// --- The commands of the cases -------------------------------------------------------------

std::vector<std::string> weightCommand(const std::vector<std::string>& options, const std::vector<std::string>& files)
{
  std::vector<std::string> arguments{JOKRAV_TOOL_PROGRAM, "weight"};
  arguments.insert(arguments.end(), options.begin(), options.end());
  arguments.insert(arguments.end(), files.begin(), files.end());
  return arguments;
}

std::vector<std::string> pythonCommand(const std::string& code, const std::string& path)
{
  return {JOKRAV_PYTHON, "-c", code, path};
}

const char* const PYTHON_WEIGHTS = "import sys, jokrav; jokrav.EventFile(sys.argv[1]).weights()";
const char* const PYTHON_HEADER = "import sys, jokrav; jokrav.read_header(sys.argv[1])";

/// The shortest of three calls of EventFile.weights(threads=THREADS) in one process, in seconds, and the sum of the weights.
std::string getPythonCallTiming(const std::string& threads)
{
  return "import sys, time, math, jokrav\n"
         "f = jokrav.EventFile(sys.argv[1])\n"
         "best = None\n"
         "for _ in range(3):\n"
         "    start = time.perf_counter()\n"
         "    w = f.weights(threads=" + threads + ").weights\n"
         "    seconds = time.perf_counter() - start\n"
         "    best = seconds if best is None else min(best, seconds)\n"
         "print(repr(best), repr(math.fsum(w)), len(w))\n";
}

std::vector<std::string> uprootCommand(const std::vector<std::string>& files)
{
  std::vector<std::string> arguments{JOKRAV_PYTHON, JOKRAV_SOURCE_DIR "/bench/commands/weigh_uproot.py"};
  arguments.insert(arguments.end(), files.begin(), files.end());
  return arguments;
}

std::vector<std::string> sumCommand(const double factor, const std::vector<std::string>& files)
{
  std::vector<std::string> arguments{JOKRAV_SUM_W2_LOOP, "--times", show(factor)};
  arguments.insert(arguments.end(), files.begin(), files.end());
  return arguments;
}

// --- The checks before timing --------------------------------------------------------------

void checkStart()
{
  static bool checked = false;
  if (checked) {
    return;
  }
  checked = true;
  const std::vector<std::string>& file = getSmallFile();
  const JOKRAV::JHead header = JOKRAV::JEventFileReader(file[0]).getHeader();
  const double normalisation = getNormalisation(file);
  long events = 0;
  long failed = 0;
  const double sum = getHandSum(file, normalisation, events, failed);
  if (events != 12 || failed != 0) {
    fail(file[0] + ": " + std::to_string(events) + " events, " + std::to_string(failed) + " not weighable");
  }
  const std::string weighed = runChecked(weightCommand({}, file));
  const std::string what = "jokrav weight " + file[0];
  if (toNumber(findValue(weighed, "normalisation ", what), what) != normalisation ||
      findValue(weighed, "events ", what) != "12" || getToolSum(weighed, what) != sum) {
    fail(what + " gives another normalisation, number of events or sum than " + show(normalisation) + ", 12, " +
         show(sum) + ":\n" + weighed);
  }
  const std::string printed = runChecked({JOKRAV_TOOL_PROGRAM, "print", file[0]});
  JOKRAV::JHead read;
  std::istringstream in(printed);
  read.read(in);
  if (!read.match(header) || !header.match(read) || read.genvol.numberOfEvents != header.genvol.numberOfEvents ||
      read.tgen.numberOfSeconds != header.tgen.numberOfSeconds) {
    fail("jokrav print " + file[0] + " prints another header than the file's:\n" + printed);
  }

  // Python: the weights sum to the tool's sum (NumPy's summation is not exact), the header has the file's numbers
  const std::string weights = runChecked(
      pythonCommand("import sys, numpy, jokrav; w = jokrav.EventFile(sys.argv[1]).weights().weights; "
                    "print(repr(float(numpy.sum(w))), len(w), int(numpy.isnan(w).sum()))",
                    file[0]),
      getPythonEnvironment());
  std::istringstream words(weights);
  std::string total;
  long count = -1;
  long missing = -1;
  words >> total >> count >> missing;
  if (!isClose(toNumber(total, "Python's weights"), sum, 1e-12) || count != 12 || missing != 0) {
    fail("EventFile(" + file[0] + ").weights() gives " + weights + ", not the sum " + show(sum) + " of 12 events");
  }
  const std::string numbers = runChecked(
      pythonCommand("import sys, jokrav; h = jokrav.read_header(sys.argv[1]); "
                    "print(repr(float(h['genvol'].numberOfEvents)), repr(float(h['tgen'].numberOfSeconds)))",
                    file[0]),
      getPythonEnvironment());
  std::istringstream values(numbers);
  std::string generated, seconds;
  values >> generated >> seconds;
  if (toNumber(generated, "read_header") != header.genvol.numberOfEvents ||
      toNumber(seconds, "read_header") != header.tgen.numberOfSeconds) {
    fail("read_header(" + file[0] + ") gives genvol and tgen " + numbers);
  }
}

void checkProduction(const long N)
{
  static std::map<long, bool> checked;
  if (checked[N]) {
    return;
  }
  checked[N] = true;
  const std::vector<std::string>& files = getProduction(N);
  const double normalisation = getNormalisation(files);
  const std::string one = runChecked(weightCommand({"-j", "1"}, files));
  const std::string what = "jokrav weight -j 1 on 10 files of " + std::to_string(N) + " events";
  if (toNumber(findValue(one, "normalisation ", what), what) != normalisation) {
    fail(what + ": another normalisation than 1 / N / tgen = " + show(normalisation) + ":\n" + one);
  }
  const double sum = getToolSum(one, what);
  const std::string eight = runChecked(weightCommand({"-j", "8"}, files));
  if (eight != one) {
    fail("jokrav weight -j 8 prints other figures than -j 1:\n" + eight + "\n-j 1:\n" + one);
  }
  const std::string loop = runChecked(sumCommand(normalisation, files));
  if (toNumber(loop.substr(0, loop.find('\n')), "sum_w2_loop") != sum) {
    fail("sum_w2_loop --times " + show(normalisation) + " gives " + loop + ", " + what + " the sum " + show(sum));
  }
  const std::string numpy = runChecked(uprootCommand(files), getPythonEnvironment());
  std::istringstream words(numpy);
  std::string total;
  long events = -1;
  long failed = -1;
  words >> total >> events >> failed;
  if (!isClose(toNumber(total, "weigh_uproot.py"), sum, 1e-12) || events != 10 * N || failed != 0) {
    fail("weigh_uproot.py gives " + numpy + ", " + what + " the sum " + show(sum) + " of " + std::to_string(10 * N) +
         " events");
  }
}

std::string getWeightsOutput() { return JBENCH::getRunFolder() + "/weights.root"; }

/// The exact sum and the number of the weights that jokrav weight -o wrote.
double getWrittenSum(const std::string& path, Long64_t& entries)
{
  TFile file(path.c_str());
  TTree* tree = file.IsZombie() ? nullptr : file.Get<TTree>("weights");
  if (tree == nullptr) {
    fail(path + ": no tree \"weights\"");
  }
  double weight = 0.0;
  tree->SetBranchAddress("weight", &weight);
  JTOOLS::JExactSum sum;
  entries = tree->GetEntries();
  for (Long64_t i = 0; i != entries; ++i) {
    tree->GetEntry(i);
    sum.add(weight);
  }
  return sum.get();
}

void checkMemory()
{
  static bool checked = false;
  if (checked) {
    return;
  }
  checked = true;
  for (const int n : {10, 1000}) {
    const std::vector<std::string>& files = getSmallFiles(n);
    long events = 0;
    long failed = 0;
    const double sum = getHandSum(files, getNormalisation(files), events, failed);
    const std::string what = "jokrav weight on " + std::to_string(n) + " files";
    if (getToolSum(runChecked(weightCommand({}, files)), what) != sum || failed != 0) {
      fail(what + " gives another sum than " + show(sum));
    }
    std::remove(getWeightsOutput().c_str());
    const double printed = getToolSum(runChecked(weightCommand({"-o", getWeightsOutput()}, files)), what + " -o");
    Long64_t entries = 0;
    const double written = getWrittenSum(getWeightsOutput(), entries);
    std::remove(getWeightsOutput().c_str());
    if (printed != sum || written != sum || entries != events) {
      fail(what + " -o prints the sum " + show(printed) + " and writes " + std::to_string(entries) +
           " weights of sum " + show(written) + ", not " + std::to_string(events) + " of sum " + show(sum));
    }
  }
}

// --- The benchmarks ------------------------------------------------------------------------

/// The smallest peak memory of each benchmark so far, by name.
std::map<std::string, double>& getPeaks()
{
  static std::map<std::string, double> peaks;
  return peaks;
}

/// The shortest time of each benchmark so far, by name.
std::map<std::string, double>& getTimes()
{
  static std::map<std::string, double> times;
  return times;
}

/// The first 5 files of the production of N events per file, merged by jokrav merge into one; its path.
const std::string& getMerged(const long events)
{
  static std::map<long, std::string> made;
  std::string& path = made[events];
  if (path.empty()) {
    const std::vector<std::string>& files = getProduction(events);
    const std::string output = JBENCH::getRunFolder() + "/merged_" + std::to_string(events) + ".root";
    std::vector<std::string> arguments{JOKRAV_TOOL_PROGRAM, "merge", "-o", output};
    arguments.insert(arguments.end(), files.begin(), files.begin() + 5);
    runChecked(arguments);
    path = output;
  }
  return path;
}

/// Checks that EventFile.weights() of the merged file gives the same sum on one thread and on all, and every event.
void checkMerged(const long events)
{
  static std::map<long, bool> checked;
  if (checked[events]) {
    return;
  }
  std::string sums[2];
  for (int i = 0; i != 2; ++i) {
    const std::string printed = runChecked(pythonCommand(getPythonCallTiming(i == 0 ? "1" : "None"), getMerged(events)),
                                           getPythonEnvironment());
    std::istringstream words(printed);
    std::string seconds, count;
    words >> seconds >> sums[i] >> count;
    if (count != std::to_string(5 * events)) {
      fail("EventFile(" + getMerged(events) + ").weights() gives " + printed + ", not " + std::to_string(5 * events) +
           " weights");
    }
  }
  if (sums[0] != sums[1]) {
    fail("EventFile.weights() gives the sum " + sums[0] + " on one thread and " + sums[1] + " on every core");
  }
  checked[events] = true;
}

/** One benchmark: a command, what it needs before (files made and checked), its comparisons of memory. */
struct JCommand {
  std::string name;
  std::function<void()> prepare;
  std::function<std::vector<std::string>()> arguments;
  std::vector<std::string> environment;
  std::vector<std::pair<std::string, std::string>> compared;  ///< label and name of the benchmarks whose peak memory is compared
  bool removeOutput = false;  ///< the output of -o removed before each run
  bool timed = false;         ///< the program prints the seconds of what is timed, first on its output
  std::pair<std::string, std::string> speedup;  ///< label and name of the benchmark whose time over this one's is a counter
};

void BM_Command(benchmark::State& state, const JCommand& command)
{
  command.prepare();
  const std::vector<std::string> arguments = command.arguments();
  double peak = 0.0;
  double shortest = 0.0;
  for (auto _ : state) {
    if (command.removeOutput) {
      std::remove(getWeightsOutput().c_str());
    }
    const JRun run = runProgram(arguments, command.environment, command.timed);
    if (run.status != 0) {
      fail(getCommandLine(arguments) + ": exit status " + std::to_string(run.status) + ":\n" + run.messages);
    }
    const double seconds =
        command.timed ? toNumber(run.output.substr(0, run.output.find(' ')), getCommandLine(arguments)) : run.seconds;
    state.SetIterationTime(seconds);
    peak = peak == 0.0 ? run.peakMB : std::min(peak, run.peakMB);
    shortest = shortest == 0.0 ? seconds : std::min(shortest, seconds);
  }
  if (command.removeOutput) {
    std::remove(getWeightsOutput().c_str());
  }
  double& smallest = getPeaks()[command.name];
  smallest = smallest == 0.0 ? peak : std::min(smallest, peak);
  double& fastest = getTimes()[command.name];
  fastest = fastest == 0.0 ? shortest : std::min(fastest, shortest);
  state.counters["peak_rss_MB"] = peak;
  if (!command.speedup.first.empty() && getTimes()[command.speedup.second] > 0.0) {
    state.counters["speedup_vs_" + command.speedup.first] = getTimes()[command.speedup.second] / fastest;
  }
  for (const auto& [label, other] : command.compared) {
    const auto i = getPeaks().find(other);
    if (i != getPeaks().end() && i->second > 0.0) {
      state.counters["peak_rss_vs_" + label] = smallest / i->second;
    }
  }
}

using JCompared = std::vector<std::pair<std::string, std::string>>;

/// Registers a command as a benchmark of the given runs per repetition; its peak memory compared with that of others.
JCommand& add(const std::string& name, std::function<void()> prepare, std::function<std::vector<std::string>()> arguments,
              const std::vector<std::string>& environment, const JCompared& compared, const int iterations)
{
  // a list, so that the commands stay where the benchmarks refer to them
  static std::list<JCommand> commands;
  commands.emplace_back();
  JCommand& command = commands.back();
  command.name = name;
  command.prepare = std::move(prepare);
  command.arguments = std::move(arguments);
  command.environment = environment;
  command.compared = compared;
  JBENCH::addMinimum(benchmark::RegisterBenchmark(command.name.c_str(), BM_Command, std::cref(command)))
      ->UseManualTime()
      ->Iterations(iterations)
      ->Unit(benchmark::kMillisecond);
  return command;
}

/// The benchmarks, each baseline before the variant whose peak memory is compared with it.
void registerBenchmarks()
{
  const int starts = smoke ? 1 : 5;  // runs of a start per repetition: they are short

  add("weight_start/small_file/print", checkStart,
      [] { return std::vector<std::string>{JOKRAV_TOOL_PROGRAM, "print", getSmallFile()[0]}; }, {}, {}, starts);
  add("weight_start/small_file/library", checkStart, [] { return weightCommand({}, getSmallFile()); }, {},
      {{"print", "weight_start/small_file/print"}}, starts);
  add("python_start/small_file/read_header", checkStart, [] { return pythonCommand(PYTHON_HEADER, getSmallFile()[0]); },
      getPythonEnvironment(), {}, starts);
  add("python_start/small_file/library", checkStart, [] { return pythonCommand(PYTHON_WEIGHTS, getSmallFile()[0]); },
      getPythonEnvironment(), {{"read_header", "python_start/small_file/read_header"}}, starts);

  const long large = getLargeEvents();
  const std::string threads = "weight_threads/10_files_of_" + std::to_string(large) + "/";
  add(threads + "j1", [large] { checkProduction(large); }, [large] { return weightCommand({"-j", "1"}, getProduction(large)); },
      {}, {}, 1);
  add(threads + "j8", [large] { checkProduction(large); }, [large] { return weightCommand({"-j", "8"}, getProduction(large)); },
      {}, {{"j1", threads + "j1"}}, 1)
      .speedup = {"j1", threads + "j1"};

  // EventFile.weights() on a file of 5 x N events, on every core and on one thread: the calls alone
  const std::string python = "python_threads/" + std::to_string(5 * large) + "_events/";
  add(python + "one_thread", [large] { checkMerged(large); },
      [large] { return pythonCommand(getPythonCallTiming("1"), getMerged(large)); }, getPythonEnvironment(), {}, 1)
      .timed = true;
  JCommand& parallel = add(python + "threads", [large] { checkMerged(large); },
                           [large] { return pythonCommand(getPythonCallTiming("None"), getMerged(large)); },
                           getPythonEnvironment(), {}, 1);
  parallel.timed = true;
  parallel.speedup = {"one_thread", python + "one_thread"};

  std::vector<long> sizes{SMALL_EVENTS};
  if (large != SMALL_EVENTS) {
    sizes.push_back(large);
  }
  for (const long N : sizes) {
    const std::string group = "weight_vs_uproot/10_files_of_" + std::to_string(N) + "/";
    const auto prepare = [N] { checkProduction(N); };
    add(group + "uproot_numpy", prepare, [N] { return uprootCommand(getProduction(N)); }, getPythonEnvironment(), {}, 1);
    add(group + "sum_w2_loop", prepare,
        [N] { return sumCommand(getNormalisation(getProduction(N)), getProduction(N)); }, {}, {}, 1);
    add(group + "library", prepare, [N] { return weightCommand({"-j", "1"}, getProduction(N)); }, {},
        {{"uproot_numpy", group + "uproot_numpy"}, {"sum_w2_loop", group + "sum_w2_loop"}}, 1);
  }

  for (const int n : {10, 1000}) {
    for (const bool output : {false, true}) {
      const std::string variant = output ? "output" : "sums";
      const JCompared compared =
          n == 1000 ? JCompared{{"10_files", "weight_memory/10_files/" + variant}} : JCompared{};
      add("weight_memory/" + std::to_string(n) + "_files/" + variant, checkMemory,
          [n, output] {
            return weightCommand(output ? std::vector<std::string>{"-o", getWeightsOutput()} : std::vector<std::string>{},
                                 getSmallFiles(n));
          },
          {}, compared, 1)
          .removeOutput = output;
    }
  }
}

}  // namespace

int main(int argc, char** argv)
{
  smoke = JBENCH::isSmoke(argc, argv);
  if (!JBENCH::makeRunFolder(JOKRAV_BENCH_BUILD_DIR, "bench_Commands")) {
    return 1;
  }
  registerBenchmarks();
  const int status = JBENCH::runWithRatios(argc, argv);
  JBENCH::removeRunFolder();
  return status;
}
