// Different headers read, written and converted on different threads at the same time.
#include <gtest/gtest.h>

#include <atomic>
#include <iomanip>
#include <mutex>
#include <sstream>
#include <string>

#include "TROOT.h"

#include "JOKrav/JHead.hh"
#include "tests/JLang/JBarrier.hh"

using namespace JOKRAV;

namespace {

/** A header of its own for each thread and iteration. */
JHead makeHeader(const int thread, const int iteration)
{
  JHead h;
  h.start_run.run_id = thread * 100000 + iteration;
  for (int i = 0; i != 12; ++i) {
    physics p;
    p.buffer = "t" + std::to_string(thread) + " e" + std::to_string(i);
    h.physics.push_back(p);
  }
  h.push(&JHead::physics);
  h.livetime.numberOfSeconds = 3600.123456789 + thread + iteration / 7.0;
  h.livetime.errorOfSeconds = 1.0 / (iteration + 3);
  h.push(&JHead::livetime);
  h.cut_nu = cut_nu(thread, 1e8, -1, 1);
  h.push(&JHead::cut_nu);
  h.coord_origin = coord_origin(iteration, thread, 0.1);
  h.push(&JHead::coord_origin);
  h["seed"] = std::to_string(iteration);
  return h;
}

std::string printOf(const JHead& header)
{
  std::ostringstream out;
  out << std::setprecision(17);
  header.print(out);
  return out.str();
}

}  // namespace

TEST(HeadThreads, ReadWriteAndConvertConcurrently)
{
  ROOT::EnableThreadSafety();

  // Released together, every thread meets the first use of the class descriptions at
  // once and then keeps reading and writing while the others do.
  const int numberOfThreads = 8;
  const int numberOfIterations = 300;
  std::atomic<int> failures{0};
  std::mutex mutex;
  std::string firstFailure;

  const auto fail = [&](const std::string& what) {
    if (failures++ == 0) {
      const std::lock_guard<std::mutex> lock(mutex);
      firstFailure = what;
    }
  };

  const auto work = [&](const int thread) {
    for (int i = 0; i != numberOfIterations && failures == 0; ++i) {
      const JHead original = makeHeader(thread, i);
      const std::string expected = printOf(original);

      // text: write with full precision, read back
      std::stringstream text;
      text << std::setprecision(17) << original;
      JHead read;
      text >> read;
      read["seed"] = original.at("seed");  // write leaves out tags that name no member
      if (text.fail() || printOf(read) != expected) {
        fail("text round trip, thread " + std::to_string(thread) + ":\n" + text.str());
        continue;
      }

      // generic and back
      Head generic;
      copy(original, generic);
      const JHead converted(generic);
      if (generic.at("physics_11") != " t" + std::to_string(thread) + " e11" || printOf(converted) != expected) {
        fail("conversion, thread " + std::to_string(thread) + ":\n" + printOf(converted));
        continue;
      }

      if (!(converted == original) || !(generic == original)) {
        fail("comparison, thread " + std::to_string(thread));
      }
    }
  };

  JLANG::runTogether(numberOfThreads, work);
  EXPECT_EQ(failures, 0) << firstFailure;
}
