#ifndef JDATAFRAME_JWEIGHTCOLUMN_HH
#define JDATAFRAME_JWEIGHTCOLUMN_HH

#include <array>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ROOT/RDF/RActionImpl.hxx"
#include "ROOT/RDF/RInterface.hxx"
#include "ROOT/RDF/RSampleInfo.hxx"
#include "ROOT/RDataFrame.hxx"
#include "ROOT/RVec.hxx"

#include "evt/Evt.hh"
#include "JLang/JException.hh"
#include "evt/Particle.hh"
#include "JOKrav/JEvtWeight.hh"
#include "JOKrav/JEvtWeightFactor.hh"
#include "JOKrav/JGenerationDensity.hh"
#include "JTools/JExactSum.hh"

class TH1D;

/**
 * \file
 * A column of event weights on a data frame (ROOT's RDataFrame) over event files.
 *
 * Before the frame is built, every file is opened and its header read and checked, and the
 * weighter that applies to it selected and configured (JOKRAV::JEvtWeighter::select); a
 * file without a header, whose header no weighter accepts, or without its event tree stops
 * it, with a message that names the file.  The frame then gets, by definitions that are C++
 * expressions calling this library (so that a distributed frame can record them by name):
 *
 *   jokrav_sample  per file and processing slot (DefinePerSample): the slot's own clone of
 *                  the file's configured weighter, with its own clone of the flux or factor;
 *   jokrav_result  per event: the weight and its status, never an exception;
 *   weight         the weight, NaN where the event cannot be weighted;
 *   weight_status  the JOKRAV::JWeightStatus_t of the weight, as an int (0 when weighted);
 *   jokrav_file    the position of the event's file in the list.
 *
 * Only the branches w (and w_info where a weighter or a caller's factor needs it) of the
 * event branch are read, and the particles (particles, primary) only where a flux is set for a
 * flux weighter; the event handed to the weighter and to a flux or factor holds just these.
 * Files whose events hold no particles (event class version 1) read with none, and a flux then
 * reports "no primary" for each of their events.  The header of a file is read at most once
 * per process, under a lock.
 */

namespace JDATAFRAME {

/**
 * A set of files refused as a whole, though each file can be read: one input twice, or
 * productions that cannot be combined.  The tool exits 1 on it, as on the refusals of merge.
 */
class JWeightRefusal : public JLANG::JValueOutOfRange {
public:
  explicit JWeightRefusal(const std::string& message) : JLANG::JValueOutOfRange(message) {}
};

/// Choices of a weight column; empty texts leave the choice to the files.
struct JWeightOptions {
  std::string tree;      ///< event tree; empty: per file, the one tree with a branch of class Evt
  std::string key;       ///< key of the header; empty: the one header found by class
  std::string weighter;  ///< name of the weighter to use instead of the selection (its check still applies)
  std::string flux;      ///< class derived from JOKRAV::JFlux, for the neutrino and air-shower weighters
  std::string factor;    ///< class derived from JOKRAV::JEvtWeightFactor, for the DRUMOS and Miscellaneous weighters

  /**
   * A flux object for the neutrino and air-shower weighters, instead of a class named by `flux`;
   * each processing slot's weighter holds its own clone.  A flux of the library's models
   * (JOKRAV::JFluxModel, JOKrav/JFluxModel.hh) travels to the workers of a distributed frame
   * by its SPEC text; a flux of a class of the caller's own serves frames of this process only.
   */
  std::shared_ptr<const JOKRAV::JFlux> fluxModel;

  /// Sets the flux object to a clone of the given flux.
  void setFlux(const JOKRAV::JFlux& model);

  /// Sets the flux object to the model of a SPEC text (JOKRAV::makeFlux).  \throw as makeFlux
  void setFlux(const std::string& spec);

  /**
   * Whether each file is normalised by its own header, as if it were a whole production, instead
   * of the files of one production (JOKrav/JProduction.hh) by the sum of their headers.
   */
  bool perFile = false;

