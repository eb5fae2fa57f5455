#ifndef JDATAFRAME_JWEIGHTLIST_HH
#define JDATAFRAME_JWEIGHTLIST_HH

#include <cstddef>
#include <memory>
#include <string>
#include <vector>

#include "ROOT/RDF/RActionImpl.hxx"

#include "JDataFrame/JWeightSample.hh"

class TTreeReader;

/**
 * \file
 * The weights and statuses of the weight column (JDataFrame/JWeightColumn.hh) in entry order,
 * and the action that puts them in order.
 */

namespace JDATAFRAME {

/// Weights and statuses of every file of a frame, in entry order.
struct JWeightList {
  std::vector<std::vector<double>> weights;  ///< per file, per entry: the weight (NaN when not weighted)
  std::vector<std::vector<int>> status;      ///< per file, per entry: the JOKRAV::JWeightStatus_t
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

}  // namespace JDATAFRAME

#endif
