#ifndef JDATAFRAME_JWEIGHTSUMS_HH
#define JDATAFRAME_JWEIGHTSUMS_HH

#include <array>
#include <cstddef>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ROOT/RDF/RActionImpl.hxx"

#include "JDataFrame/JWeightFile.hh"
#include "JDataFrame/JWeightSample.hh"
#include "JOKrav/JWeightStatus.hh"
#include "JTools/JExactSum.hh"

class TTreeReader;

/**
 * \file
 * Counts and exact sums of the weights of the weight column (JDataFrame/JWeightColumn.hh),
 * per file, and the action that gathers them per processing slot.
 */

namespace JDATAFRAME {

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