  /**
   * Whether productions of one generator and one particle that differ in their generation
   * settings are combined through their generation densities (JOKrav/JGenerationDensity.hh):
   * the weight w_i(e) of an event of production i becomes w_i(e) N_i g_i(e) / sum_j N_j g_j(e),
   * with N_j the generated events of production j and g_j its density at the primary.  Needs a
   * flux, headers that name their primary and share XSecFile and physics, and densities that
   * can be derived (bRelGan, VOSBIR).
   */
  bool combine = false;

  /**
   * Whether files that ROOT had to recover (JOKRAV::JRecoveredFile: their writer ended before it
   * closed them, and the events after their last save are lost) are weighted; by default they
   * are refused.
   */
  bool acceptRecovered = false;

  /// Whether a flux is set, by class or as an object.
  bool hasFlux() const { return !flux.empty() || fluxModel != nullptr; }
};

/// What is known of a file before the event loop.
struct JWeightFile {
  std::string path;            ///< absolute path
  std::string tree;            ///< event tree
  std::string branch;          ///< branch of Evt
  std::string weighter;        ///< name of the weighter
  double normalisation = 0.0;  ///< normalisation of its events: that of its production's header
  double ownNormalisation = 0.0;  ///< normalisation of its own header
  std::size_t production = 0;  ///< index of its production (each file its own with JWeightOptions::perFile)
  int combination = -1;        ///< index of its group of combined productions (-1: not combined)
  double generated = 0.0;      ///< the events generated in its production (genvol.numberOfEvents of their sum)
  long long entries = 0;       ///< number of events
  bool particles = false;      ///< whether its event branch holds particles (event class version 2 or later)
  bool takesFlux = false;      ///< whether its weighter takes a flux (the neutrino and air-shower weighters)
  std::vector<std::string> notes;  ///< its header text agrees with that of an earlier file that is not the same input
};

/// Weight of an event and its status (a JOKRAV::JWeightStatus_t).
struct JWeightResult {
  double weight = std::numeric_limits<double>::quiet_NaN();
  int status = 0;
  double own = std::numeric_limits<double>::quiet_NaN();  ///< the weight with the file's own normalisation
};

/// The productions of a combination as a sample needs them: its own, and all of the group.
struct JCombination {
  double generated = 0.0;              ///< the events generated in the sample's production
  JOKRAV::JGenerationDensity density;  ///< the density of the sample's production
  std::vector<std::pair<double, JOKRAV::JGenerationDensity>> productions;  ///< every production of the group

  /// The factor N_i g_i / sum_j N_j g_j at a primary; 0 when the primary is outside its own production.
  double getFactor(const Particle& primary) const
  {
    const double own = generated * density(primary);
    if (!(own > 0.0)) {
      return 0.0;
    }
    double sum = 0.0;
    for (const auto& production : productions) {
      sum += production.first * production.second(primary);
    }
    return own / sum;
  }
};

/**
 * Value of the per-file column: the processing slot's own weighter for one file, and the
 * event it fills from the columns read.  Copies share both, so only the one slot that
 * made it uses a sample.
 */
class JWeightSample {
public:
  JWeightSample() = default;

  /// \param first  the first entry, in its file, of the range of entries of the slot's task
  JWeightSample(unsigned file, unsigned long long first, std::shared_ptr<const JOKRAV::JEvtWeight> weighter);

  /// As above, with the weighter of the file's own normalisation where it differs from its production's.
  JWeightSample(unsigned file, unsigned long long first, std::shared_ptr<const JOKRAV::JEvtWeight> weighter,
                std::shared_ptr<const JOKRAV::JEvtWeight> own);

  /// Weight of the event with the weight list w (and w_info).
  JWeightResult getWeight(const ROOT::RVecD& w) const;
  JWeightResult getWeight(const ROOT::RVecD& w, const ROOT::RVecD& w_info) const;

