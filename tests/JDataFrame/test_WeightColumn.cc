/*
 * Checks the event weights that a JWeightFrame computes as ROOT data-frame columns against those
 * the library's own weighters give event by event. The fixture writes event files with known
 * headers and keeps the same events in memory, so that expected() can recompute what collect()
 * gathers from a frame in file and entry order. Weights are compared by their bits, between one
 * and several threads, compiled and interpreted columns, and exact sums and sums rebuilt from
 * histograms. Results are lazy: the event loop runs when one is first dereferenced. Tests without
 * the fixture cover error messages and the expansion of file lists.
 */
#include <gtest/gtest.h>

#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ROOT/RDataFrame.hxx"
#include "TFile.h"
#include "TInterpreter.h"
#include "TROOT.h"
#include "TTree.h"
#include "TBranch.h"

#include "evt/Evt.hh"
#include "evt/Head.hh"
#include "JDataFrame/JWeightColumn.hh"
#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadPrint.hh"
#include "JTools/JExactSum.hh"

using namespace JDATAFRAME;
using JOKRAV::JHead;
using JOKRAV::JWeightStatus_t;

namespace {

// Comparing bits lets a NaN match the same NaN, which == would refuse, and tells 0.0 from -0.0, so
// events that could not be weighed are compared like the others. Copying with memcpy is the
// defined way to get at the bits; a pointer cast would break the aliasing rules.
std::uint64_t bitsOf(const double x)
{
  std::uint64_t bits;
  std::memcpy(&bits, &x, sizeof(bits));
  return bits;
}

/// A folder of its own under the test framework's temporary folder.
std::string makeFolder()
{
  // mkdtemp needs a template ending in six X and writes the final name over them in place, so the
  // string returned below is the real folder. The folder is not removed afterwards.
  std::string pattern = testing::TempDir() + "/weight_column_XXXXXX";
  const char* folder = mkdtemp(&pattern[0]);
  EXPECT_NE(folder, nullptr);
  return pattern;
}

// Parses header text as the library does from a stream. A text that fails to parse is reported
// here with its content, but the test goes on, since EXPECT does not stop it.
JHead makeHeader(const std::string& text)
{
  JHead header;
  std::istringstream in(text);
  header.read(in);
  EXPECT_FALSE(in.fail()) << text;
  return header;
}

/// The events of a file: weight lists cycling through every path of the weighters.
std::vector<Evt> makeEvents(const int n, const int seed)
{
  // The events depend only on n and seed, so a test can compare file contents with the copy in
  // memory.
  std::vector<Evt> events(n);

  for (int i = 0; i != n; ++i) {
    Evt& event = events[i];
    event.id = i;
    // The values run from 1.000 to 1.999 in steps of 0.001. For i = 1 and seed 0 the remainder is
    // 919, so x is about 1.919. Few of them are exact in binary, so a change in the order of
    // operations can show in the last bits.
    const double x = 1.0 + 0.001 * ((i * 7919 + seed) % 1000);
    // The seed shifts the cycle, so the files start with different lists: event 0 has w2 only with
    // seed 0, but a w5 with seed 3.
    switch ((i + seed) % 7) {
      case 0: event.w = {1.0, x}; break;                       // w2 only
      case 1: event.w = {1.0, x, 3.0 * x}; break;              // w3
      case 2: event.w = {1.0, x, 3.0 * x, 0.25}; break;        // w3 with a positive w4
      case 3: event.w = {1.0, x, 3.0 * x, 0.0, 7.0 * x}; break;  // w5
      case 4: event.w = {}; break;                             // nothing to weigh with
      case 5: event.w = {1.0, x, 3.0 * x, -1.0}; break;        // w4 that does not count
      default: event.w = {x, x, x / 3.0}; break;
    }
    // Periods 3 and 7 have no common factor, so within 21 events each kind of weight list meets
    // both a long and a short w_info.
    event.w_info.assign((i % 3 == 0) ? 20 : 5, 0.5 * x);     // Pelvaro needs 20 entries
  }

  return events;
}

/// Writes an event file: the generic header under "Head" and the events in tree "events".
void writeEventFile(const std::string& path, const JHead* header, const std::vector<Evt>& events,
                    const char* tree = "events", bool withTree = true)
{
  TFile file(path.c_str(), "RECREATE");
  // A fatal assertion in a helper only leaves the helper. When SetUp is the caller, its loop goes
  // on, but the framework then skips the test body.
  ASSERT_FALSE(file.IsZombie()) << path;

  // A null header leaves out the "Head" object, which is how the error test makes a file without a
  // run header.
  if (header != nullptr) {
    Head generic;
    JOKRAV::copy(*header, generic);
    file.WriteObject(&generic, "Head");
  }

  if (withTree) {
    TTree events_tree(tree, "events");
    Evt event;
    // The branch keeps the address of this pointer, so pointer and event must outlive the filling.
    // Each event is copied into the same object before Fill.
    Evt* address = &event;
    events_tree.Branch("Evt", &address);
    events_tree.SetAutoFlush(500);  // many clusters, so that threads share every file
    for (const Evt& e : events) {
      event = e;
      events_tree.Fill();
    }
    // The tree belongs to the open file's directory. The enclosing block ends the tree's life
    // right after it is written, before the file is closed.
    events_tree.Write();
  }

  file.Close();
}

// Each header selects one weighter by its program or its DAQ line, and the position of a text in
// SetUp is the file index used throughout the tests. The MUON interval from 100 to 160 gives the
// normalisation of 1/60 checked below.
const char* const NEUTRINO = "simul: bRelGan 4.2 2026-11-30 08:15:00\ngenvol: 0 500 300 1.4e+08 1000\nend_event:\n";
const char* const MUON = "simul: DRUMOS 7.1 2026-11-30 08:15:00\ntime_interval: 100 160\nend_event:\n";
const char* const DATA = "DAQ: 250\nend_event:\n";
const char* const SHOWER = "simul: PELVARO 7.7 2026-11-30 08:15:00\ngenvol: 0 500 300 1.4e+08 400\nend_event:\n";

/// Three event files of different programs, and what the frame should give for them.
class WeightColumn : public testing::Test {
protected:
  void SetUp() override
  {
    folder = makeFolder();
    const std::vector<const char*> texts = {NEUTRINO, MUON, DATA, SHOWER};
    for (std::size_t i = 0; i != texts.size(); ++i) {
      headers.push_back(makeHeader(texts[i]));
      // The files get 3000, 4000, 5000 and 6000 events. Different lengths make a weight assigned
      // to the wrong file show up as a wrong count as well.
      events.push_back(makeEvents(3000 + 1000 * static_cast<int>(i), static_cast<int>(i)));
      paths.push_back(folder + "/file" + std::to_string(i) + ".root");
      writeEventFile(paths.back(), &headers.back(), events.back());
    }
  }

