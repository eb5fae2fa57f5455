// jokrav merge: headers, or whole event files, added into one.

#include "tools/jokrav/jokrav.hh"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <exception>
#include <functional>
#include <map>
#include <mutex>
#include <set>
#include <sstream>
#include <system_error>
#include <thread>

#include "TBranchElement.h"
#include "TClass.h"
#include "TDirectory.h"
#include "TFile.h"
#include "TFileMerger.h"
#include "TKey.h"
#include "TLeaf.h"
#include "TList.h"
#include "TObjArray.h"
#include "TROOT.h"
#include "TTree.h"
#include "TVirtualStreamerInfo.h"

#include "JLang/JException.hh"
#include "JOKrav/JEventFile.hh"
#include "JOKrav/JHeadMerge.hh"
#include "JOKrav/JHeadPrint.hh"
#include "JOKrav/JProvenance.hh"

namespace JOKRAV_TOOL {

namespace {

/** What an event file holds of events that carry their own weight. */
struct JWeightCount {
  Long64_t entries = 0;       ///< its events
  Long64_t own = 0;           ///< those that carry their own weight (w5) or a positive normalisation (w4)
  std::exception_ptr error;   ///< the first failure to read them, if any
};

/** Entries [first, last) of the event tree of one file: whole clusters of it. */
struct JEntryRange {
  size_t file;
  Long64_t first;
  Long64_t last;
};

bool carriesOwnWeight(const std::vector<double>& w) { return w.size() >= 5 || (w.size() >= 4 && w[3] > 0.0); }

/** Events of a range that carry their own weight; reads their weight lists only. */
Long64_t countOwnWeights(const JOKRAV::JHeadFile& file, const JEntryRange& range, std::atomic<Long64_t>& done)
{
  JOKRAV::JEventFileReader in(file.path, file.key, "", true);  // a recovered input was refused or accepted before
  in.setMembers({"w"});
  const JOKRAV::JQuietMissingDictionaries quiet;  // once for the whole range
  Long64_t n = 0;
  for (Long64_t i = range.first; i != range.last; ++i) {
    n += carriesOwnWeight(in.getEvent(i).w) ? 1 : 0;
    if ((i - range.first) % 65536 == 65535) {
      done += 65536;
    }
  }
  done += (range.last - range.first) % 65536;
  return n;
}

/**
 * Counts, for each event file, the events that carry their own weight (w5) or a positive
 * normalisation (w4), in the background: the refusal they make is known only at the end, so
 * the other checks, and the merge that does not need the counts, go on meanwhile.  Only the
 * weight lists are read, on every core but one: the files are cut into ranges of whole
 * clusters, about a quarter of a core's share of all events each, so that the cores stay busy
 * until the end and no cluster is read twice.
 */
class JWeightCounter {
public:
  explicit JWeightCounter(const std::vector<const JOKRAV::JHeadFile*>& files) : files(files), counts(files.size())
  {
    std::vector<std::vector<Long64_t>> clusters(files.size());  // the first entry of each cluster
    for (size_t i = 0; i != files.size(); ++i) {
      try {
        const JOKRAV::JEventFileReader in(files[i]->path, files[i]->key, "", true);
        counts[i].entries = in.getEntries();
        TTree::TClusterIterator next = in.getTree().GetClusterIterator(0);
        for (Long64_t start = next(); start < counts[i].entries; start = next()) {
          clusters[i].push_back(start);
        }
        total += counts[i].entries;
      } catch (...) {
        counts[i].error = std::current_exception();
      }
    }
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const Long64_t share = std::max<Long64_t>(65536, total / (4 * static_cast<Long64_t>(cores)));
    for (size_t i = 0; i != files.size(); ++i) {
      for (size_t c = 0; c != clusters[i].size();) {
        JEntryRange range{i, clusters[i][c], counts[i].entries};
        for (++c; c != clusters[i].size(); ++c) {
          if (clusters[i][c] - range.first >= share) {
            range.last = clusters[i][c];
            break;
          }
        }
        ranges.push_back(range);
      }
    }
    own.assign(ranges.size(), 0);
    errors.resize(ranges.size());
    threads.reserve(files.size() + cores);
    const size_t workers = std::min<size_t>(std::max(1u, cores - 1), ranges.size());
    if (workers != 0) {
      ROOT::EnableThreadSafety();  // the merge, or the checks, go on beside the workers
    }
    for (size_t t = 0; t != workers; ++t) {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        ++running;
      }
      try {
        threads.emplace_back([this] { work(); });
      } catch (const std::system_error&) {  // no more threads: those started take all the ranges
        const std::lock_guard<std::mutex> lock(mutex);
        --running;
        break;
      }
    }
    if (threads.empty() && !ranges.empty()) {
      {
        const std::lock_guard<std::mutex> lock(mutex);
        ++running;
      }
      work();  // no thread at all: counted here and now
    }
  }

