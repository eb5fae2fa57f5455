// Reading, writing, printing and converting a run header, each beside hand-written baselines
// in the same run (see JHeadBaseline.hh), on the header text of this folder and on a full
// header with every record type; the memory of many reads; and the cold start of a process.
//
// Names are <case>/<text>/<variant>: scripts/bench.sh divides the time of the variant
// "library" by that of every other variant of the same case and text.
//
// Before any timing, the program checks that the library and every baseline give the same
// result (every field bit for bit, every map text, every written character) and exits with
// status 1 when they do not.

#include <benchmark/benchmark.h>

#include <malloc.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iostream>
#include <sstream>
#include <string>
#include <vector>

#include "TFile.h"

#include "JHeadBaseline.hh"
#include "JOKrav/JHead.hh"

// POSIX leaves this declaration to the program. BM_ColdStart hands it to posix_spawn, so that the
// started programs inherit this environment.
extern char** environ;

namespace {

using JOKRAV::JHead;

/** The header text of the benchmarks of this folder. */
const char* const BENCH_TEXT =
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

/** A full header: every record type, three physics, two simul and two flux lines. */
const char* const FULL_TEXT =
    "start_run: 48213\n"
    "UUID: 5d2a8f3e-1c4b-4e6a-9f7d-2b8c0e1a3f45\n"
    "XSecFile: xsec/total_cross_sections_v3.root\n"
    "drawing: Volume\n"
    "detector: bRelGan geometry/detector_v2.detx\n"
    "muon_desc_file: muons/descriptors.txt\n"
    "target: sea water\n"
    "physics: bRelGan 4.2 (deep inelastic and quasi-elastic scattering)\n"
    "physics: photon-tracker 1.7 190703 scattering=0.5\n"
    "physics: light-propagation 3.1 absorption table 2026-02\n"
    "simul: bRelGan 4.2 2026-11-30 08:15:00\n"
    "simul: photon-tracker 1.7 2026-12-01 14:02:11\n"
    "calibration: dynamical\n"
    "cut_primary: 10 1e+07 -1 1\n"
    "cut_seamuon: 1 1e+06 0 1\n"
    "cut_in: 10 1e+07 -1 0.25\n"
    "cut_nu: 100 1e+08 -1 1\n"
    "spectrum: -1.4\n"
    "can: -117.2 139.5 205.7\n"
    "fixedcan: 0.5 -0.25 -117.2 139.5 205.7\n"
    "genvol: -117.2 539.5 705.7 8.4e+08 123456789\n"
    "coord_origin: 457.8 574.3 0\n"
    "tolvancut: 0.025 100\n"
    "norma: 1.25e+11 5e+07\n"
    "livetime: 3600.5 60.25\n"
    "seabottom: -2440\n"
    "depth: 2475.5\n"
    "DAQ: 14400\n"
    "K40: 14400.5\n"
    "tgen: 31556952\n"
    "time_interval: 1.7e+09 1.700003e+09\n"
    "primary: 14\n"
    "flux: 14 atmospheric flux_nu_mu.dat flux_anti_nu_mu.dat\n"
    "flux: 12 atmospheric flux_nu_e.dat flux_anti_nu_e.dat\n"
    "end_event:\n";

// One input text; the name becomes the middle part of the benchmark names.
struct JText {
  const char* name;
  std::string text;
};

// The order matters: BM_Memory takes the last entry as the full header. The static vector lives
// until the program ends, so references into it stay valid.
const std::vector<JText>& getTexts()
{
  static const std::vector<JText> texts{{"bench", BENCH_TEXT}, {"full", FULL_TEXT}};
  return texts;
}

/** The header that every read starts from: a fixed identifier of its own, the map holding "UUID". */
const JHead& getPrototype()
{
  // Built once, so the identifier is drawn once and copied into every read. With a new header per
  // read, the identifiers would differ where the text has no UUID line, as in BENCH_TEXT, and the
  // comparison of fingerprints would fail.
  static const JHead prototype;
  return prototype;
}

/** Output stream buffer that appends to a string, which keeps its storage between runs. */
class JStringSink : public std::streambuf {
public:
  std::string text;

protected:
  // The class sets no put area, so a single character written to the stream ends up here. An eof
  // argument carries no character and appends nothing; not_eof turns it into another value,
  // because returning eof would signal failure.
  int_type overflow(const int_type c) override
  {
    if (!traits_type::eq_int_type(c, traits_type::eof())) {
      text.push_back(traits_type::to_char_type(c));
    }
    return traits_type::not_eof(c);
  }