  /// Weight of the event with the weight list w (and w_info) and its particles, for a flux.
  JWeightResult getWeight(const ROOT::RVecD& w, const ROOT::RVec<Particle>& particles, int primary) const;
  JWeightResult getWeight(const ROOT::RVecD& w, const ROOT::RVecD& w_info, const ROOT::RVec<Particle>& particles,
                          int primary) const;

  unsigned getFile() const { return file; }

  /// Combines the weights of this sample's production with the others of its group.
  void setCombination(std::shared_ptr<const JCombination> combination) { this->combination = std::move(combination); }

  /// First entry of the range of entries (in the file) that the slot processes with this sample.
  unsigned long long getFirst() const { return first; }

private:
  unsigned file = 0;
  unsigned long long first = 0;
  std::shared_ptr<const JOKRAV::JEvtWeight> weighter;
  std::shared_ptr<const JOKRAV::JEvtWeight> own;
  std::shared_ptr<const JCombination> combination;
  std::shared_ptr<Evt> event;

  /// The weight of the event filled in, combined where the sample's production is.
  JWeightResult getCombinedWeight(const ROOT::RVecD& w) const;
};

/// Counts and sums of the weights of one file (or of all files of one weighter).
struct JWeightFileSums {
  unsigned long long events = 0;                                          ///< events seen
  std::array<unsigned long long, JOKRAV::NUMBER_OF_WEIGHT_STATUS> status{};  ///< events per status
  JTOOLS::JExactSum sum;                                                  ///< exact sum of the weights
  JTOOLS::JExactSum squares;                                              ///< exact sum of their squares (each rounded once)
  JTOOLS::JExactSum own;  ///< exact sum of the weights with the file's own normalisation (its own estimate)
  double minimum = std::numeric_limits<double>::infinity();               ///< smallest weight
  double maximum = -std::numeric_limits<double>::infinity();              ///< largest weight
  unsigned long long zero = 0;      ///< weighted events whose weight is 0
  unsigned long long negative = 0;  ///< weighted events whose weight is negative
  long long firstFailure = -1;  ///< entry of the first event without a weight (-1: none, or not known)
  int firstStatus = 0;          ///< its status

  /// Adds the weight of the event of the given entry.
  void add(const JWeightResult& result, const long long entry)
  {
    ++events;
    ++status[static_cast<std::size_t>(result.status)];
    if (result.status == 0) {
      sum.add(result.weight);
      squares.add(result.weight * result.weight);
      own.add(result.own);
      minimum = result.weight < minimum ? result.weight : minimum;
      maximum = result.weight > maximum ? result.weight : maximum;
      zero += result.weight == 0.0 ? 1 : 0;
      negative += result.weight < 0.0 ? 1 : 0;
    } else if (firstFailure < 0 || entry < firstFailure) {
      firstFailure = entry;
      firstStatus = result.status;
    }
  }

  JWeightFileSums& operator+=(const JWeightFileSums& other);

  /// Number of events that have a weight.
  unsigned long long getWeighted() const { return status[0]; }

  /// Number of events without a weight.
  unsigned long long getFailed() const { return events - status[0]; }

  /// The sum of the weights, rounded once.
  double getSum() const { return sum.get(); }

  /// The sum of the squares of the weights, rounded once: the variance of the sum.
  double getSquares() const { return squares.get(); }

  /// The statistical error of the sum of the weights, the square root of the sum of their squares.
  double getError() const;

  /// The effective number of events, (sum of weights)^2 / (sum of squares); 0 when no weight is other than 0.
  double getEffective() const;

  /**
   * The status of the first event without a weight, or where that is not known (the sums of a
   * distributed frame) the most frequent status other than weighted; 0 when every event has one.
   */
  int getFirstFailure() const;
};

/// Counts and sums of the weights of every file of a frame.
struct JWeightSums {
  std::vector<JWeightFileSums> files;  ///< per file, in the order of the files

  /// Totals per weighter, in the order in which the weighters first appear among the files.
  std::vector<std::pair<std::string, JWeightFileSums>> getTotals(const std::vector<JWeightFile>& list) const;

