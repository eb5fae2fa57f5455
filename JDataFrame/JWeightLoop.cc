// The weights of event files by a compiled loop over their trees: ranges of entries weighed on
// threads of the loop's own, the members read from the unzipped baskets (or through TTreeReader),
// the same sums and weights as the column's, kept or handed to a sink in order; and its C interface.
#include "JDataFrame/JWeightLoop.hh"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <type_traits>
#include <vector>

#include "TBasket.h"
#include "TBranch.h"
#include "TBuffer.h"
#include "TError.h"
#include "TFile.h"
#include "TROOT.h"
#include "TTree.h"
#include "TTreeReader.h"
#include "TTreeReaderValue.h"

#include "JDataFrame/JWeightColumn.hh"
#include "JDataFrame/JWeightDetail.hh"
#include "JLang/JException.hh"
#include "JOKrav/JEventFile.hh"
#include "JOKrav/JFluxModel.hh"

namespace JDATAFRAME {

using JLANG::JException;

namespace {

/// The events of a file that one thread weighs at a time: entries [first, last).
struct JTask {
  unsigned file;
  long long first;
  long long last;
};

/// What the loop reads of each event.
struct JColumns {
  bool w_info = false;     ///< the lists w_info
  bool particles = false;  ///< the particles and the primary
  bool positions = false;  ///< their positions too (the combination of productions)
  bool all = false;        ///< every member of the particles (a flux of the caller's own)
};

/// Files of fewer than twice as many entries are one task; larger ones are cut into ranges of at least this many.
constexpr long long MINIMUM_TASK = 65536;

/// Progress is reported every this many events of a thread.
constexpr unsigned long long PROGRESS_EVERY = 65536;

/**
 * The ranges of entries of the files: a file per task on one thread; on several, files are cut
 * into ranges of equal size, about eight per thread in all, so that the threads end together.
 * The ranges need not follow the files' clusters: a thread reads and unzips only the baskets of
 * its own entries (a basket that straddles two ranges is unzipped by both), so even a file of a
 * few large clusters is shared out among all threads.
 */
std::vector<JTask> getTasks(const std::vector<JWeightFile>& files, const unsigned threads)
{
  std::vector<JTask> tasks;

  long long total = 0;
  for (const JWeightFile& file : files) {
    total += file.entries;
  }
  const long long size = std::max(MINIMUM_TASK, total / (8 * static_cast<long long>(threads)));

  for (unsigned i = 0; i != files.size(); ++i) {
    const long long entries = files[i].entries;
    const long long parts = threads == 1 ? 1 : std::max(1LL, entries / size);
    for (long long part = 0; part != parts; ++part) {
      tasks.push_back({i, entries * part / parts, entries * (part + 1) / parts});
    }
  }
  return tasks;
}

/**
 * Adds the weight of an event to the sums of its task, and to the weights and statuses of the
 * task's entries (from its first) where they are kept; reports progress every PROGRESS_EVERY
 * events of the thread.  False when the loop is to stop.
 */
inline bool record(const JWeightResult& result, const long long entry, const JTask& task, JWeightFileSums& sums,
                   double* weights, int* status, const JWeightLoop::JProgress& progress, unsigned long long& done,
                   const std::atomic<bool>& stop)
{
  sums.add(result, entry);
  if (weights != nullptr) {
    weights[entry - task.first] = result.weight;
    status[entry - task.first] = result.status;
  }
  if (++done == PROGRESS_EVERY) {
    if (progress) {
      progress(done);
    }
    done = 0;
    return !stop;
  }
  return true;
}

/**
 * The bytes of one branch's entries, taken from its unzipped baskets one after the other:
 * ROOT reads and unzips each basket (TBranch::GetBasket), and the entries are read from its
 * buffer without ROOT's streaming of every entry into an object.  One basket is held at a time.
 */
class JBasketBranch {
public:
  explicit JBasketBranch(TBranch* const branch) :
      branch(branch),
      starts(branch->GetBasketEntry()),
      entries(branch->GetEntries()),
      baskets(branch->GetWriteBasket())
  {
    // a tree read back may hold the entries of its last basket in the tree itself
    if (baskets < branch->GetMaxBaskets() && starts[baskets] < entries) {
      ++baskets;
    }
  }

  TBranch* getBranch() const { return branch; }

