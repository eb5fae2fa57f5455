// The tool jokrav end to end: each subcommand on the shipped examples and on files made
// here, with its exit status and its messages checked.

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/tools/JProgramFolder.hh"

#include "TCanvas.h"
#include "TFile.h"
#include "TH1.h"
#include "TLegend.h"
#include "TLegendEntry.h"
#include "TList.h"
#include "TObjString.h"
#include "TPad.h"
#include "TTree.h"

#include "JOKrav/JEventFile.hh"
#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JHeadFile.hh"
#include "JOKrav/JHeadPrint.hh"

using namespace JOKRAV;

namespace {

// The paths come from the build as string macros, so EXAMPLES joins the source folder and the
// literal at compile time and ends with a slash. Callers append a file name to it directly.
const std::string TOOL = JOKRAV_TOOL_PROGRAM;
const std::string EXAMPLES = JOKRAV_SOURCE_DIR "/examples/headers/";
// Each name serves as a file name in EXAMPLES (name plus ".txt") and as the stem of files made in
// the test folder. A name added here therefore needs such a text, and that text must pass the
// print, check and merge loops, which run over the whole list; only "miscellaneous" has a branch
// of its own, in the merge test.
const std::vector<std::string> PROGRAMS = {"brelgan", "vosbir", "pelvaro", "drumos", "tolvan", "daq", "miscellaneous"};

using JOKRAV_TEST::Result;
using JOKRAV_TEST::slurp;

/** A folder of its own where the tool runs (within the test's own time limit). */
class JokravTest : public JOKRAV_TEST::JProgramFolder {
protected:
  JokravTest() : JProgramFolder(TOOL, "jokrav_tool", 0) {}

  /** Names in the folder, hidden ones included. */
  std::vector<std::string> list() const
  {
    // The names come in the order of the directory, unsorted. When the folder cannot be opened the
    // result is empty, so a loop over it that looks for leftovers passes without having looked at
    // anything.
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
      while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // A directory lists itself and its parent, which are no files of the test.
        if (name != "." && name != "..") {
          names.push_back(name);
        }
      }
      ::closedir(dir);
    }
    return names;
  }

  /** Events of the normalisation path of every weighter (no w4, no w5), n of them. */
  static std::vector<Evt> plainEvents(int n)
  {
    // Event i carries three weights and 20 equal values in w_info, all different from event to
    // event: event 0 has w = {1, 10, 0.1} and w_info of 0, event 2 has w = {1, 30, 0.7} and w_info
    // of 0.1. The tests change single events afterwards, for example by cutting w to two entries
    // or by adding a fourth and fifth.
    std::vector<Evt> events;
    for (int i = 0; i != n; ++i) {
      Evt event;
      event.id = i;
      event.w = {1.0, 10.0 * (i + 1), 0.1 + 0.3 * i};
      event.w_info.assign(20, 0.05 * i);
      events.push_back(event);
    }
    return events;
  }

  /** Writes an event file with a header and events; a fresh UUID unless keepUUID. */
  std::string makeEvents(const std::string& name, JHead header, const std::vector<Evt>& events, bool keepUUID = false) const
  {
    // The header is a copy, so the caller can pass the same one again and again. A fresh UUID is
    // what lets several files of one example be merged, since the merge refuses two inputs with
    // the same UUID. The print test keeps the UUID instead, because it compares printed texts that
    // include it.
    if (!keepUUID) {
      header.UUID = JLANG::JUUID::rndm();
    }
    JEventFileWriter out(folder + name);
    out.setHeader(header);
    for (const Evt& event : events) {
      out.put(event);
    }
    // The tool reads the file in a process of its own, so the file is closed before its path is
    // handed out.
    out.close();
    // The full path is returned, while the name alone is enough in the arguments of the tool,
    // which runs in the folder.
    return folder + name;
  }

  // The header is read anew from the text on each call, so a test may change the one it gets
  // without touching the others.
  static JHead example(const std::string& program) { return readHeaderFile(EXAMPLES + program + ".txt").header; }

  /** The library's weights of an event file, NaN where an event cannot be weighted. */
  static std::vector<double> libraryWeights(const std::string& path, double* sum = nullptr)
  {
    // The weighter is chosen from the header, and each entry is weighed in order by calls into the
    // library. This gives the reference for what the tool writes or sums in its own process.
    JEventFileReader in(path);
    const std::unique_ptr<JEvtWeight> weighter = getEventWeighter.select(in.getHeader());
    std::vector<double> weights;
    double total = 0.0;
    for (Long64_t i = 0; i != in.getEntries(); ++i) {
      // An event that throws keeps its place as NaN, so index i of the result stays entry i of the
      // tree. It adds nothing to the total, because the exception leaves the try block before the
      // addition.
      double weight = std::nan("");
      try {
        weight = weighter->getWeight(in.getEvent(i));
        total += weight;
      } catch (const std::exception&) {
      }
      weights.push_back(weight);
    }
    // The sum is wanted by the merge tests only; the comparison of the friend tree takes the
    // weights alone.
    if (sum != nullptr) {
      *sum = total;
    }
    return weights;
  }
};

using JOKRAV_TEST::contains;

}  // namespace

