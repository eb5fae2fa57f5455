// Time of reading and converting hostile header texts, at N and 4N lines: text of many groups
// that never close, and lists of many elements converted into the generic header.  Each has a
// baseline of the same size in the same run (plain lines; the same list written as text), and
// the fitted complexity shows whether the time grows linearly.

#include <benchmark/benchmark.h>

#include <sstream>
#include <string>

#include "JOKrav/JHead.hh"

namespace {

std::string makeText(const std::string& line, const int n)
{
  std::string text;
  text.reserve((line.size() + 1) * static_cast<size_t>(n) + 12);
  for (int i = 0; i != n; ++i) {
    text += line;
    text += '\n';
  }
  return text + "end_event:\n";
}

void readText(benchmark::State& state, const std::string& line)
{
  const std::string text = makeText(line, static_cast<int>(state.range(0)));
  for (auto _ : state) {
    JOKRAV::JHead header;
    std::istringstream in(text);
    header.read(in);
    benchmark::DoNotOptimize(header.physics.data());
  }
  state.SetComplexityN(state.range(0));
}

/** N lines of a group that is never closed: each must end with its own line. */
void BM_ReadUnclosedGroups(benchmark::State& state) { readText(state, "physics: ("); }

/** Baseline: N plain lines. */
void BM_ReadPlainLines(benchmark::State& state) { readText(state, "physics: a"); }

JOKRAV::JHead makeList(const int n)
{
  JOKRAV::JHead header;
  header.physics.resize(static_cast<size_t>(n));
  for (int i = 0; i != n; ++i) {
    header.physics[static_cast<size_t>(i)].buffer = "e" + std::to_string(i);
  }
  header.push(&JOKRAV::JHead::physics);
  return header;
}

/** N list elements into the generic header: each gets the next free counter. */
void BM_CopyManyElements(benchmark::State& state)
{
  const JOKRAV::JHead header = makeList(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    Head generic;
    JOKRAV::copy(header, generic);
    benchmark::DoNotOptimize(generic.size());
  }
  state.SetComplexityN(state.range(0));
}

/** Baseline: the same N elements written as header text. */
void BM_WriteManyElements(benchmark::State& state)
{
  const JOKRAV::JHead header = makeList(static_cast<int>(state.range(0)));
  for (auto _ : state) {
    std::ostringstream out;
    header.write(out);
    benchmark::DoNotOptimize(out.str().size());
  }
  state.SetComplexityN(state.range(0));
}

}  // namespace

BENCHMARK(BM_ReadUnclosedGroups)->Arg(2000)->Arg(8000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadPlainLines)->Arg(2000)->Arg(8000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_CopyManyElements)->Arg(2000)->Arg(8000)->Complexity()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_WriteManyElements)->Arg(2000)->Arg(8000)->Complexity()->Unit(benchmark::kMillisecond);
