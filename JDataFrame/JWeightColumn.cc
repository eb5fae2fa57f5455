#include "JDataFrame/JWeightColumn.hh"

#include <glob.h>
#include <limits.h>
#include <stdlib.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <mutex>
#include <sstream>
#include <unordered_map>

#include "TBranch.h"
#include "TClass.h"
#include "TFile.h"
#include "TH1D.h"
#include "TInterpreter.h"
#include "TObjArray.h"
#include "TTree.h"

#include "evt/Head.hh"
#include "JLang/JException.hh"
#include "JOKrav/JEventFile.hh"
#include "JOKrav/JHeadPrint.hh"
#include "JOKrav/JEvtWeightFactorHelper.hh"
#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JFluxModel.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JProduction.hh"
#include "JOKrav/JProvenance.hh"

namespace JDATAFRAME {

using JLANG::JException;
using JLANG::JValueOutOfRange;
using JOKRAV::JEvtWeight;
using JOKRAV::JEvtWeightFactor;
using JOKRAV::JFlux;
using JOKRAV::JHead;

namespace {

/// Delimiter of the raw string literal that carries a configuration in an expression.
const char* const LITERAL_DELIMITER = "jokrav";

bool is_pattern(const std::string& name) { return name.find_first_of("*?[") != std::string::npos; }

std::string getFolder(const std::string& path)
{
  const std::size_t slash = path.rfind('/');
  return slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
}

std::string getAbsolutePath(const std::string& path)
{
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

void addFiles(const std::string& argument, std::vector<std::string>& files, int depth)
{
  if (!argument.empty() && argument[0] == '@') {

    const std::string list = argument.substr(1);

    if (depth > 16) {
      THROW(JValueOutOfRange, list << ": lists name each other more than 16 deep.");
    }

    std::ifstream in(list);

    if (!in) {
      THROW(JValueOutOfRange, list << ": cannot read the list of files.");
    }

    const std::string folder = getFolder(list);

    for (std::string line; std::getline(in, line);) {

      const std::size_t first = line.find_first_not_of(" \t\r");
      const std::size_t last = line.find_last_not_of(" \t\r");

      if (first == std::string::npos || line[first] == '#') {
        continue;
      }

      std::string name = line.substr(first, last - first + 1);

      if (name[0] == '@') {
        name = name.substr(1);
        addFiles('@' + (name[0] == '/' ? name : folder + name), files, depth + 1);
      } else {
        addFiles(name[0] == '/' ? name : folder + name, files, depth);
      }
    }

  } else if (is_pattern(argument)) {

    glob_t matches;
    const int status = glob(argument.c_str(), 0, nullptr, &matches);

    if (status == GLOB_NOMATCH) {
      globfree(&matches);
      THROW(JValueOutOfRange, argument << ": no file matches the pattern.");
    }

    for (std::size_t i = 0; status == 0 && i != matches.gl_pathc; ++i) {
      files.push_back(matches.gl_pathv[i]);  // glob sorts its matches
    }

    globfree(&matches);

    if (status != 0) {
      THROW(JValueOutOfRange, argument << ": the pattern cannot be expanded.");
    }

  } else {
    files.push_back(argument);
  }
}

/// The header and the event tree of a file, as the weighting needs them.
struct JOpenedFile {
  JHead header;
  std::string tree;
  std::string branch;
  long long entries = 0;
  bool particles = false;
  JOKRAV::JCountedInput counted;  ///< its identities and the inputs it records, to find an input counted twice
};

/**
 * The header of a file (by key, or the one found by class) and its event tree, as the event
 * files of the library are read.
 *
 * \throw JLANG::JException naming the file, as JOKRAV::JEventFileReader, or when the event
 *        branch is not split (its weight list cannot be read by itself)
 */
JOpenedFile openFile(const std::string& path, const JWeightOptions& options)
{
  const JOKRAV::JEventFileReader in = [&]() {
    try {
      return JOKRAV::JEventFileReader(path, options.key, options.tree, options.acceptRecovered);
    } catch (const JOKRAV::JRecoveredFile& error) {
      THROW(JWeightRefusal, JOKRAV::getReason(error) << " (JWeightOptions::acceptRecovered accepts it)");
    }
  }();

  JOpenedFile result;

  result.header = in.getHeader();
  result.tree = in.getTreeName();
  result.branch = in.getBranchName();
  result.entries = in.getEntries();

  result.counted = JOKRAV::getCountedInput(path, result.header, &in.getFile(), result.entries);

  const TObjArray* members = in.getTree().GetBranch(result.branch.c_str())->GetListOfBranches();

  if (members->FindObject("w") == nullptr && members->FindObject((result.branch + ".w").c_str()) == nullptr) {
    THROW(JValueOutOfRange, path << ": the branch \"" << result.branch << "\" of tree \"" << result.tree
                                 << "\" is not split, so its weight list cannot be read by itself.");
  }

  // events of class version 1 hold no particles
  result.particles = members->FindObject("particles") != nullptr ||
                     members->FindObject((result.branch + ".particles").c_str()) != nullptr;

  return result;
}

/// Configured weighters per file of this process, made once from the header of each file.
class JWeighterCache {
public:
  struct JEntry {
    std::shared_ptr<const JEvtWeight> weighter;
    JOpenedFile file;
  };

  static JWeighterCache& instance()
  {
    static JWeighterCache cache;
    return cache;
  }

  /// The configured weighter of a file, and what was read of it; the header is read once.
  std::shared_ptr<const JEntry> get(const std::string& path, const JWeightOptions& options)
  {
    const std::string key = path + '\n' + options.key + '\n' + options.tree + '\n' + options.weighter;

    // one lock per file, so that files are opened in parallel and each only once
    std::shared_ptr<JSlot> slot;
    {
      std::lock_guard<std::mutex> lock(mutex);
      std::shared_ptr<JSlot>& entry = entries[key];
      if (!entry) {
        entry = std::make_shared<JSlot>();
      }
      slot = entry;
    }

    std::lock_guard<std::mutex> lock(slot->mutex);

    if (!slot->entry) {
      slot->entry = make(path, options);  // an exception leaves the slot empty: the next call tries again
    }

    return slot->entry;
  }

private:
  struct JSlot {
    std::mutex mutex;
    std::shared_ptr<const JEntry> entry;
  };

  static std::shared_ptr<const JEntry> make(const std::string& path, const JWeightOptions& options)
  {
    std::shared_ptr<JEntry> entry = std::make_shared<JEntry>();

    entry->file = openFile(path, options);

    const JHead& header = entry->file.header;
    std::unique_ptr<JEvtWeight> weighter;

    try {

      if (options.weighter.empty()) {

        weighter = JOKRAV::getEventWeighter.select(header);

      } else {

        for (const auto& prototype : JOKRAV::getEventWeighter) {
          if (options.weighter == prototype->getName()) {
            weighter.reset(prototype->clone());
          }
        }

        if (!weighter) {
          std::ostringstream names;
          for (const auto& prototype : JOKRAV::getEventWeighter) {
            names << (names.tellp() > 0 ? ", " : "") << '"' << prototype->getName() << '"';
          }
          THROW(JValueOutOfRange, "no weighter \"" << options.weighter << "\"; the weighters are " << names.str() << ".");
        }

        if (!weighter->check(header)) {
          THROW(JValueOutOfRange, "the weighter \"" << options.weighter << "\" does not accept the header.");
        }

        weighter->configure(header);
      }
    }
    catch (const std::exception& error) {
      // the library's message ends with its reason, after the location of the throw
      std::string reason = error.what();
      const std::size_t line = reason.find('\n');
      THROW(JValueOutOfRange, path << ": cannot be weighted: " << (line == std::string::npos ? reason : reason.substr(line + 1)));
    }

    entry->weighter.reset(weighter.release());

    return entry;
  }

  std::mutex mutex;
  std::map<std::string, std::shared_ptr<JSlot>> entries;
};

/// Options and files of a column as written into its expression, read back once per process.
struct JConfiguration {
  JWeightOptions options;
  std::vector<std::string> paths;
  std::unordered_map<std::string, unsigned> samples;  ///< sample identifier (path/tree) to file
  std::unique_ptr<JEvtWeightFactor> flux;
  std::unique_ptr<JEvtWeightFactor> factor;
  std::shared_ptr<const JFlux> model;  ///< the flux object of the options
  std::vector<double> normalisations;  ///< per file, its production's normalisation (NaN: its own)
  std::vector<std::shared_ptr<const JCombination>> combinations;  ///< per file, its combination (null: none)
};

/// The numbers of a combined production in a configuration: group, production, events, density.
struct JCombinedProduction {
  int group = -1;
  std::size_t production = 0;
  double generated = 0.0;
  JOKRAV::JGenerationDensity density;
};

std::string hex(const double value)
{
  char text[64];
  std::snprintf(text, sizeof(text), "%a", value);
  return text;
}

/**
 * Flux objects of classes of the caller's own, which have no SPEC text: a configuration names
 * them by a number, valid in this process only.
 */
class JFluxObjects {
public:
  static JFluxObjects& instance()
  {
    static JFluxObjects objects;
    return objects;
  }

  /// The number of a flux object; the same object keeps its number.
  unsigned add(const std::shared_ptr<const JFlux>& flux)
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

  /// The flux object of a number, or null when this process has none of that number.
  std::shared_ptr<const JFlux> get(const unsigned number)
  {
    std::lock_guard<std::mutex> lock(mutex);
    return number < objects.size() ? objects[number] : nullptr;
  }

private:
  std::mutex mutex;
  std::vector<std::shared_ptr<const JFlux>> objects;
};

std::string write(const std::vector<JWeightFile>& files, const JWeightOptions& options)
{
  std::ostringstream out;

  out << "key\t" << options.key << '\n'
      << "tree\t" << options.tree << '\n'
      << "weighter\t" << options.weighter << '\n'
      << "flux\t" << options.flux << '\n'
      << "factor\t" << options.factor << '\n';

  if (options.fluxModel) {
    const JOKRAV::JFluxModel* model = dynamic_cast<const JOKRAV::JFluxModel*>(options.fluxModel.get());
    if (model != nullptr) {
      out << "fluxspec\t" << model->getSpec() << '\n';
    } else {
      out << "fluxobject\t" << JFluxObjects::instance().add(options.fluxModel) << '\n';
    }
  }

  for (const JWeightFile& file : files) {
    out << "file\t" << file.path << '\t' << file.tree << '\n';
  }

  // the combined productions: per file its group, production, generated events and density
  for (std::size_t i = 0; i != files.size(); ++i) {
    if (files[i].combination >= 0) {
      const std::shared_ptr<const JWeighterCache::JEntry> entry = JWeighterCache::instance().get(files[i].path, options);
      const JOKRAV::JGenerationDensity g(entry->file.header);
      out << "combine\t" << i << '\t' << files[i].combination << '\t' << files[i].production << '\t'
          << hex(files[i].generated);
      for (const double value : {g.Emin, g.Emax, g.alpha, g.cmin, g.cmax, g.zmin, g.zmax, g.r, g.volume, g.x0, g.y0, g.z0}) {
        out << '\t' << hex(value);
      }
      out << '\n';
    }
  }

  // the normalisations of the productions, exactly (hexadecimal)
  for (std::size_t i = 0; i != files.size(); ++i) {
    if (files[i].normalisation != files[i].ownNormalisation) {
      char text[64];
      std::snprintf(text, sizeof(text), "%a", files[i].normalisation);
      out << "normalisation\t" << i << '\t' << text << '\n';
    }
  }

  return out.str();
}

std::unique_ptr<JConfiguration> read(const std::string& text)
{
  std::unique_ptr<JConfiguration> configuration(new JConfiguration());
  std::istringstream in(text);
  std::vector<std::pair<std::size_t, JCombinedProduction>> combined;  // by file

  for (std::string line; std::getline(in, line);) {

    const std::size_t tab = line.find('\t');
    const std::string name = line.substr(0, tab);
    const std::string value = tab == std::string::npos ? std::string() : line.substr(tab + 1);

    if (name == "key") {
      configuration->options.key = value;
    } else if (name == "tree") {
      configuration->options.tree = value;
    } else if (name == "weighter") {
      configuration->options.weighter = value;
    } else if (name == "flux") {
      configuration->options.flux = value;
    } else if (name == "factor") {
      configuration->options.factor = value;
    } else if (name == "fluxspec") {
      configuration->model = std::shared_ptr<const JFlux>(JOKRAV::makeFlux(value).release());
    } else if (name == "fluxobject") {
      configuration->model = JFluxObjects::instance().get(static_cast<unsigned>(std::stoul(value)));
      if (!configuration->model) {
        THROW(JValueOutOfRange, "JWeightColumn: The flux object of a class of the caller's own is not known in this "
                                "process: such a flux serves frames of the process that made it; a distributed "
                                "frame takes a flux of the library's models (a SPEC) or a class named by flux.");
      }
    } else if (name == "combine") {
      std::istringstream fields(value);
      std::string field;
      std::vector<std::string> words;
      while (std::getline(fields, field, '\t')) {
        words.push_back(field);
      }
      if (words.size() != 16) {
        THROW(JValueOutOfRange, "JWeightColumn: A combined production of the configuration has " << words.size() << " fields, not 16.");
      }
      JCombinedProduction production;
      production.group = std::stoi(words[1]);
      production.production = std::stoul(words[2]);
      production.generated = std::strtod(words[3].c_str(), nullptr);
      double* const fields_[] = {&production.density.Emin, &production.density.Emax, &production.density.alpha,
                                 &production.density.cmin, &production.density.cmax, &production.density.zmin,
                                 &production.density.zmax, &production.density.r,    &production.density.volume,
                                 &production.density.x0,   &production.density.y0,   &production.density.z0};
      for (std::size_t k = 0; k != 12; ++k) {
        *fields_[k] = std::strtod(words[4 + k].c_str(), nullptr);
      }
      combined.emplace_back(std::stoul(words[0]), production);
    } else if (name == "normalisation") {
      const std::size_t tab = value.find('\t');
      const std::size_t index = std::stoul(value.substr(0, tab));
      if (configuration->normalisations.size() <= index) {
        configuration->normalisations.resize(index + 1, std::numeric_limits<double>::quiet_NaN());
      }
      configuration->normalisations[index] = std::strtod(value.c_str() + tab + 1, nullptr);
    } else if (name == "file") {
      const std::size_t second = value.rfind('\t');
      const std::string path = value.substr(0, second);
      const std::string tree = second == std::string::npos ? std::string() : value.substr(second + 1);
      configuration->samples[path + '/' + tree] = static_cast<unsigned>(configuration->paths.size());
      configuration->paths.push_back(path);
    }
  }

  // per file the combination of its group: its own production, and each production of the group once
  configuration->combinations.resize(configuration->paths.size());
  for (const auto& [file, production] : combined) {
    std::shared_ptr<JCombination> combination = std::make_shared<JCombination>();
    combination->generated = production.generated;
    combination->density = production.density;
    std::vector<std::size_t> seen;
    for (const auto& other : combined) {
      if (other.second.group == production.group &&
          std::find(seen.begin(), seen.end(), other.second.production) == seen.end()) {
        seen.push_back(other.second.production);
        combination->productions.emplace_back(other.second.generated, other.second.density);
      }
    }
    if (file < configuration->combinations.size()) {
      configuration->combinations[file] = combination;
    }
  }

  return configuration;
}

/// The configuration of an expression, made once per process.
JConfiguration& getConfiguration(const char* text, JFactory_t flux, JFactory_t factor)
{
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<JConfiguration>> configurations;

  std::lock_guard<std::mutex> lock(mutex);

  std::unique_ptr<JConfiguration>& configuration = configurations[text];

  if (!configuration) {

    std::unique_ptr<JConfiguration> buffer = read(text);

    if (flux != nullptr) {
      buffer->flux.reset(flux());
    }
    if (factor != nullptr) {
      buffer->factor.reset(factor());
    }

    configuration = std::move(buffer);
  }

  return *configuration;
}

/// Whether a class is known and derives from the base named.
void checkClass(const std::string& name, const char* base, const char* what)
{
  if (name.empty()) {
    return;
  }

  TClass* type = TClass::GetClass(name.c_str());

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

}  // namespace

void JWeightOptions::setFlux(const JFlux& model)
{
  std::unique_ptr<JEvtWeightFactor> clone(model.clone());
  const JFlux* flux = dynamic_cast<const JFlux*>(clone.get());
  if (flux == nullptr) {
    THROW(JValueOutOfRange, "JWeightOptions::setFlux(): The clone of the flux is not a JOKRAV::JFlux.");
  }
  clone.release();
  fluxModel.reset(flux);
}

void JWeightOptions::setFlux(const std::string& spec)
{
  fluxModel = std::shared_ptr<const JFlux>(JOKRAV::makeFlux(spec).release());
}

namespace {

bool is_flux_weighter(const JEvtWeight& weighter)
{
  return dynamic_cast<const JOKRAV::JEvtWeightFactorHelper<JFlux>*>(&weighter) != nullptr;
}

bool is_factor_weighter(const JEvtWeight& weighter)
{
  return dynamic_cast<const JOKRAV::JEvtWeightFactorHelper<JEvtWeightFactor>*>(&weighter) != nullptr;
}

std::string getFactory(const std::string& type)
{
  if (type.empty()) {
    return "nullptr";
  }

  return "&JDATAFRAME::JWeightColumn::make<" + type + ">";
}

}  // namespace

// ---------------------------------------------------------------------------------------------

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

JWeightResult JWeightSample::getCombinedWeight(const ROOT::RVecD& w) const
{
  JWeightResult result = getWeight(w);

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
    return fail(JOKRAV::JWeightStatus_t::own_weight);
  }

  const Particle* const primary = event->getPrimary();
  const double factor = primary != nullptr ? combination->getFactor(*primary) : 0.0;

  if (!(factor > 0.0)) {
    return fail(JOKRAV::JWeightStatus_t::outside_generation);
  }

  result.weight *= factor;
  result.own *= factor;

  return result;
}

JWeightResult JWeightSample::getWeight(const ROOT::RVecD& w, const ROOT::RVecD& w_info,
                                       const ROOT::RVec<Particle>& particles, const int primary) const
{
  event->w_info.assign(w_info.begin(), w_info.end());

  return getWeight(w, particles, primary);
}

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