  /// The bytes of the entry, entries read in increasing order; false where its basket cannot be read as expected.
  bool get(const Long64_t entry, const char*& data, Int_t& size)
  {
    if ((entry < first || entry >= last) && !load(entry)) {
      return false;
    }
    const Int_t i = static_cast<Int_t>(entry - first);
    Int_t begin = keylength + i * fixed;
    Int_t end = begin + fixed;
    if (offsets != nullptr) {
      begin = offsets[i];
      end = i + 1 < count ? offsets[i + 1] : used;
    }
    if (begin < keylength || end < begin || end > used) {
      return false;
    }
    data = buffer + begin;
    size = end - begin;
    return true;
  }

private:
  TBranch* branch;
  const Long64_t* starts;  ///< the first entry of each basket
  Long64_t entries;
  Int_t baskets;
  Long64_t first = 0;  ///< the entries [first, last) of the basket held
  Long64_t last = 0;
  const char* buffer = nullptr;
  const Int_t* offsets = nullptr;  ///< where each entry starts in the buffer; none for entries of a fixed size
  Int_t count = 0;
  Int_t used = 0;  ///< the end of the entries in the buffer
  Int_t keylength = 0;
  Int_t fixed = 0;  ///< the size of each entry without offsets

  bool load(const Long64_t entry)
  {
    first = last = 0;
    if (entry < 0 || entry >= entries || baskets == 0) {
      return false;
    }
    const Int_t i = static_cast<Int_t>(std::upper_bound(starts, starts + baskets, entry) - starts) - 1;
    // the tree's cache then reads the baskets of the entry's cluster of all branches at once
    branch->GetTree()->LoadTree(entry);
    TBasket* const basket = branch->GetBasket(i);
    if (basket == nullptr || basket->GetBufferRef() == nullptr || basket->GetDisplacement() != nullptr) {
      return false;
    }
    const Long64_t end = i + 1 < baskets ? starts[i + 1] : entries;
    buffer = basket->GetBufferRef()->Buffer();
    offsets = basket->GetEntryOffset();
    count = basket->GetNevBuf();
    used = basket->GetLast();
    keylength = basket->GetKeylen();
    fixed = basket->GetNevBufSize();
    if (buffer == nullptr || count != end - starts[i] || used > basket->GetBufferRef()->BufferSize()) {
      return false;
    }
    first = starts[i];
    last = end;
    return true;
  }
};

/// The flag of a byte count in front of an object's bytes in a ROOT buffer.
constexpr UInt_t BYTE_COUNT_FLAG = 0x40000000;

/// A number of the big-endian bytes of a basket (at any alignment; the same on hosts of either byte order).
template <class T>
inline T readNumber(const char* const data)
{
  static_assert(sizeof(T) == 4 || sizeof(T) == 8, "numbers of 4 or 8 bytes");
  using Bits = std::conditional_t<sizeof(T) == 4, std::uint32_t, std::uint64_t>;
  Bits bits;
  std::memcpy(&bits, data, sizeof(bits));
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__
  if constexpr (sizeof(T) == 4) {
    bits = __builtin_bswap32(bits);
  } else {
    bits = __builtin_bswap64(bits);
  }
#elif !defined(__BYTE_ORDER__) || __BYTE_ORDER__ != __ORDER_BIG_ENDIAN__
#error "the byte order of the host is not known"
#endif
  T value;
  std::memcpy(&value, &bits, sizeof(T));
  return value;
}

/**
 * The event members that weighting reads, straight from the baskets of their branches: the
 * lists w (and w_info) and, for a flux, the primary's code, energy, dir.z (and position) as the
 * one particle of the event.  Every entry is checked against the layout that ROOT writes for
 * the event class (a list: its byte count, version and length; a member of the particles: one
 * number per particle); an entry or basket that does not have it stops the reader, and the
 * task is weighed by the TTreeReader instead.
 */
class JBasketReader {
public:
  /// The reader of the file's tree; none (nullptr) when a member's branch is not where the event class puts it.
  static std::unique_ptr<JBasketReader> make(TTree& tree, const JWeightFile& file, const JColumns& columns)
  {
    if (columns.all) {
      return nullptr;  // a flux of the caller's own may read any member of any particle
    }
    TBranch* const top = tree.GetBranch(file.branch.c_str());
    if (top == nullptr) {
      return nullptr;
    }
    // a member's branch of the event branch, named with or without the event branch's name
    const auto member = [&](const std::string& name, const bool leaf = true) -> TBranch* {
      for (const std::string& full : {file.branch + "." + name, name}) {
        TBranch* const branch = tree.GetBranch(full.c_str());
        if (branch != nullptr && branch != top && branch->GetMother() == top &&
            (!leaf || branch->GetListOfBranches()->IsEmpty())) {
          return branch;
        }
      }
      return nullptr;
    };
    std::unique_ptr<JBasketReader> reader(new JBasketReader());
    std::vector<std::string> names{"w"};
    if (columns.w_info) {
      names.push_back("w_info");
    }
    const bool particles = columns.particles && file.particles;
    if (particles) {
      names.insert(names.end(), {"primary", "particles.type", "particles.E", "particles.dir.z"});
      if (columns.positions) {
        names.insert(names.end(), {"particles.pos.x", "particles.pos.y", "particles.pos.z"});
      }
    }
    for (const std::string& name : names) {
      TBranch* const branch = member(name);
      if (branch == nullptr) {
        return nullptr;
      }
      reader->branches.emplace_back(branch);
    }
    // the number of particles of each event is the entry of their collection's own branch
    if (particles) {
      TBranch* const collection = member("particles", false);
      if (collection == nullptr) {
        return nullptr;
      }
      reader->branches.emplace_back(collection);
      reader->particles = true;
    }
    // A cache of the tree for the branches read: their baskets of a cluster are read in one
    // request, as TTreeReader has them read, which matters for files on remote storage.
    tree.SetCacheSize(-1);
    for (const JBasketBranch& branch : reader->branches) {
      tree.AddBranchToCache(branch.getBranch(), false);
    }
    tree.StopCacheLearningPhase();
    reader->w_info = columns.w_info;
    reader->positions = particles && columns.positions;
    return reader;
  }

