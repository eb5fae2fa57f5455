#ifndef JDATAFRAME_JWEIGHTFILE_HH
#define JDATAFRAME_JWEIGHTFILE_HH

#include <cstddef>
#include <string>
#include <vector>

#include "JLang/JException.hh"

/**
 * \file
 * What the weight column (JDataFrame/JWeightColumn.hh) knows of a file before the event loop,
 * and the refusal of a set of files as a whole.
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

}  // namespace JDATAFRAME

#endif
