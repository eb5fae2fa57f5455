#include "JOKrav/JEventFile.hh"

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <mutex>
#include <sstream>

#include <dirent.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include "TBranch.h"
#include "TClass.h"
#include "TDirectory.h"
#include "TError.h"
#include "TFile.h"
#include "TKey.h"
#include "TList.h"
#include "TObjString.h"
#include "TTree.h"
#include "TVirtualStreamerInfo.h"

#include "JLang/JException.hh"
#include "JOKrav/JHeadFile.hh"
#include "JOKrav/JHeadPrint.hh"

namespace JOKRAV {

namespace {

bool is_header_class(const char* name)
{
  TClass* c = TClass::GetClass(name, true, true);
  return c != nullptr && (c == Head::Class() || c->InheritsFrom(Head::Class()));
}

bool is_tree_class(const char* name)
{
  TClass* c = TClass::GetClass(name, true, true);
  return c != nullptr && c->InheritsFrom(TTree::Class());
}

/** Name of the top-level branch of the tree that holds class Evt; empty when there is none. */
std::string getEventBranch(TTree& tree)
{
  for (TObject* object : *tree.GetListOfBranches()) {
    TBranch* branch = static_cast<TBranch*>(object);
    if (std::strcmp(branch->GetClassName(), "Evt") == 0) {
      return branch->GetName();
    }
  }
  return "";
}

/** Sets whether a branch and every branch below it are read. */
void setStatus(TTree& tree, TBranch& branch, bool read)
{
  tree.SetBranchStatus(branch.GetName(), read);
  for (TObject* object : *branch.GetListOfBranches()) {
    setStatus(tree, *static_cast<TBranch*>(object), read);
  }
}

std::string join(const std::vector<std::string>& names)
{
  std::ostringstream out;
  for (const std::string& name : names) {
    out << (out.tellp() > 0 ? ", " : "") << '"' << name << '"';
  }
  return out.str();
}

/** findHeaderText, with the file's name in the message of a text that cannot be read. */
bool findStoredText(const std::string& path, TFile& file, std::string& text, const std::string& key)
{
  try {
    return findHeaderText(file, text, key);
  } catch (const JLANG::JException& error) {
    THROW(JLANG::JValueOutOfRange, "JEventFileReader: " << path << ": " << getReason(error) << ".");
  }
}

bool exists(const std::string& path)
{
  struct stat status;
  return ::lstat(path.c_str(), &status) == 0;
}

/** The start time of a process (clock ticks since boot, field 22 of /proc/PID/stat); empty when unknown. */
std::string getStartTime(long pid)
{
  std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
  std::string text;
  std::getline(in, text);
  const std::string::size_type name = text.rfind(')');
  if (name == std::string::npos) {
    return "";
  }
  std::istringstream fields(text.substr(name + 1));
  std::string field;
  for (int i = 3; i <= 22 && fields >> field; ++i) {
    if (i == 22) {
      return field;
    }
  }
  return "";
}

std::string getHost()
{
  char name[256] = {};
  if (::gethostname(name, sizeof(name) - 1) != 0 || name[0] == '\0') {
    return "localhost";
  }
  std::string host(name);
  // The name is a part of a file name: nothing but letters, digits, '-' and '.'.
  for (char& c : host) {
    if (!std::isalnum(static_cast<unsigned char>(c)) && c != '-' && c != '.') {
      c = '-';
    }
  }
  return host;
}

/**
 * Removes the temporary outputs in a folder whose writers are gone: temporaries named by
 * JOutputFile on this host whose process no longer runs, or runs since another start time
 * (its number reused).  Temporaries of other hosts are left alone, since a folder may be
 * shared between machines.
 */
void removeStaleTemporaries(const std::string& folder, const std::string& host)
{
  DIR* directory = ::opendir(folder.empty() ? "." : folder.c_str());
  if (directory == nullptr) {
    return;
  }
  const std::string mark = ".tmp." + host + ".";
  while (const dirent* entry = ::readdir(directory)) {
    const std::string name = entry->d_name;
    const std::string::size_type at = name.find(mark);
    if (name.empty() || name[0] != '.' || at == std::string::npos) {
      continue;
    }
    // <mark><pid>.<start>.XXXXXX<ending>
    std::istringstream rest(name.substr(at + mark.size()));
    long pid = 0;
    char dot = 0;
    std::string start;
    if (!(rest >> pid) || !rest.get(dot) || dot != '.' || !std::getline(rest, start, '.') || pid <= 0 ||
        start.empty() || start.find_first_not_of("0123456789") != std::string::npos) {
      continue;
    }
    const bool gone = (::kill(static_cast<pid_t>(pid), 0) != 0 && errno == ESRCH) || getStartTime(pid) != start;
    if (gone) {
      ::unlink((folder + name).c_str());
    }
  }
  ::closedir(directory);
}

/**
 * Renames a temporary file to its final name.  Without overwrite the step refuses an existing
 * final name atomically: renameat2 with RENAME_NOREPLACE, or, where the file system does not
 * take it, a hard link then the removal of the temporary name.  Returns 0 or an errno value;
 * EEXIST: the final name exists.
 */
int moveInPlace(const std::string& temporary, const std::string& path, bool overwrite)
{
  if (overwrite) {
    return std::rename(temporary.c_str(), path.c_str()) == 0 ? 0 : errno;
  }
  if (::renameat2(AT_FDCWD, temporary.c_str(), AT_FDCWD, path.c_str(), RENAME_NOREPLACE) == 0) {
    return 0;
  }
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP && errno != EOPNOTSUPP) {
    return errno;
  }
  if (::link(temporary.c_str(), path.c_str()) == 0) {
    ::unlink(temporary.c_str());
    return 0;
  }
  if (errno == EEXIST) {
    return EEXIST;
  }
  // Neither step is atomic here: the output is not written rather than perhaps replacing one.
  return ENOTSUP;
}

// Temporary files not yet committed, removed by removeTemporaryFiles(), also from a signal
// handler: fixed storage, slots claimed under a lock and flagged by lock-free atomics.
constexpr int NUMBER_OF_SLOTS = 64;
constexpr size_t PATH_SIZE = 4096;
char temporaryPaths[NUMBER_OF_SLOTS][PATH_SIZE];
std::atomic<bool> temporaryUsed[NUMBER_OF_SLOTS];
std::mutex temporaryMutex;

int claimSlot(const std::string& path)
{
  if (path.size() >= PATH_SIZE) {
    return -1;
  }
  std::lock_guard<std::mutex> lock(temporaryMutex);
  for (int i = 0; i != NUMBER_OF_SLOTS; ++i) {
    if (!temporaryUsed[i].load()) {
      std::memcpy(temporaryPaths[i], path.c_str(), path.size() + 1);
      temporaryUsed[i].store(true);
      return i;
    }
  }
  return -1;
}

void freeSlot(int slot)
{
  if (slot >= 0) {
    std::lock_guard<std::mutex> lock(temporaryMutex);
    temporaryUsed[slot].store(false);
  }
}

/**
 * The process' file-mode creation mask, read without changing it (umask() would change it
 * for every thread for a moment); 022 when the kernel does not tell.
 */
mode_t getUmask()
{
  std::ifstream in("/proc/self/status");
  for (std::string line; std::getline(in, line);) {
    if (line.compare(0, 6, "Umask:") == 0) {
      return static_cast<mode_t>(std::strtoul(line.c_str() + 6, nullptr, 8));
    }
  }
  return 022;
}

}  // namespace

