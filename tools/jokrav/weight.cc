// jokrav weight: every event of event files weighted, with sums per file and per weighter.

#include "tools/jokrav/jokrav.hh"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <iomanip>
#include <limits>
#include <mutex>
#include <sstream>
#include <utility>

#include <unistd.h>

#include "TCanvas.h"
#include "TDirectory.h"
#include "TError.h"
#include "TFile.h"
#include "TAxis.h"
#include "TH1D.h"
#include "TLegend.h"
#include "TPad.h"
#include "TVirtualPad.h"
#include "TROOT.h"
#include "TStyle.h"
#include "TTree.h"


#include "JDataFrame/JWeightLoop.hh"
#include "JLang/JException.hh"
#include "JOKrav/JEventFile.hh"
#include "JOKrav/JEvtWeightFactorHelper.hh"
#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JFluxModel.hh"
#include "JOKrav/JHeadPrint.hh"
#include "JTools/JExactSum.hh"

namespace JOKRAV_TOOL {

namespace {

/** What weighting one file gave. */
struct FileWeights {
  std::string path;
  std::string weighter;  ///< empty when none applies
  double normalisation = std::numeric_limits<double>::quiet_NaN();
  Long64_t events = 0;
  Long64_t failed = 0;       ///< events that cannot be weighted
  std::string reason;        ///< why the first of them cannot be weighted
  JTOOLS::JExactSum sum;  ///< exact, rounded once when printed
  JTOOLS::JExactSum squares;  ///< exact sum of the squared weights
  JTOOLS::JExactSum own;      ///< exact sum of the weights with the file's own normalisation
  int production = -1;        ///< the index of its production (-1: none)
  int combination = -1;       ///< the index of the combination of productions it is part of (-1: none)
  size_t productionFiles = 0; ///< the number of files of its production
  std::string primary;        ///< the primary's code of its header, empty when it names none
  double smallest = std::numeric_limits<double>::infinity();
  double largest = -std::numeric_limits<double>::infinity();
  Long64_t zero = 0;      ///< weighted events of weight 0
  Long64_t negative = 0;  ///< weighted events of negative weight
  std::vector<double> weights;  ///< in entry order, NaN where not weighted; kept when asked for
  std::unique_ptr<JOKRAV::JEvtWeight> configured;  ///< the weighter, configured for the file

  Long64_t weighted() const { return events - failed; }
};

/**
 * The weights of -o as a friend tree, filled in the order of the files and their entries:
 * from the loop as they are weighted (stream()), and from the weights kept of the other files
 * (all of them, when nothing was streamed) at commit().  The files without a weighter hold NaN.
 * Nothing is left unless committed.
 */
class WeightsWriter {
public:
  WeightsWriter(const std::string& path, const std::vector<FileWeights>& files, const bool force) :
      output(path, force),
      files(files)
  {
    TDirectory::TContext context(output.getFile());
    tree = new TTree("weights", "event weights, a friend of the event tree(s) in entry order");
    tree->Branch("weight", &weight);
  }

  /// The weights of the entries from `first` on of a file, after those before them.
  void stream(const FileWeights& file, const long long first, const double* const weights, const std::size_t size)
  {
    if (first == 0) {
      skipTo(&file);
      ++written;
    }
    fill(weights, size);
  }

  /// Writes the tree with what stream() gave, the kept weights of the other files, and commits the output.
  void commit()
  {
    skipTo(nullptr);
    TDirectory::TContext context(output.getFile());
    if (tree->Write("", TObject::kOverwrite) <= 0) {
      THROW(JLANG::JException, output.getPath() << ": writing the weights failed.");
    }
    output.commit();
  }

private:
  JOKRAV::JOutputFile output;
  const std::vector<FileWeights>& files;
  TTree* tree = nullptr;  // owned by the output file
  double weight = 0.0;
  std::size_t written = 0;  // the files whose weights were written

  void fill(const double* const weights, const std::size_t size)
  {
    for (std::size_t i = 0; i != size; ++i) {
      weight = weights[i];
      if (tree->Fill() < 0) {
        THROW(JLANG::JException, output.getPath() << ": writing the weights failed.");
      }
    }
  }