  // Takes a block in one append; the inherited version may pass it on character by character.
  std::streamsize xsputn(const char* s, const std::streamsize n) override
  {
    text.append(s, static_cast<std::size_t>(n));
    return n;
  }
};

// --- The operations, library and baselines ----------------------------------------------

void readLibrary(const std::string& text, JHead& header)
{
  // Buffer and stream are new for each call, so no error state is carried over. BM_Read reuses its
  // stream and has to clear it instead.
  JBENCH::JMemoryBuffer buffer;
  buffer.set(text);
  std::istream in(&buffer);
  in >> header;
}

// Untimed counterpart of BM_Read, used by the checks and to prepare inputs. A variant other than
// "library" and "from_chars" takes the last branch, the stream scanner.
JHead readWith(const std::string& text, const std::string& variant)
{
  JHead header(getPrototype());
  if (variant == "library") {
    readLibrary(text, header);
  } else if (variant == "from_chars") {
    // The braces matter: with round brackets around the argument this line would declare a
    // function, not an object.
    JBENCH::JCharsScanner none{std::string_view()};
    JBENCH::readText(text, header, none);
  } else {
    JBENCH::JStreamScanner scanner;
    JBENCH::readText(text, header, scanner);
  }
  return header;
}

// With print set, the library variant calls print() instead of write(), and the baselines get the
// same flag. "to_chars" fills a string directly; the other two go through an ostream on a
// JStringSink, new for each call, so its format settings are the defaults.
std::string writeWith(const JHead& header, const std::string& variant, const bool print)
{
  if (variant == "to_chars") {
    std::string text;
    JBENCH::JCharsPrinter printer(text, 6);
    JBENCH::writeText(header, printer, print);
    return text;
  }
  JStringSink sink;
  std::ostream out(&sink);
  if (variant == "library") {
    print ? header.print(out) : header.write(out);
  } else {
    JBENCH::JStreamPrinter printer(out);
    JBENCH::writeText(header, printer, print);
  }
  return sink.text;
}

// Only "library" uses JOKRAV::copy; any other name selects the one hand-written baseline.
Head toGenericWith(const JHead& header, const std::string& variant)
{
  Head generic;
  if (variant == "library") {
    JOKRAV::copy(header, generic);
  } else {
    JBENCH::writeGeneric(header, generic);
  }
  return generic;
}

// Shared starting point of the conversions from the generic header. Whatever a conversion leaves
// untouched is then equal for the library and the baselines, and building this header is not part
// of the measured time.
const JHead& getEmpty()
{
  static const JHead empty{Head()};
  return empty;
}

// Untimed counterpart of BM_FromGeneric. The two baselines run the same readGeneric and differ
// only in the scanner they pass.
JHead fromGenericWith(const Head& generic, const std::string& variant)
{
  JHead header(getEmpty());
  if (variant == "library") {
    JOKRAV::copy(generic, header);
  } else if (variant == "from_chars") {
    JBENCH::JCharsScanner none{std::string_view()};
    JBENCH::readGeneric(generic, header, none);
  } else {
    JBENCH::JStreamScanner scanner;
    JBENCH::readGeneric(generic, header, scanner);
  }
  return header;
}

// --- The checks ----------------------------------------------------------------------------

bool report(const bool same, const std::string& what, const std::string& a, const std::string& b)
{
  // Expects the library's result in a and the baseline's in b, as the labels are fixed. Returns
  // the verdict so that the caller can accumulate it.
  if (!same) {
    std::cerr << "bench_HeadText: " << what << " differ:\n--- library\n" << a << "--- baseline\n" << b << '\n';
  }
  return same;
}

// One line per entry, for comparison and for the message. The brackets make empty values and outer
// spaces visible: key "drawing" with value "Volume" gives "drawing=[Volume]".
std::string textOf(const Head& generic)
{
  std::string text;
  for (const Head::value_type& entry : generic) {
    text += entry.first + "=[" + entry.second + "]\n";
  }
  return text;
}

/** Whether every baseline gives what the library gives, for every text and case. */
bool checkBaselines()
{
  // Accumulated with &=, which does not short-circuit, so one run reports all the differences and
  // not just the first.
  bool ok = true;
  for (const JText& text : getTexts()) {
    const JHead header = readWith(text.text, "library");
    const std::string expected = JBENCH::fingerprint(header);
    for (const char* variant : {"from_chars", "istream"}) {
      ok &= report(JBENCH::fingerprint(readWith(text.text, variant)) == expected,
                   std::string("read of ") + text.name + " by " + variant, expected,
                   JBENCH::fingerprint(readWith(text.text, variant)));
    }
    // The header read by the library feeds every writer, so a difference here comes from the
    // writing and not from the reading.
    for (const bool print : {false, true}) {
      const std::string written = writeWith(header, "library", print);
      for (const char* variant : {"ostream", "to_chars"}) {
        const std::string other = writeWith(header, variant, print);
        ok &= report(other == written, std::string(print ? "print" : "write") + " of " + text.name + " by " + variant,
                     written, other);
      }
    }
    const Head generic = toGenericWith(header, "library");
    const Head other = toGenericWith(header, "to_chars");
    ok &= report(textOf(other) == textOf(generic), std::string("generic form of ") + text.name, textOf(generic),
                 textOf(other));
    // The baselines are compared with the library's own conversion of the same map, not with the
    // header from before the conversion.
    const std::string converted = JBENCH::fingerprint(fromGenericWith(generic, "library"));
    for (const char* variant : {"from_chars", "istream"}) {
      const std::string back = JBENCH::fingerprint(fromGenericWith(generic, variant));
      ok &= report(back == converted, std::string("typed form of the generic ") + text.name + " by " + variant,
                   converted, back);
    }
  }
  return ok;
}

// --- The benchmarks ------------------------------------------------------------------------

void BM_Read(benchmark::State& state, const std::string& text, const std::string& variant)
{
  // Scanner, buffer and stream are made before the loop, so their construction is not timed.
  JBENCH::JStreamScanner scanner;
  JBENCH::JMemoryBuffer buffer;
  std::istream in(&buffer);
  for (auto _ : state) {
    // Copying the prototype is timed, equally for all the variants, so it is a constant part of
    // each side of the ratios.
    JHead header(getPrototype());
    if (variant == "library") {
      buffer.set(text);
      // The previous read can leave eof or fail bits set, with which the next extraction would
      // read nothing.
      in.clear();
      in >> header;
    } else if (variant == "from_chars") {
      JBENCH::JCharsScanner none{std::string_view()};
      JBENCH::readText(text, header, none);
    } else {
      JBENCH::readText(text, header, scanner);
    }
    benchmark::DoNotOptimize(header);
  }
}

// The header is read once, by the library, for every variant. Targets and printers are made before
// the loop and reused, so the loop measures mainly the formatting and not the set-up of streams or
// the growth of strings.
void BM_Write(benchmark::State& state, const std::string& text, const std::string& variant, const bool print)
{
  const JHead header = readWith(text, "library");
  JStringSink sink;
  std::ostream out(&sink);
  JBENCH::JStreamPrinter streamPrinter(out);
  std::string chars;
  JBENCH::JCharsPrinter charsPrinter(chars, 6);
  for (auto _ : state) {
    if (variant == "to_chars") {
      chars.clear();
      JBENCH::writeText(header, charsPrinter, print);
      benchmark::DoNotOptimize(chars.data());
    } else {
      // The sink only appends, so without this the text would grow with each iteration. Clearing
      // keeps the storage for the next one.
      sink.text.clear();
      if (variant == "library") {
        print ? header.print(out) : header.write(out);
      } else {
        JBENCH::writeText(header, streamPrinter, print);
      }
      benchmark::DoNotOptimize(sink.text.data());
    }
  }
}

void BM_ToGeneric(benchmark::State& state, const std::string& text, const std::string& variant)
{
  const JHead header = readWith(text, "library");
  for (auto _ : state) {
    // A new map for each iteration: creating and freeing its entries is part of the measured time.
    Head generic;
    if (variant == "library") {
      JOKRAV::copy(header, generic);
    } else {
      JBENCH::writeGeneric(header, generic);
    }
    benchmark::DoNotOptimize(generic);
  }
}

void BM_FromGeneric(benchmark::State& state, const std::string& text, const std::string& variant)
{
  // The input is made by the library whatever the variant, so that all of them convert the same
  // map.
  const Head generic = toGenericWith(readWith(text, "library"), "library");
  JBENCH::JStreamScanner scanner;
  for (auto _ : state) {
    JHead header(getEmpty());
    if (variant == "library") {
      JOKRAV::copy(generic, header);
    } else if (variant == "from_chars") {
      JBENCH::JCharsScanner none{std::string_view()};
      JBENCH::readGeneric(generic, header, none);
    } else {
      JBENCH::readGeneric(generic, header, scanner);
    }
    benchmark::DoNotOptimize(header);
  }
}

/** Peak resident memory and heap in use after 1,000 and after 100,000 reads of the full header. */
void BM_Memory(benchmark::State& state)
{
  const std::string& text = getTexts().back().text;
  double rss1000 = 0;
  double rss = 0;
  double heap1000 = 0;
  double heap = 0;
  for (auto _ : state) {
    // All the reads happen within one benchmark iteration; the registration fixes the number of
    // iterations at 1.
    for (int i = 1; i <= 100000; ++i) {
      // Freed at the end of each turn but alive at both sampling points, so it counts equally in
      // both samples, and heap growth points to memory kept between reads.
      JHead header(getPrototype());
      readLibrary(text, header);
      benchmark::DoNotOptimize(header);
      if (i == 1000 || i == 100000) {
        // ru_maxrss is the peak of the whole process, in kB on Linux. It includes the checks and
        // any benchmarks run earlier and can't fall. The heap figure adds the bytes in use in the
        // malloc arenas (uordblks) to those in mapped blocks (hblkhd), and it can fall.
        rusage usage;
        getrusage(RUSAGE_SELF, &usage);
        const struct mallinfo2 info = mallinfo2();
        (i == 1000 ? rss1000 : rss) = static_cast<double>(usage.ru_maxrss);
        (i == 1000 ? heap1000 : heap) = static_cast<double>(info.uordblks + info.hblkhd);
      }
    }
  }
  state.counters["peak_rss_kB_at_1000"] = rss1000;
  // Relative to the sample at 1,000 reads, by which time first-use allocations are made: 50000 kB
  // rising to 50500 kB gives 1 %.
  state.counters["peak_rss_growth_%"] = 100.0 * (rss - rss1000) / rss1000;
  state.counters["heap_B_at_1000"] = heap1000;
  state.counters["heap_growth_%"] = 100.0 * (heap - heap1000) / heap1000;
}

// --- Cold start ----------------------------------------------------------------------------

struct JColdStart {
  // Empty until prepareColdStart has made the folder; removeColdStart relies on this.
  std::string folder;
  // The path of the text file, not the text itself.
  std::string headerText;
  std::string rootFile;
};

// State shared by prepareColdStart, which fills it, registerBenchmarks, which copies the paths,
// and removeColdStart, which deletes the files.
JColdStart& getColdStart()
{
  static JColdStart files;
  return files;
}

/** Writes the inputs of the cold-start programs into a folder of its own. */
bool prepareColdStart()
{
  const char* tmp = std::getenv("TMPDIR");
  std::string pattern = std::string(tmp != nullptr && *tmp != '\0' ? tmp : "/tmp") + "/bench_HeadText.XXXXXX";
  // mkdtemp replaces the six X in place, so it needs a writable string, which afterwards holds the
  // name of the new folder.
  if (mkdtemp(pattern.data()) == nullptr) {
    return false;
  }
  JColdStart& files = getColdStart();
  files.folder = pattern;
  files.headerText = files.folder + "/header.txt";
  files.rootFile = files.folder + "/header.root";
  // The temporary stream is destroyed at the end of this statement, which flushes and closes the
  // file before a program reads it.
  std::ofstream(files.headerText) << FULL_TEXT;
  Head generic;
  JOKRAV::copy(readWith(FULL_TEXT, "library"), generic);
  TFile file(files.rootFile.c_str(), "RECREATE");
  // Stores the same header in generic form under the key "header", as the input of the ROOT
  // program.
  file.WriteObject(&generic, "header");
  file.Close();
  return true;
}

void removeColdStart()
{
  const JColdStart& files = getColdStart();
  // Files first, since rmdir only removes an empty folder.
  if (!files.folder.empty()) {
    std::remove(files.headerText.c_str());
    std::remove(files.rootFile.c_str());
    rmdir(files.folder.c_str());
  }
}

/** Time from the start of a program to its end, which is the end of its first read. */
void BM_ColdStart(benchmark::State& state, const std::string& program, const std::string& input)
{
  for (auto _ : state) {
    // Built before the clock starts. The list must end with a null pointer, and the casts only
    // satisfy the signature of posix_spawn.
    std::vector<char*> argv{const_cast<char*>(program.c_str()), const_cast<char*>(input.c_str()), nullptr};
    const auto start = std::chrono::steady_clock::now();
    pid_t pid;
    int status = 0;
    // The order matters: pid is only valid after a successful spawn, and status only after waitpid
    // returned that pid. A program killed by a signal counts as failed, like one with a non-zero
    // exit status.
    if (posix_spawn(&pid, program.c_str(), nullptr, nullptr, argv.data(), environ) != 0 ||
        waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) {
      state.SkipWithError(("cold start of " + program + " failed").c_str());
      break;
    }
    const auto stop = std::chrono::steady_clock::now();
    // Only used because the registration asks for UseManualTime; the work is done in another
    // process, so this one's CPU time would not show it.
    state.SetIterationTime(std::chrono::duration<double>(stop - start).count());
  }
}

// Builds names such as "read/full/from_chars" and "print/bench/to_chars". Must run after
// prepareColdStart, because the cold-start paths are copied here.
void registerBenchmarks()
{
  for (const JText& text : getTexts()) {
    const std::string name = text.name;
    for (const char* variant : {"library", "from_chars", "istream"}) {
      benchmark::RegisterBenchmark(("read/" + name + "/" + variant).c_str(), BM_Read, text.text, variant);
    }
    for (const bool print : {false, true}) {
      for (const char* variant : {"library", "ostream", "to_chars"}) {
        benchmark::RegisterBenchmark(((print ? "print/" : "write/") + name + "/" + variant).c_str(), BM_Write,
                                     text.text, variant, print);
      }
    }
    for (const char* variant : {"library", "to_chars"}) {
      benchmark::RegisterBenchmark(("copy_to_generic/" + name + "/" + variant).c_str(), BM_ToGeneric, text.text,
                                   variant);
    }
    for (const char* variant : {"library", "from_chars", "istream"}) {
      benchmark::RegisterBenchmark(("copy_from_generic/" + name + "/" + variant).c_str(), BM_FromGeneric, text.text,
                                   variant);
    }
  }
  // One iteration already holds 100,000 reads, so the library must not choose a count of its own.
  benchmark::RegisterBenchmark("memory/100000_reads", BM_Memory)->Iterations(1)->Unit(benchmark::kMillisecond);
  const JColdStart& files = getColdStart();
  benchmark::RegisterBenchmark("cold_start/full/library", BM_ColdStart, std::string(JOKRAV_COLDSTART_LIBRARY),
                               files.headerText)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
  benchmark::RegisterBenchmark("cold_start/full/root", BM_ColdStart, std::string(JOKRAV_COLDSTART_ROOT),
                               files.rootFile)
      ->UseManualTime()
      ->Unit(benchmark::kMillisecond);
}

}  // namespace

int main(int argc, char** argv)
{
  // Checked first, so that no time is reported for variants that disagree; nothing has been
  // written to disk yet at this return.
  if (!checkBaselines()) {
    return 1;
  }
  if (!prepareColdStart()) {
    std::cerr << "bench_HeadText: no folder for the cold-start inputs\n";
    return 1;
  }
  registerBenchmarks();
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  // Only after the last run, as each cold-start iteration reads these files again.
  removeColdStart();
  return 0;
}
