// Event files: writing through a temporary name, reading the header and the events back,
// finding header and tree by class, and the refusals.

#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "TFile.h"
#include "TTree.h"

#include "JLang/JException.hh"
#include "JOKrav/JEventFile.hh"
#include "JOKrav/JHead.hh"

using namespace JOKRAV;

namespace {

/** A folder of its own under the test's temporary folder, removed with its files. */
class EventFileTest : public ::testing::Test {
protected:
  // mkdtemp replaces the XXXXXX in place, which is why it gets the string's own buffer. The folder
  // is stored with a trailing slash, so tests can append bare file names to it.
  void SetUp() override
  {
    std::string pattern = ::testing::TempDir() + "jokrav_eventfile_XXXXXX";
    ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
    folder = pattern + "/";
  }

  void TearDown() override
  {
    // list() returns a finished copy of the names, so unlinking does not disturb an open directory
    // scan. The folder must be empty before rmdir can remove it.
    for (const std::string& name : list()) {
      ::unlink((folder + name).c_str());
    }
    ::rmdir(folder.c_str());
  }

  /** Names in the folder, hidden ones included. */
  std::vector<std::string> list() const
  {
    std::vector<std::string> names;
    if (DIR* dir = ::opendir(folder.c_str())) {
      while (dirent* entry = ::readdir(dir)) {
        const std::string name = entry->d_name;
        // Names that start with a dot are kept, because the writer's temporary files are hidden
        // ones such as ".events.root.tmp...", and the tests must see them.
        if (name != "." && name != "..") {
          names.push_back(name);
        }
      }
      ::closedir(dir);
    }
    return names;
  }

  static JHead makeHeader()
  {
    JHead header;
    header.start_run.run_id = 42;
    header.push(&JHead::start_run);
    // Nine digits, more than the six that a stream prints by default, so a header stored as text
    // with default precision would not read back equal.
    header.genvol.numberOfEvents = 123456789;
    // The sum is not the double nearest to 0.3. It takes 17 significant digits to bring back,
    // which makes it a check on the precision of the stored header.
    header.genvol.volume = 0.1 + 0.2;
    header.push(&JHead::genvol);
    simul s;
    s.program = "bRelGan";
    header.simul = {s};
    header.push(&JHead::simul);
    return header;
  }

  // The contents depend on i, so reading the wrong entry shows up. Event 3 has w = {1, 6, 3.5} and
  // twenty w_info entries of 0.75, all exact in binary, so they can be compared with ==.
  static Evt makeEvent(int i)
  {
    Evt event;
    event.id = i;
    event.w = {1.0, 2.0 * i, 0.5 + i};
    event.w_info.assign(20, 0.25 * i);
    return event;
  }

  // Writes a complete file. The final name appears at close(), and typed decides whether the
  // header is stored as JOKRAV::JHead or as the generic Head.
  void writeEvents(const std::string& path, int n, bool typed = false)
  {
    JEventFileWriter out(path);
    out.setHeader(makeHeader(), typed);
    for (int i = 0; i != n; ++i) {
      out.put(makeEvent(i));
    }
    out.close();
  }

  // Exceptions of other types pass through and fail the test. When nothing is thrown, the returned
  // text matches none of the expected messages, so the caller's check fails visibly.
  static std::string messageOf(const std::function<void()>& action)
  {
    try {
      action();
    } catch (const JLANG::JException& error) {
      return error.what();
    }
    return "(nothing thrown)";
  }

  std::string folder;
};

}  // namespace

TEST_F(EventFileTest, WrittenEventsAndHeaderReadBack)
{
  for (const bool typed : {false, true}) {
    const std::string path = folder + (typed ? "typed.root" : "generic.root");
    writeEvents(path, 5, typed);

    JEventFileReader in(path);
    EXPECT_EQ(in.getHeaderKey(), EVENT_FILE_HEADER_KEY);
    EXPECT_EQ(in.getHeaderClass(), typed ? "JOKRAV::JHead" : "Head");
    EXPECT_EQ(in.getTreeName(), EVENT_FILE_TREE);
    EXPECT_EQ(in.getBranchName(), EVENT_FILE_BRANCH);
    const JHead expected = makeHeader();
    EXPECT_EQ(in.getHeader().genvol.numberOfEvents, 123456789);
    EXPECT_EQ(in.getHeader().genvol.volume, 0.1 + 0.2);  // every digit kept
    // Asked from both sides, so that the test does not rely on match being symmetric.
    EXPECT_TRUE(in.getHeader().match(expected) && expected.match(in.getHeader()));
    EXPECT_EQ(in.getGenericHeader().at("start_run"), " 42");
    ASSERT_EQ(in.getEntries(), 5);
    for (int i = 0; i != 5; ++i) {
      const Evt& event = in.getEvent(i);
      EXPECT_EQ(event.id, i);
      EXPECT_EQ(event.w, makeEvent(i).w);
      EXPECT_EQ(event.w_info, makeEvent(i).w_info);
    }
    // Entries run from 0 to 4, so 5 is the first index past the end.
    EXPECT_NE(messageOf([&] { in.getEvent(5); }).find("no entry 5 (5 events)"), std::string::npos);
  }
  EXPECT_EQ(list().size(), 2u);  // no temporary file left
}