namespace {

/// How many quiet scopes this thread is in: only its outermost one takes the process-wide lock.
thread_local int threadDepth = 0;

}  // namespace

JQuietMissingDictionaries::JQuietMissingDictionaries()
{
  if (threadDepth++ != 0) {
    return;  // the process is quiet while this thread's outer scope lives
  }
  std::lock_guard<std::mutex> lock(mutex());
  if (depth()++ == 0) {
    previous() = SetErrorHandler(&handler);
  }
}

JQuietMissingDictionaries::~JQuietMissingDictionaries()
{
  if (--threadDepth != 0) {
    return;
  }
  std::lock_guard<std::mutex> lock(mutex());
  if (--depth() == 0) {
    SetErrorHandler(previous());
  }
}

namespace {

/// Where the opening of a ROOT file on this thread collects ROOT's messages about the file.
thread_local std::string* fileMessages = nullptr;

}  // namespace

void JQuietMissingDictionaries::handler(int level, bool abort, const char* location, const char* message)
{
  if (fileMessages != nullptr && location != nullptr && std::strncmp(location, "TFile::", 7) == 0 && !abort) {
    *fileMessages += std::string(fileMessages->empty() ? "" : "; ") + location + ": " + (message != nullptr ? message : "");
    return;
  }
  if (level == kWarning && location != nullptr && std::strcmp(location, "TClass::Init") == 0 && message != nullptr &&
      std::strstr(message, "no dictionary for class") != nullptr) {
    return;
  }
  previous()(level, abort, location, message);
}