  /// Totals per production, in the order of the productions (JWeightFile::production).
  std::vector<JWeightFileSums> getProductionTotals(const std::vector<JWeightFile>& list) const;
};

/// Weights and statuses of every file of a frame, in entry order.
struct JWeightList {
  std::vector<std::vector<double>> weights;  ///< per file, per entry: the weight (NaN when not weighted)
  std::vector<std::vector<int>> status;      ///< per file, per entry: the JOKRAV::JWeightStatus_t
};

/// A definition of the weight column: the column, its C++ expression, and whether it is per file.
struct JWeightDefinition {
  std::string column;
  std::string expression;
  bool perSample = false;
  /// A default for a branch that some files lack (DefaultValueFor): `column` is the branch, and
  /// `expression` names its default, "particles" (no particles) or "primary" (-1, none).
  bool defaultValue = false;
};

/// Function that makes a caller's flux or factor, named in an expression by its class.
typedef JOKRAV::JEvtWeightFactor* (*JFactory_t)();

/**
 * The weight column and its bookkeeping.
 */
class JWeightColumn {
public:
  /**
   * The file names of a list of arguments: names as they are, glob patterns expanded (in
   * sorted order), and @list.txt replaced by the names it lists (one a line, relative to the
   * list's folder, lines starting with # and empty lines ignored; lists may name lists).
   *
   * \throw JLANG::JValueOutOfRange when a pattern matches nothing or a list cannot be read
   */
  static std::vector<std::string> getFileList(const std::vector<std::string>& arguments);

  /**
   * Opens every file, reads and checks its header and configures its weighter (kept for
   * this process), before any event is read.
   *
   * \throw JLANG::JException naming the file: it does not open, has no header (or the key
   *        holds none), no weighter accepts its header (or the one named refuses it), it has
   *        no event tree (or the tree named is missing), its event branch differs from that
   *        of the first file; or the flux or factor class is unknown or of the wrong kind
   */
  static std::vector<JWeightFile> check(const std::vector<std::string>& files, const JWeightOptions& options = {});

  /// The definitions of the column for checked files, in the order in which they are applied.
  static std::vector<JWeightDefinition> getDefinitions(const std::vector<JWeightFile>& files,
                                                       const JWeightOptions& options = {});

  /**
   * Makes the declarations of this header known to ROOT's interpreter, which compiles the
   * expressions of the definitions (once per process; a distributed frame's workers do the
   * same through the package's set-up on each worker).
   *
   * \throw JLANG::JException when the interpreter cannot read the header
   */
  static void declare();

  /// The frame with the definitions applied (declare() included).
  static ROOT::RDF::RNode define(ROOT::RDF::RNode frame, const std::vector<JWeightFile>& files,
                                 const JWeightOptions& options = {});

  /// Books the counts and sums per file on a frame with the column (a frame of this process;
  /// every entry must reach the action: no filter before it).
  static ROOT::RDF::RResultPtr<JWeightSums> bookSums(ROOT::RDF::RNode frame, std::size_t numberOfFiles);

  /**
   * Books the weights and statuses per file in entry order, whatever the number of threads:
   * each slot collects the weights of its ranges of entries, which are put in order at the
   * end, on one thread.  Every entry of the frame must reach the action (no filter before it).
   */
  static ROOT::RDF::RResultPtr<JWeightList> bookWeights(ROOT::RDF::RNode frame, std::size_t numberOfFiles);

  /**
   * The per-file value for a slot (used by the expression of jokrav_sample): a clone of the
   * file's configured weighter with clones of the flux and factor made by the factories.
   *
   * \param configuration  the options and files, as getDefinitions writes them
   */
  static JWeightSample getSample(unsigned slot, const ROOT::RDF::RSampleInfo& info, const char* configuration,
                                 JFactory_t flux, JFactory_t factor);