  /// Weights and statuses by entry of the whole frame, from the library's weighters.
  void expected(std::vector<double>& weights, std::vector<int>& status, JWeightSums& sums) const
  {
    // Appends to weights and status without clearing them, so the caller passes empty vectors. The
    // order is file by file and then by event, the same as in collect().
    sums.files.resize(paths.size());
    for (std::size_t i = 0; i != paths.size(); ++i) {
      const std::unique_ptr<JOKRAV::JEvtWeight> weighter = JOKRAV::getEventWeighter.select(headers[i]);
      for (const Evt& event : events[i]) {
        JWeightResult result;
        result.status = static_cast<int>(weighter->getWeight(event, result.weight));
        weights.push_back(result.weight);
        status.push_back(result.status);
        // The event id equals its entry in the file, as makeEvents sets it, so the first failure
        // recorded here can be compared with the one the frame finds.
        sums.files[i].add(result, event.id);
      }
    }
  }

  /// Weights, statuses and files by entry of a frame, whatever the number of threads.
  static void collect(JWeightFrame& frame, std::vector<double>& weights, std::vector<int>& status,
                      std::vector<unsigned>& files)
  {
    // The lists are kept per file and joined here in file order, so the result can be compared
    // entry by entry whichever thread handled which cluster. Reading the list runs the event loop
    // if it has not run yet.
    auto list = frame.getWeights();
    weights.clear();
    status.clear();
    files.clear();
    for (std::size_t file = 0; file != list->weights.size(); ++file) {
      EXPECT_EQ(list->weights[file].size(), static_cast<std::size_t>(frame.getFiles()[file].entries));
      weights.insert(weights.end(), list->weights[file].begin(), list->weights[file].end());
      status.insert(status.end(), list->status[file].begin(), list->status[file].end());
      files.insert(files.end(), list->weights[file].size(), static_cast<unsigned>(file));
    }
  }