  /**
   * Weighs the entries of a task into its sums (and weights), as JReader::weigh does; false
   * when an entry does not have the expected layout (the sums are then not set).
   */
  bool weigh(const JTask& task, const JWeightSample& sample, JWeightFileSums& total, double* weights, int* status,
             const JWeightLoop::JProgress& progress, unsigned long long& done, const std::atomic<bool>& stop)
  {
    Evt& event = sample.getEvent();
    event.particles.clear();
    event.primary = -1;
    JWeightFileSums sums;  // on the thread's own stack, as in JReader::weigh
    for (long long entry = task.first; entry != task.last; ++entry) {
      if (!fill(entry, event)) {
        return false;
      }
      if (!record(sample.weigh(), entry, task, sums, weights, status, progress, done, stop)) {
        break;
      }
    }
    total = sums;
    return true;
  }

private:
  /// The branches read: w, [w_info], [primary, particles.type, .E, .dir.z, [.pos.x, .pos.y, .pos.z], particles].
  std::vector<JBasketBranch> branches;
  bool w_info = false;
  bool particles = false;
  bool positions = false;

  JBasketReader() = default;

  /// Reads a list of numbers (std::vector<double>) into the list: its byte count, version, length and numbers.
  static bool readList(JBasketBranch& branch, const Long64_t entry, std::vector<double>& list)
  {
    const char* data = nullptr;
    Int_t size = 0;
    if (!branch.get(entry, data, size) || size < 10) {
      return false;
    }
    const UInt_t bytes = readNumber<UInt_t>(data);
    const Int_t length = readNumber<Int_t>(data + 6);
    if ((bytes & BYTE_COUNT_FLAG) == 0 || (bytes & ~BYTE_COUNT_FLAG) != static_cast<UInt_t>(size - 4) || length < 0 ||
        static_cast<Long64_t>(size) != 10 + 8 * static_cast<Long64_t>(length)) {
      return false;
    }
    list.resize(static_cast<std::size_t>(length));
    const char* at = data + 10;
    for (double& value : list) {
      value = readNumber<Double_t>(at);
      at += 8;
    }
    return true;
  }

  /// The number of a member of the particles at the primary's position, of `count` particles of T each.
  template <class T>
  static bool readMember(JBasketBranch& branch, const Long64_t entry, const Int_t count, const Int_t primary, T& value)
  {
    const char* data = nullptr;
    Int_t size = 0;
    if (!branch.get(entry, data, size) || static_cast<Long64_t>(size) != static_cast<Long64_t>(count) * static_cast<Long64_t>(sizeof(T))) {
      return false;
    }
    if (primary >= 0 && primary < count) {
      value = readNumber<T>(data + static_cast<std::size_t>(primary) * sizeof(T));
    }
    return true;
  }