TEST_F(EventFileTest, ChosenMembersAreReadAloneWhereTheBranchIsSplit)
{
  writeEvents(folder + "split.root", 5);
  {
    // The same events in one unsplit branch.
    TFile file((folder + "unsplit.root").c_str(), "RECREATE");
    Head generic;
    copy(makeHeader(), generic);
    file.WriteObject(&generic, EVENT_FILE_HEADER_KEY);
    // The open file is the current directory, so it owns the tree and deletes it when it closes. A
    // delete here would free the tree twice.
    TTree* tree = new TTree(EVENT_FILE_TREE, "events");
    Evt event;
    Evt* address = &event;
    // Split level 0 stores the whole Evt in one branch without sub-branches, so a single member
    // cannot be read from it alone.
    tree->Branch(EVENT_FILE_BRANCH, &address, 32000, 0);
    for (int i = 0; i != 5; ++i) {
      event = makeEvent(i);
      tree->Fill();
    }
    tree->Write();
  }
  for (const bool split : {true, false}) {
    JEventFileReader in(folder + (split ? "split.root" : "unsplit.root"));
    // Reading entry 1 in full first gives the later stale values a known origin. After entry 3 is
    // read with "w" alone, the split file shows w = {1, 6, 3.5} beside the id 1 and w_info of
    // entry 1.
    EXPECT_EQ(in.getEvent(1).id, 1);
    in.setMembers({"w"});
    const Evt& event = in.getEvent(3);
    EXPECT_EQ(event.w, makeEvent(3).w) << split;
    EXPECT_EQ(event.id, split ? 1 : 3) << split;  // split: what was not read stays as it was
    EXPECT_EQ(event.w_info, makeEvent(split ? 1 : 3).w_info) << split;
    // An empty list brings back the reading of all members.
    in.setMembers({});
    EXPECT_EQ(in.getEvent(4).id, 4) << split;
    EXPECT_EQ(in.getEvent(4).w_info, makeEvent(4).w_info) << split;
    if (split) {
      EXPECT_NE(messageOf([&] { in.setMembers({"w", "weights"}); }).find(": the branch \"Evt\" holds no member \"weights\"."),
                std::string::npos);
    }
  }
}

TEST_F(EventFileTest, NothingAppearsBeforeCloseAndNothingStaysWithoutIt)
{
  const std::string path = folder + "events.root";
  {
    JEventFileWriter out(path);
    out.setHeader(makeHeader());
    out.put(makeEvent(1));
    struct stat status;
    // While the writer is open, the final name must not exist, so that no reader can come upon a
    // half-written file.
    EXPECT_NE(::stat(path.c_str(), &status), 0);
    ASSERT_EQ(list().size(), 1u);
    // rfind with position 0 looks at the start alone, so a result of 0 means that the name begins
    // with this prefix.
    EXPECT_EQ(list().front().rfind(".events.root.tmp", 0), 0u) << list().front();
  }
  EXPECT_TRUE(list().empty());

  // A writer without a header fails at close and leaves nothing.
  {
    JEventFileWriter out(path);
    out.put(makeEvent(1));
    EXPECT_NE(messageOf([&] { out.close(); }).find("no run header given"), std::string::npos);
  }
  EXPECT_TRUE(list().empty());
}

TEST_F(EventFileTest, AnExistingFileIsReplacedOnlyWhenAllowed)
{
  const std::string path = folder + "events.root";
  writeEvents(path, 1);
  // The refusal comes from the constructor, before any header or event is given.
  EXPECT_NE(messageOf([&] { JEventFileWriter out(path); }).find("events.root exists (not replaced)"), std::string::npos);
  {
    JEventFileWriter out(path, true);
    out.setHeader(makeHeader());
    for (int i = 0; i != 3; ++i) {
      out.put(makeEvent(i));
    }
    out.close();
  }
  // Three entries instead of the one written first show that the content was replaced, not
  // appended to.
  EXPECT_EQ(JEventFileReader(path).getEntries(), 3);
  EXPECT_EQ(list().size(), 1u);
}