  std::string folder;
  std::vector<JHead> headers;
  std::vector<std::vector<Evt>> events;
  std::vector<std::string> paths;
};

}  // namespace

TEST_F(WeightColumn, EveryEventWeighsAsItsFilesWeighter)
{
  JWeightFrame frame(paths);

  ASSERT_EQ(frame.getFiles().size(), paths.size());
  const std::vector<std::string> names = {"bRelGan", "DRUMOS", "DAQ", "Pelvaro"};
  for (std::size_t i = 0; i != names.size(); ++i) {
    EXPECT_EQ(frame.getFiles()[i].weighter, names[i]);
    EXPECT_EQ(frame.getFiles()[i].tree, "events");
    EXPECT_EQ(frame.getFiles()[i].branch, "Evt");
    EXPECT_EQ(frame.getFiles()[i].entries, static_cast<long long>(events[i].size()));
  }
  // The exact comparison holds because both sides are the same single division, 1 divided by 160 -
  // 100.
  EXPECT_EQ(frame.getFiles()[1].normalisation, 1.0 / 60.0);

  std::vector<double> weights;
  std::vector<int> status;
  JWeightSums sums;
  expected(weights, status, sums);

  // The sums are booked before collect() books and reads the lists, so one event loop can fill
  // both.
  auto result = frame.getSums();
  std::vector<double> seen;
  std::vector<int> codes;
  std::vector<unsigned> files;
  collect(frame, seen, codes, files);
  // The sizes must agree before the loops below index the three vectors with one running entry.
  ASSERT_EQ(seen.size(), weights.size());

  std::size_t entry = 0;
  for (std::size_t file = 0; file != paths.size(); ++file) {
    for (std::size_t i = 0; i != events[file].size(); ++i, ++entry) {
      ASSERT_EQ(files[entry], file) << "entry " << entry;
      ASSERT_EQ(codes[entry], status[entry]) << "file " << file << " event " << i;
      ASSERT_EQ(bitsOf(seen[entry]), bitsOf(weights[entry])) << "file " << file << " event " << i;
    }
  }

  // every kind of failure is counted, and only weighted events are summed
  for (std::size_t file = 0; file != paths.size(); ++file) {
    const JWeightFileSums& got = result->files[file];
    const JWeightFileSums& want = sums.files[file];
    EXPECT_EQ(got.events, events[file].size());
    EXPECT_EQ(got.status, want.status) << "file " << file;
    // The frame and expected() add the weights in different ways, yet the rounded sums must agree
    // in every bit, so a tolerance would hide an error here.
    EXPECT_EQ(bitsOf(got.getSum()), bitsOf(want.getSum())) << "file " << file;
    EXPECT_EQ(got.minimum, want.minimum);
    EXPECT_EQ(got.maximum, want.maximum);
    EXPECT_EQ(got.firstFailure, want.firstFailure) << "file " << file;
    EXPECT_EQ(got.firstStatus, want.firstStatus) << "file " << file;
  }
  // Guards against a test that passes without failures to compare: file 0 must hold events that
  // lack a flux, and file 3 air showers with too short a w_info.
  EXPECT_GT(result->files[0].status[static_cast<int>(JWeightStatus_t::no_flux)], 0u);
  EXPECT_GT(result->files[3].status[static_cast<int>(JWeightStatus_t::no_w_info)], 0u);
  EXPECT_EQ(result->files[0].getFirstFailure(), static_cast<int>(JWeightStatus_t::no_flux));
  EXPECT_EQ(result->files[0].firstFailure, 0) << "the first event has w2 only";
  EXPECT_EQ(result->files[3].firstFailure, 1) << "the first air shower with a short w_info";
  EXPECT_EQ(result->files[2].getFailed(), 0u) << "data-taking events always weigh";

  // Totals are grouped by weighter. The four files have four different weighters, so there are
  // four totals and the one of DRUMOS is just the sum of file 1.
  const auto totals = result->getTotals(frame.getFiles());
  ASSERT_EQ(totals.size(), 4u);
  EXPECT_EQ(totals[1].first, "DRUMOS");
  EXPECT_EQ(bitsOf(totals[1].second.getSum()), bitsOf(sums.files[1].getSum()));
}

