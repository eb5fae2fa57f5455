#include "JOKrav/JProvenance.hh"

#include <cerrno>
#include <cstring>
#include <map>
#include <memory>

#include <sys/stat.h>

#include "TBranchElement.h"
#include "TClass.h"
#include "TDirectory.h"
#include "TFile.h"
#include "TKey.h"
#include "TTree.h"
#include "TUUID.h"

#include "evt/Head.hh"
#include "JLang/JException.hh"
#include "JOKrav/JEventFile.hh"

namespace JOKRAV {

namespace {

/// What identifies an input for comparison: its header UUID, else its ROOT file UUID and events; empty: nothing.
std::string getKey(const JMergedInput& input)
{
  if (!input.uuid.empty()) {
    return "header " + input.uuid;
  }
  if (!input.fileUUID.empty()) {
    return "file " + input.fileUUID + ' ' + std::to_string(input.events);
  }
  return "";
}

/// The names from an entry of a tree up to the given file: "a.root", "m1.root", ..., the given file's name.
std::vector<std::string> getChain(const std::vector<JMergedInput>& tree, std::size_t index)
{
  std::vector<std::string> chain;
  for (int k = static_cast<int>(index); k > 0; k = tree[k].parent) {
    chain.push_back(tree[k].name);
  }
  chain.push_back(tree.front().name);
  return chain;
}

/// The chain without the given file: "a.root of m1.root".
std::string getInner(const std::vector<std::string>& chain)
{
  std::string text;
  for (std::size_t i = 0; i + 1 < chain.size(); ++i) {
    text += (i == 0 ? "" : " of ") + chain[i];
  }
  return text;
}

/// A place as the other place of a message: "a.root", or "input a.root of m1.root of m2.root".
std::string getPlace(const std::vector<JMergedInput>& tree, std::size_t index)
{
  if (index == 0) {
    return tree.front().name;
  }
  const std::vector<std::string> chain = getChain(tree, index);
  return "input " + getInner(chain) + " of " + chain.back();
}

/// The header of an input in its generic form, a line per tag.
std::string getHeaderText(const JHead& header)
{
  Head generic;
  copy(header, generic);
  std::string text;
  for (const auto& entry : generic) {
    text += entry.first + ':' + entry.second + '\n';
  }
  return text;
}

}  // namespace

std::vector<JMergedInput> readProvenance(TFile& file)
{
  std::vector<JMergedInput> result;

  TKey* key = file.GetKey(PROVENANCE_TREE);

  if (key == nullptr) {
    return result;
  }

  const TDirectory::TContext context(&file);
  const std::string where = std::string(file.GetName()) + ": \"" + PROVENANCE_TREE + "\"";
  TClass* c = TClass::GetClass(key->GetClassName());

  if (c == nullptr || !c->InheritsFrom(TTree::Class())) {
    THROW(JLANG::JException, where << " holds a " << key->GetClassName() << ", not a tree of inputs.");
  }

  JMergedInput entry;  // outlives the tree that fills it
  JMergedInput* address = &entry;

  const std::unique_ptr<TTree> tree(key->ReadObject<TTree>());
  TBranchElement* branch = tree ? dynamic_cast<TBranchElement*>(tree->GetBranch(PROVENANCE_BRANCH)) : nullptr;

  if (branch == nullptr || branch->GetClass() != JMergedInput::Class()) {
    THROW(JLANG::JException, where << " has no branch \"" << PROVENANCE_BRANCH << "\" of class "
                                   << JMergedInput::Class()->GetName() << '.');
  }

  if (tree->SetBranchAddress(PROVENANCE_BRANCH, &address) < 0) {
    THROW(JLANG::JException, where << ": its branch \"" << PROVENANCE_BRANCH << "\" cannot be read.");
  }

  for (Long64_t i = 0; i != tree->GetEntries(); ++i) {

    if (tree->GetEntry(i) <= 0) {
      THROW(JLANG::JException, where << ": entry " << i << " cannot be read.");
    }

    // depth-first: the parent of an entry is the last entry before it one level up
    int parent = -1;
    for (std::size_t k = result.size(); k-- > 0 && entry.depth > 0;) {
      if (result[k].depth == entry.depth - 1) {
        parent = static_cast<int>(k);
        break;
      }
    }

    if (entry.depth < 0 || entry.parent != parent || (entry.depth > 0 && parent < 0) ||
        (!result.empty() && entry.depth > result.back().depth + 1)) {
      THROW(JLANG::JException, where << ": entry " << i << " (depth " << entry.depth << ", parent " << entry.parent
                                     << ") does not continue a tree of inputs in depth-first order.");
    }

    result.push_back(entry);
  }

  tree->ResetBranchAddresses();

  return result;
}

std::vector<JMergedInput> readProvenance(const std::string& path)
{
  struct stat status;

  if (::stat(path.c_str(), &status) != 0) {
    THROW(JLANG::JException, path << ": " << std::strerror(errno) << '.');
  }

  if (!S_ISREG(status.st_mode)) {
    THROW(JLANG::JException, path << ": not a regular file.");
  }

  if (!is_root_file(path)) {
    return {};  // a header text
  }

  const std::unique_ptr<TFile> file = openRootFile(path, true);  // whether a recovered file is taken is its caller's decision

  if (!file || file->IsZombie()) {
    THROW(JLANG::JException, path << ": not a readable ROOT file.");
  }

  return readProvenance(*file);
}

void writeProvenance(TFile& file, const std::vector<JMergedInput>& inputs)
{
  const TDirectory::TContext context(&file);

  JMergedInput entry;  // outlives the tree that reads from it
  JMergedInput* address = &entry;

  // written once and deleted here, so that closing the file writes no second cycle of it
  const std::unique_ptr<TTree> tree(new TTree(PROVENANCE_TREE, "inputs of this merged file, depth-first"));

  if (tree->Branch(PROVENANCE_BRANCH, &address) == nullptr) {
    THROW(JLANG::JException, file.GetName() << ": the tree of inputs cannot be made.");
  }

  for (const JMergedInput& input : inputs) {
    entry = input;
    if (tree->Fill() <= 0) {
      THROW(JLANG::JException, file.GetName() << ": the tree of inputs cannot be filled.");
    }
  }

  const int bytes = tree->Write();

  tree->ResetBranchAddresses();

  if (bytes <= 0) {
    THROW(JLANG::JException, file.GetName() << ": the tree of inputs cannot be written.");
  }
}

JCountedInput getCountedInput(const std::string& name, const JHead& header, TFile* file, Long64_t events)
{
  JCountedInput result;

  JMergedInput self;

  self.name = name;
  if (header.find("UUID") != header.end() && !header.UUID.is_nil()) {
    self.uuid = header.UUID.toString();
  }
  if (file != nullptr) {
    self.fileUUID = file->GetUUID().AsString();
  }
  if (header.find("start_run") != header.end()) {
    self.run = header.start_run.run_id;
  }
  self.events = events;

  result.tree.push_back(self);

  if (file != nullptr) {
    for (JMergedInput input : readProvenance(*file)) {
      input.depth += 1;
      input.parent = input.parent < 0 ? 0 : input.parent + 1;
      result.tree.push_back(input);
    }
  }

  result.headerText = getHeaderText(header);

  return result;
}

std::string getIdentity(const JMergedInput& input)
{
  if (!input.uuid.empty()) {
    return "the same UUID " + input.uuid;
  }
  if (!input.fileUUID.empty()) {
    return "no header UUID, and the same ROOT file UUID " + input.fileUUID + " and number of events " +
           std::to_string(input.events);
  }
  return "";
}

std::vector<JRepetition> findRepetitions(const std::vector<JCountedInput>& inputs)
{
  std::vector<JRepetition> result;

  // the first place of each identity: the given file, and the entry in its tree
  std::map<std::string, std::pair<std::size_t, std::size_t>> first;

  for (std::size_t f = 0; f != inputs.size(); ++f) {

    const std::vector<JMergedInput>& tree = inputs[f].tree;

    for (std::size_t k = 0; k < tree.size(); ++k) {

      const std::string key = getKey(tree[k]);

      if (key.empty()) {
        continue;
      }

      const auto found = first.find(key);

      if (found == first.end()) {
        first.emplace(key, std::make_pair(f, k));
        continue;
      }

      const std::string other = getPlace(inputs[found->second.first].tree, found->second.second);
      JRepetition repetition;

      repetition.file = f;

      if (k == 0) {
        repetition.message = tree.front().name + ": " + getIdentity(tree[k]) + " as " + other;
      } else {
        repetition.message = tree.front().name + ": its input " + getInner(getChain(tree, k)) + " has " +
                             getIdentity(tree[k]) + " as " + other;
      }

      result.push_back(repetition);

      // the inputs of a repeated merged file repeat with it
      const int depth = tree[k].depth;
      while (k + 1 < tree.size() && tree[k + 1].depth > depth) {
        ++k;
      }
    }
  }

  // the given files of each header text, in the order of the set
  std::map<std::string, std::vector<std::size_t>> texts;

  for (std::size_t j = 0; j != inputs.size(); ++j) {

    std::vector<std::size_t>& same = texts[inputs[j].headerText];

    for (const std::size_t i : same) {

      const JMergedInput& a = inputs[i].tree.front();
      const JMergedInput& b = inputs[j].tree.front();

      if (!getKey(a).empty() && getKey(a) == getKey(b)) {
        continue;  // the same input, refused above
      }

      JRepetition note;

      note.file = j;
      note.refusal = false;

      if (getKey(a).empty() || getKey(b).empty()) {
        note.message = b.name + ": the same header text as " + a.name +
                       ", and no UUID tells whether it is the same input; both are counted";
      } else if (a.fileUUID != b.fileUUID) {
        note.message = b.name + ": the same header text as " + a.name + ", but another ROOT file (UUID " +
                       b.fileUUID + ", not " + a.fileUUID + "); both are counted";
      } else {
        note.message = b.name + ": the same header text as " + a.name + ", but another number of events (" +
                       std::to_string(b.events) + ", not " + std::to_string(a.events) + "); both are counted";
      }

      result.push_back(note);
    }

    same.push_back(j);
  }

  return result;
}

std::vector<JMergedInput> getProvenance(const std::vector<JCountedInput>& inputs)
{
  std::vector<JMergedInput> result;

  for (const JCountedInput& input : inputs) {

    const int offset = static_cast<int>(result.size());

    for (JMergedInput entry : input.tree) {
      if (entry.parent >= 0) {
        entry.parent += offset;
      }
      result.push_back(entry);
    }
  }

  return result;
}

}  // namespace JOKRAV