// The tests of this suite share one meaning of the exit status: 0 for success, 1 when the inputs
// were read but something was found, refused or left out, and 2 for wrong usage, inputs that
// cannot be read, or an output that may not be written.
TEST_F(JokravTest, UsageHelpAndVersion)
{
  // Wrong usage is answered on standard error with status 2, help and version on standard output
  // with status 0. Messages of a subcommand begin with "jokrav" and its name, while an unknown
  // subcommand is reported under "jokrav" alone.
  const struct {
    std::string arguments;
    int status;
    std::string out, err;
  } cases[] = {
      {"", 2, "", "usage: jokrav [-h] [--version] SUBCOMMAND"},
      {"--help", 0, "subcommands:\n  print", ""},
      {"--version", 0, "jokrav 0.1.0 (ROOT 6.", ""},
      {"frobnicate x", 2, "", "jokrav: unknown subcommand 'frobnicate' (see 'jokrav --help')"},
      {"print --bogus x", 2, "", "jokrav print: unknown option '--bogus' (see 'jokrav print --help')"},
      {"print", 2, "", "jokrav print: no FILE given"},
      {"print --key", 2, "", "jokrav print: option '--key' needs a value KEY"},
      {"print --all -g x.txt", 2, "", "jokrav print: --all, -g and --json exclude each other"},
      {"convert a.txt", 2, "", "jokrav convert: too few files given"},
      {"merge a.txt", 2, "", "jokrav merge: needs -o OUT"},
      {"weight --weighter nobody x.root", 2, "", "jokrav weight: unknown weighter 'nobody'"},
      {"weight --hist w.gif x.root", 2, "", "jokrav weight: w.gif: the plot is written as .png, .pdf, .svg or .root (the canvas and its histograms)"},
      {"print @missing.list", 2, "", "jokrav print: @missing.list: No such file or directory"},
  };
  // The checks are EXPECT, not ASSERT, so one failing case does not hide those after it, and each
  // failure prints the arguments that caused it.
  for (const auto& test : cases) {
    const Result result = run(test.arguments);
    EXPECT_EQ(result.status, test.status) << test.arguments << '\n' << result.err;
    EXPECT_TRUE(contains(result.out, test.out)) << test.arguments << '\n' << result.out;
    EXPECT_TRUE(contains(result.err, test.err)) << test.arguments << '\n' << result.err;
  }
  for (const char* command : {"print", "check", "convert", "match", "merge", "weight"}) {
    const Result result = run(std::string(command) + " --help");
    EXPECT_EQ(result.status, 0) << command;
    // A search backwards from position 0 can match at position 0 only, so this asks whether the
    // help starts with the usage line; anything before it gives npos and fails.
    EXPECT_EQ(result.out.rfind(std::string("usage: jokrav ") + command + " [-h]", 0), 0u) << result.out;
    EXPECT_TRUE(contains(result.out, "Exit status: 0")) << result.out;
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(JokravTest, InputsThatCannotBeReadExit2NamingThem)
{
  write("empty.txt", "");
  // The length 7 is needed since the bytes include a NUL, at which a string made from the literal
  // alone would end after 4 bytes. The literal is split after \x7f because E is a hexadecimal
  // digit and would be taken into the escape.
  write("binary.dat", std::string("\x7f" "ELF\0\1\2", 7));
  write("garbage.txt", "start_run: 1\nthis is garbage\nend_event:\n");
  write("unfinished.txt", "start_run: 1\ngenvol: 0 1 2 3 4\n");
  write("blank.txt", "\n\n  \n");
  {
    // The inner block ends the life of the tree first and then of the file, so the file is closed
    // and complete on disk before the tool opens it.
    TFile other((folder + "other.root").c_str(), "RECREATE");  // a ROOT file without a header
    TTree tree("t", "t");
    tree.Write();
  }
  // Header texts without a header: two of them (hadd without the library), one that does not read.
  for (const auto& [name, texts] : std::map<std::string, std::vector<std::string>>{
           {"two_texts.root", {"start_run: 1\nend_event:\n", "start_run: 2\nend_event:\n"}},
           {"bad_text.root", {"start_run: 1\ngenvol: 0 1 2 3\n"}}}) {
    // Opened in the body of the loop, each file closes at the end of its round, before any run of
    // the tool.
    TFile file((folder + name).c_str(), "RECREATE");
    TList list;
    // The list is made the owner of the strings allocated below and deletes them when it goes out
    // of scope.
    list.SetOwner(true);
    for (const std::string& text : texts) {
      list.Add(new TObjString(text.c_str()));
    }
    // The whole list is stored as one object under one key. That is how a single key can hold the
    // two texts that the message for two_texts.root counts.
    file.WriteTObject(&list, JOKRAV::EVENT_FILE_HEADER_TEXT_KEY, "SingleKey");
  }
  ::mkdir((folder + "folder").c_str(), 0700);
  const struct {
    std::string file, message;
  } cases[] = {
      {"missing.txt", "missing.txt: No such file or directory"},
      {"empty.txt", "empty.txt: empty file"},
      {"binary.dat", "binary.dat: a binary file, neither a header text nor a ROOT file"},
      {"folder", "folder: is a directory"},
      {"garbage.txt", "garbage.txt:2: not an equation: 'this is garbage'"},
      {"unfinished.txt", "unfinished.txt:2: end of text without end_event"},
      {"blank.txt", "blank.txt: empty input"},
      {"other.root", "other.root: no run header (no key of class Head or JOKRAV::JHead, nor its text form HeadText)"},
      {"two_texts.root", "two_texts.root: the header text HeadText holds 2 texts, as ROOT's file merger (hadd) leaves "
                         "it when it cannot load this library: none is the header of this file; merge the input files "
                         "again with 'jokrav merge'"},
      {"bad_text.root", "bad_text.root: the header text HeadText does not read: line 2: end of text without end_event"},
  };
  // Each file goes through five subcommands, and all must answer alike: status 2 and a message
  // with the name of the subcommand in front. The check subcommand has its own case for an empty
  // file in its own test.
  for (const auto& test : cases) {
    for (const char* command : {"print", "match x.txt", "convert", "merge -o m.txt", "weight"}) {
      std::string arguments = std::string(command) + ' ' + test.file;
      // Two subcommands need more than the file appended. convert gets an output behind it, and
      // match gets the bad file as its first operand with x.txt behind it, a name that this test
      // never creates.
      if (std::string(command) == "convert") {
        arguments += " out.root";
      }
      if (std::string(command) == "match x.txt") {
        arguments = "match " + test.file + " x.txt";
      }
      const Result result = run(arguments);
      EXPECT_EQ(result.status, 2) << arguments;
      // The first word of the arguments is the subcommand: "merge -o m.txt empty.txt" must give
      // "jokrav merge: empty.txt: empty file".
      EXPECT_TRUE(contains(result.err, "jokrav " + arguments.substr(0, arguments.find(' ')) + ": " + test.message))
          << arguments << '\n' << result.err;
    }
  }
  // These are the outputs named in all the convert and merge runs above, so one look after the
  // loop shows that no failed run left one behind.
  EXPECT_FALSE(exists("out.root"));
  EXPECT_FALSE(exists("m.txt"));
  // Every file is processed: the good one is printed, the status is the highest.
  const Result result = run("print missing.txt " + EXAMPLES + "daq.txt");
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(contains(result.out, "DAQ: 10800.5\n"));
}

// One header is printed from its text and then from every other form it can be stored in, and the
// outputs are compared as whole strings. The first print of the shipped text is the reference for
// all of them.
TEST_F(JokravTest, PrintShowsWhatTheFileHoldsAndReadsBackAlike)
{
  // Every shipped header, as text, as typed and generic ROOT file, and as event file.
  for (const std::string& program : PROGRAMS) {
    const std::string text = EXAMPLES + program + ".txt";
    const Result printed = run("print " + text);
    ASSERT_EQ(printed.status, 0) << printed.err;
    EXPECT_EQ(printed.err, "");
    // "end_event:" and its line break are 11 characters. The ASSERT on the status above stops the
    // test first when printing fails, since an output shorter than 11 characters would make substr
    // throw.
    EXPECT_EQ(printed.out.substr(printed.out.size() - 11), "end_event:\n");

    const JHeadFile file = readHeaderFile(text);
    // The third argument chooses the form of the header, true for the typed and false for the
    // generic one. Both must print the same text.
    writeHeaderFile(folder + program + ".typed.root", file.header, true, false);
    writeHeaderFile(folder + program + ".generic.root", file.header, false, false);
    // The UUID is kept here because print shows it; with a fresh one the output could not equal
    // that of the shipped text.
    makeEvents(program + ".events.root", file.header, plainEvents(2), true);
    write(program + ".print.txt", printed.out);
    write(program + ".g.txt", run("print -g " + text).out);
    write(program + ".all.txt", run("print --all " + text).out);
    // The last two are the tool's own outputs given back to it, so this loop also shows that the
    // plain and the -g texts lose nothing that print shows. The --all text is compared separately,
    // with --all on both sides.
    for (const char* again : {".typed.root", ".generic.root", ".events.root", ".print.txt", ".g.txt"}) {
      const Result result = run("print " + program + again);
      EXPECT_EQ(result.status, 0) << program << again << '\n' << result.err;
      EXPECT_EQ(result.out, printed.out) << program << again;
    }
    // --all: every record; it reads back to the same --all text.
    EXPECT_EQ(run("print --all " + program + ".all.txt").out, run("print --all " + text).out) << program;
  }

  // What the file does not hold is not shown: no UUID, no start_run; a counted tag is a list element.
  write("small.txt", "genvol: 0 1 2 3 123456789\nphysics: a\nphysics_1: b\nend_event:\n");
  Result result = run("print small.txt");
  EXPECT_EQ(result.status, 0);
  // print writes the records in an order of its own, physics before genvol although the text has
  // them the other way round, and shows physics_1 as a second physics. With -g, below, the counted
  // tag stays as it was written.
  EXPECT_EQ(result.out, "physics: a\nphysics: b\ngenvol: 0 1 2 3 123456789\nend_event:\n");
  result = run("print -g small.txt");
  EXPECT_EQ(result.out, "genvol: 0 1 2 3 123456789\nphysics: a\nphysics_1: b\nend_event:\n");

  // -w after end_event:; --json one document for all files, the texts as a header text holds them.
  result = run("print -w " + EXAMPLES + "drumos.txt");
  // The interval of this header is 1000 to 4600, as the JSON below shows, and the normalisation is
  // one over its 3600 s: 1 / 3600 = 0.0002777777777777778.
  EXPECT_TRUE(contains(result.out, "end_event:\n# weighter: DRUMOS, normalisation 0.0002777777777777778\n"));
  // The quote and the backslash in the first simul must be escaped in JSON. Two simul records show
  // a record that becomes an array, and seed, which is no record of the header, shows the separate
  // "unknown" object.
  write("q.txt", "UUID: 7d1f8a2c-3b4e-4f5a-8b6c-9d0e1f2a3b4c\nsimul: a\"b\\c 1 2026-01-01 00:00:00\nsimul: d 2 2026-01-02 00:00:00\n"
                 "seed: 7\nend_event:\n");
  result = run("print --json " + EXAMPLES + "drumos.txt q.txt");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.out.front(), '[');
  EXPECT_TRUE(contains(result.out, "\"time_interval\": \"1000 4600\"")) << result.out;
  // q.txt was given last, so its object is followed directly by the closing bracket of the
  // document. The single UUID is a string and the two simul are an array in the order of the text.
  EXPECT_TRUE(contains(result.out, "{\"file\": \"q.txt\", \"records\": {\"UUID\": \"7d1f8a2c-3b4e-4f5a-8b6c-9d0e1f2a3b4c\", "
                                   "\"simul\": [\"a\\\"b\\\\c 1 2026-01-01 00:00:00\", \"d 2 2026-01-02 00:00:00\"]}, "
                                   "\"unknown\": {\"seed\": \"7\"}}\n]\n"))
      << result.out;
  EXPECT_FALSE(contains(result.out, "\"cut_nu\"")) << "unset records are left out";
  result = run("print --json-lines --all q.txt");
  EXPECT_TRUE(contains(result.out, "\"cut_nu\": \"0 0 0 0\"")) << result.out;
  // One file gives one line, so exactly one line break is expected, with no array around it.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 1);

  // A record that does not read completely is shown, reported and answered with 1.
  write("bad.txt", "start_run: 12x4\nend_event:\n");
  // "12x4" starts with a valid number. Only a reader that insists on the whole word reports it
  // instead of quietly taking 12.
  result = run("print bad.txt");
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "jokrav print: bad.txt:1: field start_run.run_id does not parse: '12x4'\n");
}

// Findings set status 1 and notes leave it at 0; a file that cannot be opened at all gives 2. The
// shipped headers must come out without findings, so each of them also has to be accepted by a
// weighter.
TEST_F(JokravTest, CheckReportsFindingsWithLinesAndNotes)
{
  for (const std::string& program : PROGRAMS) {
    const Result result = run("check " + EXAMPLES + program + ".txt");
    EXPECT_EQ(result.status, 0) << program << '\n' << result.out;
    EXPECT_TRUE(contains(result.out, program + ".txt: no findings")) << result.out;
  }
  // A finding about one record names its line, while one about the header as a whole, such as the
  // lack of a single weighter, names the file only. Traced for genvol: the record takes five
  // values, so of "1 2 3 4 5 6 7" the words '6 7' are left over.
  const struct {
    std::string text;
    std::vector<std::string> lines;
  } cases[] = {
      {"start_run: 12x4\nend_event:\n", {"t.txt:1: start_run: field start_run.run_id does not parse: '12x4'"}},
      {"genvol: 1 2 3 4 5 6 7\nend_event:\n", {"t.txt:1: genvol: words left over: '6 7'"}},
      {"DAQ: 1\nlivetime: 1e6xyz 3\nend_event:\n", {"t.txt:2: livetime: field livetime.numberOfSeconds does not parse: '1e6xyz'"}},
      {"UUID: 0123\nend_event:\n", {"t.txt:1: UUID: not a valid identifier: '0123'"}},
      {"cut_nu: 10 1 -1 1\nend_event:\n", {"t.txt:1: cut_nu: reversed range E [10, 1]"}},
      {"simul: DRUMOS\ntime_interval: 5 1\nend_event:\n", {"t.txt:2: time_interval: reversed range t1 t2 [5, 1]"}},
      {"simul: VOSBIR\ngenvol: 0 1 2 3 -5\nend_event:\n", {"t.txt:2: genvol: negative numberOfEvents -5"}},
      {"DAQ: 1\nDAQ: 2\nend_event:\n", {"t.txt:2: repeated record DAQ (first on line 1); the last one counts"}},
      {"simul: bRelGan\nsimul: PELVARO\nend_event:\n",
       {"t.txt: no weighter: JEvtWeighter::select(): The header is accepted by several weighters: \"bRelGan\", \"Pelvaro\"."}},
      {"simul: VOSBIR\ngenvol: 0 1 2 3 0\nend_event:\n", {"t.txt: no weighter: JEvtWeightVOSBIR::configure(): Normalisation inf from genvol.numberOfEvents = 0 and "
        "tgen.numberOfSeconds = 0 is not a positive finite number."}},
      {"start_run: 1\n\nthis is garbage\nend_event:\n", {"t.txt:3: reading stops here: not an equation: 'this is garbage'"}},
      {"start_run: 1\n", {"t.txt:1: reading stops here: end of text without end_event"}},
  };
  for (const auto& test : cases) {
    write("t.txt", test.text);
    const Result result = run("check t.txt");
    EXPECT_EQ(result.status, 1) << test.text << result.out << result.err;
    for (const std::string& line : test.lines) {
      // The line break is part of what is looked for, so the message must end there; further words
      // behind it make the case fail.
      EXPECT_TRUE(contains(result.out, line + "\n")) << test.text << '\n' << result.out;
    }
  }
  // Unknown and counted tags are notes.
  write("t.txt", "DAQ: 1\nseed: 42\nphysics_1: x\nUUID: 3f6c2a1e-8b4d-4c2a-9e1f-0a7b5c3d2e11\nend_event:\n");
  Result result = run("check t.txt");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(contains(result.out, "t.txt:2: note: unknown tag seed (kept as text)\n"));
  EXPECT_TRUE(contains(result.out, "t.txt:3: note: counted tag physics_1, read as an element of physics\n"));
  EXPECT_TRUE(contains(result.out, "t.txt: no findings, 3 notes\n")) << result.out;

  // An event file: the events that the weighter cannot weigh, per reason.
  std::vector<Evt> events = plainEvents(5);
  // Events 1 and 3 lose their third weight and share one reason, so they are counted together as 2
  // of 5. Event 4 keeps its weights but has only 3 values left in w_info, which is a different
  // reason and gets its own line with 1 of 5.
  events[1].w.resize(2);
  events[3].w.resize(2);
  events[4].w_info.resize(3);
  makeEvents("pelvaro.root", example("pelvaro"), events);
  result = run("check pelvaro.root");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(contains(result.out, "pelvaro.root: note: 5 events in the tree events\n")) << result.out;
  EXPECT_TRUE(contains(result.out, "pelvaro.root: 2 of 5 events cannot be weighted by Pelvaro: "
                                   "no flux set and neither w3 nor w5 (the event has fewer than 3 weights)\n"))
      << result.out;
  EXPECT_TRUE(contains(result.out, "pelvaro.root: 1 of 5 events cannot be weighted by Pelvaro: ")) << result.out;

  // A header key with several cycles, as a merge that kept the header of every input leaves it.
  makeEvents("cycles.root", example("drumos"), plainEvents(2));
  {
    // Opening with UPDATE keeps what is in the file, and writing under the existing name "Head"
    // adds a second cycle instead of replacing the first.
    TFile file((folder + "cycles.root").c_str(), "UPDATE");
    Head header;
    copy(example("drumos"), header);
    file.WriteObject(&header, "Head");
  }
  result = run("check cycles.root");
  // The header can be read, but which cycle counts is worth a finding, so the status is 1 and not
  // 2.
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(contains(result.out, "cycles.root: the header key Head has 2 cycles; the last is read")) << result.out;

  // Files that cannot be opened exit 2.
  write("empty.txt", "");
  result = run("check empty.txt");
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.err, "jokrav check: empty.txt: empty file\n");
}

