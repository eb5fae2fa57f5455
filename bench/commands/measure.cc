// Runs a program and writes to RESULT its exit status (-1 when it did not exit), the seconds
// from its start to its exit and its peak resident memory in KiB (ru_maxrss of wait4), on one
// line.  bench_Commands runs every command through it: a process keeps the peak memory of the
// process it was forked from across exec, so that a program started by the benchmark itself
// would show at least the benchmark's own memory; started from this small program, it shows
// its own.  Standard input, output and error are the program's.
//
//   measure RESULT PROGRAM [ARGUMENT...]
//
// Exit status: 0 the result written; 2 bad usage, or the program could not be started.

#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

extern char** environ;

int main(int argc, char** argv)
{
  if (argc < 3) {
    std::fprintf(stderr, "usage: measure RESULT PROGRAM [ARGUMENT...]\n");
    return 2;
  }
  const auto start = std::chrono::steady_clock::now();
  pid_t pid;
  if (posix_spawn(&pid, argv[2], nullptr, nullptr, argv + 2, environ) != 0) {
    std::perror(argv[2]);
    return 2;
  }
  int status = 0;
  struct rusage usage {};
  if (wait4(pid, &status, 0, &usage) != pid) {
    std::perror("measure: wait4");
    return 2;
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  std::FILE* out = std::fopen(argv[1], "w");
  if (out == nullptr) {
    std::perror(argv[1]);
    return 2;
  }
  std::fprintf(out, "%d %.9f %ld\n", WIFEXITED(status) ? WEXITSTATUS(status) : -1, seconds, usage.ru_maxrss);
  return std::fclose(out) == 0 ? 0 : 2;
}
