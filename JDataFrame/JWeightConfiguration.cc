// The configuration of a weight column as text: the options and files that the expression of
// jokrav_sample carries to each process (the workers of a distributed frame too), and its reading.
#include "JDataFrame/JWeightDetail.hh"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <limits>
#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "JLang/JException.hh"
#include "JOKrav/JFluxModel.hh"
#include "JOKrav/JGenerationDensity.hh"

namespace JDATAFRAME {

using JLANG::JValueOutOfRange;
using JOKRAV::JFlux;
using detail::JConfiguration;
using detail::JFluxObjects;
using detail::JWeighterCache;

namespace {

/// The numbers of a combined production in a configuration: group, production, events, density.
struct JCombinedProduction {
  int group = -1;
  // Files of one production carry the same number, which lets read enter the production once per
  // group.
  std::size_t production = 0;
  double generated = 0.0;
  JOKRAV::JGenerationDensity density;
};

// Hexadecimal notation keeps the exact binary value, so strtod in read restores the same double;
// 0.5 is written as 0x1p-1.
std::string hex(const double value)
{
  char text[64];
  std::snprintf(text, sizeof(text), "%a", value);
  return text;
}

}  // namespace

// Writes one record per line: the name, a tab and the value, which read takes apart again. The
// text is also the cache key in getConfiguration, so equal input should give equal text. A line
// break inside a value would split its record.
std::string detail::writeConfiguration(const std::vector<JWeightFile>& files, const JWeightOptions& options)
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
      // A model without a text form is represented by its number in JFluxObjects, which has a
      // meaning only in this process.
      out << "fluxobject\t" << JFluxObjects::instance().add(options.fluxModel) << '\n';
    }
  }

  for (const JWeightFile& file : files) {
    // The order of these lines fixes the file positions by which the combine and normalisation
    // records refer to them.
    out << "file\t" << file.path << '\t' << file.tree << '\n';
  }

  // the combined productions: per file its group, production, generated events and density
  for (std::size_t i = 0; i != files.size(); ++i) {
    if (files[i].combination >= 0) {
      const std::shared_ptr<const JWeighterCache::JEntry> entry = JWeighterCache::instance().get(files[i].path, options);
      const JOKRAV::JGenerationDensity g(entry->file.header);
      out << "combine\t" << i << '\t' << files[i].combination << '\t' << files[i].production << '\t'
          << hex(files[i].generated);
      // The order must be that of the pointers in read. With the four fields before them, the
      // twelve values make the 16 fields it demands.
      for (const double value : {g.Emin, g.Emax, g.alpha, g.cmin, g.cmax, g.zmin, g.zmax, g.r, g.volume, g.x0, g.y0, g.z0}) {
        out << '\t' << hex(value);
      }
      out << '\n';
    }
  }

  // the normalisations of the productions, exactly (hexadecimal)
  for (std::size_t i = 0; i != files.size(); ++i) {
    // A file whose normalisation is unchanged gets no record; makeSample then leaves its weighter
    // as it is and makes no second one.
    if (files[i].normalisation != files[i].ownNormalisation) {
      char text[64];
      std::snprintf(text, sizeof(text), "%a", files[i].normalisation);
      out << "normalisation\t" << i << '\t' << text << '\n';
    }
  }

  return out.str();
}

namespace {

// Records with unknown names are skipped without an error. The combinations wait until the end,
// because each needs the records of its whole group.
std::unique_ptr<JConfiguration> read(const std::string& text)
{
  std::unique_ptr<JConfiguration> configuration(new JConfiguration());
  std::istringstream in(text);
  std::vector<std::pair<std::size_t, JCombinedProduction>> combined;  // by file

  for (std::string line; std::getline(in, line);) {

    // Only the first tab separates name and value, so the value may hold tabs itself, as in file
    // and combine.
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
                                "frame takes a flux of the library's models (its text form) or a class named by flux.");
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
      // Grows only as far as the largest position seen and fills with NaN, meaning none: a single
      // record for file 2 gives NaN, NaN and the value.
      if (configuration->normalisations.size() <= index) {
        configuration->normalisations.resize(index + 1, std::numeric_limits<double>::quiet_NaN());
      }
      configuration->normalisations[index] = std::strtod(value.c_str() + tab + 1, nullptr);
    } else if (name == "file") {
      // Split at the last tab, after which the tree name stands, so a path that contains a tab
      // stays whole.
      const std::size_t second = value.rfind('\t');
      const std::string path = value.substr(0, second);
      const std::string tree = second == std::string::npos ? std::string() : value.substr(second + 1);
      // The size is read before the path is added, so it is the position of this file.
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
    // With files 0 and 1 in production 0 and file 2 in production 1 of the same group, each of the
    // three combinations lists two productions, because file 1 only repeats production 0.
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

}  // namespace

// Reads a text once per process and returns the same object afterwards. The reference stays valid,
// as the map owns the object through a pointer and entries are not removed. The factories run only
// on the first use of a text; it holds the class names, so other classes mean another entry.
JConfiguration& detail::getConfiguration(const char* text, JFactory_t flux, JFactory_t factor)
{
  static std::mutex mutex;
  static std::map<std::string, std::unique_ptr<JConfiguration>> configurations;

  // Held through the reading, so slots that start together wait for the first instead of reading
  // the text twice.
  std::lock_guard<std::mutex> lock(mutex);

  std::unique_ptr<JConfiguration>& configuration = configurations[text];

  if (!configuration) {

    // Built in a buffer so that an exception from read or a factory leaves the entry null, and the
    // next call tries again.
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

}  // namespace JDATAFRAME
