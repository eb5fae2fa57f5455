#ifndef JDATAFRAME_JWEIGHTDETAIL_HH
#define JDATAFRAME_JWEIGHTDETAIL_HH

#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <vector>

#include "JDataFrame/JWeightColumn.hh"
#include "JOKrav/JEvtWeight.hh"
#include "JOKrav/JEvtWeightFactor.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JProduction.hh"
#include "JOKrav/JProvenance.hh"

/**
 * \file
 * Internal to the library: what the units of the weight column share (JWeightFiles.cc opens
 * and checks the files, JWeightProductions.cc groups them into productions,
 * JWeightCombination.cc combines productions, JWeightFlux.cc gives weighters their flux or
 * factor, JWeightConfiguration.cc writes and reads the configuration that an expression
 * carries, JWeightColumn.cc makes the column).  Not part of the interface; programs do not
 * include it.
 */

namespace JDATAFRAME {

namespace detail {

/// The header and the event tree of a file, as the weighting needs them.
struct JOpenedFile {
  JOKRAV::JHead header;
  std::string tree;
  std::string branch;
  long long entries = 0;
  bool particles = false;
  JOKRAV::JCountedInput counted;  ///< its identities and the inputs it records, to find an input counted twice
};

/// Configured weighters per file of this process, made once from the header of each file (JWeightFiles.cc).
class JWeighterCache {
public:
  struct JEntry {
    std::shared_ptr<const JOKRAV::JEvtWeight> weighter;
    JOpenedFile file;
  };

  static JWeighterCache& instance();

  /// The configured weighter of a file, and what was read of it; the header is read once.
  std::shared_ptr<const JEntry> get(const std::string& path, const JWeightOptions& options);

private:
  struct JSlot {
    std::mutex mutex;
    std::shared_ptr<const JEntry> entry;
  };

  static std::shared_ptr<const JEntry> make(const std::string& path, const JWeightOptions& options);

  std::mutex mutex;
  std::map<std::string, std::shared_ptr<JSlot>> entries;
};

/**
 * Sets the production of each checked file, its normalisation (that of its production's
 * header) and, with JWeightOptions::combine, its combination; refuses one input twice
 * (JWeightProductions.cc).
 *
 * \param files  the names of the files as given, for messages
 */
void setProductions(std::vector<JWeightFile>& result, const std::vector<std::string>& files,
                    const JWeightOptions& options);

/**
 * Groups the productions of one weighter and one particle into combinations, where a group has
 * several, after checking that they can be combined (JWeightCombination.cc).
 *
 * \throw JLANG::JValueOutOfRange naming the file and the reason when they cannot
 */
void combineProductions(std::vector<JWeightFile>& files, const JOKRAV::JProductions& productions,
                        const JWeightOptions& options);

/// Options and files of a column as written into its expression, read back once per process.
struct JConfiguration {
  JWeightOptions options;
  std::vector<std::string> paths;
  std::unordered_map<std::string, unsigned> samples;  ///< sample identifier (path/tree) to file
  std::unique_ptr<JOKRAV::JEvtWeightFactor> flux;
  std::unique_ptr<JOKRAV::JEvtWeightFactor> factor;
  std::shared_ptr<const JOKRAV::JFlux> model;  ///< the flux object of the options
  std::vector<double> normalisations;  ///< per file, its production's normalisation (NaN: its own)
  std::vector<std::shared_ptr<const JCombination>> combinations;  ///< per file, its combination (null: none)
};

/// The sample of a file of a configuration: a clone of its configured weighter, with its flux, factor, normalisation and combination.
JWeightSample makeSample(const JConfiguration& configuration, unsigned file, unsigned long long first);

/// The text of the options and files of a column, as its expression carries it (JWeightConfiguration.cc).
std::string writeConfiguration(const std::vector<JWeightFile>& files, const JWeightOptions& options);

/// The configuration of an expression, made once per process (JWeightConfiguration.cc).
JConfiguration& getConfiguration(const char* text, JFactory_t flux, JFactory_t factor);

/**
 * Flux objects of classes of the caller's own, which have no text form: a configuration names
 * them by a number, valid in this process only (JWeightFlux.cc).
 */
class JFluxObjects {
public:
  static JFluxObjects& instance();

  /// The number of a flux object; the same object keeps its number.
  unsigned add(const std::shared_ptr<const JOKRAV::JFlux>& flux);

  /// The flux object of a number, or null when this process has none of that number.
  std::shared_ptr<const JOKRAV::JFlux> get(unsigned number);

private:
  std::mutex mutex;
  std::vector<std::shared_ptr<const JOKRAV::JFlux>> objects;
};

/// Whether a class is known and derives from the base named (JWeightFlux.cc).
void checkClass(const std::string& name, const char* base, const char* what);

/// Whether a weighter takes a flux (the neutrino and air-shower weighters).
bool is_flux_weighter(const JOKRAV::JEvtWeight& weighter);

/// Whether a weighter takes a factor (the DRUMOS and Miscellaneous weighters).
bool is_factor_weighter(const JOKRAV::JEvtWeight& weighter);

/**
 * Gives a slot's weighter of a file the flux or factor of the configuration, where it takes one.
 *
 * \param path  the file, for messages
 */
void configureFactors(JOKRAV::JEvtWeight& weighter, const JConfiguration& configuration, const std::string& path);

}  // namespace detail

}  // namespace JDATAFRAME

#endif
