#ifndef TESTS_JLANG_JBARRIER_HH
#define TESTS_JLANG_JBARRIER_HH

#include <condition_variable>
#include <cstddef>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace JLANG {

/**
 * Barrier of a fixed number of threads: each `wait` blocks until all have arrived, so that
 * the threads of a concurrency test start their work at the same moment instead of one
 * after the other as they happen to be created.
 */
class JBarrier {
public:
  explicit JBarrier(const std::size_t count) : count(count) {}

  void wait()
  {
    std::unique_lock<std::mutex> lock(mutex);
    if (++arrived == count) {
      condition.notify_all();
    } else {
      condition.wait(lock, [this] { return arrived >= count; });
    }
  }

private:
  const std::size_t count;
  std::size_t arrived = 0;
  std::mutex mutex;
  std::condition_variable condition;
};

/**
 * Runs work(0), ..., work(numberOfThreads - 1) on as many threads, released together by a
 * barrier, and waits for all of them.
 */
inline void runTogether(const int numberOfThreads, const std::function<void(int)>& work)
{
  JBarrier barrier(numberOfThreads);
  std::vector<std::thread> threads;

  for (int thread = 0; thread != numberOfThreads; ++thread) {
    threads.emplace_back([&barrier, &work, thread] {
      barrier.wait();
      work(thread);
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
}

}  // namespace JLANG

#endif
