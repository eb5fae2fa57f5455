// The weights of a weight column in entry order: the action that puts each slot's ranges of
// entries in order.
#include "JDataFrame/JWeightColumn.hh"

#include <algorithm>
#include <memory>
#include <vector>

#include "JLang/JException.hh"

namespace JDATAFRAME {

using JLANG::JValueOutOfRange;

ROOT::RDF::RResultPtr<JWeightList> JWeightColumn::bookWeights(ROOT::RDF::RNode frame, const std::size_t numberOfFiles)
{
  // The column order must match the sample and result parameters of Exec(). Each processing slot
  // gets its own list of ranges, so Exec() needs no lock.
  return frame.Book<JWeightSample, JWeightResult>(JWeightListHelper(numberOfFiles, frame.GetNSlots()),
                                                  {"jokrav_sample", "jokrav_result"});
}

JWeightListHelper::JWeightListHelper(const std::size_t numberOfFiles, const unsigned numberOfSlots) :
    result(std::make_shared<JWeightList>()), slots(numberOfSlots)
{
  // Sized for every file beforehand, so a file without entries keeps empty lists.
  result->weights.resize(numberOfFiles);
  result->status.resize(numberOfFiles);
}

void JWeightListHelper::Finalize()
{
  std::vector<JRange*> ranges;

  for (JSlot& slot : slots) {
    for (JRange& range : slot.ranges) {
      ranges.push_back(&range);
    }
  }

  // Slots receive ranges in no fixed order. Sorting by file, then by first entry, restores entry
  // order; only pointers move, so the slots must stay unchanged until the copy is done.
  std::sort(ranges.begin(), ranges.end(), [](const JRange* a, const JRange* b) {
    return a->file != b->file ? a->file < b->file : a->first < b->first;
  });

  for (const JRange* range : ranges) {

    std::vector<double>& weights = result->weights.at(range->file);
    std::vector<int>& status = result->status.at(range->file);

    // The weights collected so far must end exactly where the range starts. After a range of 100
    // entries from 0, the next must start at 100; one starting at 150 means that entries 100 to
    // 149 were filtered out, and later weights would shift to wrong entries.
    if (weights.size() != range->first) {
      THROW(JValueOutOfRange, "JWeightListHelper::Finalize(): Entries " << weights.size() << " to " << range->first
                                                                        << " of file " << range->file
                                                                        << " did not reach the action.");
    }

    for (const JWeightResult& weight : range->weights) {
      weights.push_back(weight.weight);
      status.push_back(weight.status);
    }
  }

  // Frees the per-slot copies; the pointers in ranges dangle from here on.
  slots.clear();
}

}  // namespace JDATAFRAME