// The path is text to ROOT file to text, and the result must equal what print makes of the first
// text. The second half uses files left by the loop: h.root and h.txt of its last round, which is
// exact.txt with --generic.
TEST_F(JokravTest, ConvertIsExactBothWaysAndKeepsTheOutputRules)
{
  // The values have more digits than a stream prints by default, so any step that goes through six
  // digits would show. The two flux records and the unknown tag seed check that lists and foreign
  // tags survive as well.
  write("exact.txt", "start_run: 7\nlivetime: 3600.123456789 0.1\ngenvol: 0 1 2 3 123456789\nflux: 1 a b c\n"
                     "flux: 2 d e f\nseed: 42\nend_event:\n");
  for (const std::string& text : {EXAMPLES + "brelgan.txt", EXAMPLES + "drumos.txt", folder + "exact.txt"}) {
    const std::string printed = run("print " + text).out;
    for (const char* option : {"", "--generic "}) {
      // convert refuses to replace an existing file without -f, so the outputs of the round before
      // have to go first.
      std::system(("rm -f '" + folder + "h.root' '" + folder + "h.txt'").c_str());
      Result result = run(std::string("convert ") + option + text + " h.root");
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(result.out + result.err, "");
      result = run("convert h.root h.txt");
      ASSERT_EQ(result.status, 0) << result.err;
      EXPECT_EQ(slurp(folder + "h.txt"), printed) << text << ' ' << option;
    }
  }
  // The comparison above is with print, which could round in the same way. This looks for the
  // digits as they were written in exact.txt.
  EXPECT_TRUE(contains(slurp(folder + "h.txt"), "livetime: 3600.123456789 0.1\n"));
  {
    TFile file((folder + "h.root").c_str());
    // The last round used --generic, so the key holds the class Head.
    EXPECT_EQ(getHeaderKeys(file).at(0).className, "Head");
  }

  // Output rules, and a file with several headers.
  writeHeaderFile(folder + "two.root", example("daq"), true, false);
  {
    // A second header under another name gives the file two header keys. Reading it without --key
    // is then refused, since nothing says which one is meant.
    TFile file((folder + "two.root").c_str(), "UPDATE");
    JHead other = example("drumos");
    file.WriteObject(&other, "other");
  }
  // h.txt and h.root still exist here, which the first case needs. The second names one file as
  // both input and output and is refused for that, not for the file being in the way.
  const struct {
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"convert h.txt h.root", 2, "jokrav convert: h.root: exists; give -f to replace it"},
      {"convert h.txt h.txt", 2, "jokrav convert: h.txt: the output is one of the inputs"},
      {"convert two.root x.txt", 2, "jokrav convert: two.root: several run headers, keys Head (JOKRAV::JHead), other (JOKRAV::JHead); choose one"},
      {"convert --key nothing two.root x.txt", 2, "jokrav convert: two.root: no key \"nothing\""},
      {"convert --generic h.root x.txt", 2, "jokrav convert: --generic applies to a ROOT file OUT"},
  };
  for (const auto& test : cases) {
    const Result result = run(test.arguments);
    EXPECT_EQ(result.status, test.status) << test.arguments;
    EXPECT_TRUE(contains(result.err, test.message)) << test.arguments << '\n' << result.err;
  }
  EXPECT_FALSE(exists("x.txt"));
  Result result = run("convert -f --key other two.root h.txt");
  EXPECT_EQ(result.status, 0) << result.err;
  // The key "other" holds the drumos header and "Head" that of daq, so equality with the print of
  // drumos shows that --key was followed.
  EXPECT_EQ(slurp(folder + "h.txt"), run("print " + EXAMPLES + "drumos.txt").out);

  // A text with a record that does not read completely is not converted.
  write("bad.txt", "start_run: 12x4\nend_event:\n");
  result = run("convert bad.txt bad.root");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(contains(result.err, "jokrav convert: bad.root: not written, since bad.txt does not read completely"));
  EXPECT_FALSE(exists("bad.root"));
  // No name with ".tmp" may be left after all the conversions above, the refused ones included.
  for (const std::string& name : list()) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }
}

TEST_F(JokravTest, TextsThatWouldNotReadBackAreLeftOutNamingThem)
{
  // A ROOT file can hold free texts that the text format cannot carry: an unclosed bracket
  // before a record that closes it would swallow that record on reading back.
  JHead header;
  // The header is read from a harmless text first, and the odd texts are then put into its fields
  // directly. This is the state that a ROOT file can hold.
  std::istringstream in("start_run: 7\nphysics: y\nphysics: fine\ncalibration: x\nend_event:\n");
  header.read(in);
  header.physics.at(0).buffer = "y (";
  header.calibration.buffer = "x )";
  writeHeaderFile(folder + "odd.root", header, true, false);

  // The message counts elements from 1, so the first physics, index 0 in the code, is element 1.
  const std::string message = "odd.root: physics left out, its element 1 opens a bracket that it does not close: 'y ('";
  Result printed = run("print odd.root");
  EXPECT_EQ(printed.status, 1);
  EXPECT_TRUE(contains(printed.err, "jokrav print: " + message)) << printed.err;
  EXPECT_FALSE(contains(printed.out, "y (")) << printed.out;
  // Only the element with the open bracket is left out. The second physics and the calibration,
  // whose text closes a bracket that was never opened, are still printed, and the status of 1
  // tells that something is missing.
  EXPECT_TRUE(contains(printed.out, "physics: fine\ncalibration: x )\n")) << printed.out;

  // Nothing is written where a record would be lost, and a file in the way stays as it was.
  const struct {
    const char* arguments;
    const char* output;
  } cases[] = {{"convert odd.root odd.txt", "odd.txt"},
               {"convert -f odd.root victim.txt", "victim.txt"},
               {"merge --keep-event-weights -f -o victim.txt odd.root", "victim.txt"}};
  // victim.txt is written anew in each round, so a run that did replace it cannot be hidden by the
  // next one, and the comparison at the end always has the same starting text.
  for (const auto& test : cases) {
    write("victim.txt", "start_run: 1\nend_event:\n");
    Result result = run(test.arguments);
    EXPECT_EQ(result.status, 1) << test.arguments;
    // One operand has to be a std::string, since two C strings cannot be joined with a plus sign.
    EXPECT_TRUE(contains(result.err, test.output + std::string(": physics left out"))) << test.arguments << '\n' << result.err;
    EXPECT_TRUE(contains(result.err, test.output + std::string(": not written, since it would lose the records above")))
        << result.err;
    EXPECT_FALSE(exists("odd.txt"));
    EXPECT_EQ(slurp(folder + "victim.txt"), "start_run: 1\nend_event:\n") << test.arguments;
  }

  // A ROOT file keeps it, in the generic header (the default) as in the typed one.
  for (const std::string option : {"", "--typed "}) {
    // The second round needs -f because kept.root exists from the first.
    const Result converted = run("convert -f " + option + "odd.root kept.root");
    EXPECT_EQ(converted.status, 0) << option << converted.err;
    const JHeadFile kept = readHeaderFile(folder + "kept.root");
    // Without an option the header is written as the generic class Head, and --typed gives
    // JOKRAV::JHead; in both the text with the open bracket is kept as it was.
    EXPECT_EQ(kept.className, option.empty() ? "Head" : "JOKRAV::JHead");
    EXPECT_EQ(kept.header.physics.at(0).buffer, "y (") << option;
  }
}

TEST_F(JokravTest, MatchTablesEveryComparedRecordBothWays)
{
  writeHeaderFile(folder + "brelgan.root", example("brelgan"), true, false);
  Result result = run("match " + EXAMPLES + "brelgan.txt brelgan.root");
  EXPECT_EQ(result.status, 0) << result.out;
  // The tags are filled up to 13 characters, so the spaces in these expected lines count: "genvol"
  // is followed by 7 and "DAQ" by 10.
  EXPECT_TRUE(contains(result.out, "genvol       match\n")) << result.out;
  EXPECT_TRUE(contains(result.out, "DAQ          -\n"));
  EXPECT_TRUE(contains(result.out, "# the headers match\n"));

  // A record set in one file only is a difference, in either order.
  write("less.txt", "simul: VOSBIR 2.3 2026-10-02 11:40:00\nend_event:\n");
  // less.txt, more.txt and other.txt differ in genvol alone: absent, present, and present with the
  // fourth number 4 instead of 3. So a single record has to show up in each comparison.
  write("more.txt", "simul: VOSBIR 2.3 2026-10-02 11:40:00\ngenvol: 0 1 2 3 10\nend_event:\n");
  write("other.txt", "simul: VOSBIR 2.3 2026-10-02 11:40:00\ngenvol: 0 1 2 4 10\nend_event:\n");
  const struct {
    std::string arguments;
    int status;
    std::string line;
  } cases[] = {
      {"less.txt more.txt", 1, "genvol       only in B  B: 0 1 2 3 10\n"},
      {"more.txt less.txt", 1, "genvol       only in A  A: 0 1 2 3 10\n"},
      {"more.txt other.txt", 1, "genvol       differs    A: 0 1 2 3 10  B: 0 1 2 4 10\n"},
      {"more.txt more.txt", 0, "# the headers match\n"},
      {"more.txt less.txt other.txt", 1, "# the headers do not match: 1 record differs\n"},
  };
  for (const auto& test : cases) {
    result = run("match " + test.arguments);
    EXPECT_EQ(result.status, test.status) << test.arguments;
    EXPECT_TRUE(contains(result.out, test.line)) << test.arguments << '\n' << result.out;
    EXPECT_EQ(result.err, "");
  }
}