TEST_F(WeightColumn, ImplicitThreadsGiveTheWeightsOfOneThreadBitForBit)
{
  // The pool size is known only once threads are enabled, so they are switched on for the question
  // and off again. The first pass below must start without them.
  ROOT::EnableImplicitMT(4);
  const unsigned pool = ROOT::GetThreadPoolSize();
  ROOT::DisableImplicitMT();
  if (pool < 2) {
    GTEST_SKIP() << "one core: ROOT gives a single processing slot, so threads cannot be compared with one thread";
  }
  // more files of each kind, so that many clusters of every file run on each thread
  std::vector<std::string> list;
  for (int copy = 0; copy != 4; ++copy) {
    for (std::size_t i = 0; i != paths.size(); ++i) {
      list.push_back(folder + "/copy" + std::to_string(copy) + "_" + std::to_string(i) + ".root");
      JHead header = headers[i];
      header.UUID = JLANG::JUUID::rndm();  // another run of the same production
      writeEventFile(list.back(), &header, events[i]);
    }
  }

  // Index 0 holds the run on one thread, index 1 the run with implicit threads.
  std::vector<double> weights[2];
  std::vector<int> status[2];
  std::vector<unsigned> files[2];
  JWeightSums sums[2];

  for (int threads = 0; threads != 2; ++threads) {
    if (threads != 0) {
      // Threads must be enabled before the frame is built, because a data frame fixes its number
      // of slots at construction.
      ROOT::EnableImplicitMT(4);
    }
    JWeightFrame frame(list);
    // ROOT gives no more slots than the machine has cores: 4 here, fewer on a smaller machine.
    EXPECT_EQ(frame.getFrame().GetNSlots(), threads != 0 ? ROOT::GetThreadPoolSize() : 1u);
    EXPECT_EQ(frame.getFrame().GetNSlots() > 1, threads != 0);
    auto result = frame.getSums();
    collect(frame, weights[threads], status[threads], files[threads]);
    // The sums are copied while the frame still exists; the comparison comes after both frames are
    // gone.
    sums[threads] = *result;
    if (threads != 0) {
      // The setting holds for the whole process, so it is undone before the next test.
      ROOT::DisableImplicitMT();
    }
  }

  ASSERT_EQ(weights[1].size(), weights[0].size());
  for (std::size_t entry = 0; entry != weights[0].size(); ++entry) {
    ASSERT_EQ(status[1][entry], status[0][entry]) << "entry " << entry;
    ASSERT_EQ(bitsOf(weights[1][entry]), bitsOf(weights[0][entry])) << "entry " << entry;
  }

  for (std::size_t file = 0; file != list.size(); ++file) {
    // Threads add the weights in a varying order, and ordinary floating-point sums would then
    // differ in the last bits. The exact sums must be equal whatever the order.
    EXPECT_TRUE(sums[1].files[file].sum.equals(sums[0].files[file].sum)) << "file " << file;
    EXPECT_EQ(sums[1].files[file].status, sums[0].files[file].status);
    // With threads, the first failure met in time need not be the first in the file. The recorded
    // one must still be the same as on one thread.
    EXPECT_EQ(sums[1].files[file].firstFailure, sums[0].files[file].firstFailure);
  }
}