  /// Factory of a caller's flux or factor of class T (derived from JOKRAV::JEvtWeightFactor).
  template <class T>
  static JOKRAV::JEvtWeightFactor* make()
  {
    return new T();
  }

  /**
   * Sums of a distributed frame.  The frame's only mergeable results are those of ROOT's own
   * actions, whose partial sums are added as doubles; exactness is kept by filling, per file,
   * the weight's integer digits of NUMBER_OF_DIGIT_BITS bits (in the unit 2^-1074) into
   * histogram bins, where sums of integers stay exact below 2^53, that is for fewer than
   * 2^27 events per file.  getChunkBins and getChunkValues give the bins and the digits of a
   * weight, getStatusBin the bin of its status; getSums puts the totals back together.
   */
  static constexpr int NUMBER_OF_DIGIT_BITS = 26;
  static constexpr int NUMBER_OF_DIGITS = 81;  // 81 x 26 bits cover the 2098 bits of any double

  static ROOT::RVecD getChunkBins(const JWeightResult& result, unsigned file);
  static ROOT::RVecD getChunkValues(const JWeightResult& result);
  static double getStatusBin(const JWeightResult& result, unsigned file);

  /**
   * The energy [GeV], cosT (-dir.z) and particle code of the primary of an event's particles, for
   * columns of the primary: NaN, NaN and 0 when the event holds none.
   */
  static double getPrimaryEnergy(const ROOT::RVec<Particle>& particles, const int primary)
  {
    return primary >= 0 && static_cast<std::size_t>(primary) < particles.size() ? particles[primary].E
                                                                                 : std::numeric_limits<double>::quiet_NaN();
  }

  static double getPrimaryCosT(const ROOT::RVec<Particle>& particles, const int primary)
  {
    return primary >= 0 && static_cast<std::size_t>(primary) < particles.size() ? -particles[primary].dir.z
                                                                                 : std::numeric_limits<double>::quiet_NaN();
  }

  static int getPrimaryType(const ROOT::RVec<Particle>& particles, const int primary)
  {
    return primary >= 0 && static_cast<std::size_t>(primary) < particles.size() ? particles[primary].type : 0;
  }

  /// The square of a weight (rounded once, as the sums of this process round it), for the digits of the squares.
  static JWeightResult getSquare(const JWeightResult& result)
  {
    return JWeightResult{result.weight * result.weight, result.status};
  }

  /**
   * \param digits   the histogram of the digits of the weights
   * \param squares  the histogram of the digits of their squares (getSquare)
   * \param status   the histogram of the statuses
   * \throw JLANG::JValueOutOfRange when a file has 2^27 events or more (its sums could be
   *        inexact), or the histograms do not fit the number of files
   */
  static JWeightSums getSums(const TH1D& digits, const TH1D& squares, const TH1D& status, std::size_t numberOfFiles);
};

/**
 * A data frame over event files with the weight column, in one call:
 *
 *   JWeightFrame frame({"a.root", "b.root"});
 *   auto sums = frame.getSums();                        // booked before the loop runs
 *   auto mean = frame.getFrame().Mean("weight");
 *   const double total = sums->files[0].getSum();       // the loop runs once for both
 *
 * With ROOT::EnableImplicitMT on, the loop runs on all its threads; weights and sums are
 * the same bit for bit.
 */
class JWeightFrame {
public:
  /// \throw as JWeightColumn::getFileList and JWeightColumn::check
  explicit JWeightFrame(const std::vector<std::string>& files, const JWeightOptions& options = {});

  /// The frame with the columns weight and weight_status.
  ROOT::RDF::RNode getFrame() const { return node; }

  /// The checked files, in the order of the frame.
  const std::vector<JWeightFile>& getFiles() const { return files; }

  /// Counts and sums per file, booked on the frame.
  ROOT::RDF::RResultPtr<JWeightSums> getSums() { return JWeightColumn::bookSums(node, files.size()); }