  return square > 0.0 ? total * total / square : 0.0;
}

int JWeightFileSums::getFirstFailure() const
{
  if (firstFailure >= 0) {
    return firstStatus;
  }

  int failure = 0;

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

    while (total != totals.end() && total->first != list[i].weighter) {
      ++total;
    }

    if (total == totals.end()) {
      totals.emplace_back(list[i].weighter, JWeightFileSums());
      total = totals.end() - 1;
    }

    total->second += files[i];
  }

  return totals;
}

// ---------------------------------------------------------------------------------------------

std::vector<std::string> JWeightColumn::getFileList(const std::vector<std::string>& arguments)
{
  std::vector<std::string> files;

  for (const std::string& argument : arguments) {
    addFiles(argument, files, 0);
  }

  return files;
}

namespace {

/// The text of a record of a header, or empty when the header has none.
std::string getRecordText(const JHead& header, const char* tag)
{
  const auto i = header.find(tag);
  return i == header.end() ? std::string() : i->second;
}

/**
 * Groups the productions of one weighter and one particle into combinations, where a group has
 * several, after checking that they can be combined.
 *
 * \throw JLANG::JValueOutOfRange naming the file and the reason when they cannot
 */
void combineProductions(std::vector<JWeightFile>& files, const JOKRAV::JProductions& productions,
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
      for (const char* tag : {"XSecFile", "physics"}) {
        if (getRecordText(header, tag) != getRecordText(productions.headers[groups[g].front()], tag)) {
          THROW(JWeightRefusal, path << ": its production cannot be combined with that of " << files[first].path
                                       << ": " << tag << " differs (the productions must simulate the same physics).");
        }
      }
    }

