// The tree of a merged file's inputs: written and read back as it was, and a stored tree that
// is not one (out of depth-first order, or another object under its name) refused naming the file.

#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "TFile.h"
#include "TNamed.h"

#include "JLang/JException.hh"
#include "JOKrav/JProvenance.hh"
#include "tests/JSystem/JTemporaryFolder.hh"

using namespace JOKRAV;

namespace {

// Makes an entry whose run follows from its depth, so depth 2 gives run 4003. The event count, 2
// to the power 40, does not fit in 32 bits. Both identifiers are the same for all entries.
JMergedInput input(const std::string& name, int depth, int parent)
{
  JMergedInput entry;
  entry.name = name;
  entry.uuid = "5d2a8f3e-1c4b-4e6a-9f7d-2b8c0e1a3f45";
  entry.fileUUID = "0b1d7e52-4f3a-4d8e-a6c9-51e2f8b07c33";
  entry.run = 4001 + depth;
  entry.events = 1LL << 40;
  entry.depth = depth;
  entry.parent = parent;
  return entry;
}

// Compares the members one by one; a member added to JMergedInput has to be added here to be
// checked.
bool same(const JMergedInput& a, const JMergedInput& b)
{
  return a.name == b.name && a.uuid == b.uuid && a.fileUUID == b.fileUUID && a.run == b.run && a.events == b.events &&
         a.depth == b.depth && a.parent == b.parent;
}

// Also writes the malformed trees of the refusal test, so it relies on writeProvenance accepting
// them; the order is judged on reading.
std::string write(const JSYSTEM::JTemporaryFolder& folder, const std::string& name, const std::vector<JMergedInput>& inputs)
{
  const std::string path = folder / name;
  TFile file(path.c_str(), "RECREATE");
  writeProvenance(file, inputs);
  file.Close();
  return path;
}

/** The message of reading the tree of a file; empty when it reads. */
std::string refusal(const std::string& path)
{
  try {
    readProvenance(path);
  } catch (const JLANG::JException& error) {
    // Other exception types pass through and fail the test.
    return error.what();
  }
  return "";
}

}  // namespace

TEST(Provenance, ATreeOfInputsReadsBackAsWritten)
{
  const JSYSTEM::JTemporaryFolder folder("jokrav_provenance");
  ASSERT_TRUE(folder.is_valid());
  // The parent is the index of an earlier entry, or -1 at the top: m1 holds m0 and b, m0 holds a,
  // and c stands alone.
  const std::vector<JMergedInput> inputs = {input("m1.root", 0, -1), input("m0.root", 1, 0), input("a.root", 2, 1),
                                            input("b.root", 1, 0), input("c.root", 0, -1)};
  const std::vector<JMergedInput> read = readProvenance(write(folder, "tree.root", inputs));
  ASSERT_EQ(read.size(), inputs.size());
  for (size_t i = 0; i != inputs.size(); ++i) {
    EXPECT_TRUE(same(read[i], inputs[i])) << i;
  }

  // as an input of a set: itself first, its inputs one level deeper
  TFile file((folder / "tree.root").c_str());
  JHead header;
  const JCountedInput counted = getCountedInput("given.root", header, &file, 7);
  ASSERT_EQ(counted.tree.size(), 6u);
  EXPECT_EQ(counted.tree[0].name, "given.root");
  EXPECT_EQ(counted.tree[0].uuid, header.UUID.toString());
  EXPECT_EQ(counted.tree[0].fileUUID, file.GetUUID().AsString());
  EXPECT_EQ(counted.tree[0].events, 7);
  // The entry put in front shifts every parent index by one, -1 becoming 0: a.root goes from (2,
  // 1) to (3, 2).
  const int tree[][2] = {{0, -1}, {1, 0}, {2, 1}, {3, 2}, {2, 1}, {1, 0}};  // depth, parent
  for (size_t i = 0; i != counted.tree.size(); ++i) {
    EXPECT_EQ(counted.tree[i].depth, tree[i][0]) << i;
    EXPECT_EQ(counted.tree[i].parent, tree[i][1]) << i;
  }
}

TEST(Provenance, AStoredTreeThatIsNoTreeOfInputsIsRefused)
{
  const JSYSTEM::JTemporaryFolder folder("jokrav_provenance");
  ASSERT_TRUE(folder.is_valid());
  // In turn: a first entry that is not at the top, a depth that skips a level, a nested entry
  // without a parent, and a child of m.root that comes after n.root has already begun a new top
  // entry. The messages are fragments, looked up with find.
  const struct {
    std::vector<JMergedInput> inputs;
    std::string message;
  } cases[] = {
      {{input("a.root", 1, 0)}, "entry 0 (depth 1, parent 0) does not continue a tree of inputs"},
      {{input("m.root", 0, -1), input("a.root", 2, 0)}, "entry 1 (depth 2, parent 0) does not continue"},
      {{input("m.root", 0, -1), input("a.root", 1, -1)}, "entry 1 (depth 1, parent -1) does not continue"},
      {{input("m.root", 0, -1), input("n.root", 0, -1), input("a.root", 1, 0)}, "entry 2 (depth 1, parent 0)"},
  };
  int number = 0;
  for (const auto& test : cases) {
    const std::string path = write(folder, "bad" + std::to_string(++number) + ".root", test.inputs);
    const std::string message = refusal(path);
    EXPECT_NE(message.find(path + ": \"Provenance\": " + test.message), std::string::npos) << message;
  }
  const std::string other = folder / "other.root";
  {
    // The scope closes the file before refusal opens it. The object has the expected name but the
    // wrong class.
    TFile file(other.c_str(), "RECREATE");
    TNamed named("x", "y");
    file.WriteObject(&named, PROVENANCE_TREE);
  }
  EXPECT_NE(refusal(other).find(other + ": \"Provenance\" holds a TNamed, not a tree of inputs"), std::string::npos)
      << refusal(other);
  // A file that cannot be opened must also end in a JException, since refusal catches nothing
  // else.
  EXPECT_NE(refusal(folder / "missing.root").find("missing.root: No such file or directory"), std::string::npos);
}
