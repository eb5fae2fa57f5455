/*
 * Groups files into productions by their headers and weighters, and sums the headers of each
 * production. A pairwise test compares a file with the first member of each production in turn,
 * and the addition of the headers has the last word. A file joins the first production that
 * accepts it, so input order matters.
 */
#include "JOKrav/JProduction.hh"

#include <exception>

namespace JOKRAV {

namespace {

/// Whether a record is in both headers or in neither, and the same where it is in both.
template <class T>
bool same(const JHead& a, const JHead& b, const char* tag, const T& x, const T& y, bool (*equal)(const T&, const T&))
{
  const bool inA = a.find(tag) != a.end();
  const bool inB = b.find(tag) != b.end();
  // Values are compared only when both headers hold the tag; with the tag in neither, the records
  // count as equal whatever their members hold.
  return inA == inB && (!inA || equal(x, y));
}

bool sameTolvancut(const tolvancut& x, const tolvancut& y) { return x.gDir == y.gDir && x.Emin == y.Emin; }

bool sameXSecFile(const XSecFile& x, const XSecFile& y) { return x.match(y); }

}  // namespace

bool isSameProduction(const JHead& first, const std::string& firstWeighter, const JHead& second,
                      const std::string& secondWeighter, std::string* reason)
{
  std::string why;

  if (firstWeighter != secondWeighter) {
    why = "another weighter (" + firstWeighter + " and " + secondWeighter + ")";
  } else if (firstWeighter == "Miscellaneous") {
    why = "Miscellaneous files keep no rate that adds";
  } else if (!first.match(second) || !second.match(first)) {
    why = "the headers do not match both ways";
  } else if (!same(first, second, "tolvancut", first.tolvancut, second.tolvancut, &sameTolvancut)) {
    why = "tolvancut differs";
  } else if (!same(first, second, "XSecFile", first.XSecFile, second.XSecFile, &sameXSecFile)) {
    why = "XSecFile differs";
  }

  // On success this stores an empty text, clearing an earlier reason.
  if (reason != nullptr) {
    *reason = why;
  }

  return why.empty();
}

// Needs a weighter for each header, at the same index. If only files 0 and 2 of three fit
// together, files is {0, 2}, {1} and production is 0, 1, 0.
JProductions getProductions(const std::vector<JHead>& headers, const std::vector<std::string>& weighters)
{
  JProductions result;

  for (std::size_t i = 0; i != headers.size(); ++i) {

    // The number of productions stands for "none found", and is also the index a new production
    // gets below.
    std::size_t found = result.files.size();

    for (std::size_t k = 0; k != result.files.size() && found == result.files.size(); ++k) {

      const std::size_t first = result.files[k].front();

      if (isSameProduction(headers[first], weighters[first], headers[i], weighters[i])) {
        // Adding to a copy keeps the production's sum intact when add throws.
        JHead sum = result.headers[k];
        try {
          sum.add(headers[i]);
        } catch (const std::exception&) {
          continue;  // the headers match but do not add (another duration of generation, ...)
        }
        result.headers[k] = sum;
        result.files[k].push_back(i);
        found = k;
      }
    }

    if (found == result.files.size()) {
      result.files.push_back({i});
      result.headers.push_back(headers[i]);
    }

    result.production.push_back(found);
  }

  return result;
}

}  // namespace JOKRAV
