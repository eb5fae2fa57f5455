// Fluxes and factors of a weight column: the flux object of the options, the classes of a
// caller's flux or factor, and the flux or factor that a slot's weighter gets.
#include "JDataFrame/JWeightDetail.hh"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "TClass.h"

#include "JLang/JException.hh"
#include "JOKrav/JEvtWeightFactorHelper.hh"
#include "JOKrav/JFluxModel.hh"

namespace JDATAFRAME {

using JLANG::JValueOutOfRange;
using JOKRAV::JEvtWeight;
using JOKRAV::JEvtWeightFactor;
using JOKRAV::JFlux;
using detail::JFluxObjects;

// Stores a copy, so later changes to the caller's flux do not reach the options. Both overloads
// set the same member: the last call wins.
void JWeightOptions::setFlux(const JFlux& model)
{
  std::unique_ptr<JEvtWeightFactor> clone(model.clone());
  const JFlux* flux = dynamic_cast<const JFlux*>(clone.get());
  if (flux == nullptr) {
    THROW(JValueOutOfRange, "JWeightOptions::setFlux(): The clone of the flux is not a JOKRAV::JFlux.");
  }
  // Ownership moves only after the cast has succeeded; until then the unique_ptr frees the clone
  // if the throw is taken.
  clone.release();
  fluxModel.reset(flux);
}

void JWeightOptions::setFlux(const std::string& text)
{
  fluxModel = std::shared_ptr<const JFlux>(JOKRAV::makeFlux(text).release());
}

JFluxObjects& JFluxObjects::instance()
{
  static JFluxObjects objects;
  return objects;
}

// Compares pointers, not contents: two equal fluxes held by different pointers get two numbers.
// Objects are never removed, so an index stays valid as the list grows: the first object gets 0, a
// second 1, and adding the first again returns 0.
unsigned JFluxObjects::add(const std::shared_ptr<const JFlux>& flux)
{
  std::lock_guard<std::mutex> lock(mutex);
  for (std::size_t i = 0; i != objects.size(); ++i) {
    if (objects[i] == flux) {
      return static_cast<unsigned>(i);
    }
  }
  objects.push_back(flux);
  return static_cast<unsigned>(objects.size() - 1);
}

std::shared_ptr<const JFlux> JFluxObjects::get(const unsigned number)
{
  // The lock covers the copy of the shared_ptr too, since add() may reallocate the vector on
  // another thread.
  std::lock_guard<std::mutex> lock(mutex);
  return number < objects.size() ? objects[number] : nullptr;
}

void detail::checkClass(const std::string& name, const char* base, const char* what)
{
  // An empty name means that no class was given, which is accepted.
  if (name.empty()) {
    return;
  }

  TClass* type = TClass::GetClass(name.c_str());

  // ROOT can hold a TClass without interpreter information, for example one known only from a
  // file's streamer info; no real object could be made from it.
  if (type == nullptr || !type->HasInterpreterInfo()) {
    THROW(JValueOutOfRange, "The " << what << " class \"" << name
                                   << "\" is unknown: declare it (or load its library) before the weight column is made.");
  }

  if (!type->InheritsFrom(base)) {
    THROW(JValueOutOfRange, "The " << what << " class \"" << name << "\" is not derived from " << base << ".");
  }

  if (type->Property() & kIsAbstract) {
    THROW(JValueOutOfRange, "The " << what << " class \"" << name << "\" is abstract.");
  }
}

// The pointer form of the cast gives null on a mismatch, so this can guard the reference casts in
// configureFactors(), which would throw std::bad_cast.
bool detail::is_flux_weighter(const JEvtWeight& weighter)
{
  return dynamic_cast<const JOKRAV::JEvtWeightFactorHelper<JFlux>*>(&weighter) != nullptr;
}

bool detail::is_factor_weighter(const JEvtWeight& weighter)
{
  return dynamic_cast<const JOKRAV::JEvtWeightFactorHelper<JEvtWeightFactor>*>(&weighter) != nullptr;
}

void detail::configureFactors(JEvtWeight& weighter, const JConfiguration& configuration, const std::string& path)
{
  if (configuration.flux && is_flux_weighter(weighter)) {
    // The configuration holds the flux by its factor base class, so its real type is tested here.
    const JFlux* model = dynamic_cast<const JFlux*>(configuration.flux.get());
    if (model == nullptr) {
      THROW(JValueOutOfRange, path << ": the flux class \"" << configuration.options.flux << "\" is not derived from JOKRAV::JFlux.");
    }
    dynamic_cast<JOKRAV::JEvtWeightFactorHelper<JFlux>&>(weighter).configure(*model);
  }

  // Runs after the flux made from a class name, so an object would replace it;
  // JWeightColumn::check() refuses options that give both.
  if (configuration.model && is_flux_weighter(weighter)) {
    dynamic_cast<JOKRAV::JEvtWeightFactorHelper<JFlux>&>(weighter).configure(*configuration.model);
  }

  if (configuration.factor && is_factor_weighter(weighter)) {
    dynamic_cast<JOKRAV::JEvtWeightFactorHelper<JEvtWeightFactor>&>(weighter).configure(*configuration.factor);
  }
}

}  // namespace JDATAFRAME
