// The files of a weight column: listed (JSystem/JFileList.hh), each opened, its header read and
// checked, its weighter selected and configured (once per process), before any event is read.
#include "JDataFrame/JWeightColumn.hh"

#include <limits.h>
#include <stdlib.h>

#include <map>
#include <memory>
#include <mutex>
#include <sstream>
#include <string>
#include <vector>

#include "TObjArray.h"
#include "TTree.h"

#include "JDataFrame/JWeightDetail.hh"
#include "JLang/JException.hh"
#include "JOKrav/JEventFile.hh"
#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadPrint.hh"
#include "JOKrav/JProvenance.hh"
#include "JSystem/JFileList.hh"

namespace JDATAFRAME {

using JLANG::JValueOutOfRange;
using JOKRAV::JEvtWeight;
using JOKRAV::JHead;
using detail::JOpenedFile;
using detail::JWeighterCache;

namespace {

std::string getAbsolutePath(const std::string& path)
{
  char buffer[PATH_MAX];
  return realpath(path.c_str(), buffer) != nullptr ? std::string(buffer) : path;
}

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

}  // namespace

JWeighterCache& JWeighterCache::instance()
{
  static JWeighterCache cache;
  return cache;
}

std::shared_ptr<const JWeighterCache::JEntry> JWeighterCache::get(const std::string& path, const JWeightOptions& options)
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

std::shared_ptr<const JWeighterCache::JEntry> JWeighterCache::make(const std::string& path, const JWeightOptions& options)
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

std::vector<std::string> JWeightColumn::getFileList(const std::vector<std::string>& arguments)
{
  return JSYSTEM::getFileList(arguments);
}

std::vector<JWeightFile> JWeightColumn::check(const std::vector<std::string>& files, const JWeightOptions& options)
{
  if (!options.flux.empty() && options.fluxModel) {
    THROW(JValueOutOfRange, "A flux is given both by its class \"" << options.flux << "\" and as an object; give one.");
  }

  detail::checkClass(options.flux, "JOKRAV::JFlux", "flux");
  detail::checkClass(options.factor, "JOKRAV::JEvtWeightFactor", "factor");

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
    file.takesFlux = detail::is_flux_weighter(*entry->weighter);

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

  detail::setProductions(result, files, options);

  return result;
}

}  // namespace JDATAFRAME