  /// Fills the event with the entry's members; false where one does not have the expected layout.
  bool fill(const Long64_t entry, Evt& event)
  {
    std::size_t next = 0;
    if (!readList(branches[next++], entry, event.w)) {
      return false;
    }
    if (w_info && !readList(branches[next++], entry, event.w_info)) {
      return false;
    }
    if (!particles) {
      return true;
    }
    Int_t primary = -1;
    Int_t count = 0;
    JBasketBranch& indices = branches[next++];
    if (!readMember(indices, entry, 1, 0, primary) || !readMember(branches.back(), entry, 1, 0, count) || count < 0) {
      return false;
    }
    // the primary as the one particle of the event, the members that no flux reads left at their defaults
    const bool found = primary >= 0 && primary < count;
    event.particles.resize(found ? 1 : 0);
    event.primary = found ? 0 : -1;
    Particle none;
    Particle& particle = found ? event.particles.front() : none;
    particle = Particle();
    if (!readMember(branches[next++], entry, count, primary, particle.type) ||
        !readMember(branches[next++], entry, count, primary, particle.E) ||
        !readMember(branches[next++], entry, count, primary, particle.dir.z)) {
      return false;
    }
    if (positions && (!readMember(branches[next++], entry, count, primary, particle.pos.x) ||
                      !readMember(branches[next++], entry, count, primary, particle.pos.y) ||
                      !readMember(branches[next++], entry, count, primary, particle.pos.z))) {
      return false;
    }
    return true;
  }
};

/// The readers of one file's event tree, for the columns that the weighting reads.
class JReader {
public:
  JReader(const JWeightFile& file, const JColumns& columns) : path(file.path), file(file), columns(columns)
  {
    in = JOKRAV::openFile(path);
    tree = in && !in->IsZombie() ? in->Get<TTree>(file.tree.c_str()) : nullptr;
    if (tree == nullptr) {
      THROW(JException, path << ": its tree \"" << file.tree << "\" cannot be read.");
    }
    baskets = JBasketReader::make(*tree, file, columns);
  }

  /**
   * Weighs the entries of a task into the sums (and weights) of the task's file: from the
   * baskets where they have the layout of the event class, else through the TTreeReader.
   */
  /// \return whether the entries were read from the baskets
  bool weigh(const JTask& task, const JWeightSample& sample, JWeightFileSums& total, double* weights, int* status,
             const JWeightLoop::JProgress& progress, unsigned long long& done, const std::atomic<bool>& stop)
  {
    if (baskets && baskets->weigh(task, sample, total, weights, status, progress, done, stop)) {
      return true;
    }
    baskets.reset();  // the rest of the file is read as ROOT streams its events
    if (!reader) {
      setUp();
    }
    weighEntries(task, sample, total, weights, status, progress, done, stop);
    return false;
  }

  const std::string& getPath() const { return path; }

private:
  std::string path;
  JWeightFile file;
  JColumns columns;
  std::unique_ptr<TFile> in;
  TTree* tree = nullptr;
  std::unique_ptr<JBasketReader> baskets;
  std::unique_ptr<TTreeReader> reader;
  std::optional<TTreeReaderValue<std::vector<double>>> w, w_info;
  std::optional<TTreeReaderValue<int>> primary;
  std::optional<TTreeReaderValue<std::vector<Particle>>> particles;

  /// The readers of the tree, for the columns that the weighting reads.
  void setUp()
  {
    reader.reset(new TTreeReader(tree));
    const std::string& b = file.branch;
    w.emplace(*reader, (b + ".w").c_str());
    if (columns.w_info) {
      w_info.emplace(*reader, (b + ".w_info").c_str());
    }
    if (columns.particles && file.particles) {
      primary.emplace(*reader, (b + ".primary").c_str());
      particles.emplace(*reader, (b + ".particles").c_str());
      // The library's fluxes read the primary's code, energy and direction, the combination
      // also its position: the other members are not read (they keep their defaults), which
      // spares most of the cost of reading the particles.
      if (!columns.all) {
        std::vector<std::string> skipped{"particles.dir.x", "particles.dir.y", "particles.t"};
        if (!columns.positions) {
          skipped.insert(skipped.end(), {"particles.pos.x", "particles.pos.y", "particles.pos.z"});
        }
        for (const std::string& name : skipped) {
          TBranch* const member = tree->GetBranch(name.c_str());
          if (member != nullptr) {
            member->SetStatus(false);
          }
        }
      }
    }
  }