  ~JWeightCounter()
  {
    try {
      join();
    } catch (...) {
      // a thread that cannot be joined is left to end with the program
    }
  }

  JWeightCounter(const JWeightCounter&) = delete;
  JWeightCounter& operator=(const JWeightCounter&) = delete;

  /** The counts of the files, once every range is counted; shows the progress meanwhile. */
  const std::vector<JWeightCount>& wait(Tool& tool)
  {
    {
      std::unique_lock<std::mutex> lock(mutex);
      while (running != 0) {
        if (tool.showProgress()) {
          tool.progress("event weights of " + std::to_string(files.size()) + " files: " + std::to_string(done.load()) +
                        " of " + std::to_string(total) + " events");
        }
        finished.wait_for(lock, std::chrono::milliseconds(200));
      }
    }
    tool.progress("");
    join();
    if (!added) {
      for (size_t r = 0; r != ranges.size(); ++r) {
        JWeightCount& count = counts[ranges[r].file];
        count.own += own[r];
        if (errors[r] && !count.error) {
          count.error = errors[r];
        }
      }
      added = true;
    }
    return counts;
  }

private:
  void work()
  {
    for (size_t r = taken++; r < ranges.size(); r = taken++) {
      try {
        own[r] = countOwnWeights(*files[ranges[r].file], ranges[r], done);
      } catch (...) {
        errors[r] = std::current_exception();
      }
    }
    const std::lock_guard<std::mutex> lock(mutex);
    --running;
    finished.notify_one();
  }

  void join()
  {
    for (std::thread& thread : threads) {
      if (thread.joinable()) {
        thread.join();
      }
    }
  }