TEST_F(JokravTest, MergeKeepsTheRateOfEveryWeighter)
{
  // k files of one header (fresh UUIDs), events that use the header's normalisation: the
  // merged file weighs as one of them.
  for (const std::string& program : PROGRAMS) {
    const JHead header = example(program);
    std::vector<std::string> inputs;
    for (int k = 0; k != 3; ++k) {
      inputs.push_back(makeEvents(program + std::to_string(k) + ".root", header, plainEvents(4)));
    }
    double one = 0.0;
    libraryWeights(inputs[0], &one);
    const std::string arguments = "merge -o " + program + ".merged.root " + inputs[0] + ' ' + inputs[1] + ' ' + inputs[2];
    Result result = run(arguments);
    // The header of this program cannot be added with its rate kept, so the merge is refused and
    // writes nothing. With --keep-event-weights the same inputs are merged; the sums are not
    // compared then, and the loop goes on to the next program.
    if (program == "miscellaneous") {
      EXPECT_EQ(result.status, 1);
      EXPECT_TRUE(contains(result.err, "a Miscellaneous file, whose rate no merged header keeps")) << result.err;
      EXPECT_TRUE(contains(result.err, "merged.root: nothing written"));
      EXPECT_FALSE(exists(program + ".merged.root"));
      result = run("merge --keep-event-weights -o " + program + ".merged.root " + inputs[0] + ' ' + inputs[1] + ' ' +
                   inputs[2]);
      EXPECT_EQ(result.status, 0) << result.err;
      continue;
    }
    ASSERT_EQ(result.status, 0) << program << '\n' << result.err;
    EXPECT_EQ(result.out + result.err, "");
    double merged = 0.0;
    const std::vector<double> weights = libraryWeights(folder + program + ".merged.root", &merged);
    EXPECT_EQ(weights.size(), 12u);
    // The sums are added in a different number of steps and with a different factor, so they agree
    // up to rounding only. The tolerance is relative, because the sums of the programs can differ
    // in size.
    EXPECT_NEAR(merged, one, 1e-12 * std::fabs(one)) << program;

    // Exactly one header, with one cycle, beside the merged tree.
    TFile file((folder + program + ".merged.root").c_str());
    // A merge that copied the header of every input would show here as more keys or as more cycles
    // of one key.
    const std::vector<JHeadKey> keys = getHeaderKeys(file);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys.front().name, "Head");
    EXPECT_EQ(keys.front().cycles, 1);
  }
}

// The intervals last 100, 250 and 650 s and hold 3, 5 and 2 events, so the expected sum is 10 /
// 1000 = 0.01. They are apart and out of order on purpose: one interval from the first start to
// the last end, 100 to 5250, would last 5150 s and give a different sum.
TEST_F(JokravTest, MergedDrumosFilesWeighTheTotalEventsOverTheTotalDuration)
{
  JHead header = example("drumos");
  const struct {
    double t1, t2;
    int events;
  } runs[] = {{1000, 1100, 3}, {5000, 5250, 5}, {100, 750, 2}};
  std::vector<std::string> inputs;
  for (const auto& r : runs) {
    header.time_interval.t1 = r.t1;
    header.time_interval.t2 = r.t2;
    // The number in the name is the count of files made so far. It is read before the new path is
    // appended, so the files are numbered 0, 1 and 2.
    inputs.push_back(makeEvents("drumos" + std::to_string(inputs.size()) + ".root", header, plainEvents(r.events)));
  }
  const double expected = 10.0 / (100.0 + 250.0 + 650.0);  // each event weighs N = 1 / duration
  // The order of the inputs must not matter, so the same sum is expected with the last file first.
  for (const std::string& order : {inputs[0] + ' ' + inputs[1] + ' ' + inputs[2], inputs[2] + ' ' + inputs[0] + ' ' + inputs[1]}) {
    // The second round writes the same name, which the merge would refuse while the file exists.
    std::system(("rm -f '" + folder + "m.root'").c_str());
    const Result result = run("merge -o m.root " + order);
    ASSERT_EQ(result.status, 0) << result.err;
    double sum = 0.0;
    libraryWeights(folder + "m.root", &sum);
    EXPECT_NEAR(sum, expected, 1e-12 * expected) << order;
  }
}

TEST_F(JokravTest, MergeRefusesAndWritesNothing)
{
  const JHead drumos = example("drumos");
  const std::string a = makeEvents("a.root", drumos, plainEvents(2));
  const std::string b = makeEvents("b.root", drumos, plainEvents(2));
  makeEvents("vosbir.root", example("vosbir"), plainEvents(2));
  std::vector<Evt> own = plainEvents(4);
  // Event 0 carries a w5 and event 2 a w4 above zero, while events 1 and 3 keep three weights.
  // That gives the "2 of 4 events" of the message. Such events do not use the normalisation of the
  // header, so the sum of the headers would not describe them.
  own[0].w = {1.0, 2.0, 3.0, 0.0, 5.0};  // w5
  own[2].w = {1.0, 2.0, 3.0, 0.25};      // positive w4
  makeEvents("own.root", drumos, own);
  JHead instant = drumos;  // matches (time_interval is not compared), but no sum keeps both rates
  // Start and end are equal, so this header has a duration of 0 and one over it is not finite.
  instant.time_interval.t2 = instant.time_interval.t1;
  makeEvents("instant.root", instant, plainEvents(2));
  // The cases with status 1 are refusals over the content of the inputs; the two with status 2
  // concern the output, which has the wrong kind of name or is itself an input.
  const struct {
    std::string arguments;
    int status;
    std::string message;
  } cases[] = {
      {"-o m.root a.root a.root", 1, "jokrav merge: a.root: the same UUID "},
      {"-o m.root a.root vosbir.root", 1, "jokrav merge: vosbir.root: does not match a.root: cut_seamuon, cut_nu, simul,"},
      {"-o m.root a.root own.root", 1, "jokrav merge: own.root: 2 of 4 events carry their own weight (w5) or normalisation (w4)"},
      {"-o m.root a.root " + EXAMPLES + "drumos.txt", 1, "jokrav merge: event files and files with a header only cannot be merged together"},
      {"-o m.txt a.root b.root", 2, "jokrav merge: m.txt: merged event files go into a ROOT file"},
      {"-o a.root a.root b.root", 2, "jokrav merge: a.root: the output is one of the inputs"},
      {"-o m.root a.root instant.root", 1,
       "jokrav merge: instant.root: its header does not add to the others: JHead::add() headers do not add: "},
  };
  for (const auto& test : cases) {
    const Result result = run("merge " + test.arguments);
    EXPECT_EQ(result.status, test.status) << test.arguments << '\n' << result.err;
    EXPECT_TRUE(contains(result.err, test.message)) << test.arguments << '\n' << result.err;
  }
  // All the refused merges wrote to one of these two names or to an input, so two checks cover
  // them all.
  EXPECT_FALSE(exists("m.root"));
  EXPECT_FALSE(exists("m.txt"));
  // The content is no ROOT file. What counts for the refusal is that the name is taken, and -f
  // replaces it whatever it holds.
  write("existing.root", "x");
  Result result = run("merge -o existing.root a.root b.root");
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(contains(result.err, "existing.root: exists; give -f to replace it"));
  result = run("merge -f -o existing.root a.root b.root");
  EXPECT_EQ(result.status, 0) << result.err;
  // Two inputs of 2 events each give 4 entries, which shows that the file was really replaced.
  EXPECT_EQ(JEventFileReader(folder + "existing.root").getEntries(), 4);
  result = run("merge --keep-event-weights -o own.merged.root a.root own.root");
  // This input was refused above for its events with weights of their own; the option accepts it.
  EXPECT_EQ(result.status, 0) << result.err;
  for (const std::string& name : list()) {
    EXPECT_EQ(name.find(".tmp"), std::string::npos) << name;
  }

  // Headers only: the sum as a text.
  write("h1.txt", "simul: VOSBIR 2.3 x y\ngenvol: 0 1 2 3 100\nUUID: 11111111-2222-4333-8444-555555555555\nend_event:\n");
  write("h2.txt", "simul: VOSBIR 2.3 x y\ngenvol: 0 1 2 3 250\nUUID: 11111111-2222-4333-8444-666666666666\nend_event:\n");
  result = run("merge -o sum.txt h1.txt h2.txt");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(contains(slurp(folder + "sum.txt"), "genvol: 0 1 2 3 350\n")) << slurp(folder + "sum.txt");
}

