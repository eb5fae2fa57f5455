// The frame in one call: files listed, checked, and the column defined on a frame over them.
#include "JDataFrame/JWeightFrame.hh"

#include <algorithm>
#include <memory>
#include <string>
#include <vector>

#include "JDataFrame/JWeightColumn.hh"

namespace JDATAFRAME {

namespace {

/// A frame over the event trees of the files: one tree name for all, or a tree name per file.
std::unique_ptr<ROOT::RDataFrame> makeFrame(const std::vector<JWeightFile>& files)
{
  std::vector<std::string> trees;
  std::vector<std::string> paths;

  for (const JWeightFile& file : files) {
    trees.push_back(file.tree);
    paths.push_back(file.path);
  }

  if (std::all_of(trees.begin(), trees.end(), [&trees](const std::string& tree) { return tree == trees.front(); })) {
    return std::unique_ptr<ROOT::RDataFrame>(new ROOT::RDataFrame(trees.front(), paths));
  }

  ROOT::RDF::Experimental::RDatasetSpec dataset;

  dataset.AddSample(ROOT::RDF::Experimental::RSample("events", trees, paths));

  return std::unique_ptr<ROOT::RDataFrame>(new ROOT::RDataFrame(dataset));
}

}  // namespace

JWeightFrame::JWeightFrame(const std::vector<std::string>& list, const JWeightOptions& options) :
    files(JWeightColumn::check(JWeightColumn::getFileList(list), options)),
    frame(makeFrame(files)),
    node(JWeightColumn::define(ROOT::RDF::RNode(*frame), files, options))
{}

ROOT::RDF::RResultPtr<JWeightSums> JWeightFrame::getSums()
{
  return JWeightColumn::bookSums(node, files.size());
}

ROOT::RDF::RResultPtr<JWeightList> JWeightFrame::getWeights()
{
  return JWeightColumn::bookWeights(node, files.size());
}

}  // namespace JDATAFRAME
