// jokrav merge: headers, or whole event files, added into one.

#include "tools/jokrav/jokrav.hh"

#include <algorithm>
#include <cstring>
#include <sstream>

#include "TDirectory.h"
#include "TFile.h"
#include "TFileMerger.h"
#include "TList.h"
#include "TVirtualStreamerInfo.h"

#include "JLang/JException.hh"
#include "JOKrav/JEventFile.hh"
#include "JOKrav/JHeadMerge.hh"
#include "JOKrav/JHeadPrint.hh"
#include "JOKrav/JProvenance.hh"

namespace JOKRAV_TOOL {

namespace {

/** Number of events that carry their own weight (w5) or a positive normalisation (w4). */
Long64_t countEventWeights(Tool& tool, const std::string& path, const std::string& key, Long64_t& entries)
{
  JOKRAV::JEventFileReader in(path, key, "", true);  // a recovered input was refused or accepted before
  entries = in.getEntries();
  Long64_t n = 0;
  for (Long64_t i = 0; i != entries; ++i) {
    if (tool.showProgress() && i % 65536 == 0) {
      tool.progress(path + ": " + std::to_string(i) + " of " + std::to_string(entries) + " events");
    }
    const std::vector<double>& w = in.getEvent(i).w;
    if (w.size() >= 5 || (w.size() >= 4 && w[3] > 0.0)) {
      ++n;
    }
  }
  tool.progress("");
  return n;
}

/**
 * Earlier layouts of this program's Evt, by class version and checksum: their members are
 * members of today's Evt, so their events are copied whole (with no particles) into a merge.
 */
const std::pair<Version_t, UInt_t> EARLIER_EVT[] = {
    {1, 4138847018u},  // id, w, w_info
};

bool is_earlier_evt(const TVirtualStreamerInfo& info)
{
  for (const auto& earlier : EARLIER_EVT) {
    if (info.GetClassVersion() == earlier.first && info.GetCheckSum() == earlier.second) {
      return true;
    }
  }
  return false;
}

/**
 * The class versions of Evt in a file that are neither this program's Evt nor an earlier
 * version of it (another version, or the same version with another layout); empty when all are.
 */
std::string getForeignEvt(const std::string& path)
{
  const std::unique_ptr<TFile> file = JOKRAV::openRootFile(path, true);
  const std::unique_ptr<TList> infos(file ? file->GetStreamerInfoList() : nullptr);
  if (!infos) {
    return "";
  }
  infos->SetOwner(true);
  TClass* own = Evt::Class();
  std::ostringstream foreign;
  for (TObject* object : *infos) {
    const TVirtualStreamerInfo* info = dynamic_cast<const TVirtualStreamerInfo*>(object);
    if (info != nullptr && std::strcmp(info->GetName(), "Evt") == 0 &&
        (info->GetClassVersion() != own->GetClassVersion() || info->GetCheckSum() != own->GetCheckSum()) &&
        !is_earlier_evt(*info)) {
      foreign << (foreign.tellp() > 0 ? ", " : "") << info->GetClassVersion();
    }
  }
  return foreign.str();
}

/** Whether a file holds only earlier versions of this program's Evt (events without particles). */
bool holdsEarlierEvtOnly(const std::string& path)
{
  const std::unique_ptr<TFile> file = JOKRAV::openRootFile(path, true);
  const std::unique_ptr<TList> infos(file ? file->GetStreamerInfoList() : nullptr);
  if (!infos) {
    return false;
  }
  infos->SetOwner(true);
  bool earlier = false;
  for (TObject* object : *infos) {
    const TVirtualStreamerInfo* info = dynamic_cast<const TVirtualStreamerInfo*>(object);
    if (info != nullptr && std::strcmp(info->GetName(), "Evt") == 0) {
      if (!is_earlier_evt(*info)) {
        return false;
      }
      earlier = true;
    }
  }
  return earlier;
}

/**
 * Concatenates the event files with ROOT's file merger, leaving out their headers, then
 * writes the merged header beside the trees under the default key.
 */
void mergeEventFiles(Tool& tool, const std::string& path, const std::vector<std::unique_ptr<JOKRAV::JHeadFile>>& inputs,
                     const JOKRAV::JHead& header, const std::vector<JOKRAV::JMergedInput>& provenance, bool force)
{
  JOKRAV::JOutputFile output(path, force);
  output.release();  // the merger opens the temporary file by its name
  {
    const JOKRAV::JQuietMissingDictionaries quiet;
    TFileMerger merger(false, false);
    merger.SetPrintLevel(0);
    if (!merger.OutputFile(output.getTemporaryPath().c_str(), "RECREATE")) {
      THROW(JLANG::JException, path << ": cannot be written.");
    }
    // ROOT's merger gives the merged tree the branches of the first file: files of events of an
    // earlier Evt, which lack branches of today's, come after the others, so that no event
    // loses what it holds.
    std::vector<const JOKRAV::JHeadFile*> order;
    for (const auto& input : inputs) {
      order.push_back(input.get());
    }
    std::stable_partition(order.begin(), order.end(),
                          [](const JOKRAV::JHeadFile* input) { return !holdsEarlierEvtOnly(input->path); });
    if (order.front() != inputs.front().get() && !holdsEarlierEvtOnly(order.front()->path)) {
      tool.note("the events of files without particles (Evt class version 1) come after the others in " + path);
    }
    for (const JOKRAV::JHeadFile* input : order) {
      if (!merger.AddFile(input->path.c_str(), false)) {
        THROW(JLANG::JException, input->path << ": cannot be opened for merging.");
      }
      // The headers of the inputs are left out: the merged header replaces them all; so are the
      // inputs they record, which the merged file records anew, as a tree.
      const std::unique_ptr<TFile> file = JOKRAV::openRootFile(input->path, true);
      for (const JOKRAV::JHeadKey& key : JOKRAV::getHeaderKeys(*file)) {
        merger.AddObjectNames(key.name.c_str());
      }
      merger.AddObjectNames(JOKRAV::PROVENANCE_TREE);
    }
    tool.progress("merging " + std::to_string(inputs.size()) + " files into " + path);
    if (!merger.PartialMerge(TFileMerger::kAll | TFileMerger::kRegular | TFileMerger::kSkipListed)) {
      THROW(JLANG::JException, path << ": merging the event files failed.");
    }
    merger.CloseOutputFile();
    tool.progress("");
  }
  {
    TFile file(output.getTemporaryPath().c_str(), "UPDATE");
    Head generic;
    JOKRAV::copy(header, generic);
    if (file.IsZombie() || file.WriteObject(&generic, JOKRAV::EVENT_FILE_HEADER_KEY) <= 0) {
      THROW(JLANG::JException, path << ": the merged header cannot be written.");
    }
    const std::vector<JOKRAV::JHeadKey> keys = JOKRAV::getHeaderKeys(file);
    if (keys.size() != 1 || keys.front().cycles != 1) {
      THROW(JLANG::JException, path << ": the merged file holds more than one header.");
    }
    JOKRAV::writeProvenance(file, provenance);
    file.Close();
  }
  output.commit();
}

/** Writes merged headers into a ROOT file, with the tree of their inputs beside them. */
void writeMergedHeader(const std::string& path, const JOKRAV::JHead& header, bool generic,
                       const std::vector<JOKRAV::JMergedInput>& provenance, bool force)
{
  JOKRAV::JOutputFile output(path, force);
  TFile& file = *output.getFile();
  const TDirectory::TContext context(&file);
  int bytes = 0;
  if (generic) {
    Head sum;
    JOKRAV::copy(header, sum);
    bytes = file.WriteObject(&sum, JOKRAV::EVENT_FILE_HEADER_KEY);
  } else {
    bytes = file.WriteObject(&header, JOKRAV::EVENT_FILE_HEADER_KEY);
  }
  if (bytes <= 0) {
    THROW(JLANG::JException, path << ": the merged header cannot be written.");
  }
  JOKRAV::writeProvenance(file, provenance);
  output.commit();
}

/**
 * Adds an input to a set of counted files: its identities, its run and events, and the inputs
 * it records; false after reporting an input whose record of inputs cannot be read.
 */
bool addCountedInput(Tool& tool, const JOKRAV::JHeadFile& input, std::vector<JOKRAV::JCountedInput>& counted)
{
  try {
    if (input.kind == JOKRAV::JHeadFile::TEXT) {
      counted.push_back(JOKRAV::getCountedInput(input.path, input.header, nullptr, 0));
    } else if (input.is_event_file()) {
      JOKRAV::JEventFileReader in(input.path, input.key, "", true);
      counted.push_back(JOKRAV::getCountedInput(input.path, input.header, &in.getFile(), in.getEntries()));
    } else {
      const std::unique_ptr<TFile> file = JOKRAV::openRootFile(input.path, true);
      if (!file || file->IsZombie()) {
        THROW(JLANG::JException, input.path << ": not a readable ROOT file.");
      }
      counted.push_back(JOKRAV::getCountedInput(input.path, input.header, file.get(), 0));
    }
    return true;
  } catch (const std::exception& error) {
    tool.error(FAILURE, JOKRAV::getReason(error));
  }
  return false;
}

}  // namespace

int merge(Tool& tool, const Arguments& arguments)
{
  const std::string output = arguments.get("-o");
  const bool force = arguments.has("-f");
  if (output.empty()) {
    tool.error(FAILURE, "needs -o OUT (see 'jokrav merge --help')");
    return FAILURE;
  }
  if (!checkOutput(tool, output, arguments.files, force)) {
    return tool.getStatus();
  }

  std::vector<std::unique_ptr<JOKRAV::JHeadFile>> inputs;
  bool damaged = false;
  for (const std::string& path : arguments.files) {
    std::unique_ptr<JOKRAV::JHeadFile> file = readInput(tool, path, arguments.get("--key"));
    if (file) {
      damaged |= !isWhole(tool, *file, arguments.has("--accept-recovered"));
      inputs.push_back(std::move(file));
    }
  }
  if (tool.getStatus() == FAILURE) {
    return tool.getStatus();
  }
  if (damaged) {
    tool.info(output + ": nothing written");
    return tool.getStatus();
  }

  size_t events = 0;
  for (const auto& input : inputs) {
    events += input->is_event_file() ? 1 : 0;
  }
  if (events != 0 && events != inputs.size()) {
    tool.error(NEGATIVE, "event files and files with a header only cannot be merged together");  // a refusal
    return tool.getStatus();
  }
  if (events != 0 && !is_root_name(output)) {
    tool.error(FAILURE, output + ": merged event files go into a ROOT file (ending in .root)");
    return tool.getStatus();
  }

  // Refusals: one input twice (given twice, or inside a merged file); then the rules of
  // JOKrav/JHeadMerge.hh, which ROOT's file merger follows too: headers that do not match,
  // rates that no header keeps.
  std::vector<JOKRAV::JCountedInput> counted;
  for (const auto& input : inputs) {
    addCountedInput(tool, *input, counted);
  }
  if (tool.getStatus() == FAILURE) {
    return tool.getStatus();
  }
  for (const JOKRAV::JRepetition& repetition : JOKRAV::findRepetitions(counted)) {
    if (repetition.refusal) {
      tool.error(NEGATIVE, repetition.message);
    } else {
      tool.note("note: " + repetition.message);
    }
  }
  const JOKRAV::JHeadFile& first = *inputs.front();
  const bool keepEventWeights = arguments.has("--keep-event-weights");
  std::vector<JOKRAV::JHead> headers;
  for (const auto& input : inputs) {
    headers.push_back(input->header);
  }
  for (size_t i = 0; i != inputs.size(); ++i) {
    const JOKRAV::JHeadFile& file = *inputs[i];
    for (const JOKRAV::JMergeRefusal& refusal : JOKRAV::getMergeRefusals(headers, i, keepEventWeights)) {
      switch (refusal.kind) {
        case JOKRAV::JMergeRefusal::REFUSED_MERGE:
          tool.error(NEGATIVE, file.path + ": the header of a refused merge, which weighs no event: " + refusal.detail);
          break;
        case JOKRAV::JMergeRefusal::SAME_UUID:
          break;  // told with the repetitions, above
        case JOKRAV::JMergeRefusal::NO_MATCH:
          tool.error(NEGATIVE, file.path + ": does not match " + first.path + ": " + refusal.detail + " (see 'jokrav match " +
                                   first.path + ' ' + file.path + "')");
          break;
        case JOKRAV::JMergeRefusal::MISCELLANEOUS:
          tool.error(NEGATIVE, file.path + ": a Miscellaneous file, whose rate no merged header keeps "
                                           "(--keep-event-weights merges it all the same)");
          break;
        case JOKRAV::JMergeRefusal::NO_SUM:
          break;  // told by adding, below
      }
    }
    if (file.is_event_file()) {
      if (!keepEventWeights) {
        Long64_t entries = 0;
        const Long64_t n = countEventWeights(tool, file.path, file.key, entries);
        if (n != 0) {
          tool.error(NEGATIVE, file.path + ": " + std::to_string(n) + " of " + std::to_string(entries) +
                                   " events carry their own weight (w5) or normalisation (w4), whose rate no merged "
                                   "header keeps (--keep-event-weights merges them all the same)");
        }
      }
    }
  }
  if (events != 0) {
    for (const auto& input : inputs) {
      if (input->trees != first.trees) {
        tool.error(NEGATIVE, input->path + ": its tree of events is not named as in " + first.path);
      }
      // ROOT's merger would copy such events through this program's Evt and lose what it lacks.
      const std::string foreign = getForeignEvt(input->path);
      if (!foreign.empty()) {
        tool.error(NEGATIVE, input->path + ": its events are of another program's Evt (class version " + foreign +
                                 "), whose members this program would not copy; merge them with that program");
      }
    }
  }
  if (tool.getStatus() != SUCCESS) {
    tool.info(output + ": nothing written");
    return tool.getStatus();
  }

  for (size_t i = 1; i != inputs.size(); ++i) {
    for (const std::string& difference : inputs.front()->header.getVersionDifferences(inputs[i]->header)) {
      tool.note(inputs[i]->path + ": " + difference + " of " + inputs.front()->path +
                "; simul compares programs only, and the merged header keeps every version");
    }
  }
  JOKRAV::JHeadMerger merger(keepEventWeights);
  for (const JOKRAV::JHead& header : headers) {
    merger.add(header);
  }
  for (const JOKRAV::JMergeRefusal& refusal : merger.getRefusals()) {
    tool.error(NEGATIVE, inputs[refusal.input]->path + ": its header does not add to the others: " + refusal.detail);
  }
  if (tool.getStatus() != SUCCESS) {
    tool.info(output + ": nothing written");
    return tool.getStatus();
  }
  JOKRAV::JHead sum = merger.getSum();
  try {
    const std::vector<JOKRAV::JMergedInput> provenance = JOKRAV::getProvenance(counted);
    if (events != 0) {
      mergeEventFiles(tool, output, inputs, sum, provenance, force);
    } else if (!writeWhole(tool, output, sum, arguments.has("--generic"))) {
      // nothing written: a record would be lost
    } else if (is_root_name(output)) {
      writeMergedHeader(output, sum, arguments.has("--generic"), provenance, force);
    } else {
      writeHeader(output, sum, false, force);  // a text records no inputs
    }
  } catch (const std::exception& error) {
    tool.error(FAILURE, JOKRAV::getReason(error));
    tool.info(output + ": nothing written");
  }
  return tool.getStatus();
}

}  // namespace JOKRAV_TOOL
