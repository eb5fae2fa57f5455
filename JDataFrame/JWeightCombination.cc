// Combination of productions that differ in their generation settings: which productions
// combine, and the weight of an event of a combined production.
#include "JDataFrame/JWeightDetail.hh"

#include <algorithm>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "JLang/JException.hh"
#include "JOKrav/JGenerationDensity.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JProduction.hh"

namespace JDATAFRAME {

using JOKRAV::JEvtWeight;
using JOKRAV::JHead;

namespace {

/// The text of a record of a header, or empty when the header has none.
std::string getRecordText(const JHead& header, const char* tag)
{
  // A missing record and an empty one both give an empty text, so two headers that lack a tag
  // count as equal in the comparison below.
  const auto i = header.find(tag);
  return i == header.end() ? std::string() : i->second;
}

}  // namespace

// Works in two passes: the productions are grouped by weighter and primary type, then each group
// of two or more is checked and its files are marked with the group number.
void detail::combineProductions(std::vector<JWeightFile>& files, const JOKRAV::JProductions& productions,
                                const JWeightOptions& options)
{
  std::vector<std::pair<std::string, int>> keys;  // weighter and particle of each group
  std::vector<std::vector<std::size_t>> groups;   // the productions of each group

  for (std::size_t k = 0; k != productions.files.size(); ++k) {
    const JWeightFile& file = files[productions.files[k].front()];
    const JHead& header = productions.headers[k];
    if (!file.takesFlux) {
      continue;  // DRUMOS, DAQ, Miscellaneous: nothing to combine
    }
    // Without a primary the type is unknown, which matters only if another production uses the
    // same weighter. A lone one goes on under type 0 and forms a group by itself.
    if (header.find("primary") == header.end()) {
      for (std::size_t other = 0; other != productions.files.size(); ++other) {
        if (other != k && files[productions.files[other].front()].weighter == file.weighter) {
          THROW(JWeightRefusal, file.path << ": its production cannot be combined with that of "
                                          << files[productions.files[other].front()].path
                                          << ": the header names no primary, so the particle it generated is not known.");
        }
      }
    }
    const std::pair<std::string, int> key(file.weighter, header.find("primary") != header.end() ? header.primary.type : 0);
    // keys and groups run in parallel, so the position found in one indexes the other.
    const auto found = std::find(keys.begin(), keys.end(), key);
    if (found == keys.end()) {
      keys.push_back(key);
      groups.push_back({k});
    } else {
      groups[found - keys.begin()].push_back(k);
    }
  }

  for (std::size_t g = 0; g != groups.size(); ++g) {

    if (groups[g].size() < 2) {
      continue;
    }

    const std::size_t first = productions.files[groups[g].front()].front();

    for (const std::size_t k : groups[g]) {

      const JHead& header = productions.headers[k];
      const std::string& path = files[productions.files[k].front()].path;
      std::string reason;

      if (!options.hasFlux()) {
        THROW(JWeightRefusal, path << ": its production cannot be combined without a flux: w3 carries each "
                                        "production's own reference flux.");
      }
      if (header.find("primary") == header.end()) {
        THROW(JWeightRefusal, path << ": its production cannot be combined: the header names no primary.");
      }
      if (!JOKRAV::JGenerationDensity::canDerive(header, files[productions.files[k].front()].weighter, &reason)) {
        THROW(JWeightRefusal, path << ": its production cannot be combined: " << reason << '.');
      }
      // Comparing with the first production is enough, as texts equal to one reference are equal
      // to each other.
      for (const char* tag : {"XSecFile", "physics"}) {
        if (getRecordText(header, tag) != getRecordText(productions.headers[groups[g].front()], tag)) {
          THROW(JWeightRefusal, path << ": its production cannot be combined with that of " << files[first].path
                                       << ": " << tag << " differs (the productions must simulate the same physics).");
        }
      }
    }

    for (const std::size_t k : groups[g]) {
      for (const std::size_t i : productions.files[k]) {
        // Groups of one production count too, so the numbers can have gaps: with groups of one and
        // two productions, only number 1 is written.
        files[i].combination = static_cast<int>(g);
      }
    }
  }
}

// Works on the buffer filled by getWeight: the event is weighed as usual, then scaled by the
// factor of the combination. A status other than 0 is returned as it is, without scaling.
JWeightResult JWeightSample::getCombinedWeight() const
{
  JWeightResult result = weighOwn();
  const std::vector<double>& w = event->w;

  if (result.status != 0) {
    return result;
  }

  const auto fail = [&result](const JOKRAV::JWeightStatus_t status) {
    result.status = static_cast<int>(status);
    result.weight = result.own = std::numeric_limits<double>::quiet_NaN();
    return result;
  };

  // a weight of its own, or a normalisation of its own, is not the flux weight the combination rescales
  if (w.size() >= 5 || (w.size() >= 4 && JEvtWeight::is_normalisation(w[3]))) {
    // Three weights or fewer pass, four pass only when w[3] is no normalisation, and five or more
    // are refused whatever they hold.
    return fail(JOKRAV::JWeightStatus_t::own_weight);
  }

  const Particle* const primary = event->getPrimary();
  const double factor = primary != nullptr ? combination->getFactor(*primary) : 0.0;

  // Written as a negation so that NaN fails as well as 0, the value that also stands for an event
  // without a primary.
  if (!(factor > 0.0)) {
    return fail(JOKRAV::JWeightStatus_t::outside_generation);
  }

  // Both estimates get the same factor: weight 2, own 3 and factor 0.25 give 0.5 and 0.75.
  result.weight *= factor;
  result.own *= factor;

  return result;
}

}  // namespace JDATAFRAME
