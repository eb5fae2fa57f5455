// Cost of reading, writing and converting a run header, and of the member lookup on which
// they rest: the cached lookup of the reflective layer beside a plain walk of ROOT's lists
// (the baseline, what every lookup would cost without the cache).

#include <benchmark/benchmark.h>

#include <uuid/uuid.h>

#include <cstring>
#include <memory>
#include <sstream>
#include <string>

#include "TClass.h"
#include "TDataMember.h"
#include "TList.h"

#include "JOKrav/JHead.hh"
#include "JROOT/JRootClass.hh"

namespace {

const char* const TEXT =
    "start_run: 1234\n"
    "XSecFile: xsec/total_cross_sections.root\n"
    "detector: geometry/detector_v2.detx\n"
    "physics: bRelGan 4.2 (deep inelastic and quasi-elastic scattering)\n"
    "simul: bRelGan 4.2 2026-11-30 08:15:00\n"
    "simul: photon-tracker 1.7 2026-12-01 14:02:11\n"
    "cut_nu: 100 1e+08 -1 1\n"
    "spectrum: 1.4\n"
    "can: -117.2 139.5 205.7\n"
    "genvol: -117.2 539.5 705.7 8.4e+08 123456789\n"
    "coord_origin: 0 0 0\n"
    "tgen: 31556952\n"
    "flux: 14 atmospheric flux_nu_mu.dat flux_anti_nu_mu.dat\n"
    "flux: 12 atmospheric flux_nu_e.dat flux_anti_nu_e.dat\n"
    "seed: 20261222\n"
    "end_event:\n";

const char* const TAGS[] = {"start_run", "physics", "cut_nu", "genvol", "flux", "end_event", "seed"};

JOKRAV::JHead makeHeader()
{
  std::istringstream in(TEXT);
  JOKRAV::JHead header;
  in >> header;
  return header;
}

/** Baseline: the member of a name, by a walk of ROOT's list of data members. */
const TDataMember* findByWalk(TClass& c, const char* name)
{
  std::unique_ptr<TIterator> i(c.GetListOfDataMembers(false)->MakeIterator());
  while (TObject* object = i->Next()) {
    if (std::strcmp(object->GetName(), name) == 0) {
      return static_cast<const TDataMember*>(object);
    }
  }
  return nullptr;
}

void BM_LookupWalk(benchmark::State& state)
{
  TClass& c = *JOKRAV::JHead::Class();
  for (auto _ : state) {
    for (const char* tag : TAGS) {
      const TDataMember* member = findByWalk(c, tag);
      benchmark::DoNotOptimize(member != nullptr ? TDictionary::GetDictionary(member->GetTypeName()) : nullptr);
    }
  }
}
BENCHMARK(BM_LookupWalk);

void BM_LookupCached(benchmark::State& state)
{
  const JOKRAV::JHead header;
  const JROOT::JRootWritableClass root(header);
  for (auto _ : state) {
    for (const char* tag : TAGS) {
      benchmark::DoNotOptimize(root.findDataMember(tag));
    }
  }
}
BENCHMARK(BM_LookupCached);

void BM_Read(benchmark::State& state)
{
  for (auto _ : state) {
    std::istringstream in(TEXT);
    JOKRAV::JHead header;
    in >> header;
    benchmark::DoNotOptimize(header);
  }
}
BENCHMARK(BM_Read);

void BM_Write(benchmark::State& state)
{
  const JOKRAV::JHead header = makeHeader();
  for (auto _ : state) {
    std::ostringstream out;
    out << header;
    benchmark::DoNotOptimize(out.str());
  }
}
BENCHMARK(BM_Write);

void BM_CopyToGeneric(benchmark::State& state)
{
  const JOKRAV::JHead header = makeHeader();
  for (auto _ : state) {
    Head generic;
    JOKRAV::copy(header, generic);
    benchmark::DoNotOptimize(generic);
  }
}
BENCHMARK(BM_CopyToGeneric);

void BM_CopyFromGeneric(benchmark::State& state)
{
  Head generic;
  JOKRAV::copy(makeHeader(), generic);
  for (auto _ : state) {
    JOKRAV::JHead header(generic);
    benchmark::DoNotOptimize(header);
  }
}
BENCHMARK(BM_CopyFromGeneric);

// Constructing a header (its identifier drawn from the per-thread buffer of random bits)
// beside drawing one identifier with libuuid for each, as headers were made before.
void BM_Construct(benchmark::State& state)
{
  for (auto _ : state) {
    JOKRAV::JHead header;
    benchmark::DoNotOptimize(header);
  }
}
BENCHMARK(BM_Construct);

void BM_ConstructBaselineLibuuid(benchmark::State& state)
{
  for (auto _ : state) {
    uuid_t uuid;
    uuid_generate_random(uuid);
    benchmark::DoNotOptimize(uuid);
  }
}
BENCHMARK(BM_ConstructBaselineLibuuid);

}  // namespace