  /// Writes the kept weights (NaN for a file without a weighter) of the files before the given one (all: null).
  void skipTo(const FileWeights* const file)
  {
    for (; written != files.size() && &files[written] != file; ++written) {
      const std::vector<double>& kept = files[written].weights;
      fill(kept.data(), kept.size());
    }
  }
};

/**
 * Weighs every event of the files that have a weighter, in one compiled loop over their
 * events on the given number of threads (0: all cores): the sums, the extremes, the failures
 * with the reason of the first, and the weights in entry order when kept.  The one place where
 * events are weighted.
 */
void weighEvents(Tool& tool, const std::vector<FileWeights*>& files, const JDATAFRAME::JWeightOptions& given,
                 const JOKRAV::JFluxModel* flux, const unsigned threads, const bool keep, WeightsWriter* const writer)
{
  if (files.empty()) {
    return;
  }
  std::vector<std::string> paths;
  for (const FileWeights* file : files) {
    paths.push_back(file->path);
  }
  JDATAFRAME::JWeightOptions options = given;
  if (flux != nullptr) {
    options.setFlux(*flux);
  }
  const JDATAFRAME::JWeightLoop loop(paths, options);
  for (size_t i = 0; i != files.size(); ++i) {
    const JDATAFRAME::JWeightFile& file = loop.getFiles()[i];
    for (const std::string& note : file.notes) {
      tool.note("note: " + note);
    }
    files[i]->production = static_cast<int>(file.production);
    files[i]->combination = file.combination;
    files[i]->normalisation = file.normalisation;
    files[i]->productionFiles = static_cast<size_t>(
        std::count_if(loop.getFiles().begin(), loop.getFiles().end(),
                      [&file](const JDATAFRAME::JWeightFile& other) { return other.production == file.production; }));
  }
  // progress on a terminal: every 65536 events of each thread, from the thread
  JDATAFRAME::JWeightLoop::JProgress progress;
  std::mutex lock;
  unsigned long long seen = 0;
  long long total = 0;
  if (tool.showProgress()) {
    for (const FileWeights* file : files) {
      total += file->events;
    }
    progress = [&](const unsigned long long done) {
      const std::lock_guard<std::mutex> guard(lock);
      seen += done;
      tool.progress(std::to_string(std::min<unsigned long long>(seen, static_cast<unsigned long long>(total))) +
                    " of " + std::to_string(total) + " events");
    };
  }
  JDATAFRAME::JWeightLoop::JResult weighed =
      writer == nullptr ? loop.run(threads, keep, progress)
                        : loop.run(threads,
                                   [&](const unsigned file, const long long first, const double* const weights,
                                       const int*, const std::size_t size) {
                                     writer->stream(*files[file], first, weights, size);
                                   },
                                   progress);
  weighed.list.status.clear();  // the statuses of the events are not written: only their weights are kept
  for (size_t i = 0; i != files.size(); ++i) {
    const JDATAFRAME::JWeightFileSums& sum = weighed.sums.files[i];
    FileWeights& result = *files[i];
    result.events = static_cast<Long64_t>(sum.events);
    result.failed = static_cast<Long64_t>(sum.getFailed());
    result.reason = sum.getFailed() != 0 ? JOKRAV::getReason(static_cast<JOKRAV::JWeightStatus_t>(sum.getFirstFailure())) : "";
    result.sum = sum.sum;
    result.squares = sum.squares;
    result.own = sum.own;
    result.smallest = sum.minimum;
    result.largest = sum.maximum;
    result.zero = static_cast<Long64_t>(sum.zero);
    result.negative = static_cast<Long64_t>(sum.negative);
    if (keep) {
      result.weights = std::move(weighed.list.weights[i]);
    }
  }
}

/** A configured weighter for a header: the named one, or the one selected. */
std::unique_ptr<JOKRAV::JEvtWeight> getWeighter(Tool& tool, const std::string& path, const JOKRAV::JHead& header,
                                                const std::string& name)
{
  try {
    if (name.empty()) {
      return JOKRAV::getEventWeighter.select(header);
    }
    const JOKRAV::JEvtWeight* prototype = findWeighter(name);
    if (!prototype->check(header)) {
      tool.error(NEGATIVE, path + ": the weighter " + name + " does not accept the header");
      return nullptr;
    }
    std::unique_ptr<JOKRAV::JEvtWeight> weighter(prototype->clone());
    weighter->configure(header);
    return weighter;
  } catch (const std::exception& error) {
    tool.error(NEGATIVE, path + ": no weighter: " + JOKRAV::getReason(error));
  }
  return nullptr;
}

std::string number(double value, bool defined)
{
  return defined ? exact(value) : std::string("-");
}

/** The error of a sum, the square root of the sum of squares. */
double getError(const JTOOLS::JExactSum& squares)
{
  return std::sqrt(squares.get());
}

/** The effective number of events, (sum)^2 / (sum of squares); 0 without a weight other than 0. */
double getEffective(const JTOOLS::JExactSum& sum, const JTOOLS::JExactSum& squares)
{
  const double square = squares.get();
  return square > 0.0 ? sum.get() * sum.get() / square : 0.0;
}

/** Options of the printed figures: the live time for expected numbers of events (0: none). */
struct Figures {
  double livetime = 0.0;
};

void printFile(const FileWeights& file, const Figures& figures)
{
  const bool any = file.weighted() != 0;
  std::cout << file.path << '\n'
            << "  weighter       " << (file.weighter.empty() ? "-" : file.weighter) << '\n'
            << "  normalisation  " << number(file.normalisation, !file.weighter.empty()) << '\n'
            << "  events         " << file.events << '\n';
  if (file.productionFiles > 1) {
    std::cout << "  production     " << file.production + 1 << ", of " << file.productionFiles
              << " files: its events weigh with the normalisation of their sum\n"
              << "  own estimate   " << exact(file.own.get()) << " (the rate this file alone gives, by its own header)\n";
  }
  std::cout << "  sum            " << exact(file.sum.get()) << '\n'
            << "  error          " << exact(getError(file.squares)) << '\n'
            << "  sum of squares " << exact(file.squares.get()) << '\n'
            << "  effective      " << exact(getEffective(file.sum, file.squares)) << '\n';
  if (figures.livetime > 0.0) {
    std::cout << "  expected       " << exact(figures.livetime * file.sum.get()) << " +- "
              << exact(figures.livetime * getError(file.squares)) << " events in " << exact(figures.livetime) << " s\n";
  }
  std::cout
            << "  smallest       " << number(file.smallest, any) << '\n'
            << "  largest        " << number(file.largest, any) << '\n'
            << "  mean           " << number(file.sum.getMean(static_cast<double>(file.weighted())), any) << '\n';
  if (file.zero != 0 || file.negative != 0) {
    std::cout << "  zero, negative " << file.zero << ", " << file.negative << " weights\n";
  }
  std::cout << "  not weighted   " << file.failed;
  if (file.failed != 0) {
    std::cout << " (first: " << file.reason << ')';
  }
  std::cout << '\n';
}

/** One total line: the label, then the figures of the files that the predicate selects. */
template <class Predicate>
void printTotal(const std::string& label, const std::vector<FileWeights>& files, const Figures& figures,
                Predicate selected)
{
  size_t count = 0;
  Long64_t events = 0, failed = 0;
  JTOOLS::JExactSum sum;
  JTOOLS::JExactSum squares;
  double smallest = std::numeric_limits<double>::infinity();
  double largest = -smallest;
  for (const FileWeights& file : files) {
    if (selected(file)) {
      ++count;
      events += file.events;
      failed += file.failed;
      sum += file.sum;
      squares += file.squares;
      smallest = std::min(smallest, file.smallest);
      largest = std::max(largest, file.largest);
    }
  }
  const bool any = events != failed;
  std::cout << "total of " << label << ": " << count << (count == 1 ? " file, " : " files, ") << events
            << " events, sum " << exact(sum.get()) << " +- " << exact(getError(squares)) << ", effective events "
            << exact(getEffective(sum, squares)) << ", smallest " << number(smallest, any) << ", largest "
            << number(largest, any) << ", mean " << number(sum.getMean(static_cast<double>(events - failed)), any)
            << ", not weighted "
            << failed;
  if (figures.livetime > 0.0) {
    std::cout << ", expected " << exact(figures.livetime * sum.get()) << " +- "
              << exact(figures.livetime * getError(squares)) << " events in " << exact(figures.livetime) << " s";
  }
  std::cout << '\n';
}

/**
 * The totals: per production (per weighter with --per-file, where each file is its own
 * estimate); then, per weighter with several productions, their sum where they are of
 * different particles (complementary rates, as nu and anti-nu), and a note where two are of one
 * particle (two estimates of one rate, which are not added).
 */
void printTotals(Tool& tool, const std::vector<FileWeights>& files, const Figures& figures, const bool perFile)
{
  std::vector<std::string> weighters;
  for (const FileWeights& file : files) {
    if (!file.weighter.empty() && std::find(weighters.begin(), weighters.end(), file.weighter) == weighters.end()) {
      weighters.push_back(file.weighter);
    }
  }
  if (perFile) {
    for (const std::string& name : weighters) {
      printTotal(name + " (each file its own estimate, added)", files, figures,
                 [&name](const FileWeights& file) { return file.weighter == name; });
    }
    return;
  }
  for (const std::string& name : weighters) {
    std::vector<int> productions;
    std::vector<std::string> primaries;
    std::vector<int> combinations;
    for (const FileWeights& file : files) {
      if (file.weighter == name && std::find(productions.begin(), productions.end(), file.production) == productions.end()) {
        productions.push_back(file.production);
        primaries.push_back(file.primary);
        combinations.push_back(file.combination);
      }
    }
    for (const int production : productions) {
      printTotal("production " + std::to_string(production + 1) + " (" + name + ")", files, figures,
                 [production](const FileWeights& file) { return file.production == production && !file.weighter.empty(); });
    }
    // the combinations of productions of one particle: one estimate of its rate each
    std::vector<int> combined;
    for (size_t i = 0; i != productions.size(); ++i) {
      if (combinations[i] >= 0 && std::find(combined.begin(), combined.end(), combinations[i]) == combined.end()) {
        combined.push_back(combinations[i]);
        std::string label = "the combination of productions";
        for (size_t j = 0; j != productions.size(); ++j) {
          if (combinations[j] == combinations[i]) {
            label += (label.back() == 's' ? " " : " + ") + std::to_string(productions[j] + 1);
          }
        }
        const int group = combinations[i];
        printTotal(label + " (" + name + ", primary " + primaries[i] + ")", files, figures,
                   [group, &name](const FileWeights& file) { return file.weighter == name && file.combination == group; });
      }
    }
    if (productions.size() < 2) {
      continue;
    }
    bool distinct = true;
    for (size_t i = 0; i != primaries.size(); ++i) {
      for (size_t j = 0; j != i; ++j) {
        if (combinations[i] >= 0 && combinations[i] == combinations[j]) {
          distinct = false;  // combined above
        } else if (primaries[i].empty() || primaries[i] == primaries[j]) {
          distinct = false;
          tool.note("productions " + std::to_string(productions[j] + 1) + " and " + std::to_string(productions[i] + 1) +
                    " of " + name + " are of " +
                    (primaries[i].empty() ? std::string("particles their headers do not name")
                                          : "one particle (" + primaries[i] + ")") +
                    " with other settings: two estimates of one rate, which are not added (--combine combines them)");
        }
      }
    }
    if (distinct) {
      std::string label = name + ", productions of the primaries";
      for (size_t i = 0; i != primaries.size(); ++i) {
        label += (i == 0 ? " " : " + ") + primaries[i];
      }
      printTotal(label, files, figures, [&name](const FileWeights& file) { return file.weighter == name; });
    }
  }
}

void printTSV(const std::vector<FileWeights>& files, const Figures& figures)
{
  std::cout << "file\tweighter\tnormalisation\tevents\tsum\tsmallest\tlargest\tmean\tnot_weighted\treason"
               "\tsum_of_squares\terror\teffective_events\tproduction\town_estimate"
            << (figures.livetime > 0.0 ? "\texpected\texpected_error" : "") << '\n';
  for (const FileWeights& file : files) {
    const bool any = file.weighted() != 0;
    std::cout << file.path << '\t' << (file.weighter.empty() ? "-" : file.weighter) << '\t'
              << number(file.normalisation, !file.weighter.empty()) << '\t' << file.events << '\t'
              << exact(file.sum.get()) << '\t' << number(file.smallest, any) << '\t' << number(file.largest, any)
              << '\t' << number(file.sum.get() / file.weighted(), any) << '\t' << file.failed << '\t'
              << (file.failed != 0 ? file.reason : "-") << '\t' << exact(file.squares.get()) << '\t'
              << exact(getError(file.squares)) << '\t' << exact(getEffective(file.sum, file.squares)) << '\t'
              << (file.production >= 0 ? std::to_string(file.production + 1) : std::string("-")) << '\t'
              << (file.production >= 0 ? exact(file.own.get()) : std::string("-"));
    if (figures.livetime > 0.0) {
      std::cout << '\t' << exact(figures.livetime * file.sum.get()) << '\t' << exact(figures.livetime * getError(file.squares));
    }
    std::cout << '\n';
  }
}

std::string getFormat(const std::string& path)
{
  for (const char* format : {"png", "pdf", "svg", "root"}) {
    const std::string ending = std::string(".") + format;
    if (path.size() > ending.size() && path.compare(path.size() - ending.size(), ending.size(), ending) == 0) {
      return format;
    }
  }
  return "";
}

/** The primary's energy and cosT of every event of a file in entry order; NaN where there is none. */
void readPrimaries(const std::string& path, std::vector<double>& energies, std::vector<double>& cosines)
{
  JOKRAV::JEventFileReader in(path);
  const Long64_t n = in.getEntries();
  energies.assign(n, std::numeric_limits<double>::quiet_NaN());
  cosines.assign(n, std::numeric_limits<double>::quiet_NaN());
  for (Long64_t i = 0; i != n; ++i) {
    const Particle* primary = in.getEvent(i).getPrimary();
    if (primary != nullptr) {
      energies[i] = primary->E;
      cosines[i] = primary->getCosTheta();
    }
  }
}

/** Edges of bins of equal width in log x from the smallest to the largest value, both inside. */
std::vector<double> getLogEdges(double smallest, double largest, const int bins)
{
  if (!(largest > 0.0) || !std::isfinite(smallest) || !(smallest > 0.0)) {
    smallest = 0.1;
    largest = 10.0;
  }
  if (!(largest > 1.01 * smallest)) {  // equal weights, or too close for bins of their own
    smallest /= 2.0;
    largest *= 2.0;
  }
  std::vector<double> edges(bins + 1);
  for (int i = 0; i <= bins; ++i) {
    edges[i] = std::exp(std::log(smallest) + (std::log(largest) - std::log(smallest)) * i / bins);
  }
  edges[0] = std::nextafter(smallest, 0.0);
  edges[bins] = std::nextafter(largest, std::numeric_limits<double>::infinity());
  return edges;
}

/** One line of the plots: a file, or the files of a production when the files are many. */
struct PlotLine {
  std::string label;
  std::vector<const FileWeights*> files;
  Long64_t events = 0, zero = 0, negative = 0, failed = 0;
};

/** Lines per file; per production (in the order met) when there are more files than distinct styles read well. */
std::vector<PlotLine> getPlotLines(const std::vector<FileWeights>& files)
{
  constexpr size_t MAXIMUM_LINES = 8;
  std::vector<PlotLine> lines;
  const bool grouped = files.size() > MAXIMUM_LINES;
  for (const FileWeights& file : files) {
    PlotLine* line = nullptr;
    if (grouped && file.production >= 0) {
      for (PlotLine& other : lines) {
        if (!other.files.empty() && other.files.front()->production == file.production) {
          line = &other;
        }
      }
    }
    if (line == nullptr) {
      lines.emplace_back();
      line = &lines.back();
      line->label = file.path;
    }
    line->files.push_back(&file);
    line->events += file.events;
    line->failed += file.failed;
    for (const double weight : file.weights) {
      line->zero += weight == 0.0 ? 1 : 0;
      line->negative += weight < 0.0 ? 1 : 0;
    }
  }
  for (PlotLine& line : lines) {
    if (line.files.size() > 1) {
      line.label = "production " + std::to_string(line.files.front()->production + 1) + " (" +
                   line.files.front()->weighter + ", " + std::to_string(line.files.size()) + " files)";
    }
  }
  return lines;
}

/** Labels of a logarithmic axis: more than the decades when the range spans less than two of them. */
void setLogLabels(TAxis& axis, double lowest, double highest)
{
  if (lowest > 0.0 && highest < 100.0 * lowest) {
    axis.SetMoreLogLabels();
    axis.SetNoExponent(false);
  }
}

/**
 * The distribution of the positive weights of each file (or production), in log-spaced bins
 * whose range holds every positive weight, and where events hold a primary the weighted
 * distributions of its energy (log bins) and cosT, with errors from the sums of squared
 * weights; drawn in batch mode.  The legend counts the events, the weights of 0 and below 0
 * (which a logarithmic axis cannot show) and those not weighted.  A PLOT ending in .root keeps
 * the canvas and its histograms for other programs.
 */
void drawWeights(const std::string& path, const std::vector<FileWeights>& files, const bool flux, bool force)
{
  double smallest = std::numeric_limits<double>::infinity();
  double largest = 0.0;
  for (const FileWeights& file : files) {
    for (const double weight : file.weights) {
      if (weight > 0.0 && std::isfinite(weight)) {
        smallest = std::min(smallest, weight);
        largest = std::max(largest, weight);
      }
    }
  }
  const int bins = 50;
  const std::vector<double> edges = getLogEdges(smallest, largest, bins);
  const std::vector<PlotLine> lines = getPlotLines(files);

  // the primaries of the weighted events
  std::vector<std::vector<double>> energies(files.size()), cosines(files.size());
  double lowest = std::numeric_limits<double>::infinity();
  double highest = 0.0;
  for (size_t i = 0; i != files.size(); ++i) {
    if (files[i].weighter.empty()) {
      continue;
    }
    readPrimaries(files[i].path, energies[i], cosines[i]);
    for (size_t k = 0; k != energies[i].size() && k != files[i].weights.size(); ++k) {
      if (std::isfinite(files[i].weights[k]) && energies[i][k] > 0.0) {
        lowest = std::min(lowest, energies[i][k]);
        highest = std::max(highest, energies[i][k]);
      }
    }
  }
  const bool primaries = highest > 0.0;

  gROOT->SetBatch(true);
  TDirectory::TContext context(nullptr);
  // The legend in a pad of its own below the plots, so that it covers no data: a row per line.
  const int columns = primaries && lines.size() > 1 ? 2 : 1;
  const int rows = static_cast<int>((lines.size() + columns - 1) / columns);
  const int plotHeight = 650;
  const int keyHeight = 24 * rows + 16;
  TCanvas canvas("jokrav_weights", "weights", primaries ? 1800 : 900, plotHeight + keyHeight);
  const double split = static_cast<double>(keyHeight) / (plotHeight + keyHeight);
  TPad plots("jokrav_plots", "plots", 0.0, split, 1.0, 1.0);
  TPad key("jokrav_key", "legend", 0.0, 0.0, 1.0, split);
  plots.Draw();
  key.Draw();
  if (primaries) {
    plots.Divide(3, 1);
  }
  gStyle->SetOptStat(0);
  TLegend legend(0.01, 0.02, 0.99, 0.98);
  legend.SetNColumns(columns);
  legend.SetTextSize(std::min(0.6 / rows, 16.0 / keyHeight));
  legend.SetBorderSize(0);
  legend.SetFillStyle(0);
  std::vector<std::unique_ptr<TH1D>> histograms, energy, direction;
  const int colours[] = {kBlue + 1, kRed + 1, kGreen + 2, kMagenta + 1, kOrange + 7, kCyan + 2, kBlack, kViolet - 6};
  constexpr size_t NUMBER_OF_COLOURS = sizeof(colours) / sizeof(colours[0]);
  const std::vector<double> energyEdges = getLogEdges(lowest, highest, 40);
  const char* unit = flux ? "rate [s^{-1}] per bin" : "sum of weights [s^{-1}] per bin";
  double maximum = 1.0;
  for (size_t i = 0; i != lines.size(); ++i) {
    // a colour per line, and after the colours a line style of its own
    const int colour = colours[i % NUMBER_OF_COLOURS];
    const int style = 1 + static_cast<int>((i / NUMBER_OF_COLOURS) % 10);
    const std::string name = "jokrav_weights_" + std::to_string(i);
    histograms.emplace_back(
        new TH1D(name.c_str(), "distribution of the event weights;event weight (its rate) [s^{-1}];events", bins, edges.data()));
    TH1D& histogram = *histograms.back();
    histogram.SetDirectory(nullptr);
    for (const FileWeights* file : lines[i].files) {
      for (const double weight : file->weights) {
        if (weight > 0.0 && std::isfinite(weight)) {
          histogram.Fill(weight);
        }
      }
    }
    histogram.SetLineColor(colour);
    histogram.SetLineStyle(style);
    histogram.SetLineWidth(2);
    maximum = std::max(maximum, histogram.GetMaximum());
    std::ostringstream entry;
    entry << lines[i].label << ": " << lines[i].events << " events, " << lines[i].zero << " weights = 0, " << lines[i].negative
          << " < 0, " << lines[i].failed << " not weighted";
    legend.AddEntry(&histogram, entry.str().c_str(), "l");
    if (primaries) {
      const std::string title = std::string(";energy of the primary [GeV];") + unit;
      energy.emplace_back(new TH1D(("jokrav_energy_" + std::to_string(i)).c_str(),
                                   ("weighted distribution of the primary's energy" + title).c_str(), 40, energyEdges.data()));
      direction.emplace_back(new TH1D(("jokrav_cosT_" + std::to_string(i)).c_str(),
                                      (std::string("weighted distribution of the primary's direction;cos#theta of the "
                                                   "direction it comes from (down-going > 0);") + unit).c_str(),
                                      20, -1.0, 1.0));
      for (TH1D* h : {energy.back().get(), direction.back().get()}) {
        h->SetDirectory(nullptr);
        h->Sumw2();
        h->SetLineColor(colour);
        h->SetLineStyle(style);
        h->SetMarkerColor(colour);
        h->SetLineWidth(2);
      }
      for (const FileWeights* file : lines[i].files) {
        const size_t f = static_cast<size_t>(file - files.data());
        for (size_t k = 0; k != energies[f].size() && k != file->weights.size(); ++k) {
          if (std::isfinite(file->weights[k]) && std::isfinite(energies[f][k])) {
            energy.back()->Fill(energies[f][k], file->weights[k]);
            direction.back()->Fill(cosines[f][k], file->weights[k]);
          }
        }
      }
    }
  }
  plots.cd(primaries ? 1 : 0);
  gPad->SetLogx();
  gPad->SetLogy();
  for (size_t i = 0; i != histograms.size(); ++i) {
    histograms[i]->SetMinimum(0.5);
    histograms[i]->SetMaximum(2.0 * maximum);
    setLogLabels(*histograms[i]->GetXaxis(), edges.front(), edges.back());
    histograms[i]->Draw(i == 0 ? "HIST" : "HIST SAME");
  }
  key.cd();
  legend.Draw();
  if (primaries) {
    for (int pad = 2; pad <= 3; ++pad) {
      plots.cd(pad);
      std::vector<std::unique_ptr<TH1D>>& list = pad == 2 ? energy : direction;
      double top = 0.0;
      double bottom = std::numeric_limits<double>::infinity();
      for (const auto& h : list) {
        for (int b = 1; b <= h->GetNbinsX(); ++b) {
          const double content = h->GetBinContent(b);
          top = std::max(top, content + h->GetBinError(b));
          if (content > 0.0) {
            bottom = std::min(bottom, content);
          }
        }
      }
      if (pad == 2) {
        gPad->SetLogx();
      }
      const bool logarithmic = top > 0.0 && std::isfinite(bottom) && top > 100.0 * bottom;
      if (logarithmic) {
        gPad->SetLogy();
      }
      for (size_t i = 0; i != list.size(); ++i) {
        if (top > 0.0) {
          list[i]->SetMaximum(logarithmic ? 3.0 * top : 1.1 * top);
          list[i]->SetMinimum(logarithmic ? 0.3 * bottom : 0.0);
        }
        if (pad == 2) {
          setLogLabels(*list[i]->GetXaxis(), energyEdges.front(), energyEdges.back());
        }
        list[i]->Draw(i == 0 ? "E1" : "E1 SAME");
      }
    }
  }

  JOKRAV::JOutputFile output(path, force, getFormat(path) == "root");
  if (output.getFile() != nullptr) {
    // the canvas and every histogram, for other programs
    output.getFile()->cd();
    canvas.Write();
    for (const auto* list : {&histograms, &energy, &direction}) {
      for (const auto& h : *list) {
        h->Write();
      }
    }
    output.commit();
    return;
  }
  const int level = gErrorIgnoreLevel;
  gErrorIgnoreLevel = kWarning;  // no "file ... has been created"
  // A name that begins with a dot would be taken for an ending by the canvas.
  std::string name = output.getTemporaryPath();
  if (name[0] != '/') {
    char* folder = ::getcwd(nullptr, 0);
    name = std::string(folder != nullptr ? folder : ".") + '/' + name;
    std::free(folder);
  }
  canvas.Print(name.c_str(), getFormat(path).c_str());
  gErrorIgnoreLevel = level;
  output.commit();
}

}  // namespace

int weight(Tool& tool, const Arguments& arguments)
{
  const std::string name = arguments.get("--weighter");
  const std::string weights = arguments.get("-o");
  const std::string plot = arguments.get("--hist");
  const bool force = arguments.has("-f");
  if (!name.empty() && findWeighter(name) == nullptr) {
    tool.error(FAILURE, "unknown weighter '" + name + "' (bRelGan, VOSBIR, Pelvaro, DRUMOS, Tolvan, DAQ, Miscellaneous)");
    return FAILURE;
  }
  if (!plot.empty() && getFormat(plot).empty()) {
    tool.error(FAILURE, plot + ": the plot is written as .png, .pdf, .svg or .root (the canvas and its histograms)");
    return FAILURE;
  }
  if ((!weights.empty() && !checkOutput(tool, weights, arguments.files, force)) ||
      (!plot.empty() && !checkOutput(tool, plot, arguments.files, force))) {
    return tool.getStatus();
  }
  if (!weights.empty() && weights == plot) {
    tool.error(FAILURE, weights + ": given for the weights and for the plot");
    return FAILURE;
  }
  const bool keep = !weights.empty() || !plot.empty();
  std::unique_ptr<JOKRAV::JFluxModel> flux;
  if (arguments.has("--flux")) {
    try {
      flux = JOKRAV::makeFlux(arguments.get("--flux"));
    } catch (const std::exception& error) {
      tool.error(FAILURE, "--flux: " + JOKRAV::getReason(error));
      return FAILURE;
    }
  }
  Figures figures;
  if (arguments.has("--livetime")) {
    const std::string value = arguments.get("--livetime");
    char* end = nullptr;
    figures.livetime = std::strtod(value.c_str(), &end);
    if (value.empty() || *end != '\0' || !(figures.livetime > 0.0) || !std::isfinite(figures.livetime)) {
      tool.error(FAILURE, "--livetime " + value + ": the live time is a positive number of seconds");
      return FAILURE;
    }
  }
  unsigned threads = 1;
  if (arguments.has("-j")) {
    const std::string value = arguments.get("-j");
    char* end = nullptr;
    const unsigned long n = std::strtoul(value.c_str(), &end, 10);
    if (value.empty() || *end != '\0' || value[0] == '-' || n > 4096) {
      tool.error(FAILURE, "-j " + value + ": the number of threads is a whole number from 0 (all cores) to 4096");
      return FAILURE;
    }
    threads = static_cast<unsigned>(n);
  }

  const bool acceptRecovered = arguments.has("--accept-recovered");
  std::vector<FileWeights> files;
  for (const std::string& path : arguments.files) {
    std::unique_ptr<JOKRAV::JEventFileReader> in;
    try {
      const JOKRAV::JHeadFile file = JOKRAV::readHeaderFile(path, arguments.get("--key"));
      if (!isWhole(tool, file, acceptRecovered)) {
        continue;
      }
      if (!file.is_event_file()) {
        tool.error(NEGATIVE, path + ": no events to weigh (" +
                                 (file.kind == JOKRAV::JHeadFile::TEXT ? "a header text" : "no tree of Evt") + ")");
        continue;
      }
      in.reset(new JOKRAV::JEventFileReader(path, file.key, "", acceptRecovered));
    } catch (const JOKRAV::JHeadFileException& error) {
      tool.error(FAILURE, error.getText());
      continue;
    } catch (const std::exception& error) {
      tool.error(FAILURE, path + ": " + JOKRAV::getReason(error));
      continue;
    }
    files.emplace_back();
    FileWeights& result = files.back();
    result.path = path;
    result.events = in->getEntries();
    result.configured = getWeighter(tool, path, in->getHeader(), name);
    if (result.configured) {
      result.weighter = result.configured->getName();
      result.normalisation = result.configured->getNormalisation();
      tool.tell(path + ": weighter " + result.weighter + ", normalisation " + exact(result.normalisation));
      if (in->getHeader().find("primary") != in->getHeader().end()) {
        result.primary = std::to_string(in->getHeader().primary.type);
      }
      if (flux) {
        auto* holder = dynamic_cast<JOKRAV::JEvtWeightFactorHelper<JOKRAV::JFlux>*>(result.configured.get());
        if (holder != nullptr) {
          holder->configure(*flux);
        } else {
          tool.note(path + ": the weighter " + result.weighter + " takes no flux; its events are weighted without it");
        }
      }
    } else {
      result.failed = result.events;
      result.reason = "no weighter";
      if (keep) {
        result.weights.assign(result.events, std::numeric_limits<double>::quiet_NaN());
      }
    }
  }

  std::vector<FileWeights*> weighable;
  for (FileWeights& file : files) {
    if (!file.weighter.empty()) {
      weighable.push_back(&file);
    }
  }
  // Without a plot, the weights of -o are written as they are weighted, and not kept; with a
  // file that cannot be read, nothing is written.
  std::unique_ptr<WeightsWriter> writer;
  try {
    if (!weights.empty() && plot.empty() && tool.getStatus() != FAILURE) {
      writer.reset(new WeightsWriter(weights, files, force));
    }
    JDATAFRAME::JWeightOptions options;
    options.weighter = name;
    options.perFile = arguments.has("--per-file");
    options.combine = arguments.has("--combine");
    options.acceptRecovered = acceptRecovered;
    options.key = arguments.get("--key");  // the header that each file was read with above
    weighEvents(tool, weighable, options, flux.get(), threads, keep && !writer, writer.get());
    tool.progress("");
  } catch (const JDATAFRAME::JWeightRefusal& error) {
    tool.error(NEGATIVE, JOKRAV::getReason(error));  // a refusal of the set, as merge refuses
    return tool.getStatus();
  } catch (const std::exception& error) {
    tool.error(FAILURE, JOKRAV::getReason(error));
    return tool.getStatus();
  }
  for (const FileWeights* file : weighable) {
    if (file->failed != 0) {
      tool.raise(NEGATIVE);
    }
    if (file->weighted() != 0 && !std::isfinite(file->sum.get())) {
      tool.error(NEGATIVE, file->path + ": the sum of its weights is " + exact(file->sum.get()) +
                               ": it exceeds the largest number (the mean is exact)");
    }
  }

  if (arguments.has("--tsv")) {
    printTSV(files, figures);
  } else {
    for (const FileWeights& file : files) {
      printFile(file, figures);
    }
    printTotals(tool, files, figures, arguments.has("--per-file"));
  }

  if (tool.getStatus() == FAILURE && keep) {
    tool.info("nothing written, since a file cannot be read");
    return tool.getStatus();
  }
  try {
    if (writer) {
      writer->commit();
    } else if (!weights.empty()) {
      WeightsWriter(weights, files, force).commit();
    }
    if (!plot.empty()) {
      drawWeights(plot, files, flux != nullptr, force);
    }
  } catch (const std::exception& error) {
    tool.error(FAILURE, JOKRAV::getReason(error));
  }
  return tool.getStatus();
}

}  // namespace JOKRAV_TOOL