std::mutex& JQuietMissingDictionaries::mutex()
{
  static std::mutex object;
  return object;
}

int& JQuietMissingDictionaries::depth()
{
  static int value = 0;
  return value;
}

JQuietMissingDictionaries::handler_t& JQuietMissingDictionaries::previous()
{
  static handler_t value = nullptr;
  return value;
}

std::string getRecoveredText(const std::string& path, const std::string& damage)
{
  return path + ": damaged: ROOT recovered it (" + damage +
         "), so what its writer wrote after the file's last save is lost; how many events that is "
         "cannot be told, since the stored events need not be the generated ones that its header counts";
}

std::unique_ptr<TFile> openFile(const std::string& path, const char* const option)
{
  std::unique_ptr<TFile> file;
  if (path.find_first_of(":?#") != std::string::npos) {
    file.reset(TFile::Open(path.c_str(), option));
  } else {
    file.reset(new TFile(path.c_str(), option));
  }
  if (file && file->IsZombie()) {
    file.reset();  // as TFile::Open gives it
  }
  return file;
}

std::unique_ptr<TFile> openRootFile(const std::string& path, bool accept, std::string* damage)
{
  const JQuietMissingDictionaries quiet;
  std::string messages;
  fileMessages = &messages;
  std::unique_ptr<TFile> file;
  try {
    file = openFile(path);
  } catch (...) {
    fileMessages = nullptr;
    throw;
  }
  fileMessages = nullptr;
  if (damage != nullptr) {
    *damage = messages;
  }
  if (file && !file->IsZombie() && file->TestBit(TFile::kRecovered) && !accept) {
    THROW(JRecoveredFile, getRecoveredText(path, messages));
  }
  return file;
}

bool is_root_file(const std::string& path)
{
  char magic[4] = {0, 0, 0, 0};
  std::ifstream in(path, std::ios::binary);
  return in.read(magic, sizeof(magic)) && std::memcmp(magic, "root", sizeof(magic)) == 0;
}

std::vector<std::string> getEventTrees(TFile& file)
{
  const JQuietMissingDictionaries quiet;
  std::vector<std::string> trees;
  TList* list = file.GetListOfKeys();
  if (list == nullptr) {
    return trees;
  }
  for (TObject* object : *list) {
    TKey* entry = static_cast<TKey*>(object);
    const std::string name = entry->GetName();
    if (!is_tree_class(entry->GetClassName()) || std::find(trees.begin(), trees.end(), name) != trees.end()) {
      continue;
    }
    TTree* candidate = file.Get<TTree>(name.c_str());
    if (candidate != nullptr && !getEventBranch(*candidate).empty()) {
      trees.push_back(name);
    }
  }
  return trees;
}

