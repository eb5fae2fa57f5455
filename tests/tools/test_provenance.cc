// What a merged file records of its inputs (print --provenance), and the refusal of one input
// counted twice, given twice or inside a merged file, by merge, production weighting and
// combination alike; the note where only the header texts of two files agree.

#include <cstdlib>
#include <fstream>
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

#include "TFile.h"
#include "TKey.h"
#include "TList.h"

#include "JOKrav/JEventFile.hh"
#include "JOKrav/JHeadFile.hh"
#include "JOKrav/JProvenance.hh"

using namespace JOKRAV;

namespace {

const std::string TOOL = JOKRAV_TOOL_PROGRAM;
const std::string EXAMPLES = JOKRAV_SOURCE_DIR "/examples/headers/";

using JOKRAV_TEST::contains;
using JOKRAV_TEST::Result;
using JOKRAV_TEST::slurp;

/** A folder of its own where the tool runs, each run stopped after 60 s. */
class ProvenanceTest : public JOKRAV_TEST::JProgramFolder {
protected:
  ProvenanceTest() : JProgramFolder(TOOL, "jokrav_provenance", 60) {}

  /** Runs the tool and expects it to succeed. */
  void succeed(const std::string& arguments) const
  {
    const Result result = run(arguments);
    ASSERT_EQ(result.status, 0) << arguments << '\n' << result.err;
  }

  void copy(const std::string& from, const std::string& to) const { write(to, slurp(folder + from)); }

  /** Names of temporary files left in the folder. */
  std::vector<std::string> leftovers() const
  {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
      while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        if (name.find(".tmp") != std::string::npos) {
          names.push_back(name);
        }
      }
      ::closedir(dir);
    }
    return names;
  }

  static JHead example(const std::string& program) { return readHeaderFile(EXAMPLES + program + ".txt").header; }

  /**
   * Writes an event file of two events of the normalisation path, with a primary inside every
   * example's generation ranges, and a header: a fresh header UUID, or with uuid false a generic
   * header without one.
   */
  void makeEvents(const std::string& name, JHead header, bool uuid = true) const
  {
    header.UUID = JLANG::JUUID::rndm();
    Head generic;
    JOKRAV::copy(header, generic);
    if (!uuid) {
      generic.erase("UUID");
    }
    JEventFileWriter out(folder + name);
    out.setHeader(generic);
    for (int i = 0; i != 2; ++i) {
      Evt event;
      event.id = i;
      event.w = {1.0, 10.0 * (i + 1), 0.1 + 0.3 * i};
      event.particles.push_back(Particle(14, 100.0 * (i + 1), Vec(0.0, 0.0, 0.0), Vec(0.0, 0.0, -1.0)));
      event.primary = 0;
      out.put(event);
    }
    out.close();
  }

  /** The header UUID of a file. */
  std::string uuid(const std::string& name) const { return readHeaderFile(folder + name).header.UUID.toString(); }

  /** The ROOT file UUID of a file. */
  std::string fileUUID(const std::string& name) const
  {
    TFile file((folder + name).c_str());
    return file.GetUUID().AsString();
  }

  /** The line of print --provenance of a file that was merged as given under its name. */
  std::string line(int depth, const std::string& name, int run, int events) const
  {
    return std::string(2 * depth, ' ') + name + "  run " + std::to_string(run) + "  events " + std::to_string(events) +
           "  UUID " + uuid(name) + "  file UUID " + fileUUID(name) + '\n';
  }
};

}  // namespace

