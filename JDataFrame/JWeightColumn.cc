// The weight column: the weight of one event, the definitions of the column and the per-file
// value of each processing slot.
#include "JDataFrame/JWeightColumn.hh"

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "TInterpreter.h"

#include "JDataFrame/JWeightDetail.hh"
#include "JLang/JException.hh"
#include "JOKrav/JFluxModel.hh"

namespace JDATAFRAME {

using JLANG::JException;
using JLANG::JValueOutOfRange;
using JOKRAV::JEvtWeight;

namespace {

/// Delimiter of the raw string literal that carries a configuration in an expression.
const char* const LITERAL_DELIMITER = "jokrav";

std::string getFactory(const std::string& type)
{
  if (type.empty()) {
    return "nullptr";
  }

  return "&JDATAFRAME::JWeightColumn::make<" + type + ">";
}

}  // namespace

JWeightSample::JWeightSample(const unsigned file, const unsigned long long first,
                             std::shared_ptr<const JEvtWeight> weighter) :
    file(file), first(first), weighter(std::move(weighter)), event(std::make_shared<Evt>())
{}

JWeightSample::JWeightSample(const unsigned file, const unsigned long long first,
                             std::shared_ptr<const JEvtWeight> weighter, std::shared_ptr<const JEvtWeight> own) :
    file(file), first(first), weighter(std::move(weighter)), own(std::move(own)), event(std::make_shared<Evt>())
{}

JWeightResult JWeightSample::getWeight(const ROOT::RVecD& w) const
{
  event->w.assign(w.begin(), w.end());

  JWeightResult result;
  result.status = static_cast<int>(weighter->getWeight(*event, result.weight));

  if (own) {
    own->getWeight(*event, result.own);
  } else {
    result.own = result.weight;
  }

  return result;
}

JWeightResult JWeightSample::getWeight(const ROOT::RVecD& w, const ROOT::RVecD& w_info) const
{
  event->w_info.assign(w_info.begin(), w_info.end());

  return getWeight(w);
}

JWeightResult JWeightSample::getWeight(const ROOT::RVecD& w, const ROOT::RVec<Particle>& particles, const int primary) const
{
  event->particles.assign(particles.begin(), particles.end());
  event->primary = primary;

  return combination ? getCombinedWeight(w) : getWeight(w);
}

JWeightResult JWeightSample::getWeight(const ROOT::RVecD& w, const ROOT::RVecD& w_info,
                                       const ROOT::RVec<Particle>& particles, const int primary) const
{
  event->w_info.assign(w_info.begin(), w_info.end());

  return getWeight(w, particles, primary);
}

// ---------------------------------------------------------------------------------------------

std::vector<JWeightDefinition> JWeightColumn::getDefinitions(const std::vector<JWeightFile>& files,
                                                             const JWeightOptions& options)
{
  if (files.empty()) {
    THROW(JValueOutOfRange, "JWeightColumn::getDefinitions(): No event file.");
  }

  // The flux of a class of the caller's own may read anything of the event; the library's models
  // read only the primary.
  const bool ownFlux = !options.flux.empty() ||
                       (options.fluxModel && dynamic_cast<const JOKRAV::JFluxModel*>(options.fluxModel.get()) == nullptr);

  // w_info is read only where it is needed: by the air-shower weighter, or by a caller's flux or factor
  bool w_info = ownFlux || !options.factor.empty();
  // the particles only where a flux weighs a file
  bool particles = false;
  bool missing = false;  // whether a file that a flux weighs holds no particles

  for (const JWeightFile& file : files) {
    w_info = w_info || file.weighter == "Pelvaro";
    if (options.hasFlux() && file.takesFlux) {
      particles = true;
      missing = missing || !file.particles;
    }
  }

  const std::string& branch = files.front().branch;

  std::vector<JWeightDefinition> definitions;

  if (missing) {
    definitions.push_back({branch + ".particles", "particles", false, true});
    definitions.push_back({branch + ".primary", "primary", false, true});
  }

  definitions.push_back({"jokrav_sample",
                         std::string("JDATAFRAME::JWeightColumn::getSample(rdfslot_, rdfsampleinfo_, R\"") +
                             LITERAL_DELIMITER + "(" + detail::writeConfiguration(files, options) + ")" +
                             LITERAL_DELIMITER + "\", " + getFactory(options.flux) + ", " + getFactory(options.factor) + ")",
                         true});
  definitions.push_back({"jokrav_result",
                         "jokrav_sample.getWeight(" + branch + ".w" + (w_info ? ", " + branch + ".w_info" : "") +
                             (particles ? ", " + branch + ".particles, " + branch + ".primary" : "") + ")",
                         false});
  definitions.push_back({"weight", "jokrav_result.weight", false});
  definitions.push_back({"weight_status", "jokrav_result.status", false});
  definitions.push_back({"jokrav_file", "jokrav_sample.getFile()", false});

  return definitions;
}

void JWeightColumn::declare()
{
  static const bool declared = gInterpreter->Declare("#include \"JDataFrame/JWeightColumn.hh\"");

  if (!declared) {
    THROW(JException, "JWeightColumn::declare(): The interpreter cannot read JDataFrame/JWeightColumn.hh.");
  }
}

ROOT::RDF::RNode JWeightColumn::define(ROOT::RDF::RNode frame, const std::vector<JWeightFile>& files,
                                       const JWeightOptions& options)
{
  declare();

  for (const JWeightDefinition& definition : getDefinitions(files, options)) {
    if (definition.defaultValue) {
      if (definition.expression == "particles") {
        frame = frame.DefaultValueFor<ROOT::RVec<Particle>>(definition.column, ROOT::RVec<Particle>());
      } else {
        frame = frame.DefaultValueFor<int>(definition.column, -1);
      }
    } else if (definition.perSample) {
      frame = frame.DefinePerSample(definition.column, definition.expression);
    } else {
      frame = frame.Define(definition.column, definition.expression);
    }
  }

  return frame;
}

JWeightSample JWeightColumn::getSample(const unsigned /*slot*/, const ROOT::RDF::RSampleInfo& info,
                                       const char* const text, const JFactory_t flux, const JFactory_t factor)
{
  detail::JConfiguration& configuration = detail::getConfiguration(text, flux, factor);

  const auto sample = configuration.samples.find(info.AsString());

  if (sample == configuration.samples.end()) {
    THROW(JValueOutOfRange, "JWeightColumn::getSample(): The sample \"" << info.AsString()
                                                                         << "\" is none of the files of the column.");
  }

  const std::string& path = configuration.paths[sample->second];
  const std::shared_ptr<const detail::JWeighterCache::JEntry> entry = detail::JWeighterCache::instance().get(path, configuration.options);

  std::unique_ptr<JEvtWeight> weighter(entry->weighter->clone());

  detail::configureFactors(*weighter, configuration, path);

  // the normalisation of the file's production, and a weighter of its own for its own estimate
  std::shared_ptr<const JEvtWeight> own;

  if (sample->second < configuration.normalisations.size() && !std::isnan(configuration.normalisations[sample->second])) {
    own.reset(weighter->clone());
    weighter->setNormalisation(configuration.normalisations[sample->second]);
  }

  JWeightSample result(sample->second, info.EntryRange().first, std::shared_ptr<const JEvtWeight>(weighter.release()),
                       own);

  if (sample->second < configuration.combinations.size() && configuration.combinations[sample->second]) {
    result.setCombination(configuration.combinations[sample->second]);
  }

  return result;
}

}  // namespace JDATAFRAME