std::vector<JHeadKey> getHeaderKeys(TFile& file)
{
  std::vector<JHeadKey> keys;
  TList* list = file.GetListOfKeys();
  if (list == nullptr) {
    return keys;
  }
  for (TObject* object : *list) {
    TKey* key = static_cast<TKey*>(object);
    if (!is_header_class(key->GetClassName())) {
      continue;
    }
    JHeadKey* entry = nullptr;
    for (JHeadKey& known : keys) {
      if (known.name == key->GetName()) {
        entry = &known;
      }
    }
    if (entry == nullptr) {
      keys.push_back(JHeadKey{key->GetName(), key->GetClassName(), key->GetCycle(), 0});
      entry = &keys.back();
    }
    entry->cycles += 1;
    if (key->GetCycle() > entry->cycle) {
      entry->cycle = key->GetCycle();
      entry->className = key->GetClassName();
    }
  }
  return keys;
}

std::string getHeaderText(const Head& header)
{
  std::ostringstream text;
  const JHead* typed = dynamic_cast<const JHead*>(&header);
  printHeader(text, typed != nullptr ? *typed : JHead(header));
  return text.str();
}

int writeHeaderText(TDirectory& directory, const Head& header)
{
  TList list;
  list.SetOwner(true);
  list.Add(new TObjString(getHeaderText(header).c_str()));
  directory.Delete((std::string(EVENT_FILE_HEADER_TEXT_KEY) + ";*").c_str());
  return directory.WriteTObject(&list, EVENT_FILE_HEADER_TEXT_KEY, "SingleKey");
}

bool findHeaderText(TDirectory& directory, std::string& text, const std::string& key)
{
  TList* keys = directory.GetListOfKeys();
  if (keys == nullptr) {
    return false;
  }
  int cycles = 0;
  TKey* last = nullptr;
  for (TObject* object : *keys) {
    TKey* entry = static_cast<TKey*>(object);
    if (key != entry->GetName()) {
      continue;
    }
    ++cycles;
    if (last == nullptr || entry->GetCycle() > last->GetCycle()) {
      last = entry;
    }
  }
  if (last == nullptr || std::strcmp(last->GetClassName(), TList::Class_Name()) != 0) {
    return false;
  }
  const std::unique_ptr<TList> stored(last->ReadObject<TList>());
  if (stored) {
    stored->SetOwner(true);
  }
  const int texts = stored ? stored->GetSize() : 0;
  if (cycles > 1 || texts > 1) {
    THROW(JLANG::JValueOutOfRange, "the header text " << key << " holds " << (cycles > 1 ? cycles : texts)
                                  << (cycles > 1 ? " cycles" : " texts")
                                  << ", as ROOT's file merger (hadd) leaves it when it cannot load this library: "
                                     "none is the header of this file; merge the input files again with 'jokrav merge'");
  }
  const TObjString* first = texts == 1 ? dynamic_cast<const TObjString*>(stored->First()) : nullptr;
  if (first == nullptr) {
    THROW(JLANG::JException, "the header text " << key << " cannot be read: not a list of one TObjString");
  }
  text = first->GetString().Data();
  return true;
}

std::string getLostHeader(TFile& file)
{
  std::vector<std::pair<std::string, int>> keys;  // name, cycles
  TList* list = file.GetListOfKeys();
  if (list == nullptr) {
    return "";
  }
  for (TObject* object : *list) {
    TKey* key = static_cast<TKey*>(object);
    if (std::strcmp(key->GetClassName(), "TObject") != 0) {
      continue;
    }
    auto known = std::find_if(keys.begin(), keys.end(), [&](const auto& entry) { return entry.first == key->GetName(); });
    if (known == keys.end()) {
      keys.emplace_back(key->GetName(), 1);
    } else {
      known->second += 1;
    }
  }
  if (keys.empty()) {
    return "";
  }
  std::ostringstream text;
  text << "the run header is lost: ";
  for (size_t i = 0; i != keys.size(); ++i) {
    text << (i != 0 ? ", " : "") << "the key " << keys[i].first << " holds " << keys[i].second << " bare TObject"
         << (keys[i].second == 1 ? " cycle" : " cycles");
  }
  text << ", as ROOT's file merger (hadd) writes the headers of its inputs when it cannot load this library; "
          "merge the input files again with 'jokrav merge'";
  return text.str();
}

