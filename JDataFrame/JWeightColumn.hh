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

#include "JDataFrame/JWeightFile.hh"
#include "JDataFrame/JWeightFrame.hh"
#include "JDataFrame/JWeightList.hh"
#include "JDataFrame/JWeightOptions.hh"
#include "JDataFrame/JWeightSample.hh"
#include "JDataFrame/JWeightSums.hh"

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

/// A definition of the weight column: the column, its C++ expression, and whether it is per file.
struct JWeightDefinition {
  std::string column;
  std::string expression;
  bool perSample = false;
  /// A default for a branch that some files lack (DefaultValueFor): `column` is the branch, and
  /// `expression` names its default, "particles" (no particles) or "primary" (-1, none).
  bool defaultValue = false;
  /// The columns that the expression reads, in the order of its arguments (for the compiled form).
  std::vector<std::string> arguments;
  /// The configuration text that the expression quotes (jokrav_sample only).
  std::string configuration;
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
   * list's folder, lines starting with # and empty lines ignored; lists may name lists).  The
   * library's one expansion of file arguments, JSYSTEM::getFileList (JSystem/JFileList.hh),
   * which the tool uses too.
   *
   * \throw JLANG::JValueOutOfRange when a pattern matches nothing, a list cannot be read, or an
   *        entry of a list names no file (the message names the list and its line)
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

}  // namespace JDATAFRAME

#endif
