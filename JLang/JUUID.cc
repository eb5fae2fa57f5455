// Random bits for identifiers, drawn from the system's random source in bulk.
#include "JLang/JUUID.hh"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <string>

#include <pthread.h>
#include <sys/random.h>

namespace JLANG {

namespace {

/// Forks so far: a buffer filled before a fork is not used after it (the child would repeat the parent's bits).
std::atomic<unsigned long> forks{0};

void countFork() { forks.fetch_add(1, std::memory_order_relaxed); }

/** Per-thread buffer of random bytes. */
struct JRandomBuffer {
  static constexpr std::size_t SIZE = 4096;
  unsigned char bytes[SIZE];
  std::size_t used = SIZE;       ///< bytes taken; SIZE: empty
  unsigned long generation = 0;  ///< forks when it was filled

  void fill()
  {
    std::size_t filled = 0;
    while (filled != SIZE) {
      const ssize_t n = ::getrandom(bytes + filled, SIZE - filled, 0);
      if (n < 0) {
        if (errno == EINTR) {
          continue;
        }
        throw std::runtime_error(std::string("JUUID: no random bits from the system: ") + std::strerror(errno));
      }
      filled += static_cast<std::size_t>(n);
    }
    used = 0;
  }
};

}  // namespace

void JUUID::getRandomBytes(unsigned char* out, std::size_t n)
{
  static std::once_flag registered;
  std::call_once(registered, [] { ::pthread_atfork(nullptr, nullptr, &countFork); });

  thread_local JRandomBuffer buffer;
  const unsigned long generation = forks.load(std::memory_order_relaxed);
  if (buffer.generation != generation) {
    buffer.used = JRandomBuffer::SIZE;  // filled before a fork: discarded
    buffer.generation = generation;
  }
  while (n != 0) {
    if (buffer.used == JRandomBuffer::SIZE) {
      buffer.fill();
    }
    const std::size_t take = std::min(n, JRandomBuffer::SIZE - buffer.used);
    std::memcpy(out, buffer.bytes + buffer.used, take);
    // The bytes given out are not kept: a copy of this thread's memory shows none of them.
    std::memset(buffer.bytes + buffer.used, 0, take);
    buffer.used += take;
    out += take;
    n -= take;
  }
}

}  // namespace JLANG