JEventFileReader::JEventFileReader(const std::string& path, const std::string& key, const std::string& tree,
                                   bool acceptRecovered) :
    path(path)
{
  if (!exists(path)) {
    THROW(JLANG::JException, "JEventFileReader: " << path << ": " << std::strerror(ENOENT) << ".");
  }
  if (!is_root_file(path)) {
    THROW(JLANG::JException, "JEventFileReader: " << path << ": not a ROOT file.");
  }
  std::string damage;
  file = openRootFile(path, acceptRecovered, &damage);
  if (!file || file->IsZombie()) {
    THROW(JLANG::JException, "JEventFileReader: " << path << ": not a readable ROOT file"
                                                  << (damage.empty() ? std::string() : " (" + damage + ")") << ".");
  }

  // The run header: the named key, or the one key that holds one, else the header's text form.
  std::string text;
  bool fromText = false;
  if (key.empty()) {
    const std::vector<JHeadKey> keys = getHeaderKeys(*file);
    if (keys.size() != 1) {
      std::vector<std::string> names;
      for (const JHeadKey& entry : keys) {
        names.push_back(entry.name);
      }
      if (keys.empty()) {
        const std::string lost = getLostHeader(*file);
        if (!lost.empty()) {
          THROW(JLANG::JValueOutOfRange, "JEventFileReader: " << path << ": " << lost << ".");
        }
        fromText = findStoredText(path, *file, text, EVENT_FILE_HEADER_TEXT_KEY);
        if (!fromText) {
          THROW(JLANG::JValueOutOfRange, "JEventFileReader: " << path << ": no run header.");
        }
        headerKey = EVENT_FILE_HEADER_TEXT_KEY;
      } else {
        THROW(JLANG::JValueOutOfRange,
              "JEventFileReader: " << path << ": several run headers (keys " << join(names) << "); name one.");
      }
    } else {
      headerKey = keys.front().name;
    }
  } else {
    headerKey = key;
    fromText = findStoredText(path, *file, text, headerKey);
  }
  if (fromText) {
    headerClass = TList::Class_Name();
    try {
      const JHeadFile read = readHeaderText(path + ":" + headerKey, text);
      typed.reset(new JHead(read.header));
      generic.reset(new Head(read.generic));
    } catch (const JHeadFileException& error) {
      THROW(JLANG::JValueOutOfRange, "JEventFileReader: " << path << ": the header text \"" << headerKey
                                                          << "\" does not read: "
                                                          << (error.getLine() != 0 ? "line " + std::to_string(error.getLine()) + ": " : "")
                                                          << error.getReason() << ".");
    }
  } else {
    TKey* header = file->GetKey(headerKey.c_str());
    if (header == nullptr || !is_header_class(header->GetClassName())) {
      THROW(JLANG::JValueOutOfRange, "JEventFileReader: " << path << ": no run header under the key \"" << headerKey << "\".");
    }
    headerClass = header->GetClassName();
    TClass* c = TClass::GetClass(header->GetClassName());
    if (c->InheritsFrom(JHead::Class())) {
      typed.reset(header->ReadObject<JHead>());
      if (typed) {
        generic.reset(new Head());
        copy(*typed, *generic);
      }
    } else {
      generic.reset(header->ReadObject<Head>());
      if (generic) {
        typed.reset(new JHead(*generic));
      }
    }
  }
  if (!generic || !typed) {
    THROW(JLANG::JException, "JEventFileReader: " << path << ": the run header \"" << headerKey << "\" cannot be read.");
  }

  // The event tree: the named one, or the one tree with a branch of class Evt.
  std::vector<std::string> trees = getEventTrees(*file);
  if (!tree.empty()) {
    trees.erase(std::remove_if(trees.begin(), trees.end(), [&](const std::string& name) { return name != tree; }),
                trees.end());
  }
  if (trees.size() != 1) {
    if (!tree.empty()) {
      THROW(JLANG::JValueOutOfRange, "JEventFileReader: " << path << ": no tree \"" << tree << "\" of events of class Evt.");
    }
    if (trees.empty()) {
      THROW(JLANG::JValueOutOfRange, "JEventFileReader: " << path << ": no tree with a branch of class Evt.");
    }
    THROW(JLANG::JValueOutOfRange,
          "JEventFileReader: " << path << ": several trees of events (" << join(trees) << "); name one.");
  }
  treeName = trees.front();
  const JQuietMissingDictionaries quiet;
  this->tree = file->Get<TTree>(treeName.c_str());
  branchName = getEventBranch(*this->tree);
  event = new Evt();
  if (this->tree->SetBranchAddress(branchName.c_str(), &event) < 0) {
    delete event;
    event = nullptr;
    THROW(JLANG::JException, "JEventFileReader: " << path << ": the branch \"" << branchName << "\" cannot be read as Evt.");
  }
}