TEST_F(EventFileTest, HeaderAndTreeAreFoundByClassWhateverTheirNames)
{
  const std::string path = folder + "other.root";
  writeEvents(path, 2);
  {
    // Rename header and tree, and add a tree of other content.
    TFile file(path.c_str(), "UPDATE");
    std::unique_ptr<Head> header(file.Get<Head>(EVENT_FILE_HEADER_KEY));
    // The ";*" deletes all cycles of the key, so that no older copy of the header stays under the
    // old name.
    file.Delete((std::string(EVENT_FILE_HEADER_KEY) + ";*").c_str());
    file.WriteObject(header.get(), "MC_header");
    TTree* events = file.Get<TTree>(EVENT_FILE_TREE);
    events->SetName("T");
    // Writing after SetName stores the tree under the key "T". The old key is then deleted, so
    // that a single tree of events is left to find.
    events->Write();
    file.Delete((std::string(EVENT_FILE_TREE) + ";*").c_str());
    // This tree has no branch of class Evt, so the search by class has to pass over it.
    TTree other("hits", "hits");
    double x = 1.5;
    other.Branch("x", &x);
    other.Fill();
    other.Write();
  }
  JEventFileReader in(path);
  EXPECT_EQ(in.getHeaderKey(), "MC_header");
  EXPECT_EQ(in.getTreeName(), "T");
  EXPECT_EQ(in.getEntries(), 2);
  EXPECT_EQ(in.getEvent(1).w, makeEvent(1).w);
  EXPECT_EQ(JEventFileReader(path, "MC_header", "T").getEntries(), 2);
}

TEST_F(EventFileTest, FilesThatAreNoEventFilesAreRefusedWithTheirReason)
{
  const std::string events = folder + "events.root";
  writeEvents(events, 1);
  const std::string text = folder + "header.txt";
  std::ofstream(text) << "start_run: 1\nend_event:\n";
  const std::string headerOnly = folder + "header.root";
  writeHeaderFile(headerOnly, makeHeader(), true, false);
  const std::string twoHeaders = folder + "two.root";
  writeEvents(twoHeaders, 1);
  {
    TFile file(twoHeaders.c_str(), "UPDATE");
    JHead header = makeHeader();
    // Adds a JHead beside the generic header under "Head". Both count as run headers, so the
    // reader cannot choose without a key.
    file.WriteObject(&header, "second");
  }

  const struct {
    std::string path, key, tree, message;
  } cases[] = {
      {folder + "missing.root", "", "", "missing.root: No such file or directory."},
      {text, "", "", "header.txt: not a ROOT file."},
      {headerOnly, "", "", "header.root: no tree with a branch of class Evt."},
      {twoHeaders, "", "", "two.root: several run headers (keys \"Head\", \"second\"); name one."},
      {events, "nothing", "", "events.root: no run header under the key \"nothing\"."},
      {events, "", "hits", "events.root: no tree \"hits\" of events of class Evt."},
  };
  for (const auto& test : cases) {
    const std::string message = messageOf([&] { JEventFileReader(test.path, test.key, test.tree); });
    EXPECT_NE(message.find(test.message), std::string::npos) << message;
    // The message starts with the source file that threw, which shows that the reader itself
    // refused and not a library below it.
    EXPECT_EQ(message.rfind("JOKrav/JEventFile.cc:", 0), 0u) << message;
  }
  // Naming the key settles the choice between the two headers, and the class shows that the second
  // one was taken.
  EXPECT_EQ(JEventFileReader(twoHeaders, "second").getHeaderClass(), "JOKRAV::JHead");
}

TEST_F(EventFileTest, InterruptedWritersLeaveNoTemporaryFile)
{
  const std::string path = folder + "events.root";
  JEventFileWriter out(path);
  out.setHeader(makeHeader());
  out.put(makeEvent(1));
  ASSERT_EQ(list().size(), 1u);
  // The writer is still open here, so its destructor runs after its temporary file has gone.
  JOutputFile::removeTemporaryFiles();  // what a program's interrupt handler calls
  EXPECT_TRUE(list().empty());
}

TEST_F(EventFileTest, OtherOutputsGoThroughTheSameTemporaryFile)
{
  const std::string path = folder + "weights.png";
  {
    JOutputFile output(path, false, false);
    // No ROOT file is opened for this output. The caller writes to the temporary path by its own
    // means, and commit() then puts the result under the final name.
    EXPECT_EQ(output.getFile(), nullptr);
    const std::string temporary = output.getTemporaryPath();
    EXPECT_EQ(temporary.rfind(folder + ".weights.png.tmp", 0), 0u) << temporary;
    EXPECT_EQ(temporary.substr(temporary.size() - 4), ".png");  // the ending kept, for writers that go by it
    std::ofstream(temporary) << "not yet";
  }
  EXPECT_TRUE(list().empty());  // not committed: nothing stays

  // With this mask a file created with mode 0666 ends up as 0640. The old mask is put back right
  // after the commit, since it holds for the whole process.
  const mode_t mask = ::umask(027);
  {
    JOutputFile output(path, false, false);
    std::ofstream(output.getTemporaryPath()) << "image";
    output.commit();
  }
  ::umask(mask);
  struct stat status;
  ASSERT_EQ(::stat(path.c_str(), &status), 0);
  EXPECT_EQ(status.st_mode & 0777, 0640u);  // as the umask leaves, not the 0600 of a temporary file
  EXPECT_EQ(list(), std::vector<std::string>{"weights.png"});
  EXPECT_NE(messageOf([&] { JOutputFile output(path, false, false); }).find("weights.png exists (not replaced)"),
            std::string::npos);
}
