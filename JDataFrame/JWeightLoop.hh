#ifndef JDATAFRAME_JWEIGHTLOOP_HH
#define JDATAFRAME_JWEIGHTLOOP_HH

#include <functional>
#include <string>
#include <vector>

#include "JDataFrame/JWeightFile.hh"
#include "JDataFrame/JWeightList.hh"
#include "JDataFrame/JWeightOptions.hh"
#include "JDataFrame/JWeightSums.hh"

/**
 * \file
 * The weights of event files by a compiled loop over their trees, without a data frame.
 */

namespace JDATAFRAME {

/**
 * The weights of event files by a compiled loop over their event trees (ROOT's TTreeReader),
 * for the programs of this process that need only the sums or the weights in entry order:
 *
 *   JWeightLoop loop({"a.root", "b.root"});
 *   const JWeightLoop::JResult result = loop.run(8);   // 8 threads, sums only
 *   const double total = result.sums.files[0].getSum();
 *
 * The files are checked, grouped into productions and combined as for the weight column
 * (JWeightColumn::check), and every event is weighted by the same calls with the same values,
 * so that the sums and weights are those of the data frame's column (JWeightFrame) bit for bit,
 * on any number of threads.  The loop reads only the branches that the weighting needs: the
 * weight lists, w_info where a weighter or the caller's flux reads it, and, where a flux
 * weighs a file, its particles and primary.  It takes the members' values straight from the
 * unzipped baskets of their branches, checking every entry against the layout of the event
 * class, and reads a file whose entries do not have it through ROOT's TTreeReader.
 *
 * Fluxes and factors of classes named for the interpreter (JWeightOptions::flux, ::factor)
 * are the data frame's alone: accepts() tells.
 */
class JWeightLoop {
public:
  /// What a loop gives: the sums per file, and the weights in entry order where they were asked for.
  struct JResult {
    JWeightSums sums;
    JWeightList list;  ///< empty unless kept
    /// The events read straight from the unzipped baskets of their branches; the others were
    /// streamed by ROOT's TTreeReader (a flux of the caller's own, a layout other than the event class's).
    unsigned long long fromBaskets = 0;
  };

  /// Called from the loop's threads with the number of events weighted since the previous call.
  using JProgress = std::function<void(unsigned long long)>;

  /// \throw as JWeightColumn::getFileList and JWeightColumn::check; JLANG::JException when !accepts(options)
  explicit JWeightLoop(const std::vector<std::string>& files, const JWeightOptions& options = {});

  /// Whether the loop weighs with these options (fluxes and factors not named as classes for the interpreter).
  static bool accepts(const JWeightOptions& options) { return options.flux.empty() && options.factor.empty(); }

  /// The checked files, in the order given.
  const std::vector<JWeightFile>& getFiles() const { return files; }

  /**
   * Weighs every event.  On several threads, files of many entries are cut into ranges of
   * entries that the threads weigh in any order, whatever the files' clusters.
   *
   * \param threads   the most threads (0: every core the process may use); a thread for every
   *                  65,536 events at most, since threads that open many small files wait for each other
   * \param keep      whether to keep the weights and statuses in entry order
   * \param progress  called every 65536 events of a thread, or null
   * \throw JLANG::JException naming the file when its events cannot be read, or what weighting throws
   */
  JResult run(unsigned threads = 1, bool keep = false, const JProgress& progress = nullptr) const;

  /**
   * Called with the weights and statuses of the entries [first, first + size) of a file (its
   * position in getFiles()), in the order of the files and of their entries.
   */
  using JSink = std::function<void(unsigned file, long long first, const double* weights, const int* status,
                                   std::size_t size)>;

  /**
   * Weighs every event as above, handing the weights to the sink as soon as those of all
   * entries before them are weighted, instead of keeping them: the weights held stay those of
   * a few ranges per thread, however many events the files hold.  The sink is called from the
   * loop's threads, one call at a time; what it throws stops the loop and is thrown.
   */
  JResult run(unsigned threads, const JSink& sink, const JProgress& progress = nullptr) const;

  /// The number of cores that the process may use.
  static unsigned getNumberOfCores();

private:
  std::vector<JWeightFile> files;

  JResult run(unsigned threads, bool keep, const JSink* sink, const JProgress& progress) const;
  JWeightOptions options;
  std::string configuration;  ///< the text of the files and options, as the column's expression carries it
};

}  // namespace JDATAFRAME

extern "C" {

/// The weights of a file's events in entry order, for callers without ROOT's interpreter (jokrav_weigh_file).
struct jokrav_weights {
  long long size;  ///< number of events
  double* weights; ///< weight per event (NaN when not weighted)
  int* status;     ///< JOKRAV::JWeightStatus_t per event
  char* error;     ///< what stopped the weighting, or null
};

/**
 * Weighs the events of one file with the selected weighter by JWeightLoop, for callers that
 * reach the library through a C interface (Python's ctypes): one call, no interpreter.
 *
 * \param path         the event file
 * \param flux         a flux's text form (JOKRAV::makeFlux), or null or empty for none
 * \param threads      number of threads (0: every core); below 0, one thread for files of fewer
 *                     than threadsFrom events and every core for larger ones
 * \param threadsFrom  see threads
 * \param result       filled with arrays of the library's allocation; free with jokrav_free_weights
 * 
eturn 0 when weighted; 1 when the file or the flux stops the weighting (result->error
 *         says why); 2 on any other error, also in result->error
 */
int jokrav_weigh_file(const char* path, const char* flux, int threads, long long threadsFrom, jokrav_weights* result);

/// Frees what jokrav_weigh_file allocated.
void jokrav_free_weights(jokrav_weights* result);
}

#endif
