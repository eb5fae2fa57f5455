// The weights of event files by a compiled loop over their trees: ranges of entries weighed on
// threads of the loop's own, the same sums and weights as the column's; and its C interface.
#include "JDataFrame/JWeightLoop.hh"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <memory>
#include <mutex>
#include <new>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "TBranch.h"
#include "TError.h"
#include "TFile.h"
#include "TROOT.h"
#include "TTree.h"
#include "TTreeReader.h"
#include "TTreeReaderValue.h"

#include "JDataFrame/JWeightColumn.hh"
#include "JDataFrame/JWeightDetail.hh"
#include "JLang/JException.hh"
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

/// The readers of one file's event tree, for the columns that the weighting reads.
class JReader {
public:
  JReader(const JWeightFile& file, const JColumns& columns) : path(file.path)
  {
    in.reset(TFile::Open(path.c_str(), "READ"));
    tree = in && !in->IsZombie() ? in->Get<TTree>(file.tree.c_str()) : nullptr;
    if (tree == nullptr) {
      THROW(JException, path << ": its tree \"" << file.tree << "\" cannot be read.");
    }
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

  /// Weighs the entries of a task into the sums (and weights) of the task's file.
  void weigh(const JTask& task, const JWeightSample& sample, JWeightFileSums& total, double* weights, int* status,
             const JWeightLoop::JProgress& progress, unsigned long long& done, const std::atomic<bool>& stop)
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
      const JWeightResult result = sample.weigh();
      sums.add(result, entry);
      if (weights != nullptr) {
        weights[entry] = result.weight;
        status[entry] = result.status;
      }
      ++entry;
      if (++done == PROGRESS_EVERY) {
        if (progress) {
          progress(done);
        }
        done = 0;
        if (stop) {
          total = sums;
          return;
        }
      }
    }
    total = sums;
    const TTreeReader::EEntryStatus end = reader->GetEntryStatus();
    if (entry != task.last || (end != TTreeReader::kEntryBeyondEnd && end != TTreeReader::kEntryValid)) {
      THROW(JException, path << ": its events cannot be read from entry " << entry << " on (" << getReason() << ").");
    }
  }

  const std::string& getPath() const { return path; }

private:
  std::string path;
  std::unique_ptr<TFile> in;
  TTree* tree = nullptr;
  std::unique_ptr<TTreeReader> reader;
  std::optional<TTreeReaderValue<std::vector<double>>> w, w_info;
  std::optional<TTreeReaderValue<int>> primary;
  std::optional<TTreeReaderValue<std::vector<Particle>>> particles;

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

  const unsigned wanted = threads == 0 ? getNumberOfCores() : threads;
  const std::vector<JTask> tasks = getTasks(files, wanted);
  const unsigned workers = static_cast<unsigned>(std::min<std::size_t>(wanted, tasks.size()));
  if (workers > 1) {
    ROOT::EnableThreadSafety();
  }

  std::vector<JWeightFileSums> sums(tasks.size());
  std::atomic<std::size_t> next{0};
  std::atomic<bool> stop{false};
  std::mutex lock;
  std::exception_ptr error;

  const auto work = [&]() {
    try {
      std::unique_ptr<JReader> reader;
      std::optional<JWeightSample> sample;
      unsigned long long done = 0;
      for (std::size_t i = next++; i < tasks.size() && !stop; i = next++) {
        const JTask& task = tasks[i];
        const JWeightFile& file = files[task.file];
        if (!reader || reader->getPath() != file.path) {
          reader.reset(new JReader(file, columns));
        }
        // a sample per task, as a slot of the data frame has one per range
        sample.emplace(detail::makeSample(configured, task.file, static_cast<unsigned long long>(task.first)));
        reader->weigh(task, *sample, sums[i], keep ? result.list.weights[task.file].data() : nullptr,
                      keep ? result.list.status[task.file].data() : nullptr, progress, done, stop);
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