  const std::vector<const JOKRAV::JHeadFile*> files;
  std::vector<JWeightCount> counts;
  std::vector<JEntryRange> ranges;
  Long64_t total = 0;
  std::vector<Long64_t> own;                  ///< per range
  std::vector<std::exception_ptr> errors;     ///< per range
  std::atomic<size_t> taken{0};
  std::atomic<Long64_t> done{0};
  std::mutex mutex;
  std::condition_variable finished;
  size_t running = 0;                         ///< workers that have not finished
  std::vector<std::thread> threads;
  bool added = false;
};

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
 * The trees of a file as copying their baskets needs them to agree with the merged file's:
 * per tree, every branch below it with its class, class version and checksum, its kind and
 * split, and the types of its leaves.
 */
struct JTreeLayout {
  std::string text;                         ///< the trees and their branches, a line each
  std::map<std::string, Long64_t> entries;  ///< the entries of each tree, by its path in the file
};

void describeBranches(std::ostringstream& out, TObjArray& branches, const std::string& indent)
{
  for (TObject* object : branches) {
    TBranch& branch = *static_cast<TBranch*>(object);
    out << indent << branch.GetName() << ' ' << branch.ClassName() << " (" << branch.GetClassName() << ')';
    if (TBranchElement* element = dynamic_cast<TBranchElement*>(&branch)) {
      out << " version " << element->GetClassVersion() << " checksum " << element->GetCheckSum() << " type "
          << element->GetType() << " streamer " << element->GetStreamerType() << " id " << element->GetID();
    }
    out << " split " << branch.GetSplitLevel();
    for (TObject* leaf : *branch.GetListOfLeaves()) {
      out << ' ' << leaf->GetName() << ':' << static_cast<TLeaf*>(leaf)->GetTypeName();
    }
    out << '\n';
    describeBranches(out, *branch.GetListOfBranches(), indent + "  ");
  }
}

/** Adds the trees of a folder of a ROOT file and of the folders in it, but the objects left out, to a layout. */
void describeTrees(TDirectory& folder, const std::string& where, const std::set<std::string>& leftOut, JTreeLayout& layout)
{
  std::set<std::string> seen;  // one name, several cycles: the merger takes the highest
  for (TObject* object : *folder.GetListOfKeys()) {
    const TKey& key = *static_cast<TKey*>(object);
    if (leftOut.count(key.GetName()) != 0 || !seen.insert(key.GetName()).second) {
      continue;
    }
    TClass* c = TClass::GetClass(key.GetClassName(), true, true);
    const std::string name = where + key.GetName();
    if (c != nullptr && c->InheritsFrom(TTree::Class())) {
      TTree* tree = folder.Get<TTree>(key.GetName());  // owned by the folder
      if (tree == nullptr) {
        THROW(JLANG::JException, folder.GetFile()->GetName() << ": the tree " << name << " cannot be read.");
      }
      std::ostringstream out;
      out << "tree " << name << " (" << tree->ClassName() << ")\n";
      describeBranches(out, *tree->GetListOfBranches(), "  ");
      layout.text += out.str();
      layout.entries[name] = tree->GetEntries();
    } else if (c != nullptr && c->InheritsFrom(TDirectory::Class())) {
      if (TDirectory* inner = folder.GetDirectory(key.GetName())) {
        describeTrees(*inner, name + "/", leftOut, layout);
      }
    }
  }
}

/** A file of a merge: its name, the objects left out of it and the layout of its trees. */
struct JMergeInput {
  const JOKRAV::JHeadFile* file;
  std::set<std::string> leftOut;
  JTreeLayout layout;
};

/**
 * Concatenates files into the merged file with ROOT's file merger: over the merged file made
 * so far, when there is one.  Copied (the trees of the files have the layout of the merged
 * file's), the baskets of the trees are copied as they are, each with its own compression;
 * else the events are read and written anew, converted to the merged file's layout.
 */
void mergeFiles(const std::string& path, const std::string& temporary, std::vector<JMergeInput>::const_iterator begin,
                std::vector<JMergeInput>::const_iterator end, bool onto, bool copy, int compression)
{
  TFileMerger merger(false, false);
  merger.SetPrintLevel(0);
  merger.SetFastMethod(copy);
  if (!merger.OutputFile(temporary.c_str(), onto ? "UPDATE" : "RECREATE", compression)) {
    THROW(JLANG::JException, path << ": cannot be written.");
  }
  for (auto input = begin; input != end; ++input) {
    if (!merger.AddFile(input->file->path.c_str(), false)) {
      THROW(JLANG::JException, input->file->path << ": cannot be opened for merging.");
    }
    for (const std::string& name : input->leftOut) {
      merger.AddObjectNames(name.c_str());
    }
  }
  const Int_t type = TFileMerger::kAll | TFileMerger::kSkipListed |
                     (onto ? TFileMerger::kIncremental : TFileMerger::kRegular) |
                     (copy ? TFileMerger::kKeepCompression : 0);
  if (!merger.PartialMerge(type)) {
    THROW(JLANG::JException, path << ": merging the event files failed.");
  }
  merger.CloseOutputFile();
}

/**
 * Concatenates the event files with ROOT's file merger, leaving out their headers, then
 * writes the merged header beside the trees under the default key, if the last check, made
 * while the files merged, accepts them (else nothing is written).  The merged file has the
 * compression of the first file.  The baskets of the trees are copied as they are wherever a
 * file's trees have the layout of the first file's (ROOT's fast cloning); the events of the
 * others, such as files of an earlier Evt among files of today's, are read and written anew,
 * so that none loses a member.  Every tree of the merged file must hold the events of all.
 */
bool mergeEventFiles(Tool& tool, const std::string& path, const std::vector<std::unique_ptr<JOKRAV::JHeadFile>>& inputs,
                     const JOKRAV::JHead& header, const std::vector<JOKRAV::JMergedInput>& provenance, bool force,
                     const std::function<bool()>& accept)
{
  JOKRAV::JOutputFile output(path, force);
  output.release();  // the merger opens the temporary file by its name
  {
    const JOKRAV::JQuietMissingDictionaries quiet;
    // ROOT's merger gives the merged tree the branches of the first file: files of events of an
    // earlier Evt, which lack branches of today's, come after the others, so that no event
    // loses what it holds.
    std::vector<const JOKRAV::JHeadFile*> order;
    for (const auto& input : inputs) {
      order.push_back(input.get());
    }
    std::stable_partition(order.begin(), order.end(),
                          [](const JOKRAV::JHeadFile* input) { return !holdsEarlierEvtOnly(input->path); });
    if (!std::equal(order.begin(), order.end(), inputs.begin(),
                    [](const JOKRAV::JHeadFile* a, const std::unique_ptr<JOKRAV::JHeadFile>& b) { return a == b.get(); })) {
      tool.note("the events of files without particles (Evt class version 1) come after the others in " + path);
    }
    // The headers of the inputs are left out: the merged header replaces them all; so are the
    // inputs they record, which the merged file records anew, as a tree.
    std::vector<JMergeInput> files;
    int compression = 0;
    std::map<std::string, Long64_t> entries;
    for (const JOKRAV::JHeadFile* input : order) {
      const std::unique_ptr<TFile> file = JOKRAV::openRootFile(input->path, true);
      if (!file || file->IsZombie()) {
        THROW(JLANG::JException, input->path << ": cannot be opened for merging.");
      }
      JMergeInput merged{input, {JOKRAV::PROVENANCE_TREE}, {}};
      for (const JOKRAV::JHeadKey& key : JOKRAV::getHeaderKeys(*file)) {
        merged.leftOut.insert(key.name);
      }
      merged.leftOut.insert(JOKRAV::EVENT_FILE_HEADER_TEXT_KEY);
      describeTrees(*file, "", merged.leftOut, merged.layout);
      for (const auto& tree : merged.layout.entries) {
        entries[tree.first] += tree.second;
      }
      if (files.empty()) {
        compression = file->GetCompressionSettings();
      }
      files.push_back(std::move(merged));
    }
    tool.progress("merging " + std::to_string(inputs.size()) + " files into " + path);
    // Runs of files that are copied, or not: the merged file has the first file's layout.
    for (auto begin = files.begin(); begin != files.end();) {
      const bool copy = begin->layout.text == files.front().layout.text;
      auto end = begin + 1;
      while (end != files.end() && (end->layout.text == files.front().layout.text) == copy) {
        ++end;
      }
      mergeFiles(path, output.getTemporaryPath(), begin, end, begin != files.begin(), copy, compression);
      begin = end;
    }
    tool.progress("");
    // ROOT's merger leaves out, with no more than a warning, a tree that it cannot append.
    const std::unique_ptr<TFile> merged = JOKRAV::openRootFile(output.getTemporaryPath(), false);
    for (const auto& tree : entries) {
      TTree* written = merged ? merged->Get<TTree>(tree.first.c_str()) : nullptr;
      const Long64_t n = written != nullptr ? written->GetEntries() : 0;
      if (n != tree.second) {
        THROW(JLANG::JException, path << ": merging the event files failed: the tree " << tree.first << " holds " << n
                                      << " of the " << tree.second << " entries of the inputs.");
      }
    }
  }
  if (!accept()) {
    return false;  // the merged file made so far is removed
  }
  {
    TFile file(output.getTemporaryPath().c_str(), "UPDATE");
    Head generic;
    JOKRAV::copy(header, generic);
    if (file.IsZombie() || JOKRAV::writeHeaderText(file, generic) <= 0 ||
        file.WriteObject(&generic, JOKRAV::EVENT_FILE_HEADER_KEY) <= 0) {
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
  return true;
}

/** Writes merged headers into a ROOT file, with the tree of their inputs beside them. */
void writeMergedHeader(const std::string& path, const JOKRAV::JHead& header, bool generic,
                       const std::vector<JOKRAV::JMergedInput>& provenance, bool force)
{
  JOKRAV::JOutputFile output(path, force);
  TFile& file = *output.getFile();
  const TDirectory::TContext context(&file);
  int bytes = 0;
  int text = 0;
  if (generic) {
    Head sum;
    JOKRAV::copy(header, sum);
    text = JOKRAV::writeHeaderText(file, sum);
    bytes = file.WriteObject(&sum, JOKRAV::EVENT_FILE_HEADER_KEY);
  } else {
    text = JOKRAV::writeHeaderText(file, header);
    bytes = file.WriteObject(&header, JOKRAV::EVENT_FILE_HEADER_KEY);
  }
  if (text <= 0 || bytes <= 0) {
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
  // Events that carry their own weight are counted meanwhile; their refusal comes last.
  std::unique_ptr<JWeightCounter> counter;
  if (events != 0 && !arguments.has("--keep-event-weights")) {
    std::vector<const JOKRAV::JHeadFile*> files;
    for (const auto& input : inputs) {
      files.push_back(input.get());
    }
    counter.reset(new JWeightCounter(files));
  }
  const auto weighed = [&] {
    if (counter) {
      const std::vector<JWeightCount>& counts = counter->wait(tool);
      for (size_t i = 0; i != inputs.size(); ++i) {
        if (counts[i].error) {
          try {
            std::rethrow_exception(counts[i].error);
          } catch (const std::exception& error) {
            tool.error(FAILURE, JOKRAV::getReason(error));
          }
        } else if (counts[i].own != 0) {
          tool.error(NEGATIVE, inputs[i]->path + ": " + std::to_string(counts[i].own) + " of " +
                                   std::to_string(counts[i].entries) +
                                   " events carry their own weight (w5) or normalisation (w4), whose rate no merged "
                                   "header keeps (--keep-event-weights merges them all the same)");
        }
      }
    }
    return tool.getStatus() == SUCCESS;
  };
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
    weighed();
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
    weighed();
    tool.info(output + ": nothing written");
    return tool.getStatus();
  }
  JOKRAV::JHead sum = merger.getSum();
  try {
    const std::vector<JOKRAV::JMergedInput> provenance = JOKRAV::getProvenance(counted);
    if (events != 0) {
      // The files merge while their events are counted; the merged file is kept only if none refuses.
      if (!mergeEventFiles(tool, output, inputs, sum, provenance, force, weighed)) {
        tool.note(output + ": nothing written");
      }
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