TEST_F(JokravTest, WeightSumsPerFileAndWeighterAndWritesTheWeights)
{
  std::vector<Evt> events = plainEvents(6);
  // These two events split the file: event 2 has too few weights and is left out of the sum, event
  // 4 brings its own weight as fifth entry, and the other four are weighed with the normalisation
  // of the header.
  events[2].w.resize(2);                           // cannot be weighted without a flux
  events[4].w = {1.0, 2.0, 3.0, 0.0, 0.125};      // w5
  makeEvents("vosbir.root", example("vosbir"), events);
  makeEvents("drumos.root", example("drumos"), plainEvents(3));
  makeEvents("drumos2.root", example("drumos"), plainEvents(2));

  // each file its own estimate here; the files of one production are weighted together by default
  Result result = run("weight --per-file -o w.root --hist w.png vosbir.root drumos.root drumos2.root");
  // The status of 1 reports the one event left out; the tree and the plot are written all the
  // same, and both are examined further down.
  EXPECT_EQ(result.status, 1) << result.err;  // an event cannot be weighted
  EXPECT_TRUE(contains(result.out, "vosbir.root\n  weighter       VOSBIR\n")) << result.out;
  EXPECT_TRUE(contains(result.out, "  not weighted   1 (first: no flux set and neither w3 nor w5 (the event has fewer than 3 weights))\n"))
      << result.out;
  // The files are grouped by weighter for the totals: the two DRUMOS files have 3 + 2 = 5 events,
  // and the VOSBIR file counts all 6 of its events, the unweighted one included.
  EXPECT_TRUE(contains(result.out, "total of DRUMOS (each file its own estimate, added): 2 files, 5 events, sum "))
      << result.out;
  EXPECT_TRUE(contains(result.out, "total of VOSBIR (each file its own estimate, added): 1 file, 6 events, sum "))
      << result.out;

  // the two DRUMOS runs as one production: the normalisation of their sum, and one total
  result = run("weight drumos.root drumos2.root");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(contains(result.out, "  production     1, of 2 files: its events weigh with the normalisation of their sum\n"))
      << result.out;
  EXPECT_TRUE(contains(result.out, "total of production 1 (DRUMOS): 2 files, 5 events, sum ")) << result.out;

  // The friend tree holds the library's weights, event by event, in entry order (NaN for a
  // file without a weighter): kept for the plot, or written as they are weighted on threads.
  write("unknown.txt", "start_run: 1\nsimul: UNKNOWN 1 x y\nend_event:\n");
  makeEvents("unknown.root", readHeaderFile(folder + "unknown.txt").header, plainEvents(4));
  // Three threads work here and no plot is asked for, so the weights can be written while they are
  // computed. The file without a weighter stands between others to show that its entries keep
  // their place.
  result = run("weight --per-file -j 3 -o streamed.root drumos.root unknown.root vosbir.root drumos2.root");
  EXPECT_EQ(result.status, 1) << result.err;
  // The first output has 6 + 3 + 2 = 11 entries and the second 3 + 4 + 6 + 2 = 15. The names are
  // in the order of the command line, which is the order of the entries.
  for (const auto& [output, names] :
       std::vector<std::pair<std::string, std::vector<std::string>>>{
           {"w.root", {"vosbir.root", "drumos.root", "drumos2.root"}},
           {"streamed.root", {"drumos.root", "unknown.root", "vosbir.root", "drumos2.root"}}}) {
    SCOPED_TRACE(output);
    std::vector<double> expected;
    for (const std::string& name : names) {
      const std::vector<double> weights =
          name == "unknown.root" ? std::vector<double>(4, std::nan("")) : libraryWeights(folder + name);
      expected.insert(expected.end(), weights.begin(), weights.end());
    }
    TFile file((folder + output).c_str());
    TTree* tree = file.Get<TTree>("weights");
    // Both checks are ASSERT: the loop below uses the tree and reads expected[i] up to the number
    // of entries, so a missing tree or a longer one must end the test here.
    ASSERT_NE(tree, nullptr);
    ASSERT_EQ(tree->GetEntries(), static_cast<Long64_t>(expected.size()));
    double weight = 0.0;
    tree->SetBranchAddress("weight", &weight);
    for (Long64_t i = 0; i != tree->GetEntries(); ++i) {
      tree->GetEntry(i);
      // NaN is not equal to itself, so EXPECT_EQ would fail on two entries that agree.
      if (std::isnan(expected[i])) {
        EXPECT_TRUE(std::isnan(weight)) << i;
      } else {
        // Equality is exact, without a tolerance: the tool and the library must compute the same
        // double for each event.
        EXPECT_EQ(weight, expected[i]) << i;
      }
    }
  }
  EXPECT_GT(slurp(folder + "w.png").size(), 1000u);

  // Of a file with two headers, the one named by --key weighs: here one of four times the events.
  makeEvents("two.root", example("vosbir"), plainEvents(3));
  {
    TFile file((folder + "two.root").c_str(), "UPDATE");
    JHead other = example("vosbir");
    // The weight of an event goes with one over the number of generated events, so this header
    // must give a quarter of the sum over the same tree.
    other.genvol.numberOfEvents *= 4;
    file.WriteObject(&other, "other");
  }
  result = run("weight two.root");
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(contains(result.err, "jokrav weight: two.root: several run headers")) << result.err;
  const auto getSum = [this](const std::string& key) {
    const Result weighed = run("weight --tsv --key " + key + " two.root");
    EXPECT_EQ(weighed.status, 0) << weighed.err;
    // the fifth field of the file's line: file, weighter, normalisation, events, sum
    std::istringstream lines(weighed.out);
    std::string line, field;
    // The first line holds the names of the columns and is overwritten by the second, the line of
    // the file.
    std::getline(lines, line);
    std::getline(lines, line);
    std::istringstream fields(line);
    // After five reads the field holds the sum. A line with fewer columns does not fail here; the
    // check that the sum is above zero guards against an output that gives 0.
    for (int i = 0; i != 5; ++i) {
      std::getline(fields, field, '\t');
    }
    return std::atof(field.c_str());
  };
  const double sum = getSum("Head");
  EXPECT_GT(sum, 0.0);
  EXPECT_DOUBLE_EQ(getSum("other"), sum / 4.0);
  for (const char* plot : {"w.pdf", "w.svg"}) {
    result = run(std::string("weight --hist ") + plot + " drumos.root");
    EXPECT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.err, "");
    EXPECT_GT(slurp(folder + plot).size(), 500u) << plot;
  }

  // One line per file for scripts; the weighter given by name, still checked.
  result = run("weight --tsv drumos.root drumos2.root");
  EXPECT_EQ(result.status, 0);
  // Three line breaks are one line of column names and one line for each of the two files.
  EXPECT_EQ(std::count(result.out.begin(), result.out.end(), '\n'), 3);
  EXPECT_EQ(result.out.rfind("file\tweighter\tnormalisation\tevents\tsum", 0), 0u) << result.out;
  // Without --per-file the two runs weigh as one production. Each lasts 3600 s, so the
  // normalisation is 1 / 7200 = 0.0001388888888888889.
  EXPECT_TRUE(contains(result.out, "drumos2.root\tDRUMOS\t0.0001388888888888889\t2\t")) << result.out;  // of the production
  // The file's own estimate uses its own 3600 s instead: 2 events times 1 / 3600 =
  // 0.0005555555555555556.
  EXPECT_TRUE(contains(result.out, "\t1\t0.0005555555555555556\n")) << result.out;  // the production, and the file's own estimate
  result = run("weight --weighter bRelGan drumos.root");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(contains(result.err, "jokrav weight: drumos.root: the weighter bRelGan does not accept the header"));
  result = run("weight " + EXAMPLES + "drumos.txt");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(contains(result.err, "drumos.txt: no events to weigh (a header text)")) << result.err;
  // w.root is still there from the first run of this test, which makes this the case of an output
  // in the way.
  result = run("weight -o w.root drumos.root");
  EXPECT_EQ(result.status, 2);
  EXPECT_TRUE(contains(result.err, "jokrav weight: w.root: exists; give -f to replace it"));
}

TEST_F(JokravTest, WeightWithAFluxOfThePrimary)
{
  std::vector<Evt> events = plainEvents(4);
  for (int i = 0; i != 3; ++i) {  // the last event holds no primary
    // The primaries have 100, 200 and 300 as energies. The third is of type 12 and the others of
    // type 14, so a flux given for 14 alone passes over the third without failing on it. The value
    // 0 of primary is the index of the particle just added.
    events[i].particles.emplace_back(i == 2 ? 12 : 14, 100.0 * (i + 1), Vec(0, 0, 0), Vec(0, 0, -1));
    events[i].primary = 0;
  }
  makeEvents("vosbir.root", example("vosbir"), events);
  makeEvents("drumos.root", example("drumos"), plainEvents(2));

  Result result = run("weight --flux 'powerlaw:1e-4,2@14' --livetime 10 --hist f.png vosbir.root drumos.root");
  // Only the event without a primary causes the status. The DRUMOS file is weighed without the
  // flux, and the message about it is a note.
  EXPECT_EQ(result.status, 1) << result.err;  // the event without a primary
  EXPECT_TRUE(contains(result.err, "jokrav weight: drumos.root: the weighter DRUMOS takes no flux; its events are "
                                   "weighted without it\n"))
      << result.err;
  EXPECT_TRUE(contains(result.out, "  not weighted   1 (first: no primary (the flux needs the primary particle and the "
                                   "event holds none))"))
      << result.out;
  // w2 x flux x normalisation; the electron neutrino weighs 0 under a flux of muon neutrinos
  const double n = 1.0 / 3600.0 / 2500000.0;
  // The second weights are 10 and 20 and the flux is 1e-4 over the energy squared. The parts are n
  // × 10 × 1e-8 = n × 1e-7 and n × 20 × 2.5e-9 = n × 5e-8, so the second event weighs half as much
  // as the first.
  const double expected = n * 10.0 * 1e-4 / (100.0 * 100.0) + n * 20.0 * 1e-4 / (200.0 * 200.0);
  // The lambda holds a reference to result and reads whatever run came last, so it is called
  // before the next one. The 3 skips the line break and the two spaces before the label. A label
  // that is missing gives NaN, which fails every comparison below.
  const auto figure = [&result](const std::string& label) {
    const std::size_t at = result.out.find("\n  " + label);
    return at == std::string::npos ? std::nan("") : std::atof(result.out.c_str() + at + 3 + label.size());
  };
  EXPECT_NEAR(figure("sum           "), expected, 1e-15 * expected) << result.out;
  // The expected number is the sum of the weights times the live time of 10 s.
  EXPECT_NEAR(figure("expected      "), 10.0 * expected, 1e-14 * expected) << result.out;
  // The effective number is the square of the sum over the sum of the squares. With weights in the
  // ratio 2 to 1 to 0 that is 9 / 5 = 1.8, and the event of weight 0 changes neither sum.
  EXPECT_NEAR(figure("effective     "), 1.8, 1e-12) << result.out;
  EXPECT_TRUE(contains(result.out, "  smallest       0\n")) << result.out;
  EXPECT_GT(slurp(folder + "f.png").size(), 1000u);

  // the tab-separated columns of the errors and expected numbers
  result = run("weight --tsv --flux 'powerlaw:1e-4,2' --livetime 10 vosbir.root");
  EXPECT_TRUE(contains(result.out, "\tsum_of_squares\terror\teffective_events\tproduction\town_estimate\texpected\texpected_error\n")) << result.out;

  // fluxes given twice add up
  const Result twice = run("weight --tsv --flux 'powerlaw:1e-4,2' --flux 'powerlaw:1e-4,2' vosbir.root");
  const Result doubled = run("weight --tsv --flux '2*powerlaw:1e-4,2' vosbir.root");
  // The outputs are compared as whole texts, so every column must agree, not the sum alone.
  EXPECT_EQ(twice.out, doubled.out);

  // Wrong options are found before anything is printed: the status is 2 and standard output stays
  // empty, even though vosbir.root itself is fine.
  const struct {
    const char* arguments;
    const char* message;
  } bad[] = {
      {"--flux cubic:1 vosbir.root", "jokrav weight: --flux: flux \"cubic:1\""},
      {"--flux table:missing.txt vosbir.root", "missing.txt"},
      {"--livetime -3 vosbir.root", "jokrav weight: --livetime -3: the live time is a positive number of seconds"},
  };
  for (const auto& test : bad) {
    result = run(std::string("weight ") + test.arguments);
    EXPECT_EQ(result.status, 2) << test.arguments;
    EXPECT_TRUE(contains(result.err, test.message)) << result.err;
    EXPECT_EQ(result.out, "") << test.arguments;
  }
}

