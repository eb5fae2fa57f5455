// The first reflective use of the header classes, from several threads at once.  Each test
// runs in a process of its own, so that the class descriptions and layouts are looked up for
// the first time while the threads are inside the library together.
#include <gtest/gtest.h>

#include <atomic>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "TROOT.h"

#include "JOKrav/JHead.hh"

using namespace JOKRAV;

namespace {

const char* const TEXT =
    "start_run: 7\n"
    "UUID: 5d2a8f3e-1c4b-4e6a-9f7d-2b8c0e1a3f45\n"
    "XSecFile: xsec.root\n"
    "drawing: surface\n"
    "detector: bRelGan geometry.detx\n"
    "muon_desc_file: muons.txt\n"
    "target: rock\n"
    "physics: bRelGan 4.2 (deep inelastic)\n"
    "simul: bRelGan 4.2 2026-11-30 08:15:00\n"
    "cut_primary: 1 2 -1 1\n"
    "cut_seamuon: 3 4 -1 1\n"
    "cut_in: 5 6 -1 1\n"
    "cut_nu: 100 1e+08 -1 1\n"
    "spectrum: 1.4\n"
    "can: -117.2 139.5 205.7\n"
    "fixedcan: 1 2 3 4 5\n"
    "genvol: -117.2 539.5 705.7 8.4e+08 123456789\n"
    "coord_origin: 1 2 3\n"
    "tolvancut: 1 2\n"
    "norma: 1.5 1000\n"
    "livetime: 3600 60\n"
    "seabottom: -2500\n"
    "depth: 2000\n"
    "DAQ: 12.5\n"
    "K40: 13.5\n"
    "tgen: 31556952\n"
    "time_interval: 1 2\n"
    "primary: 14\n"
    "flux: 14 atmospheric a.dat b.dat\n"
    "calibration: dynamical\n"
    "end_event:\n";

/** Releases the threads that wait on it all at once, when the last of them has arrived. */
class JStartLine {
public:
  explicit JStartLine(const int n) : waiting(n) {}

  void arriveAndWait()
  {
    --waiting;
    while (waiting.load() > 0) {
      std::this_thread::yield();
    }
  }

private:
  std::atomic<int> waiting;
};

/** The text of a header after reading, writing and converting it both ways. */
std::string roundTrip()
{
  std::istringstream in(TEXT);
  JHead header;
  in >> header;
  Head generic;
  copy(header, generic);
  const JHead converted(generic);
  std::ostringstream out;
  converted.print(out);
  header.write(out);
  return out.str();
}

/** Threads that make their first reflective use of the header classes together all see the same text. */
void firstUseFromThreads()
{
  const int numberOfThreads = 8;
  JStartLine start(numberOfThreads);
  std::vector<std::string> results(numberOfThreads);
  std::vector<std::thread> threads;
  for (int i = 0; i != numberOfThreads; ++i) {
    threads.emplace_back([&, i]() {
      start.arriveAndWait();
      results[i] = roundTrip();
    });
  }
  for (std::thread& thread : threads) {
    thread.join();
  }
  const std::string expected = roundTrip();
  EXPECT_NE(expected.find("calibration: dynamical\n"), std::string::npos) << expected;
  for (const std::string& result : results) {
    EXPECT_EQ(result, expected);
  }
}

}  // namespace

TEST(HeadFirstUse, ThreadsWithThreadSafety)
{
  ROOT::EnableThreadSafety();
  firstUseFromThreads();
}

TEST(HeadFirstUse, ThreadsWithoutThreadSafety) { firstUseFromThreads(); }
