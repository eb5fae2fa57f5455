#ifndef JDATAFRAME_JWEIGHTOPTIONS_HH
#define JDATAFRAME_JWEIGHTOPTIONS_HH

#include <memory>
#include <string>

#include "JOKrav/JEvtWeightFactor.hh"

/**
 * \file
 * The choices of a weight column (JDataFrame/JWeightColumn.hh).
 */

namespace JDATAFRAME {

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
   * by its text form; a flux of a class of the caller's own serves frames of this process only.
   */
  std::shared_ptr<const JOKRAV::JFlux> fluxModel;

  /// Sets the flux object to a clone of the given flux.
  void setFlux(const JOKRAV::JFlux& model);

  /// Sets the flux object to the model that a flux text describes (JOKRAV::makeFlux).  \throw as makeFlux
  void setFlux(const std::string& text);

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

}  // namespace JDATAFRAME

#endif