    for (const std::size_t k : groups[g]) {
      for (const std::size_t i : productions.files[k]) {
        files[i].combination = static_cast<int>(g);
      }
    }
  }
}

}  // namespace

std::vector<JWeightFile> JWeightColumn::check(const std::vector<std::string>& files, const JWeightOptions& options)
{
  if (!options.flux.empty() && options.fluxModel) {
    THROW(JValueOutOfRange, "A flux is given both by its class \"" << options.flux << "\" and as an object; give one.");
  }

  checkClass(options.flux, "JOKRAV::JFlux", "flux");
  checkClass(options.factor, "JOKRAV::JEvtWeightFactor", "factor");

  if (files.empty()) {
    THROW(JValueOutOfRange, "No event file to weight.");
  }

  std::vector<JWeightFile> result;

  for (const std::string& name : files) {

    JWeightFile file;

    file.path = getAbsolutePath(name);

    const std::shared_ptr<const JWeighterCache::JEntry> entry = JWeighterCache::instance().get(file.path, options);

    file.tree = entry->file.tree;
    file.branch = entry->file.branch;
    file.weighter = entry->weighter->getName();
    file.normalisation = entry->weighter->getNormalisation();
    file.entries = entry->file.entries;
    file.particles = entry->file.particles;
    file.takesFlux = is_flux_weighter(*entry->weighter);

    for (const JWeightFile& other : result) {
      if (other.path == file.path) {
        THROW(JValueOutOfRange, name << ": the file is listed twice (as " << file.path << ").");
      }
    }

    if (!result.empty() && file.branch != result.front().branch) {
      THROW(JValueOutOfRange, name << ": its event branch \"" << file.branch << "\" differs from the branch \""
                                   << result.front().branch << "\" of " << result.front().path
                                   << "; one frame reads one branch.");
    }

    result.push_back(file);
  }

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
    return result;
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

  return result;
}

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
                             LITERAL_DELIMITER + "(" + write(files, options) + ")" + LITERAL_DELIMITER + "\", " +
                             getFactory(options.flux) + ", " + getFactory(options.factor) + ")",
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