bool JEventFileReader::isRecovered() const { return file->TestBit(TFile::kRecovered); }

JEventFileReader::~JEventFileReader()
{
  if (tree != nullptr) {
    tree->ResetBranchAddresses();
  }
  delete event;
}

Long64_t JEventFileReader::getEntries() const { return tree->GetEntries(); }

void JEventFileReader::setMembers(const std::vector<std::string>& members)
{
  TBranch* top = tree->GetBranch(branchName.c_str());
  TObjArray* parts = top != nullptr ? top->GetListOfBranches() : nullptr;
  if (parts == nullptr || parts->GetEntriesFast() == 0) {
    return;  // unsplit: every member is in the one branch
  }
  // The branch of a member is named after it, behind the name of the top branch and a dot
  // when the top branch's name ends in one.
  const std::string prefix = !branchName.empty() && branchName.back() == '.' ? branchName : "";
  std::vector<TBranch*> chosen;
  for (const std::string& member : members) {
    TBranch* part = static_cast<TBranch*>(parts->FindObject((prefix + member).c_str()));
    if (part == nullptr) {
      THROW(JLANG::JValueOutOfRange, "JEventFileReader::setMembers(): " << path << ": the branch \"" << branchName
                                                                       << "\" holds no member \"" << member << "\".");
    }
    chosen.push_back(part);
  }
  for (TObject* object : *parts) {
    TBranch* part = static_cast<TBranch*>(object);
    setStatus(*tree, *part, members.empty() || std::find(chosen.begin(), chosen.end(), part) != chosen.end());
  }
  tree->SetBranchStatus(branchName.c_str(), true);
  // The chosen branches are read one by one: the top branch would visit every branch below it.
  parts_read = chosen;
}

const Evt& JEventFileReader::getEvent(Long64_t entry)
{
  if (entry < 0 || entry >= tree->GetEntries()) {
    THROW(JLANG::JIndexOutOfRange,
          "JEventFileReader::getEvent(): " << path << ": no entry " << entry << " (" << tree->GetEntries() << " events).");
  }
  const JQuietMissingDictionaries quiet;
  if (!parts_read.empty()) {
    Int_t bytes = 0;
    for (TBranch* part : parts_read) {
      const Int_t n = part->GetEntry(entry);
      bytes = n < 0 ? -1 : bytes < 0 ? bytes : bytes + n;
    }
    if (bytes <= 0) {
      THROW(JLANG::JException, "JEventFileReader::getEvent(): " << path << ": entry " << entry << " cannot be read.");
    }
    return *event;
  }
  if (tree->GetEntry(entry) <= 0) {
    THROW(JLANG::JException, "JEventFileReader::getEvent(): " << path << ": entry " << entry << " cannot be read.");
  }
  return *event;
}