  /// Weighs the entries of a task through the TTreeReader.
  void weighEntries(const JTask& task, const JWeightSample& sample, JWeightFileSums& total, double* weights,
                    int* status, const JWeightLoop::JProgress& progress, unsigned long long& done,
                    const std::atomic<bool>& stop)
  {
    reader->Restart();
    if (task.first == task.last) {
      return;
    }
    if (reader->SetEntriesRange(task.first, task.last) != TTreeReader::kEntryValid) {
      THROW(JException, path << ": its entries " << task.first << " to " << task.last << " cannot be read.");
    }
    Evt& event = sample.getEvent();
    event.particles.clear();
    event.primary = -1;

    // sums of the thread's own stack, copied at the end: those of the tasks lie side by side,
    // and threads that added to them in place would share their cache lines at every event
    JWeightFileSums sums;
    long long entry = task.first;
    while (reader->Next()) {
      // a value that cannot be read (a damaged basket) has no address, and an error status
      if (!fill(event)) {
        break;
      }
      if (!record(sample.weigh(), entry++, task, sums, weights, status, progress, done, stop)) {
        total = sums;
        return;
      }
    }
    total = sums;
    const TTreeReader::EEntryStatus end = reader->GetEntryStatus();
    if (entry != task.last || (end != TTreeReader::kEntryBeyondEnd && end != TTreeReader::kEntryValid)) {
      THROW(JException, path << ": its events cannot be read from entry " << entry << " on (" << getReason() << ").");
    }
  }

  /// Whether the values of the entry were read (a damaged basket reads as nothing, with an error status).
  bool isRead() const
  {
    using Base = ROOT::Internal::TTreeReaderValueBase;
    return w->GetReadStatus() != Base::kReadError && (!w_info || w_info->GetReadStatus() != Base::kReadError) &&
           (!primary || (primary->GetReadStatus() != Base::kReadError && particles->GetReadStatus() != Base::kReadError));
  }

  /// Fills the event with the values of the entry; false when one cannot be read.
  bool fill(Evt& event)
  {
    const std::vector<double>* const list = w->Get();
    if (list == nullptr) {
      return false;
    }
    event.w = *list;
    if (w_info) {
      const std::vector<double>* const info = w_info->Get();
      if (info == nullptr) {
        return false;
      }
      event.w_info = *info;
    }
    if (primary) {
      const std::vector<Particle>* const stored = particles->Get();
      const int* const index = primary->Get();
      if (stored == nullptr || index == nullptr) {
        return false;
      }
      event.particles = *stored;
      event.primary = *index;
    }
    return isRead();
  }