TEST_F(ProvenanceTest, AMergeOfMergedFilesKeepsTheWholeTree)
{
  for (const char* name : {"a.root", "b.root", "c.root"}) {
    makeEvents(name, example("drumos"));
  }
  succeed("merge -o m1.root a.root b.root");
  succeed("merge -o m2.root m1.root c.root");

  const Result result = run("print --provenance m2.root a.root " + EXAMPLES + "drumos.txt");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, "# m2.root: 4 inputs, an input's own inputs indented below it\n" +
                            line(0, "m1.root", 4001, 4) + line(1, "a.root", 4001, 2) + line(1, "b.root", 4001, 2) +
                            line(0, "c.root", 4001, 2) + "# a.root: records no inputs (not a merged file)\n# " +
                            EXAMPLES + "drumos.txt: records no inputs (not a merged file)\n");

  // the tree through the library, and the file as every reader saw it before: one header, one event tree
  const std::vector<JMergedInput> inputs = readProvenance(folder + "m2.root");
  ASSERT_EQ(inputs.size(), 4u);
  const int tree[][2] = {{0, -1}, {1, 0}, {1, 0}, {0, -1}};  // depth, parent
  for (size_t i = 0; i != inputs.size(); ++i) {
    EXPECT_EQ(inputs[i].depth, tree[i][0]) << i;
    EXPECT_EQ(inputs[i].parent, tree[i][1]) << i;
  }
  {
    TFile file((folder + "m2.root").c_str());
    const std::vector<JHeadKey> keys = getHeaderKeys(file);
    ASSERT_EQ(keys.size(), 1u);
    EXPECT_EQ(keys.front().cycles, 1);
    EXPECT_EQ(getEventTrees(file), std::vector<std::string>{EVENT_FILE_TREE});
    int cycles = 0;
    int texts = 0;
    for (TObject* key : *file.GetListOfKeys()) {
      cycles += std::string(key->GetName()) == PROVENANCE_TREE ? 1 : 0;
      texts += std::string(key->GetName()) == EVENT_FILE_HEADER_TEXT_KEY ? 1 : 0;
    }
    EXPECT_EQ(cycles, 1);
    // the inputs' header texts are left out as their headers are: one text, of the merged header
    EXPECT_EQ(texts, 1);
    std::string text;
    ASSERT_TRUE(findHeaderText(file, text));
    EXPECT_EQ(text, getHeaderText(JEventFileReader(folder + "m2.root").getGenericHeader()));
  }
  EXPECT_EQ(JEventFileReader(folder + "m2.root").getEntries(), 6);

  // headers merged into a ROOT file record their inputs too: texts without file UUID and events
  write("h1.txt", "simul: VOSBIR 2.3 x y\ngenvol: 0 1 2 3 100\nUUID: 11111111-2222-4333-8444-555555555555\nend_event:\n");
  write("h2.txt", "start_run: 7\nsimul: VOSBIR 2.3 x y\ngenvol: 0 1 2 3 50\nend_event:\n");
  succeed("merge -o h.root h1.txt h2.txt");
  Result headers = run("print --provenance h.root");
  EXPECT_EQ(headers.status, 0) << headers.err;
  EXPECT_EQ(headers.out, "# h.root: 2 inputs, an input's own inputs indented below it\n"
                         "h1.txt  run 0  events 0  UUID 11111111-2222-4333-8444-555555555555  file UUID -\n"
                         "h2.txt  run 7  events 0  UUID -  file UUID -\n");

  const Result exclusive = run("print --provenance -g m2.root");
  EXPECT_EQ(exclusive.status, 2);
  EXPECT_TRUE(contains(exclusive.err, "jokrav print: --provenance shows the inputs a file records, not its header"))
      << exclusive.err;
  const Result help = run("print --help");
  EXPECT_TRUE(contains(help.out, "  --provenance    the inputs a merged file records")) << help.out;
}