JOutputFile::JOutputFile(const std::string& path, bool overwrite, bool root) : path(path), overwrite(overwrite)
{
  if (!overwrite && exists(path)) {
    THROW(JLANG::JValueOutOfRange, "JOutputFile: " << path << " exists (not replaced).");
  }
  const std::string::size_type slash = path.rfind('/');
  const std::string folder = slash == std::string::npos ? std::string() : path.substr(0, slash + 1);
  const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
  // The final name's ending is kept, for writers that choose a format by it.
  const std::string::size_type dot = name.rfind('.');
  const std::string ending = dot == std::string::npos || dot == 0 ? std::string() : name.substr(dot);
  // The temporary's name says which host, process and process start made it, so that a later
  // output beside it removes it once its writer is gone (killed before it could clean up).
  const std::string host = getHost();
  const long pid = static_cast<long>(::getpid());
  std::string start = getStartTime(pid);
  if (start.empty()) {
    start = "0";
  }
  removeStaleTemporaries(folder, host);
  const std::string pattern = folder + "." + name + ".tmp." + host + "." + std::to_string(pid) + "." + start + ".XXXXXX" + ending;
  std::vector<char> buffer(pattern.begin(), pattern.end());
  buffer.push_back('\0');
  const int descriptor = ::mkstemps(buffer.data(), static_cast<int>(ending.size()));
  if (descriptor < 0) {
    THROW(JLANG::JException, "JOutputFile: " << path << ": cannot create a file beside it: " << std::strerror(errno) << ".");
  }
  // Permissions as for a file created by the program: those that the umask leaves.
  ::fchmod(descriptor, 0666 & ~getUmask());
  ::close(descriptor);
  temporary = buffer.data();
  slot = claimSlot(temporary);
  if (!root) {
    return;
  }
  file = openFile(temporary, "RECREATE");
  if (!file || file->IsZombie()) {
    discard();
    THROW(JLANG::JException, "JOutputFile: " << path << ": cannot write a ROOT file beside it.");
  }
}

JOutputFile::~JOutputFile()
{
  if (!temporary.empty()) {
    discard();
  }
}

void JOutputFile::discard()
{
  try {
    if (file) {
      file->Close();
      file.reset();
    }
  } catch (...) {
  }
  ::unlink(temporary.c_str());
  freeSlot(slot);
  slot = -1;
  temporary.clear();
}

void JOutputFile::release()
{
  if (file) {
    file->Close();
    file.reset();
  }
}

void JOutputFile::commit()
{
  if (temporary.empty()) {
    THROW(JLANG::JException, "JOutputFile::commit(): " << path << ": already written.");
  }
  if (file) {
    const bool failed = file->IsZombie() || file->TestBit(TFile::kWriteError);
    file->Close();
    file.reset();
    if (failed) {
      discard();
      THROW(JLANG::JException, "JOutputFile::commit(): " << path << ": writing failed.");
    }
  }
  const int error = moveInPlace(temporary, path, overwrite);
  if (error == EEXIST) {
    discard();
    THROW(JLANG::JValueOutOfRange, "JOutputFile::commit(): " << path << " exists (not replaced).");
  }
  if (error == ENOTSUP) {
    discard();
    THROW(JLANG::JException, "JOutputFile::commit(): " << path
                                 << ": the file system can neither rename without replacing nor link; not written (replacing with overwrite works).");
  }
  if (error != 0) {
    discard();
    THROW(JLANG::JException, "JOutputFile::commit(): " << path << ": " << std::strerror(error) << ".");
  }
  freeSlot(slot);
  slot = -1;
  temporary.clear();
}

void JOutputFile::removeTemporaryFiles()
{
  for (int i = 0; i != NUMBER_OF_SLOTS; ++i) {
    if (temporaryUsed[i].load()) {
      ::unlink(temporaryPaths[i]);
    }
  }
}