TEST_F(JokravTest, EventFilesOfBothEventVersionsMerge)
{
  // a stored file of events without particles (Evt class version 1) and one with them
  const std::string old = folder + "old.root";
  std::system(("cp '" JOKRAV_SOURCE_DIR "/tests/fixtures/Evt_v1_vosbir.root' '" + old + "'").c_str());
  // The new file takes the header of the stored one, so the two match and can be merged.
  // makeEvents gives it a UUID of its own.
  JHead header = readHeaderFile(old).header;
  std::vector<Evt> events = plainEvents(3);
  for (Evt& event : events) {
    event.particles.emplace_back(14, 50.0, Vec(1, 2, 3), Vec(0, 0, 1));
    event.primary = 0;
  }
  makeEvents("new.root", header, events);

  const Result result = run("merge --keep-event-weights -o m.root old.root new.root");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_TRUE(contains(result.err, "come after the others")) << result.err;
  JEventFileReader in(folder + "m.root");
  // The 3 new events come first although old.root was given first; the other 12 of the 15 are the
  // stored ones.
  ASSERT_EQ(in.getEntries(), 15);
  for (Long64_t i = 0; i != in.getEntries(); ++i) {
    const Evt& event = in.getEvent(i);
    // The first three entries must have a primary and the rest none, which would fail if the
    // events had been appended in the order of the arguments.
    ASSERT_EQ(event.getPrimary() != nullptr, i < 3) << i;  // every event keeps what it had
    if (i < 3) {
      EXPECT_EQ(event.getPrimary()->E, 50.0);
      EXPECT_EQ(event.particles[0].pos.z, 3.0);
    }
  }
}

namespace {

/** The first difference between two events, member by member and exactly; empty when they are the same. */
std::string eventDifference(const Evt& a, const Evt& b)
{
  // Vectors are compared by component with plain equality, so a value changed in its last bit
  // counts as a difference.
  const auto same = [](const Vec& u, const Vec& v) { return u.x == v.x && u.y == v.y && u.z == v.z; };
  if (a.id != b.id || a.w != b.w || a.w_info != b.w_info || a.primary != b.primary) {
    return "id, w, w_info or primary";
  }
  // The sizes are compared before the loop, which goes by the particles of the first event and
  // uses the same index in the second.
  if (a.particles.size() != b.particles.size()) {
    return "number of particles";
  }
  for (size_t i = 0; i != a.particles.size(); ++i) {
    const Particle& p = a.particles[i];
    const Particle& q = b.particles[i];
    if (p.type != q.type || p.E != q.E || p.t != q.t || !same(p.pos, q.pos) || !same(p.dir, q.dir)) {
      return "particle " + std::to_string(i);
    }
  }
  return "";
}

/**
 * Writes an event file as the library's writer does (generic header "Head", tree "events",
 * branch "Evt"), with the given compression and entries per cluster.
 */
void writeEvents(const std::string& path, const JHead& header, const std::vector<Evt>& events, int compression,
                 Long64_t cluster)
{
  TFile file(path.c_str(), "RECREATE", "", compression);
  Head generic;
  copy(header, generic);
  file.WriteObject(&generic, "Head");
  // The tree belongs to the open file, which deletes it on closing, so it is not deleted here.
  TTree* tree = new TTree("events", "events");
  // A positive value is a number of entries: the tree ends a cluster each time that many events
  // have been filled.
  tree->SetAutoFlush(cluster);
  Evt event;
  // The branch reads from one object through this pointer for all entries. Each event is therefore
  // copied into that object before Fill, and both must live as long as the tree is filled.
  Evt* address = &event;
  tree->Branch("Evt", &address);
  for (const Evt& e : events) {
    event = e;
    tree->Fill();
  }
  // Writing comes before closing, since closing the file ends the life of the tree.
  tree->Write();
  file.Close();
}

/** The compression of a ROOT file, and the compressed bytes of its tree "events". */
std::pair<int, Long64_t> getCompression(const std::string& path)
{
  TFile file(path.c_str());
  TTree* tree = file.Get<TTree>("events");
  // A file without the tree gives -1, which no sum of compressed sizes can equal.
  return {file.GetCompressionSettings(), tree != nullptr ? tree->GetZipBytes() : -1};
}

}  // namespace

// Three things are checked for each merge: that every event equals the one in its input, that the
// header is the sum the library makes, and, where all inputs have the same layout, that the
// compressed size is the sum of the inputs' sizes.
TEST_F(JokravTest, MergeCopiesTheBasketsWhereLayoutsAgreeAndRewritesNoEventThatWouldLoseMembers)
{
  JHead header = readHeaderFile(JOKRAV_SOURCE_DIR "/tests/fixtures/Evt_v1_vosbir.root").header;
  const auto withParticles = [](int n, int first) {
    std::vector<Evt> events = plainEvents(n);
    for (Evt& event : events) {
      // The identifiers start at first, so the events of the files can be told apart: 0 to 9, 100
      // to 106 and 200 to 202.
      event.id += first;
      // The number of particles changes from 1 to 3 with the identifier, so the events differ in
      // size: event 100 has 2 particles and event 101 has 3.
      for (int k = 0; k != 1 + event.id % 3; ++k) {
        event.particles.emplace_back(14 - 2 * k, 50.0 + event.id, Vec(1, 2, event.id), Vec(0, 0.6, -0.8), 0.5 * k);
      }
      event.primary = event.id % 2;
    }
    return events;
  };
  // Today's events: one file compressed with ZSTD in clusters of 4 events, two with the
  // library's writer (ROOT's default compression).
  std::map<std::string, std::vector<Evt>> written = {{"a.root", withParticles(10, 0)},
                                                     {"b.root", withParticles(7, 100)},
                                                     {"c.root", withParticles(3, 200)}};
  // writeEvents stores the header as it is, so the UUID is replaced here; makeEvents draws its own
  // for the other two files.
  header.UUID = JLANG::JUUID::rndm();
  // ROOT codes compression as algorithm times 100 plus level, so 505 is ZSTD at level 5.
  writeEvents(folder + "a.root", header, written["a.root"], 505, 4);
  makeEvents("b.root", header, written["b.root"]);
  makeEvents("c.root", header, written["c.root"]);
  // Events without particles (Evt class version 1), as a file of an earlier version of the program holds them.
  std::system(("cp '" JOKRAV_SOURCE_DIR "/tests/fixtures/Evt_v1_vosbir.root' '" + folder + "old.root'").c_str());
  {
    JEventFileReader old(folder + "old.root");
    for (Long64_t i = 0; i != old.getEntries(); ++i) {
      // The events of the stored file are taken down through the reader before any merge, to serve
      // as the reference for its entries like the events made above.
      written["old.root"].push_back(old.getEvent(i));
    }
  }

  const struct {
    std::vector<std::string> inputs;  ///< as given
    std::vector<std::string> order;   ///< in the merged tree
    bool copied;                      ///< every basket copied as it was
    std::string note;
  } cases[] = {
      {{"a.root", "b.root", "c.root"}, {"a.root", "b.root", "c.root"}, true, ""},
      {{"c.root", "a.root"}, {"c.root", "a.root"}, true, ""},
      // the file without particles goes last, its events rewritten; the others' baskets copied
      {{"old.root", "a.root", "b.root"}, {"a.root", "b.root", "old.root"}, false,
       "jokrav merge: the events of files without particles (Evt class version 1) come after the others in m.root\n"},
      {{"a.root", "old.root", "c.root"}, {"a.root", "c.root", "old.root"}, false,
       "jokrav merge: the events of files without particles (Evt class version 1) come after the others in m.root\n"},
  };
  for (const auto& test : cases) {
    std::string arguments = "merge -f --keep-event-weights -o m.root";
    // The expected header is built in the order in which the inputs are given, while the events
    // are compared in the order of the merged tree; with old.root among the inputs the two orders
    // differ.
    JHead sum = readHeaderFile(folder + test.inputs.front()).header;
    for (size_t i = 0; i != test.inputs.size(); ++i) {
      arguments += ' ' + test.inputs[i];
      if (i != 0) {
        sum.add(readHeaderFile(folder + test.inputs[i]).header);
      }
    }
    const Result result = run(arguments);
    ASSERT_EQ(result.status, 0) << arguments << '\n' << result.err;
    // The whole of standard error must be the note, so no other warning may come with it.
    EXPECT_EQ(result.err, test.note) << arguments;
    EXPECT_EQ(result.out, "");

    // Every event as its input holds it, in the order of the inputs.
    JEventFileReader merged(folder + "m.root");
    Long64_t entry = 0;
    Long64_t zipped = 0;
    for (const std::string& input : test.order) {
      zipped += getCompression(folder + input).second;
      for (const Evt& event : written[input]) {
        // This stops the test before an entry beyond the end is read, in case the merged tree is
        // too short.
        ASSERT_LT(entry, merged.getEntries()) << arguments;
        EXPECT_EQ(eventDifference(merged.getEvent(entry), event), "") << arguments << ": entry " << entry;
        ++entry;
      }
    }
    // After the loop the counter is the number of events of all inputs, so equality here excludes
    // extra entries at the end.
    EXPECT_EQ(merged.getEntries(), entry) << arguments;

    // The header by the rules of adding headers, with a UUID of its own.
    Head generic;
    copy(sum, generic);
    Head stored = merged.getGenericHeader();
    EXPECT_EQ(stored.count("UUID"), 1u);
    for (const std::string& input : test.inputs) {
      EXPECT_NE(stored["UUID"], readHeaderFile(folder + input).generic.at("UUID"));
    }
    // The UUID of a merged file is new each time and cannot be predicted. It was compared with
    // those of the inputs above and is now taken out of both headers, so that the rest can be
    // compared as text.
    generic.erase("UUID");
    stored.erase("UUID");
    std::ostringstream expected;
    std::ostringstream got;
    printGeneric(expected, generic);
    printGeneric(got, stored);
    EXPECT_EQ(got.str(), expected.str()) << arguments;

    // The compression of the first input; copied baskets keep their own, byte for byte.
    const std::pair<int, Long64_t> compression = getCompression(folder + "m.root");
    // The first file of the merged order decides, not the first one given: with old.root in front
    // it is a.root.
    EXPECT_EQ(compression.first, getCompression(folder + test.order.front()).first) << arguments;
    // The sizes add up only when no basket was compressed again. In the second case the output has
    // the setting of c.root, while the baskets of a.root keep their ZSTD compression. Where
    // old.root is rewritten no size is promised.
    if (test.copied) {
      EXPECT_EQ(compression.second, zipped) << arguments;
    }
  }

  // Events that carry their own weight are counted in every range of clusters of a file.
  std::vector<Evt> many = plainEvents(140000);
  // With 140000 events in clusters of 10000 these are the first and last event and the two on
  // either side of the middle, which is also a border between clusters. Events missed or counted
  // twice where ranges meet would change the 4 in the message.
  for (const Long64_t i : {0, 69999, 70000, 139999}) {
    // A plain event has three weights, so these become the fourth and the fifth. The fourth is 0
    // and the fifth 2, which is why the message speaks of w5 alone.
    many[i].w.push_back(0.0);
    many[i].w.push_back(2.0);
  }
  header.UUID = JLANG::JUUID::rndm();
  writeEvents(folder + "many.root", header, many, 101, 10000);
  const Result result = run("merge -o refused.root b.root many.root");
  EXPECT_EQ(result.status, 1) << result.err;
  EXPECT_TRUE(contains(result.err, "jokrav merge: many.root: 4 of 140000 events carry their own weight (w5)")) << result.err;
  EXPECT_TRUE(contains(result.err, "jokrav merge: refused.root: nothing written\n")) << result.err;
  EXPECT_FALSE(exists("refused.root"));
}