  /// What the reader says of a failed entry, or of a list it could not set up.
  std::string getReason() const
  {
    for (const auto* array : {&w, &w_info}) {
      if (*array && (*array)->GetSetupStatus() < 0) {
        return std::string("the branch ") + (*array)->GetBranchName() + " cannot be read";
      }
    }
    if (!isRead()) {
      return "a damaged basket";
    }
    switch (reader->GetEntryStatus()) {
      case TTreeReader::kEntryNoTree:
        return "no tree";
      case TTreeReader::kEntryNotFound:
        return "an entry not found";
      case TTreeReader::kEntryChainSetupError:
      case TTreeReader::kEntryChainFileError:
      case TTreeReader::kEntryDictionaryError:
      case TTreeReader::kEntryBadReader:
        return "a branch cannot be read";
      default:
        return "an error of reading";
    }
  }
};

}  // namespace

JWeightLoop::JWeightLoop(const std::vector<std::string>& list, const JWeightOptions& options) :
    files(JWeightColumn::check(JWeightColumn::getFileList(list), options)),
    options(options)
{
  if (!accepts(options)) {
    THROW(JException, "JWeightLoop: The flux or factor " << (options.flux.empty() ? options.factor : options.flux)
                                                        << " is a class for the interpreter, which only the data frame "
                                                           "(JWeightFrame) weighs with.");
  }
  configuration = detail::writeConfiguration(files, options);
}

unsigned JWeightLoop::getNumberOfCores()
{
  cpu_set_t set;
  if (sched_getaffinity(0, sizeof(set), &set) == 0) {
    return std::max(1, CPU_COUNT(&set));
  }
  return std::max(1u, std::thread::hardware_concurrency());
}

JWeightLoop::JResult JWeightLoop::run(const unsigned threads, const bool keep, const JProgress& progress) const
{
  return run(threads, keep, nullptr, progress);
}

JWeightLoop::JResult JWeightLoop::run(const unsigned threads, const JSink& sink, const JProgress& progress) const
{
  return run(threads, false, sink ? &sink : nullptr, progress);
}

JWeightLoop::JResult JWeightLoop::run(const unsigned threads, const bool keep, const JSink* const sink,
                                      const JProgress& progress) const
{
  JResult result;
  result.sums.files.resize(files.size());
  if (keep) {
    result.list.weights.resize(files.size());
    result.list.status.resize(files.size());
    for (std::size_t i = 0; i != files.size(); ++i) {
      result.list.weights[i].resize(static_cast<std::size_t>(files[i].entries));
      result.list.status[i].resize(static_cast<std::size_t>(files[i].entries));
    }
  }
  if (files.empty()) {
    return result;
  }

  const detail::JConfiguration& configured = detail::getConfiguration(configuration.c_str(), nullptr, nullptr);

  // the columns that the weighting reads, as JWeightColumn::getDefinitions chooses them
  JColumns columns;
  columns.all = options.fluxModel && dynamic_cast<const JOKRAV::JFluxModel*>(options.fluxModel.get()) == nullptr;
  columns.w_info = columns.all;
  for (const JWeightFile& file : files) {
    columns.w_info = columns.w_info || file.weighter == "Pelvaro";
    columns.particles = columns.particles || (options.hasFlux() && file.takesFlux);
    columns.positions = columns.positions || file.combination >= 0;
  }

  // At most a thread for every MINIMUM_TASK events: ROOT opens files one at a time, so that
  // threads that each open many small files wait for each other longer than they weigh.
  long long total = 0;
  for (const JWeightFile& file : files) {
    total += file.entries;
  }
  const unsigned wanted = static_cast<unsigned>(
      std::max(1LL, std::min<long long>(threads == 0 ? getNumberOfCores() : threads, total / MINIMUM_TASK)));
  const std::vector<JTask> tasks = getTasks(files, wanted);
  const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(wanted, tasks.size()));
  if (workers > 1) {
    ROOT::EnableThreadSafety();
  }

  std::vector<JWeightFileSums> sums(tasks.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::atomic<unsigned long long> fromBaskets{0};
  std::mutex lock;
  std::exception_ptr error;

  // For a sink: the weights of each task until those of the tasks before it are handed over.
  // A thread takes a task only a few tasks ahead of the first not handed over, so that the
  // weights held stay a few tasks' worth however many events there are.
  struct JPending {
    std::vector<double> weights;
    std::vector<int> status;
    bool done = false;
  };
  std::vector<JPending> pending(sink != nullptr ? tasks.size() : 0);
  std::size_t handed = 0;  // the tasks handed over, under the lock
  std::condition_variable handing;
  const std::size_t ahead = 4 * static_cast<std::size_t>(workers > 0 ? workers : 1);

  /// The next task of a thread; tasks.size() when there are no more (or the loop stops).
  const auto take = [&]() -> std::size_t {
    if (sink == nullptr) {
      return stop ? tasks.size() : next++;
    }
    std::unique_lock<std::mutex> guard(lock);
    const std::size_t i = next++;
    handing.wait(guard, [&] { return stop || i < handed + ahead; });
    return stop ? tasks.size() : i;
  };

  /// Hands over the weights of the tasks that are done and follow those handed over (under the lock).
  const auto hand = [&](const std::size_t i) {
    const std::lock_guard<std::mutex> guard(lock);
    pending[i].done = true;
    try {
      while (handed != tasks.size() && pending[handed].done && !stop) {
        JPending& done = pending[handed];
        const JTask& task = tasks[handed];
        (*sink)(task.file, task.first, done.weights.data(), done.status.data(), done.weights.size());
        done = JPending();
        done.done = true;
        ++handed;
      }
    } catch (...) {
      stop = true;
      handing.notify_all();
      throw;
    }
    handing.notify_all();
  };

  const auto work = [&]() {
    try {
      std::unique_ptr<JReader> reader;
      std::optional<JWeightSample> sample;
      unsigned long long done = 0;
      for (std::size_t i = take(); i < tasks.size(); i = take()) {
        const JTask& task = tasks[i];
        const JWeightFile& file = files[task.file];
        if (!reader || reader->getPath() != file.path) {
          reader.reset(new JReader(file, columns));
        }
        double* weights = nullptr;
        int* status = nullptr;
        if (keep) {
          weights = result.list.weights[task.file].data() + task.first;
          status = result.list.status[task.file].data() + task.first;
        } else if (sink != nullptr) {
          pending[i].weights.resize(static_cast<std::size_t>(task.last - task.first));
          pending[i].status.resize(static_cast<std::size_t>(task.last - task.first));
          weights = pending[i].weights.data();
          status = pending[i].status.data();
        }
        // a sample per task, as a slot of the data frame has one per range
        sample.emplace(detail::makeSample(configured, task.file, static_cast<unsigned long long>(task.first)));
        if (reader->weigh(task, *sample, sums[i], weights, status, progress, done, stop)) {
          fromBaskets += static_cast<unsigned long long>(task.last - task.first);
        }
        if (sink != nullptr) {
          hand(i);
        }
      }
      if (progress && done != 0) {
        progress(done);
      }
    } catch (...) {
      const std::lock_guard<std::mutex> guard(lock);
      if (!error) {
        error = std::current_exception();
      }
      stop = true;
      handing.notify_all();
    }
  };

  if (workers <= 1) {
    work();
  } else {
    std::vector<std::thread> pool;
    for (unsigned i = 0; i != workers; ++i) {
      pool.emplace_back(work);
    }
    for (std::thread& thread : pool) {
      thread.join();
    }
  }
  if (error) {
    std::rethrow_exception(error);
  }

  for (std::size_t i = 0; i != tasks.size(); ++i) {
    result.sums.files[tasks[i].file] += sums[i];
  }
  result.fromBaskets = fromBaskets;
  return result;
}

}  // namespace JDATAFRAME

