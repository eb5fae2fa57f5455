// Productions of a weight column: the files of one production normalised by the sum of their
// headers, one input counted twice refused, productions of different settings combined.
#include "JDataFrame/JWeightDetail.hh"

#include <memory>
#include <string>
#include <vector>

#include "JLang/JException.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JProduction.hh"
#include "JOKrav/JProvenance.hh"

namespace JDATAFRAME {

using JLANG::JValueOutOfRange;
using JOKRAV::JEvtWeight;
using JOKRAV::JHead;
using detail::JWeighterCache;

void detail::setProductions(std::vector<JWeightFile>& result, const std::vector<std::string>& files,
                            const JWeightOptions& options)
{
  // the files of one production are normalised by the sum of their headers
  std::vector<JHead> headers;
  std::vector<std::string> weighters;
  std::vector<JOKRAV::JCountedInput> counted;

  for (std::size_t i = 0; i != result.size(); ++i) {
    JWeightFile& file = result[i];
    const std::shared_ptr<const JWeighterCache::JEntry> entry = JWeighterCache::instance().get(file.path, options);
    file.ownNormalisation = file.normalisation;
    headers.push_back(entry->file.header);
    weighters.push_back(file.weighter);
    counted.push_back(entry->file.counted);
    counted.back().tree.front().name = files[i];  // messages name the files as given
  }

  if (options.perFile) {
    for (std::size_t i = 0; i != result.size(); ++i) {
      result[i].production = i;
    }
    return;
  }

  // one input twice, given twice or inside a merged file, as merge refuses it
  const std::vector<JOKRAV::JRepetition> repetitions = JOKRAV::findRepetitions(counted);

  for (const JOKRAV::JRepetition& repetition : repetitions) {
    if (repetition.refusal) {
      THROW(JWeightRefusal, repetition.message << ": one input twice would count its events twice.");
    }
  }

  for (const JOKRAV::JRepetition& repetition : repetitions) {
    result[repetition.file].notes.push_back(repetition.message);
  }

  const JOKRAV::JProductions productions = JOKRAV::getProductions(headers, weighters);

  for (std::size_t k = 0; k != productions.files.size(); ++k) {

    const std::vector<std::size_t>& members = productions.files[k];

    double normalisation = result[members.front()].ownNormalisation;

    if (members.size() > 1) {
      const std::shared_ptr<const JWeighterCache::JEntry> entry =
          JWeighterCache::instance().get(result[members.front()].path, options);
      std::unique_ptr<JEvtWeight> weighter(entry->weighter->clone());
      try {
        weighter->configure(productions.headers[k]);
      } catch (const std::exception& error) {
        std::string reason = error.what();
        const std::size_t line = reason.find('\n');
        THROW(JValueOutOfRange, result[members.front()].path
                                    << ": the production of its files cannot be weighted: "
                                    << (line == std::string::npos ? reason : reason.substr(line + 1)));
      }
      normalisation = weighter->getNormalisation();
    }

    for (const std::size_t i : members) {
      result[i].production = k;
      result[i].normalisation = normalisation;
      result[i].generated = productions.headers[k].genvol.numberOfEvents;
    }
  }

  if (options.combine) {
    combineProductions(result, productions, options);
  }
}

}  // namespace JDATAFRAME