TEST_F(JokravTest, FileListsStandForTheirFiles)
{
  ::mkdir((folder + "lists").c_str(), 0700);
  makeEvents("lists/d1.root", example("drumos"), plainEvents(2));
  makeEvents("lists/d2.root", example("drumos"), plainEvents(3));
  // The entries are names relative to the folder of the list, as the tool itself runs one level
  // higher. The comment line, the empty line and the spaces around d2.root must all be passed
  // over.
  write("lists/files.txt", "# two runs\nd1.root\n\n  d2.root  \n");
  const Result listed = run("weight --tsv @lists/files.txt");
  EXPECT_EQ(listed.status, 0) << listed.err;
  const Result named = run("weight --tsv lists/d1.root lists/d2.root");
  // The outputs are equal as texts, so the files are also named in the same way, with the folder
  // of the list in front.
  EXPECT_EQ(listed.out, named.out);
  EXPECT_TRUE(contains(listed.out, "lists/d2.root\tDRUMOS")) << listed.out;

  // A quoted pattern expands as in Python's weight_frame, in sorted order; a file whose name
  // holds pattern characters is taken as it is.
  const Result matched = run("weight --tsv 'lists/d?.root'");
  EXPECT_EQ(matched.status, 0) << matched.err;
  EXPECT_EQ(matched.out, named.out);
  // Read as a pattern the name would stand for h1.txt, which does not exist. Printing works only
  // when the name is first taken literally.
  write("lists/h[1].txt", slurp(EXAMPLES + "daq.txt"));
  const Result bracket = run("print 'lists/h[1].txt'");
  EXPECT_EQ(bracket.status, 0) << bracket.err;
  EXPECT_TRUE(contains(bracket.out, "DAQ: 10800.5\n")) << bracket.out;

  // A bad entry stops the tool before any file is read, naming the list and its line.
  write("lists/bad.txt", "d1.root\n# a missing run\nmissing.root\n");
  write("lists/outer.txt", "d1.root\n@none.txt\n");
  write("lists/patterns.txt", "\n*.nothing\n");
  write("lists/self.txt", "@self.txt\n");
  const struct {
    std::string arguments, message;
  } cases[] = {
      {"weight @lists/bad.txt", "jokrav weight: lists/bad.txt:3: missing.root: No such file or directory\n"},
      {"print lists/d1.root @lists/outer.txt", "jokrav print: lists/outer.txt:2: @none.txt: No such file or directory\n"},
      {"print @lists/patterns.txt", "jokrav print: lists/patterns.txt:2: *.nothing: no file matches the pattern\n"},
      {"print @lists/self.txt", "jokrav print: lists/self.txt:1: @self.txt: lists name each other more than 16 deep\n"},
      {"print 'lists/*.nothing'", "jokrav print: lists/*.nothing: no file matches the pattern\n"},
      {"merge -o m.root @lists", "jokrav merge: @lists: Is a directory\n"},
  };
  for (const auto& test : cases) {
    const Result result = run(test.arguments);
    EXPECT_EQ(result.status, 2) << test.arguments;
    EXPECT_EQ(result.err, test.message) << test.arguments;
    EXPECT_EQ(result.out, "") << test.arguments;
  }
  EXPECT_FALSE(exists("m.root"));
}

TEST_F(JokravTest, EventFilesOfOtherProgramsOpenWithoutWarnings)
{
  const std::string command = "cd '" + folder + "' && '" JOKRAV_PYTHON "' -W ignore '" JOKRAV_SOURCE_DIR
                              "/tests/tools/make_foreign_events.py' '" + folder + "build' foreign.root >/dev/null 2>&1";
  ::mkdir((folder + "build").c_str(), 0700);
  ASSERT_EQ(std::system(command.c_str()), 0) << command;
  Result result = run("print foreign.root");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "start_run: 77\nsimul: bRelGan 4.2 2026-01-01 00:00:00\ngenvol: 0 100 50 780000 1000\nseed: 1234\n"
                        "end_event:\n");
  result = run("weight --tsv foreign.root");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // The header gives 1000 generated events, so the normalisation is 0.001, and the 3 events add up
  // to 0.003.
  EXPECT_TRUE(contains(result.out, "foreign.root\tbRelGan\t0.001\t3\t0.003\t")) << result.out;
  // Its header has no identifier, which check reports.
  result = run("check foreign.root");
  // The missing UUID is a finding for check, although print and weight accept the same file with
  // status 0.
  EXPECT_EQ(result.status, 1);
  EXPECT_EQ(result.err, "");
  EXPECT_TRUE(contains(result.out, "foreign.root: no UUID record;")) << result.out;
  EXPECT_TRUE(contains(result.out, "foreign.root: note: 3 events in the tree T\n")) << result.out;

  // Merged here, the members that this program's Evt lacks would be lost: refused.
  std::system(("cp '" + folder + "foreign.root' '" + folder + "foreign2.root'").c_str());
  // The copy has the same content under another name. The merge is refused over the class of the
  // events, named for the first file.
  result = run("merge -o merged.root foreign.root foreign2.root");
  EXPECT_EQ(result.status, 1);
  EXPECT_TRUE(contains(result.err, "jokrav merge: foreign.root: its events are of another program's Evt (class version 17)"))
      << result.err;
  EXPECT_FALSE(exists("merged.root"));
}

namespace {

/** A ROOT file with a generic header and, when given, a tree "events" whose branch "Evt" holds a list of reals. */
void writeOddFile(const std::string& path, const Head& header, bool foreignEvents)
{
  TFile file(path.c_str(), "RECREATE");
  file.WriteObject(&header, "Head");
  if (foreignEvents) {
    // The branch refers to this vector, so it has to exist until Fill is done. The names of the
    // tree and branch are those of an event file and only the class differs.
    std::vector<double> values = {1.0, 2.0};
    TTree* tree = new TTree("events", "events");
    tree->Branch("Evt", &values);
    tree->Fill();
    tree->Write();
  }
  file.Close();
}

}  // namespace

TEST_F(JokravTest, CheckFindsWhatOtherCommandsRefuseOrReadOtherwise)
{
  Head generic;
  copy(example("daq"), generic);

  // A generic header that holds a single record twice: the typed header keeps one only.
  Head twice = generic;
  // The generic header is a map and cannot hold the tag UUID twice; the second one comes in as the
  // counted tag UUID_1.
  twice["UUID_1"] = "7d1f8a2c-3b4e-4f5a-8b6c-9d0e1f2a3b4c";
  writeOddFile(folder + "twice.root", twice, false);
  // A tree whose branch Evt holds another class: no command can read its events.
  writeOddFile(folder + "foreign.root", generic, true);
  // Weights whose sum exceeds the largest number; and weights of 0 and below 0, which count.
  std::vector<Evt> events(3);
  for (Evt& event : events) {
    // Three weights of 1e308 add up to 3e308, beyond the largest double of about 1.8e308, so the
    // sum becomes infinite while the mean of 1e308 can still be given.
    event.w = {0.0, 0.0, 0.0, 0.0, 1e308};
  }
  makeEvents("overflow.root", example("drumos"), events);
  // Now the weights are 0, -2 and 1e308. The sum is finite again, so the status is 0, and the zero
  // and the negative one are counted.
  events[0].w[4] = 0.0;
  events[1].w[4] = -2.0;
  makeEvents("signs.root", example("drumos"), events);
  // A text longer than a header text may be is refused before it is read.
  write("huge.txt", "UUID: 7d1f8a2c-3b4e-4f5a-8b6c-9d0e1f2a3b4c\nphysics: " + std::string((16u << 20) + 1, 'x') + "\nend_event:\n");

  // The length in the messages follows from the text of huge.txt: 43 characters for the UUID line,
  // 9 for "physics: ", 16777217 for the x and 12 for the rest give 16777281, above the 16 MiB of
  // 16777216.
  const struct {
    std::string arguments;
    int status;
    std::string message;  ///< in the output or on standard error
  } cases[] = {
      {"check twice.root", 1, "twice.root: repeated record UUID in the generic header (UUID, UUID_1); the typed header keeps one only\n"},
      {"check foreign.root", 1, "foreign.root: tree events: its branch Evt holds vector<double>, not Evt: its events cannot be read or weighted\n"},
      {"weight foreign.root", 1, "jokrav weight: foreign.root: no events to weigh (no tree of Evt)\n"},
      {"check overflow.root", 1, "overflow.root: the sum of the weights of its events is inf: it exceeds the largest number\n"},
      {"weight overflow.root", 1, "jokrav weight: overflow.root: the sum of its weights is inf: it exceeds the largest number (the mean is exact)\n"},
      {"weight overflow.root", 1, "  mean           1e+308\n"},
      {"weight signs.root", 0, "  zero, negative 1, 1 weights\n"},
      {"print huge.txt", 2, "jokrav print: huge.txt: a text of 16777281 bytes, longer than a header text may be (16 MiB)\n"},
      {"check huge.txt", 2, "jokrav check: huge.txt: a text of 16777281 bytes, longer than a header text may be (16 MiB)\n"},
  };
  for (const auto& test : cases) {
    const Result result = run(test.arguments);
    EXPECT_EQ(result.status, test.status) << test.arguments << '\n' << result.out << result.err;
    // The two outputs are joined since check reports on standard output and the refusals go to
    // standard error.
    EXPECT_TRUE(contains(result.out + result.err, test.message)) << test.arguments << '\n' << result.out << result.err;
  }
}

TEST_F(JokravTest, VersionsOfOneProgramMatchAndTheMergedHeaderKeepsThemAll)
{
  // The string ends after the name of the program, so each text adds its own version and date. The
  // UUIDs differ in the last digit, without which the merge would refuse the files.
  const std::string VOSBIR = "genvol: 0 1 2 3 10\nsimul: VOSBIR ";
  write("a.txt", "UUID: 7d1f8a2c-3b4e-4f5a-8b6c-9d0e1f2a3b41\n" + VOSBIR + "2.3 2026-10-02 11:40:00\nend_event:\n");
  write("b.txt", "UUID: 7d1f8a2c-3b4e-4f5a-8b6c-9d0e1f2a3b42\n" + VOSBIR + "2.4 2026-10-09 11:40:00\nend_event:\n");
  write("c.txt", "UUID: 7d1f8a2c-3b4e-4f5a-8b6c-9d0e1f2a3b43\n" + VOSBIR + "2.3 2026-10-10 11:40:00\nend_event:\n");
  Result result = run("match a.txt b.txt");
  EXPECT_EQ(result.status, 0) << result.out;
  EXPECT_TRUE(contains(result.out, "# simul VOSBIR: versions 2.3 and 2.4 (A, B): simul compares programs only\n# the headers match\n"))
      << result.out;
  result = run("merge -o m.txt a.txt b.txt c.txt");
  EXPECT_EQ(result.status, 0) << result.err;
  // Only b.txt is named. The version of c.txt, 2.3, is already known from a.txt and brings no
  // second note.
  EXPECT_EQ(result.err, "jokrav merge: b.txt: simul VOSBIR: versions 2.3 and 2.4 of a.txt; simul compares "
                        "programs only, and the merged header keeps every version\n");
  // Each version is kept once, in the order met, and the date is that of the first file.
  EXPECT_TRUE(contains(slurp(folder + "m.txt"), "simul: VOSBIR 2.3,2.4 2026-10-02 11:40:00\n")) << slurp(folder + "m.txt");
  // The merged file merges again with either version without a note.
  result = run("merge -o m2.txt m.txt b.txt");
  EXPECT_EQ(result.status, 0) << result.err;
  // The version 2.4 of b.txt is already part of "2.3,2.4" in the merged header, so nothing has to
  // be said.
  EXPECT_EQ(result.err, "");
}

