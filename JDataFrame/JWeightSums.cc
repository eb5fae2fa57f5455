// Sums of the weights of a weight column: counts and exact sums per file, the action that
// gathers them per slot, and the digit histograms that carry them exactly out of a distributed frame.
#include "JDataFrame/JWeightColumn.hh"

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "TH1D.h"

#include "JLang/JException.hh"

namespace JDATAFRAME {

using JLANG::JValueOutOfRange;

// Finalize merges slots with this and the totals merge files with it. As counts are integers and
// the sums exact, the order of the additions does not change the outcome.
JWeightFileSums& JWeightFileSums::operator+=(const JWeightFileSums& other)
{
  events += other.events;
  for (std::size_t i = 0; i != status.size(); ++i) {
    status[i] += other.status[i];
  }
  sum += other.sum;
  squares += other.squares;
  own += other.own;
  minimum = other.minimum < minimum ? other.minimum : minimum;
  maximum = other.maximum > maximum ? other.maximum : maximum;
  zero += other.zero;
  negative += other.negative;
  // An entry of -1 means no known failure, so it must not win as the smaller number. With 12 here
  // and 7 in the other, 7 is taken together with its status, since the two fields belong to one
  // event.
  if (other.firstFailure >= 0 && (firstFailure < 0 || other.firstFailure < firstFailure)) {
    firstFailure = other.firstFailure;
    firstStatus = other.firstStatus;
  }

  return *this;
}

double JWeightFileSums::getError() const
{
  return std::sqrt(squares.get());
}

double JWeightFileSums::getEffective() const
{
  const double total = sum.get();
  const double square = squares.get();

  // Weights 1, 1 and 2 give 4 * 4 / 6, about 2.67 events. The test avoids 0 / 0 when nothing was
  // summed.
  return square > 0.0 ? total * total / square : 0.0;
}

int JWeightFileSums::getFirstFailure() const
{
  // Sums rebuilt by getSums leave the entry at -1, so they fall through to the counts per status
  // below.
  if (firstFailure >= 0) {
    return firstStatus;
  }

  int failure = 0;

  // Status 0 means weighted, so the search starts at 1, and `failure == 0` stands for nothing
  // found yet rather than for status[0]. The strict comparison gives a tie to the lowest status;
  // counts of 3 and 5 for statuses 1 and 2 return 2.
  for (std::size_t i = 1; i != status.size(); ++i) {
    if (status[i] > (failure == 0 ? 0 : status[failure])) {
      failure = static_cast<int>(i);
    }
  }

  return failure;
}

std::vector<JWeightFileSums> JWeightSums::getProductionTotals(const std::vector<JWeightFile>& list) const
{
  std::vector<JWeightFileSums> totals;

  for (std::size_t i = 0; i != files.size() && i != list.size(); ++i) {
    // The production number is the index, so the list grows on demand: a first file of production
    // 2 makes three entries, and a number that no file uses keeps empty sums.
    if (totals.size() <= list[i].production) {
      totals.resize(list[i].production + 1);
    }
    totals[list[i].production] += files[i];
  }

  return totals;
}

std::vector<std::pair<std::string, JWeightFileSums>> JWeightSums::getTotals(const std::vector<JWeightFile>& list) const
{
  std::vector<std::pair<std::string, JWeightFileSums>> totals;

  for (std::size_t i = 0; i != files.size() && i != list.size(); ++i) {

    auto total = totals.begin();

    // A linear search instead of a map keeps the weighters in order of first appearance.
    while (total != totals.end() && total->first != list[i].weighter) {
      ++total;
    }

    if (total == totals.end()) {
      totals.emplace_back(list[i].weighter, JWeightFileSums());
      // The insertion may reallocate the vector and invalidate the iterator, so it is set again.
      total = totals.end() - 1;
    }

    total->second += files[i];
  }

  return totals;
}

ROOT::RDF::RResultPtr<JWeightSums> JWeightColumn::bookSums(ROOT::RDF::RNode frame, const std::size_t numberOfFiles)
{
  // The columns are passed to JWeightSumsHelper::Exec by position, so their order must match the
  // template arguments. The booking is lazy: the sums are filled when the event loop runs.
  return frame.Book<JWeightSample, JWeightResult>(JWeightSumsHelper(numberOfFiles, frame.GetNSlots()),
                                                  {"jokrav_sample", "jokrav_result"});
}

// ---------------------------------------------------------------------------------------------

namespace {

/**
 * The weight as an integer in the unit 2^-1074, cut into digits of NUMBER_OF_DIGIT_BITS bits:
 * the weight is sign x sum of digit[i] x 2^((first + i) x NUMBER_OF_DIGIT_BITS) units.
 * Returns false for a weight that is not summed (not weighted, or zero).
 */
bool getDigits(const JWeightResult& result, std::uint64_t (&digit)[3], int& first, double& sign)
{
  // Such events add no digits but still count through getStatusBin.
  if (result.status != 0 || result.weight == 0.0) {
    return false;
  }

  std::uint64_t bits;
  std::memcpy(&bits, &result.weight, sizeof(bits));

  const int bitsPerDigit = JWeightColumn::NUMBER_OF_DIGIT_BITS;
  const int exponent = static_cast<int>((bits >> 52) & 0x7ff);
  // A normal number has an implicit leading bit, which is added here; a subnormal has none.
  const std::uint64_t mantissa = (bits & ((std::uint64_t(1) << 52) - 1)) | (exponent != 0 ? std::uint64_t(1) << 52 : 0);
  // For 1.0 the exponent field is 1023 and the mantissa 2^52, so the shift is 1022 and the value
  // 2^1074 units of 2^-1074.
  const int shift = exponent != 0 ? exponent - 1 : 0;  // a subnormal is its fraction in units
  const unsigned __int128 value = static_cast<unsigned __int128>(mantissa) << (shift % bitsPerDigit);

  for (int i = 0; i != 3; ++i) {  // 53 bits shifted by less than a digit span 3 digits
    digit[i] = static_cast<std::uint64_t>(value >> (i * bitsPerDigit)) & ((std::uint64_t(1) << bitsPerDigit) - 1);
  }

  first = shift / bitsPerDigit;
  sign = (bits >> 63) != 0 ? -1.0 : 1.0;

  return true;
}

}  // namespace

// Bins and values are filled pairwise, so this and getChunkValues must skip the same zero digits
// and keep the same order.
ROOT::RVecD JWeightColumn::getChunkBins(const JWeightResult& result, const unsigned file)
{
  ROOT::RVecD bins;
  std::uint64_t digit[3];
  int first;
  double sign;

  if (getDigits(result, digit, first, sign)) {
    for (int i = 0; i != 3; ++i) {
      if (digit[i] != 0) {
        // Each file owns a block of NUMBER_OF_DIGITS bins, and the 0.5 aims at the bin centre,
        // clear of the edges. The product is formed in double, so it cannot wrap as an unsigned
        // one could.
        bins.push_back(file * double(NUMBER_OF_DIGITS) + first + i + 0.5);
      }
    }
  }

  return bins;
}

ROOT::RVecD JWeightColumn::getChunkValues(const JWeightResult& result)
{
  ROOT::RVecD values;
  std::uint64_t digit[3];
  int first;
  double sign;

  if (getDigits(result, digit, first, sign)) {
    for (int i = 0; i != 3; ++i) {
      if (digit[i] != 0) {
        // Every digit carries the sign of the weight, so weights of opposite sign cancel digit by
        // digit in the histogram.
        values.push_back(sign * static_cast<double>(digit[i]));
      }
    }
  }

  return values;
}

double JWeightColumn::getStatusBin(const JWeightResult& result, const unsigned file)
{
  // Status 3 of file 0 gives 3.5, which on unit bins from 0 is bin 4, where getSums looks for it.
  return file * double(JOKRAV::NUMBER_OF_WEIGHT_STATUS) + result.status + 0.5;
}

JWeightSums JWeightColumn::getSums(const TH1D& digits, const TH1D& squares, const TH1D& status,
                                   const std::size_t numberOfFiles)
{
  // The bin numbers below are computed from numberOfFiles alone, so a histogram of another size
  // would be read at the wrong file or digit.
  if (static_cast<std::size_t>(digits.GetNbinsX()) != numberOfFiles * NUMBER_OF_DIGITS ||
      static_cast<std::size_t>(squares.GetNbinsX()) != numberOfFiles * NUMBER_OF_DIGITS ||
      static_cast<std::size_t>(status.GetNbinsX()) != numberOfFiles * JOKRAV::NUMBER_OF_WEIGHT_STATUS) {
    THROW(JValueOutOfRange, "JWeightColumn::getSums(): The histograms do not fit " << numberOfFiles << " files.");
  }

  JWeightSums sums;

  sums.files.resize(numberOfFiles);

  for (std::size_t file = 0; file != numberOfFiles; ++file) {

    JWeightFileSums& sum = sums.files[file];

    for (int i = 0; i != JOKRAV::NUMBER_OF_WEIGHT_STATUS; ++i) {
      // ROOT numbers bins from 1, with bin 0 for the underflow, hence the + 1.
      sum.status[i] = static_cast<unsigned long long>(status.GetBinContent(static_cast<int>(file * JOKRAV::NUMBER_OF_WEIGHT_STATUS + i + 1)));
      sum.events += sum.status[i];
    }

    // An event adds less than 2^NUMBER_OF_DIGIT_BITS to a bin, so below this number of events a
    // bin stays under 2^53 in magnitude, where a double holds every integer exactly.
    if (sum.events >= (1ull << (53 - NUMBER_OF_DIGIT_BITS))) {
      THROW(JValueOutOfRange, "JWeightColumn::getSums(): File " << file << " has " << sum.events
                                                                << " events; the sums of a distributed frame are exact below "
                                                                << (1ull << (53 - NUMBER_OF_DIGIT_BITS)) << " events per file.");
    }

    for (int k = 0; k != NUMBER_OF_DIGITS; ++k) {
      const double content = digits.GetBinContent(static_cast<int>(file * NUMBER_OF_DIGITS + k + 1));
      // The content is a whole number, so the cast loses nothing. It may be negative or exceed one
      // digit; the second argument gives the position of its lowest bit.
      sum.sum.add(static_cast<std::int64_t>(content), k * NUMBER_OF_DIGIT_BITS);
      const double square = squares.GetBinContent(static_cast<int>(file * NUMBER_OF_DIGITS + k + 1));
      sum.squares.add(static_cast<std::int64_t>(square), k * NUMBER_OF_DIGIT_BITS);
    }

    // a distributed frame does not give the smallest and largest weight
    sum.minimum = std::numeric_limits<double>::quiet_NaN();
    sum.maximum = std::numeric_limits<double>::quiet_NaN();
  }

  return sums;
}

// a double is at most (2^53 - 1) x 2^2045 units: 2098 bits
static_assert(JWeightColumn::NUMBER_OF_DIGITS * JWeightColumn::NUMBER_OF_DIGIT_BITS >= 2098, "the digits cover every double");

// ---------------------------------------------------------------------------------------------

JWeightSumsHelper::JWeightSumsHelper(const std::size_t numberOfFiles, const unsigned numberOfSlots) :
    result(std::make_shared<JWeightSums>()), slots(numberOfSlots)
{
  for (JSlot& slot : slots) {
    // These are null pointers; Exec allocates the sums of a file when the slot first meets it.
    slot.files.resize(numberOfFiles);
  }
  // The result has an entry for every file, so a file without events reports zero counts.
  result->files.resize(numberOfFiles);
}

void JWeightSumsHelper::Finalize()
{
  for (JSlot& slot : slots) {
    for (std::size_t file = 0; file != slot.files.size(); ++file) {
      // The pointer is null for a file of which this slot processed no event.
      if (slot.files[file]) {
        result->files[file] += *slot.files[file];
      }
    }
    // This frees the slot's sums and clears its pointer into them; the merged result lives on in
    // the shared pointer.
    slot = JSlot();
  }
}

}  // namespace JDATAFRAME