TEST_F(WeightColumn, CompiledColumnsGiveTheWeightsOfTheInterpretersExpressionsBitForBit)
{
  // The local frame defines compiled columns; a distributed frame the expressions, interpreted.
  JWeightFrame frame(paths);
  std::vector<double> compiled;
  std::vector<int> compiledStatus;
  std::vector<unsigned> files;
  collect(frame, compiled, compiledStatus, files);

  // Makes the column's functions known to the interpreter; the expressions defined below are
  // compiled by it and call them.
  JWeightColumn::declare();
  std::vector<std::string> checked;  // the paths as the column names its samples
  for (const JWeightFile& file : frame.getFiles()) {
    checked.push_back(file.path);
  }
  ROOT::RDataFrame source("events", checked);
  ROOT::RDF::RNode node(source);
  for (const JWeightDefinition& definition : JWeightColumn::getDefinitions(frame.getFiles(), JWeightOptions())) {
    // This loop knows only per-sample and per-entry columns, so a definition with a default value
    // has to stop the test.
    ASSERT_FALSE(definition.defaultValue);
    // A per-sample column is evaluated when the loop enters another sample, here a file's tree,
    // and an ordinary one for each entry. The node is replaced at each step, so that a later
    // expression can use the columns defined before it.
    node = definition.perSample ? node.DefinePerSample(definition.column, definition.expression)
                                : node.Define(definition.column, definition.expression);
  }
  // Both columns are booked before either is read, so one loop fills them. Without threads they
  // come in entry order, file after file, which is the order of collect().
  auto weights = node.Take<double>("weight");
  auto status = node.Take<int>("weight_status");
  ASSERT_EQ(weights->size(), compiled.size());
  for (std::size_t entry = 0; entry != compiled.size(); ++entry) {
    ASSERT_EQ(bitsOf((*weights)[entry]), bitsOf(compiled[entry])) << "entry " << entry;
    ASSERT_EQ((*status)[entry], compiledStatus[entry]) << "entry " << entry;
  }
}

TEST_F(WeightColumn, DigitsOfTheDistributedSumsGiveTheExactSums)
{
  JWeightFrame frame(paths);
  JWeightColumn::declare();  // the interpreter's expressions below call the column's functions

  // Splits each weight and its square into integer digits, fills the digits into histograms and
  // rebuilds the exact sums from them. The sums of the frame itself serve as reference.
  auto sums = frame.getSums();
  ROOT::RDF::RNode node = frame.getFrame()
                              .Define("jokrav_digit_bins", "JDATAFRAME::JWeightColumn::getChunkBins(jokrav_result, jokrav_file)")
                              .Define("jokrav_digits", "JDATAFRAME::JWeightColumn::getChunkValues(jokrav_result)")
                              .Define("jokrav_square", "JDATAFRAME::JWeightColumn::getSquare(jokrav_result)")
                              .Define("jokrav_square_bins", "JDATAFRAME::JWeightColumn::getChunkBins(jokrav_square, jokrav_file)")
                              .Define("jokrav_square_digits", "JDATAFRAME::JWeightColumn::getChunkValues(jokrav_square)")
                              .Define("jokrav_status_bin", "JDATAFRAME::JWeightColumn::getStatusBin(jokrav_result, jokrav_file)");
  const int n = static_cast<int>(paths.size());
  // Bins of width one, NUMBER_OF_DIGITS of them for each file. The bin contents are doubles, which
  // hold integers exactly only up to 2^53, so the digit totals of a bin have to stay below that.
  auto digits = node.Histo1D({"digits", "", n * JWeightColumn::NUMBER_OF_DIGITS, 0.0, double(n * JWeightColumn::NUMBER_OF_DIGITS)},
                             "jokrav_digit_bins", "jokrav_digits");
  auto squares = node.Histo1D({"squares", "", n * JWeightColumn::NUMBER_OF_DIGITS, 0.0, double(n * JWeightColumn::NUMBER_OF_DIGITS)},
                              "jokrav_square_bins", "jokrav_square_digits");
  auto status = node.Histo1D({"status", "", n * JOKRAV::NUMBER_OF_WEIGHT_STATUS, 0.0, double(n * JOKRAV::NUMBER_OF_WEIGHT_STATUS)},
                             "jokrav_status_bin");

  // getSums needs the number of files to divide the bins among them. The dereferences run the loop
  // that was booked above.
  const JWeightSums rebuilt = JWeightColumn::getSums(*digits, *squares, *status, paths.size());

  for (std::size_t file = 0; file != paths.size(); ++file) {
    EXPECT_TRUE(rebuilt.files[file].sum.equals(sums->files[file].sum)) << "file " << file;
    EXPECT_TRUE(rebuilt.files[file].squares.equals(sums->files[file].squares)) << "file " << file;
    EXPECT_EQ(rebuilt.files[file].status, sums->files[file].status) << "file " << file;
  }

  // the digits of extreme weights: subnormal, negative, largest
  for (const double weight : {4.9e-324, -2.5e-310, -1.0, 1.7976931348623157e308, 3.0e-300}) {
    JWeightResult result;
    result.weight = weight;
    // With file index 0 the bin number is the digit number itself.
    const ROOT::RVecD bins = JWeightColumn::getChunkBins(result, 0);
    const ROOT::RVecD values = JWeightColumn::getChunkValues(result);
    ASSERT_EQ(bins.size(), values.size());
    JTOOLS::JExactSum sum;
    for (std::size_t i = 0; i != bins.size(); ++i) {
      ASSERT_LT(bins[i], JWeightColumn::NUMBER_OF_DIGITS);
      // A digit counts in units of 2 to the power of its bin times NUMBER_OF_DIGIT_BITS, so the
      // shift puts it back at its place in the exact sum.
      sum.add(static_cast<std::int64_t>(values[i]), static_cast<int>(bins[i]) * JWeightColumn::NUMBER_OF_DIGIT_BITS);
    }
    EXPECT_EQ(bitsOf(sum.get()), bitsOf(weight)) << weight;
  }
}