TEST_F(JokravTest, ThePlotShowsEveryPositiveWeightAndCountsTheOthers)
{
  // Equal weights, weights one rounding apart, a wide range, and weights of 0 and below.
  const std::vector<std::vector<double>> lists = {{2.5e-5, 2.5e-5, 2.5e-5},
                                                  {1.0, std::nextafter(1.0, 2.0), 1.0},
                                                  {1e-12, 3e-7, 4e+3},
                                                  {0.0, -1.0, 7e-4}};
  std::string names;
  for (size_t i = 0; i != lists.size(); ++i) {
    std::vector<Evt> events(lists[i].size());
    for (size_t k = 0; k != events.size(); ++k) {
      // The weight goes into the fifth entry, so the event brings its own and the plotted value is
      // the number in the list.
      events[k].w = {0.0, 0.0, 0.0, 0.0, lists[i][k]};
    }
    names += " " + makeEvents("w" + std::to_string(i) + ".root", example("drumos"), events);
  }
  const Result result = run("weight --hist plot.root" + names);
  EXPECT_EQ(result.status, 0) << result.err;
  TFile file((folder + "plot.root").c_str());
  ASSERT_FALSE(file.IsZombie());
  for (size_t i = 0; i != lists.size(); ++i) {
    const TH1* histogram = file.Get<TH1>(("jokrav_weights_" + std::to_string(i)).c_str());
    ASSERT_NE(histogram, nullptr) << i;
    const double positive = std::count_if(lists[i].begin(), lists[i].end(), [](double w) { return w > 0.0; });
    // The integral covers bins 1 to N, the visible ones, so it equals the number of positive
    // weights only when none fell outside. The two checks below look at bin 0 and bin N + 1, where
    // weights below and above the axis would be counted.
    EXPECT_EQ(histogram->Integral(1, histogram->GetNbinsX()), positive) << "line " << i;
    EXPECT_EQ(histogram->GetBinContent(0), 0.0) << "line " << i;
    EXPECT_EQ(histogram->GetBinContent(histogram->GetNbinsX() + 1), 0.0) << "line " << i;
  }
  const TCanvas* canvas = file.Get<TCanvas>("jokrav_weights");
  ASSERT_NE(canvas, nullptr);
  const TPad* key = dynamic_cast<const TPad*>(canvas->FindObject("jokrav_key"));
  ASSERT_NE(key, nullptr);
  const TLegend* legend = dynamic_cast<const TLegend*>(key->FindObject("TPave"));
  ASSERT_NE(legend, nullptr);
  bool counted = false;
  for (TObject* object : *legend->GetListOfPrimitives()) {
    // The label belongs to the last list, {0, -1, 7e-4}: three events, one weight equal to 0, one
    // below 0 and none left unweighted. One entry with this text is enough, wherever it stands in
    // the legend.
    counted |= std::string(static_cast<TLegendEntry*>(object)->GetLabel()).find(": 3 events, 1 weights = 0, 1 < 0, 0 not weighted") !=
               std::string::npos;
  }
  EXPECT_TRUE(counted);
}

TEST_F(JokravTest, AHeaderTextOnStandardInputAndOutput)
{
  write("daq.txt", slurp(EXAMPLES + "daq.txt"));
  write("bad.txt", "start_run: 1x\nend_event:\n");
  // The second argument of run names the file that the tool gets as standard input. "-" stands for
  // standard input among the inputs and for standard output as the target of convert, and messages
  // call the input <stdin>.
  const struct {
    std::string arguments;
    std::string input;
    int status;
    std::string out;  ///< a part of standard output
    std::string err;  ///< a part of standard error
  } cases[] = {
      {"print -", "daq.txt", 0, "start_run: 14001\n", ""},
      {"match - daq.txt", "daq.txt", 0, "# A: <stdin>\n", ""},
      {"check -", "bad.txt", 1, "<stdin>:1: start_run: field start_run.run_id does not parse: '1x'\n", ""},
      {"convert daq.txt -", "/dev/null", 0, "start_run: 14001\n", ""},
      {"convert - -", "daq.txt", 0, "DAQ: 10800.5\n", ""},
      {"print -", "/dev/null", 2, "", "jokrav print: <stdin>: empty\n"},
      {"convert --generic daq.txt -", "/dev/null", 2, "", "--generic applies to a ROOT file OUT"},
  };
  for (const auto& test : cases) {
    const Result result = run(test.arguments, test.input);
    EXPECT_EQ(result.status, test.status) << test.arguments << '\n' << result.err;
    EXPECT_TRUE(contains(result.out, test.out)) << test.arguments << '\n' << result.out;
    EXPECT_TRUE(contains(result.err, test.err)) << test.arguments << '\n' << result.err;
  }
  // convert with "-" as its output must write to standard output and not create a file of that
  // name.
  EXPECT_FALSE(exists("-"));
}

TEST_F(JokravTest, EveryUsageLineNamesTheOptionsOfItsSubcommand)
{
  for (const std::string command : {"print", "check", "convert", "match", "merge", "weight"}) {
    const Result result = run(command + " --help");
    ASSERT_EQ(result.status, 0) << command;
    // The help separates its parts by empty lines, so the usage, which may run over several lines,
    // ends at the first one.
    const std::string::size_type usageEnd = result.out.find("\n\n");
    const std::string usage = result.out.substr(0, usageEnd);
    const std::string::size_type listStart = result.out.find("\noptions:\n");
    ASSERT_NE(listStart, std::string::npos) << command;
    // the options of the list: the words that begin a line with "-", and their aliases
    std::vector<std::string> listed;
    // "\noptions:\n" has 10 characters, so the list starts right behind it.
    std::istringstream lines(result.out.substr(listStart + 10));
    size_t column = std::string::npos;
    for (std::string line; std::getline(lines, line);) {
      // Options are the lines with two spaces and a dash; headings and continued explanations are
      // passed over.
      if (line.compare(0, 3, "  -") != 0) {
        continue;
      }
      std::istringstream words(line);
      std::string word;
      words >> word;
      // A comma behind the first word announces an alias. From a line that begins with "-f,
      // --force" both "-f" and "--force" are taken, the short name directly before the long one,
      // which the last check relies on.
      listed.push_back(word.back() == ',' ? word.substr(0, word.size() - 1) : word);
      if (word.back() == ',') {
        words >> word;
        listed.push_back(word);
      }
      // every text starts in one column
      const std::string::size_type text = line.find("  ", 3);
      const std::string::size_type start = line.find_first_not_of(' ', text);
      // The first option sets the column that all the others of this subcommand must share.
      if (column == std::string::npos) {
        column = start;
      }
      EXPECT_EQ(start, column) << command << ": " << line;
    }
    // each option of the usage line in the list, and each listed option in the usage line (by either name)
    std::istringstream tokens(usage);
    std::vector<std::string> used;
    for (std::string token; tokens >> token;) {
      // Brackets and bars are taken out of the words, so "[-h]" becomes "-h", and a bar standing
      // alone becomes empty and is dropped by the length check below. Words without a leading
      // dash, such as the names of values, are dropped too.
      token.erase(std::remove_if(token.begin(), token.end(), [](char c) { return c == '[' || c == ']' || c == '|'; }),
                  token.end());
      if (token.size() > 1 && token[0] == '-') {
        used.push_back(token);
      }
    }
    for (const std::string& option : used) {
      EXPECT_NE(std::find(listed.begin(), listed.end(), option), listed.end()) << command << ": " << option << " not listed";
    }
    for (const std::string& option : listed) {
      // Only long names are looked up in this direction. One that is missing from the usage is
      // still accepted when the name before it in the list is short and does appear there.
      if (option.compare(0, 2, "--") == 0 && std::find(used.begin(), used.end(), option) == used.end()) {
        // a long name given in the usage by its short alias
        const auto at = std::find(listed.begin(), listed.end(), option);
        // The comparison with the beginning comes first, since the element before it is read only
        // when there is one.
        const bool shortInUsage = at != listed.begin() && (at - 1)->compare(0, 2, "--") != 0 &&
                                  std::find(used.begin(), used.end(), *(at - 1)) != used.end();
        EXPECT_TRUE(shortInUsage) << command << ": " << option << " missing from the usage line";
      }
    }
  }
}

TEST_F(JokravTest, QuietAndVerbose)
{
  makeEvents("d.root", example("drumos"), plainEvents(2));
  // This text is valid and reads without complaint; it only does not match the drumos header,
  // which gives the merge something to refuse.
  write("bad.txt", "start_run: 1\nend_event:\n");
  const struct {
    std::string arguments;
    int status;
    std::string err;     ///< a part of standard error
    std::string absent;  ///< a part that standard error must not hold
  } cases[] = {
      {"weight -v d.root", 0, "jokrav weight: d.root: weighter DRUMOS, normalisation ", ""},
      {"print -v d.root", 0, "jokrav print: d.root: read, a ROOT file with the header Head under the key Head and the events of the tree events", ""},
      {"merge -q -o m.txt bad.txt " + EXAMPLES + "drumos.txt", 1, "does not match", "nothing written"},
      {"merge -o m.txt bad.txt " + EXAMPLES + "drumos.txt", 1, "m.txt: nothing written", ""},
      {"weight -q --flux powerlaw:1,2 d.root", 0, "takes no flux", ""},  // a note that changes what a number means stays
      {"print -q -v d.root", 2, "-q and -v exclude each other", ""},
  };
  for (const auto& test : cases) {
    const Result result = run(test.arguments);
    EXPECT_EQ(result.status, test.status) << test.arguments << '\n' << result.err;
    EXPECT_TRUE(contains(result.err, test.err)) << test.arguments << '\n' << result.err;
    // An empty part is found in every text, so the check would fail for the cases that exclude
    // nothing.
    if (!test.absent.empty()) {
      EXPECT_FALSE(contains(result.err, test.absent)) << test.arguments << '\n' << result.err;
    }
  }
}
