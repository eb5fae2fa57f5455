#ifndef JDATAFRAME_JWEIGHTFRAME_HH
#define JDATAFRAME_JWEIGHTFRAME_HH

#include <memory>
#include <string>
#include <vector>

#include "ROOT/RDF/RInterface.hxx"
#include "ROOT/RDataFrame.hxx"

#include "JDataFrame/JWeightFile.hh"
#include "JDataFrame/JWeightList.hh"
#include "JDataFrame/JWeightOptions.hh"
#include "JDataFrame/JWeightSums.hh"

/**
 * \file
 * A data frame over event files with the weight column (JDataFrame/JWeightColumn.hh), in one call.
 */

namespace JDATAFRAME {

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
  ROOT::RDF::RResultPtr<JWeightSums> getSums();

  /// Weights and statuses per file in entry order, booked on the frame.
  ROOT::RDF::RResultPtr<JWeightList> getWeights();

private:
  std::vector<JWeightFile> files;
  std::unique_ptr<ROOT::RDataFrame> frame;
  ROOT::RDF::RNode node;
};

}  // namespace JDATAFRAME

#endif