TEST_F(WeightColumn, FluxAndFactorNamedByClass)
{
  // The two classes exist only in the interpreter, where the frame finds them by name. Their
  // factors depend on the lengths of w and w_info, so they change from event to event.
  ASSERT_TRUE(gInterpreter->Declare(R"(
    #include "JOKrav/JEvtWeightFactor.hh"
    struct TestFlux : public JLANG::JClonable<JOKRAV::JFlux, TestFlux> {
      double getFactor(const Evt& event) const override { return 2.0 + event.w.size(); }
    };
    struct TestFactor : public JLANG::JClonable<JOKRAV::JEvtWeightFactor, TestFactor> {
      double getFactor(const Evt& event) const override { return event.w_info.size(); }
    };)"));

  JWeightOptions options;
  options.flux = "TestFlux";
  options.factor = "TestFactor";

  JWeightFrame frame(paths, options);
  std::vector<double> weights;
  std::vector<int> status;
  std::vector<unsigned> files;
  collect(frame, weights, status, files);

  std::size_t entry = 0;
  for (std::size_t file = 0; file != paths.size(); ++file) {
    // N is the normalisation from the file's header, used when an event brings no w4 of its own.
    const double N = JOKRAV::getEventWeighter.select(headers[file])->getNormalisation();
    for (const Evt& event : events[file]) {
      const std::size_t n = event.w.size();
      // A w4 counts only when it is positive. The list {1, x, 3x, 0.25} gives 0.25, while a fourth
      // entry of 0.0 or -1.0 falls back to N.
      const double w4 = n >= 4 && event.w[3] > 0.0 ? event.w[3] : N;
      // NaN stands for an event that cannot be weighed, such as one with an empty w in file 0.
      double want = std::numeric_limits<double>::quiet_NaN();
      switch (file) {
        // The flux replaces w3 by w2 times the factor. With four entries and w4 = 0.25 the weight
        // is 0.25 * (x * 6). The brackets matter, because another grouping could round differently
        // and fail the comparison of bits.
        case 0: want = n >= 2 ? w4 * (event.w[1] * (2.0 + n)) : want; break;                    // flux
        case 1: want = w4 * static_cast<double>(event.w_info.size()); break;                      // factor
        case 2: want = n >= 5 ? event.w[4] : w4; break;                                           // DAQ: neither
        // An air shower also needs 20 entries of w_info, and its last one, 0.5 * x here, divides
        // the weight as 1 + w_info[19].
        case 3: want = n >= 2 && event.w_info.size() >= 20 ? w4 * (event.w[1] * (2.0 + n)) / (1.0 + event.w_info[19]) : want;
      }
      ASSERT_EQ(bitsOf(weights[entry]), bitsOf(want)) << "file " << file << " event " << event.id;
      ++entry;
    }
  }
}

TEST(WeightColumnErrors, StopBeforeTheLoopNamingTheFile)
{
  const std::string folder = makeFolder();
  const std::vector<Evt> events = makeEvents(10, 0);

  const JHead neutrino = makeHeader(NEUTRINO);
  const JHead unknown = makeHeader("simul: Lomsik 1.0 2026-11-30 08:15:00\nend_event:\n");
  // Two simul lines make two weighters accept one header, which has to be refused rather than
  // settled by order.
  const JHead several = makeHeader("simul: bRelGan 1.0 a b\nsimul: PELVARO 1.0 a b\nend_event:\n");

  writeEventFile(folder + "/good.root", &neutrino, events);
  writeEventFile(folder + "/noheader.root", nullptr, events);
  writeEventFile(folder + "/unknown.root", &unknown, events);
  writeEventFile(folder + "/several.root", &several, events);
  writeEventFile(folder + "/notree.root", &neutrino, events, "events", false);
  writeEventFile(folder + "/othertree.root", &neutrino, events, "T");
  // The temporary stream is destroyed at the end of the statement, which flushes and closes the
  // file before a frame opens it.
  std::ofstream(folder + "/text.root") << "not a ROOT file\n";

  struct Case {
    std::string file;
    JWeightOptions options;
    std::string message;
  };

  JWeightOptions tree;
  tree.tree = "events";
  JWeightOptions daq;
  daq.weighter = "DAQ";
  JWeightOptions nosuch;
  nosuch.weighter = "Tolvan2";
  JWeightOptions flux;
  flux.flux = "NoSuchFlux";
  JWeightOptions notflux;
  notflux.flux = "TObject";

  // Each case lists good.root first and its own file second, so a message has to name the second
  // file and not just the first one opened. The cases that repeat good.root with a wrong option
  // also fix the precedence: the option is reported, not the file listed twice.
  const std::vector<Case> cases = {
      {"noheader.root", {}, "noheader.root: no run header."},
      {"unknown.root", {}, "unknown.root: cannot be weighted: JEvtWeighter::select(): No weighter accepts the header; its programs are \"Lomsik\"."},
      {"several.root", {}, "several.root: cannot be weighted: JEvtWeighter::select(): The header is accepted by several weighters"},
      {"notree.root", {}, "notree.root: no tree with a branch of class Evt."},
      {"othertree.root", tree, "othertree.root: no tree \"events\" of events of class Evt."},
      {"text.root", {}, "text.root: not a ROOT file."},
      {"missing.root", {}, "missing.root: No such file or directory."},
      {"good.root", {}, "good.root: the file is listed twice"},
      {"good.root", daq, "good.root: cannot be weighted: the weighter \"DAQ\" does not accept the header."},
      {"good.root", nosuch, "good.root: cannot be weighted: no weighter \"Tolvan2\""},
      {"good.root", flux, "The flux class \"NoSuchFlux\" is unknown"},
      {"good.root", notflux, "The flux class \"TObject\" is not derived from JOKRAV::JFlux."},
  };

  for (const Case& test : cases) {
    try {
      JWeightFrame frame({folder + "/good.root", folder + "/" + test.file}, test.options);
      // Reached only if the constructor accepted the files. The failure is not fatal, so the
      // remaining cases still run.
      ADD_FAILURE() << test.file << ": no exception";
    }
    catch (const JLANG::JException& error) {
      EXPECT_NE(std::string(error.what()).find(test.message), std::string::npos)
          << test.file << ": " << error.what() << "\nwanted: " << test.message;
    }
  }
}

TEST(WeightColumnFiles, NamesPatternsAndLists)
{
  const std::string folder = makeFolder();
  ASSERT_EQ(mkdir((folder + "/sub").c_str(), 0700), 0);
  for (const char* name : {"a.root", "b.root", "c.txt", "sub/d.root"}) {
    std::ofstream(folder + "/" + name) << "x";
  }
  std::ofstream(folder + "/sub/inner.txt") << "# the inner list, relative to its own folder\nd.root\n";
  // Covers a comment, an empty line, blanks around a name, a nested list and an absolute path. The
  // names in a list are relative to the list's own folder, so d.root inside sub/inner.txt becomes
  // sub/d.root.
  std::ofstream(folder + "/list.txt") << "# comment\n\n  b.root  \nsub/d.root\n@sub/inner.txt\n" << folder << "/a.root\n";

  const std::vector<std::string> files =
      JWeightColumn::getFileList({folder + "/*.root", "@" + folder + "/list.txt", "plain.root"});
  // The pattern gives a.root and b.root in sorted order and does not descend into sub. Names
  // repeated by the list are kept, and plain.root is passed on although no such file was made.
  const std::vector<std::string> expected = {folder + "/a.root",     folder + "/b.root", folder + "/b.root",
                                             folder + "/sub/d.root", folder + "/sub/d.root", folder + "/a.root",
                                             "plain.root"};
  EXPECT_EQ(files, expected);

  std::ofstream(folder + "/bad.txt") << "a.root\n\nmissing.root\n";
  const struct {
    std::string argument, message;
  } cases[] = {
      {folder + "/*.nothing", folder + "/*.nothing: no file matches the pattern"},
      {"@" + folder + "/nolist.txt", "@" + folder + "/nolist.txt: No such file or directory"},
      {"@" + folder + "/bad.txt", folder + "/bad.txt:3: missing.root: No such file or directory"},
  };
  for (const auto& test : cases) {
    try {
      JWeightColumn::getFileList({test.argument});
      ADD_FAILURE() << test.argument << ": no exception";
    } catch (const JLANG::JValueOutOfRange& error) {
      // Compares the whole reason, not a part of it, so any change of wording shows here.
      EXPECT_EQ(JOKRAV::getReason(error), test.message);
    }
  }
}

TEST_F(WeightColumn, ReadsOnlyTheBranchesTheWeightingNeeds)
{
  struct Case {
    std::vector<std::size_t> files;
    std::string flux;
    bool w_info;
  };
  // w_info only for an air-shower file or a caller's flux or factor
  const std::vector<Case> cases = {{{0, 1, 2}, "", false}, {{0, 3}, "", true}, {{0}, "TObject", true}};

  for (const Case& test : cases) {
    std::vector<std::string> list;
    for (const std::size_t i : test.files) {
      list.push_back(paths[i]);
    }
    JWeightOptions options;
    options.flux = test.flux;  // not checked by getDefinitions itself
    std::vector<JWeightFile> files = JWeightColumn::check(list);
    const std::vector<JWeightDefinition> definitions = JWeightColumn::getDefinitions(files, options);
    // The expressions are searched for branch names, because a branch that an expression mentions
    // is read by the loop.
    std::string expressions;
    for (const JWeightDefinition& definition : definitions) {
      expressions += definition.expression + '\n';
    }
    EXPECT_NE(expressions.find("Evt.w"), std::string::npos);
    EXPECT_EQ(expressions.find("Evt.w_info") != std::string::npos, test.w_info) << expressions;
  }

  // what the loop reads from a file: the baskets of w, and those of w_info only for an air shower
  for (const std::size_t i : {std::size_t(0), std::size_t(3)}) {
    Long64_t w = 0;
    Long64_t w_info = 0;
    {
      TFile file(paths[i].c_str());
      TTree* tree = file.Get<TTree>("events");
      // Compressed sizes, since the count of bytes read from the file below is of compressed data
      // too.
      w = tree->GetBranch("w")->GetZipBytes();
      w_info = tree->GetBranch("w_info")->GetZipBytes();
    }
    JWeightFrame frame({paths[i]});
    auto sums = frame.getSums();
    // The count is static and covers the whole process. It is taken after the frame has opened and
    // checked the file, so that only the event loop lies between the two readings.
    const Long64_t before = TFile::GetFileBytesRead();
    // Dereferencing the sums here is what runs the loop. Moving it above the first reading of the
    // count would leave nothing to measure.
    EXPECT_EQ(sums->files[0].events, events[i].size());
    const Long64_t read = TFile::GetFileBytesRead() - before;
    if (i == 3) {
      EXPECT_GE(read, w + w_info) << "read " << read << ", w " << w << ", w_info " << w_info;
    } else {
      EXPECT_GE(read, w);
      // Half of w_info leaves room for what the loop reads besides the baskets of w, yet is too
      // little for reading the whole branch.
      EXPECT_LT(read, w + w_info / 2) << "read " << read << ", w " << w << ", w_info " << w_info;
    }
  }
}