JEventFileWriter::JEventFileWriter(const std::string& path, bool overwrite, const std::string& key,
                                   const std::string& tree, const std::string& branch) :
    output(path, overwrite),
    key(key)
{
  TDirectory::TContext context(output.getFile());
  this->tree = new TTree(tree.c_str(), "events");
  // clusters of about 3 MB instead of ROOT's 30 MB (and so baskets of a tenth of the size):
  // readers on many threads share out even one file without unzipping the same baskets twice
  this->tree->SetAutoFlush(-EVENT_FILE_CLUSTER_BYTES);
  event = &buffer;
  this->tree->Branch(branch.c_str(), &event);
}

JEventFileWriter::~JEventFileWriter()
{
  // Not closed: the tree lets go of the event buffer; the output file then deletes the
  // tree and removes itself.
  if (tree != nullptr) {
    tree->ResetBranchAddresses();
  }
}

namespace {

/**
 * Registers the description of the header's class with the file before the events, so that
 * the descriptions that the tree's first automatic save writes are all the file needs: the
 * record is then rewritten in its place at the end and stays near the start of the file, where
 * ROOT's recovery of a file cut off at its end still finds it.
 */
void describe(TFile* file, TClass* type)
{
  if (file != nullptr && type != nullptr && type->GetStreamerInfo() != nullptr) {
    type->GetStreamerInfo()->ForceWriteInfo(file, true);
  }
}

}  // namespace

void JEventFileWriter::setHeader(const Head& header)
{
  typed.reset();
  generic.reset(new Head(header));
  describe(output.getFile(), TClass::GetClass(typeid(Head)));
}

void JEventFileWriter::setHeader(const JHead& header, bool typed)
{
  if (typed) {
    generic.reset();
    this->typed.reset(new JHead(header));
  } else {
    this->typed.reset();
    generic.reset(new Head());
    copy(header, *generic);
  }
  describe(output.getFile(), typed ? TClass::GetClass(typeid(JHead)) : TClass::GetClass(typeid(Head)));
}

void JEventFileWriter::put(const Evt& event)
{
  if (tree == nullptr) {
    THROW(JLANG::JException, "JEventFileWriter::put(): " << output.getPath() << ": already closed.");
  }
  buffer = event;
  if (tree->Fill() < 0) {
    THROW(JLANG::JException, "JEventFileWriter::put(): " << output.getPath() << ": the event cannot be written.");
  }
}

void JEventFileWriter::close()
{
  if (tree == nullptr) {
    THROW(JLANG::JException, "JEventFileWriter::close(): " << output.getPath() << ": already closed.");
  }
  if (!generic && !typed) {
    THROW(JLANG::JException, "JEventFileWriter::close(): " << output.getPath() << ": no run header given.");
  }
  TFile* file = output.getFile();
  TDirectory::TContext context(file);
  const Head& header = typed ? static_cast<const Head&>(*typed) : *generic;
  const int text = writeHeaderText(*file, header);
  const int bytes = typed ? file->WriteObject(typed.get(), key.c_str()) : file->WriteObject(generic.get(), key.c_str());
  const int written = tree->Write("", TObject::kOverwrite);
  tree = nullptr;  // owned and deleted by the file
  if (text <= 0 || bytes <= 0 || written <= 0) {
    THROW(JLANG::JException, "JEventFileWriter::close(): " << output.getPath() << ": writing failed.");
  }
  output.commit();
}

void writeHeaderFile(const std::string& path, const JHead& header, bool typed, bool overwrite, const std::string& key)
{
  JOutputFile output(path, overwrite);
  TFile* file = output.getFile();
  TDirectory::TContext context(file);
  int bytes = 0;
  int text = 0;
  if (typed) {
    text = writeHeaderText(*file, header);
    bytes = file->WriteObject(&header, key.c_str());
  } else {
    Head generic;
    copy(header, generic);
    text = writeHeaderText(*file, generic);
    bytes = file->WriteObject(&generic, key.c_str());
  }
  if (text <= 0 || bytes <= 0) {
    THROW(JLANG::JException, "writeHeaderFile(): " << path << ": writing failed.");
  }
  output.commit();
}

}  // namespace JOKRAV