  /// Weights and statuses per file in entry order, booked on the frame.
  ROOT::RDF::RResultPtr<JWeightList> getWeights() { return JWeightColumn::bookWeights(node, files.size()); }

private:
  std::vector<JWeightFile> files;
  std::unique_ptr<ROOT::RDataFrame> frame;
  ROOT::RDF::RNode node;
};

/**
 * Action of JWeightColumn::bookWeights: per slot, the weights of each range of entries in
 * the order of the entries, put together per file at the end.
 */
class JWeightListHelper : public ROOT::Detail::RDF::RActionImpl<JWeightListHelper> {
public:
  using Result_t = JWeightList;

  JWeightListHelper(std::size_t numberOfFiles, unsigned numberOfSlots);

  JWeightListHelper(JWeightListHelper&&) = default;
  JWeightListHelper(const JWeightListHelper&) = delete;

  std::shared_ptr<JWeightList> GetResultPtr() const { return result; }

  void Initialize() {}
  void InitTask(TTreeReader*, unsigned) {}

  void Exec(unsigned slot, const JWeightSample& sample, const JWeightResult& weight)
  {
    std::vector<JRange>& ranges = slots[slot].ranges;
    if (ranges.empty() || ranges.back().file != sample.getFile() || ranges.back().first != sample.getFirst()) {
      ranges.push_back(JRange{sample.getFile(), sample.getFirst(), {}});
    }
    ranges.back().weights.push_back(weight);
  }

  /// \throw JLANG::JValueOutOfRange when entries of a file are missing (a filter before the action)
  void Finalize();

  std::string GetActionName() const { return "WeightList"; }

private:
  struct JRange {
    unsigned file;
    unsigned long long first;
    std::vector<JWeightResult> weights;
  };

  /// The ranges of a slot, on a cache line of its own.
  struct alignas(64) JSlot {
    std::vector<JRange> ranges;
  };

  std::shared_ptr<JWeightList> result;
  std::vector<JSlot> slots;
};

/**
 * Action of JWeightColumn::bookSums: per slot, counts and sums per file, merged at the end
 * (exactly, so that the result does not depend on the number of slots).  Entries are counted
 * from the first of each task's range, so every entry of the frame must reach the action.
 */
class JWeightSumsHelper : public ROOT::Detail::RDF::RActionImpl<JWeightSumsHelper> {
public:
  using Result_t = JWeightSums;

  JWeightSumsHelper(std::size_t numberOfFiles, unsigned numberOfSlots);

  JWeightSumsHelper(JWeightSumsHelper&&) = default;
  JWeightSumsHelper(const JWeightSumsHelper&) = delete;

  std::shared_ptr<JWeightSums> GetResultPtr() const { return result; }

  void Initialize() {}
  void InitTask(TTreeReader*, unsigned) {}

  void Exec(unsigned slot, const JWeightSample& sample, const JWeightResult& weight)
  {
    JSlot& state = slots[slot];
    if (state.sums == nullptr || state.file != sample.getFile() || state.first != sample.getFirst()) {
      std::unique_ptr<JWeightFileSums>& sums = state.files[sample.getFile()];
      if (!sums) {
        sums.reset(new JWeightFileSums());
      }
      state.sums = sums.get();
      state.file = sample.getFile();
      state.first = sample.getFirst();
      state.entry = static_cast<long long>(sample.getFirst());
    }
    state.sums->add(weight, state.entry++);
  }

  void Finalize();

  std::string GetActionName() const { return "WeightSums"; }

private:
  /// A slot's sums per file, and where it is: the file and range of its task, the next entry.
  /// A cache line of its own, so that slots do not slow each other down.
  struct alignas(64) JSlot {
    std::vector<std::unique_ptr<JWeightFileSums>> files;
    JWeightFileSums* sums = nullptr;
    unsigned file = 0;
    unsigned long long first = 0;
    long long entry = 0;
  };

  std::shared_ptr<JWeightSums> result;
  std::vector<JSlot> slots;
};

}  // namespace JDATAFRAME

#endif