TEST_F(ProvenanceTest, OneInputTwiceIsRefusedNamingBothPlaces)
{
  for (const char* name : {"a.root", "b.root", "c.root"}) {
    makeEvents(name, example("drumos"));
  }
  makeEvents("n.root", example("drumos"), false);  // no header UUID
  succeed("merge -o m1.root a.root b.root");
  succeed("merge -o m3.root b.root c.root");
  succeed("merge -o m2.root m1.root c.root");
  copy("a.root", "copy.root");
  copy("n.root", "ncopy.root");

  const struct {
    std::string files;
    std::string message;
  } cases[] = {
      {"m1.root a.root", "a.root: the same UUID " + uuid("a.root") + " as input a.root of m1.root"},
      {"a.root m1.root", "m1.root: its input a.root has the same UUID " + uuid("a.root") + " as a.root"},
      {"a.root copy.root", "copy.root: the same UUID " + uuid("a.root") + " as a.root"},
      {"n.root ncopy.root", "ncopy.root: no header UUID, and the same ROOT file UUID " + fileUUID("n.root") +
                                " and number of events 2 as n.root"},
      {"m1.root m3.root", "m3.root: its input b.root has the same UUID " + uuid("b.root") + " as input b.root of m1.root"},
      {"m2.root b.root", "b.root: the same UUID " + uuid("b.root") + " as input b.root of m1.root of m2.root"},
  };
  for (const auto& test : cases) {
    const Result merged = run("merge -o out.root " + test.files);
    EXPECT_EQ(merged.status, 1) << test.files << '\n' << merged.err;
    EXPECT_EQ(merged.err, "jokrav merge: " + test.message + "\njokrav merge: out.root: nothing written\n") << test.files;
    EXPECT_FALSE(exists("out.root")) << test.files;

    // production weighting: the same refusal, and no figures
    const Result weighted = run("weight -o w.root " + test.files);
    EXPECT_EQ(weighted.status, 1) << test.files << '\n' << weighted.err;
    EXPECT_EQ(weighted.err, "jokrav weight: " + test.message + ": one input twice would count its events twice.\n")
        << test.files;
    EXPECT_EQ(weighted.out, "") << test.files;
    EXPECT_FALSE(exists("w.root")) << test.files;
  }
  EXPECT_EQ(leftovers(), std::vector<std::string>{});

  // combination: a merged production, another production of the same particle, and a file of
  // the first repeated; refused before the productions are combined
  makeEvents("p1.root", example("vosbir"));
  makeEvents("p2.root", example("vosbir"));
  JHead other = example("vosbir");
  other.spectrum.alpha = 1.5;
  makeEvents("q.root", other);
  succeed("merge -o mp.root p1.root p2.root");
  const Result combined = run("weight --combine --flux 'powerlaw:1e-4,2' mp.root q.root p2.root");
  EXPECT_EQ(combined.status, 1) << combined.err;
  EXPECT_EQ(combined.err, "jokrav weight: p2.root: the same UUID " + uuid("p2.root") +
                              " as input p2.root of mp.root: one input twice would count its events twice.\n");
  EXPECT_EQ(combined.out, "");
  const Result apart = run("weight --combine --flux 'powerlaw:1e-4,2' mp.root q.root");
  EXPECT_EQ(apart.status, 0) << apart.err;
  EXPECT_TRUE(contains(apart.out, "total of the combination of productions 1 + 2 (VOSBIR, primary 14): 2 files, 6 events"))
      << apart.out;
}

TEST_F(ProvenanceTest, HeaderTextsThatOnlyAgreeGetANote)
{
  // written apart from one header without UUID: two inputs, whose texts agree
  makeEvents("n1.root", example("drumos"), false);
  copy("n1.root", "n1copy.root");
  std::string header = slurp(EXAMPLES + "drumos.txt");
  header.erase(header.find("UUID:"), header.find('\n', header.find("UUID:")) + 1 - header.find("UUID:"));
  write("t1.txt", header);
  write("t2.txt", header);
  {
    // the same header, another file
    JEventFileReader in(folder + "n1.root");
    JEventFileWriter out(folder + "n2.root");
    out.setHeader(in.getGenericHeader());
    for (Long64_t i = 0; i != in.getEntries(); ++i) {
      out.put(in.getEvent(i));
    }
    out.close();
  }
  const std::string note = "note: n2.root: the same header text as n1.root, but another ROOT file (UUID " +
                           fileUUID("n2.root") + ", not " + fileUUID("n1.root") + "); both are counted\n";
  const struct {
    std::string command;
    std::string err;
  } cases[] = {
      {"merge -o m.root n1.root n2.root", "jokrav merge: " + note},
      {"weight n1.root n2.root", "jokrav weight: " + note},
      {"merge -o t.txt t1.txt t2.txt",
       "jokrav merge: note: t2.txt: the same header text as t1.txt, and no UUID tells whether it is the same input; "
       "both are counted\n"},
  };
  for (const auto& test : cases) {
    const Result result = run(test.command);
    EXPECT_EQ(result.status, 0) << test.command << '\n' << result.err;
    EXPECT_EQ(result.err, test.err) << test.command;
  }
  EXPECT_TRUE(exists("m.root"));
  EXPECT_TRUE(exists("t.txt"));

  // a byte copy is the same input: refused, with no note beside the refusal
  const Result copied = run("merge -o c.root n1.root n1copy.root");
  EXPECT_EQ(copied.status, 1);
  EXPECT_FALSE(contains(copied.err, "note:")) << copied.err;
}