namespace {

char* copyText(const char* text)
{
  const std::size_t size = std::strlen(text) + 1;
  char* const copy = static_cast<char*>(std::malloc(size));
  if (copy != nullptr) {
    std::memcpy(copy, text, size);
  }
  return copy;
}

}  // namespace

int jokrav_weigh_file(const char* const path, const char* const flux, const int threads, const long long threadsFrom,
                      jokrav_weights* const result)
{
  if (result == nullptr) {
    return 2;
  }
  *result = jokrav_weights{0, nullptr, nullptr, nullptr};
  try {
    JDATAFRAME::JWeightOptions options;
    if (flux != nullptr && *flux != '\0') {
      options.setFlux(flux);
    }
    const JDATAFRAME::JWeightLoop loop({path != nullptr ? path : ""}, options);
    const long long entries = loop.getFiles().front().entries;
    const unsigned n = threads >= 0 ? static_cast<unsigned>(threads) : entries >= threadsFrom ? 0u : 1u;
    const JDATAFRAME::JWeightLoop::JResult weighed = loop.run(n, true);
    const std::vector<double>& weights = weighed.list.weights.front();
    const std::vector<int>& status = weighed.list.status.front();
    const std::size_t size = weights.size();
    result->weights = static_cast<double*>(std::malloc(std::max<std::size_t>(size, 1) * sizeof(double)));
    result->status = static_cast<int*>(std::malloc(std::max<std::size_t>(size, 1) * sizeof(int)));
    if (result->weights == nullptr || result->status == nullptr) {
      throw std::bad_alloc();
    }
    std::copy(weights.begin(), weights.end(), result->weights);
    std::copy(status.begin(), status.end(), result->status);
    result->size = static_cast<long long>(size);
    return 0;
  } catch (const JLANG::JException& error) {
    jokrav_free_weights(result);
    result->error = copyText(error.what());
    return 1;
  } catch (const std::bad_alloc&) {
    jokrav_free_weights(result);
    result->error = copyText("out of memory");
  } catch (const std::exception& error) {
    jokrav_free_weights(result);
    result->error = copyText(error.what());
  } catch (...) {
    jokrav_free_weights(result);
    result->error = copyText("an unknown error");
  }
  return 2;
}

void jokrav_free_weights(jokrav_weights* const result)
{
  if (result == nullptr) {
    return;
  }
  std::free(result->weights);
  std::free(result->status);
  std::free(result->error);
  *result = jokrav_weights{0, nullptr, nullptr, nullptr};
}