ROOT::RDF::RResultPtr<JWeightSums> JWeightColumn::bookSums(ROOT::RDF::RNode frame, const std::size_t numberOfFiles)
{
  return frame.Book<JWeightSample, JWeightResult>(JWeightSumsHelper(numberOfFiles, frame.GetNSlots()),
                                                  {"jokrav_sample", "jokrav_result"});
}

ROOT::RDF::RResultPtr<JWeightList> JWeightColumn::bookWeights(ROOT::RDF::RNode frame, const std::size_t numberOfFiles)
{
  return frame.Book<JWeightSample, JWeightResult>(JWeightListHelper(numberOfFiles, frame.GetNSlots()),
                                                  {"jokrav_sample", "jokrav_result"});
}

JWeightSample JWeightColumn::getSample(const unsigned /*slot*/, const ROOT::RDF::RSampleInfo& info,
                                       const char* const text, const JFactory_t flux, const JFactory_t factor)
{
  JConfiguration& configuration = getConfiguration(text, flux, factor);

  const auto sample = configuration.samples.find(info.AsString());

  if (sample == configuration.samples.end()) {
    THROW(JValueOutOfRange, "JWeightColumn::getSample(): The sample \"" << info.AsString()
                                                                         << "\" is none of the files of the column.");
  }

  const std::string& path = configuration.paths[sample->second];
  const std::shared_ptr<const JWeighterCache::JEntry> entry = JWeighterCache::instance().get(path, configuration.options);

  std::unique_ptr<JEvtWeight> weighter(entry->weighter->clone());

  if (configuration.flux && is_flux_weighter(*weighter)) {
    const JFlux* model = dynamic_cast<const JFlux*>(configuration.flux.get());
    if (model == nullptr) {
      THROW(JValueOutOfRange, path << ": the flux class \"" << configuration.options.flux << "\" is not derived from JOKRAV::JFlux.");
    }
    dynamic_cast<JOKRAV::JEvtWeightFactorHelper<JFlux>&>(*weighter).configure(*model);
  }

  if (configuration.model && is_flux_weighter(*weighter)) {
    dynamic_cast<JOKRAV::JEvtWeightFactorHelper<JFlux>&>(*weighter).configure(*configuration.model);
  }

  if (configuration.factor && is_factor_weighter(*weighter)) {
    dynamic_cast<JOKRAV::JEvtWeightFactorHelper<JEvtWeightFactor>&>(*weighter).configure(*configuration.factor);
  }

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

namespace {

/**
 * The weight as an integer in the unit 2^-1074, cut into digits of NUMBER_OF_DIGIT_BITS bits:
 * the weight is sign x sum of digit[i] x 2^((first + i) x NUMBER_OF_DIGIT_BITS) units.
 * Returns false for a weight that is not summed (not weighted, or zero).
 */
bool getDigits(const JWeightResult& result, std::uint64_t (&digit)[3], int& first, double& sign)
{
  if (result.status != 0 || result.weight == 0.0) {
    return false;
  }

  std::uint64_t bits;
  std::memcpy(&bits, &result.weight, sizeof(bits));

  const int bitsPerDigit = JWeightColumn::NUMBER_OF_DIGIT_BITS;
  const int exponent = static_cast<int>((bits >> 52) & 0x7ff);
  const std::uint64_t mantissa = (bits & ((std::uint64_t(1) << 52) - 1)) | (exponent != 0 ? std::uint64_t(1) << 52 : 0);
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

ROOT::RVecD JWeightColumn::getChunkBins(const JWeightResult& result, const unsigned file)
{
  ROOT::RVecD bins;
  std::uint64_t digit[3];
  int first;
  double sign;

  if (getDigits(result, digit, first, sign)) {
    for (int i = 0; i != 3; ++i) {
      if (digit[i] != 0) {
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
        values.push_back(sign * static_cast<double>(digit[i]));
      }
    }
  }

  return values;
}

double JWeightColumn::getStatusBin(const JWeightResult& result, const unsigned file)
{
  return file * double(JOKRAV::NUMBER_OF_WEIGHT_STATUS) + result.status + 0.5;
}

JWeightSums JWeightColumn::getSums(const TH1D& digits, const TH1D& squares, const TH1D& status,
                                   const std::size_t numberOfFiles)
{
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
      sum.status[i] = static_cast<unsigned long long>(status.GetBinContent(static_cast<int>(file * JOKRAV::NUMBER_OF_WEIGHT_STATUS + i + 1)));
      sum.events += sum.status[i];
    }

    if (sum.events >= (1ull << (53 - NUMBER_OF_DIGIT_BITS))) {
      THROW(JValueOutOfRange, "JWeightColumn::getSums(): File " << file << " has " << sum.events
                                                                << " events; the sums of a distributed frame are exact below "
                                                                << (1ull << (53 - NUMBER_OF_DIGIT_BITS)) << " events per file.");
    }

    for (int k = 0; k != NUMBER_OF_DIGITS; ++k) {
      const double content = digits.GetBinContent(static_cast<int>(file * NUMBER_OF_DIGITS + k + 1));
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
    slot.files.resize(numberOfFiles);
  }
  result->files.resize(numberOfFiles);
}

void JWeightSumsHelper::Finalize()
{
  for (JSlot& slot : slots) {
    for (std::size_t file = 0; file != slot.files.size(); ++file) {
      if (slot.files[file]) {
        result->files[file] += *slot.files[file];
      }
    }
    slot = JSlot();
  }
}

JWeightListHelper::JWeightListHelper(const std::size_t numberOfFiles, const unsigned numberOfSlots) :
    result(std::make_shared<JWeightList>()), slots(numberOfSlots)
{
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

  std::sort(ranges.begin(), ranges.end(), [](const JRange* a, const JRange* b) {
    return a->file != b->file ? a->file < b->file : a->first < b->first;
  });

  for (const JRange* range : ranges) {

    std::vector<double>& weights = result->weights.at(range->file);
    std::vector<int>& status = result->status.at(range->file);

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

  slots.clear();
}

// ---------------------------------------------------------------------------------------------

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

  ROOT::RDF::Experimental::RDatasetSpec spec;

  spec.AddSample(ROOT::RDF::Experimental::RSample("events", trees, paths));

  return std::unique_ptr<ROOT::RDataFrame>(new ROOT::RDataFrame(spec));
}

}  // namespace

JWeightFrame::JWeightFrame(const std::vector<std::string>& list, const JWeightOptions& options) :
    files(JWeightColumn::check(JWeightColumn::getFileList(list), options)),
    frame(makeFrame(files)),
    node(JWeightColumn::define(ROOT::RDF::RNode(*frame), files, options))
{}

}  // namespace JDATAFRAME
