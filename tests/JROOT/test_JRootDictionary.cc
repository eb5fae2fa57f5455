/*
 * Checks the registries that map ROOT type names to streamers, and the texts that these streamers
 * read and write for plain values, vectors and header records. The header registry holds the
 * streamer objects of the default one and adds types such as Vec, JRange_t and the repeated
 * records. Most values pass through three helpers: one parses a text into an object and returns
 * the stream state, one gives the bare value text, one gives whole equations. The last tests run
 * both directions from several threads at once and check that remembered lookups follow a registry
 * as it changes.
 */
#include <gtest/gtest.h>

#include <ios>
#include <sstream>
#include <string>
#include <vector>

#include "TROOT.h"

#include "JLang/JEquation.hh"
#include "JLang/JEquationParameters.hh"
#include "JLang/JNullStream.hh"
#include "JLang/JRedirectString.hh"
#include "JLang/JUUID.hh"
#include "JOKrav/JHead.hh"
#include "JOKrav/JOKravDictionary.hh"
#include "JROOT/JObjectStreamer.hh"
#include "JROOT/JRootDictionary.hh"
#include "JROOT/JRootReader.hh"
#include "JROOT/JRootWriter.hh"
#include "tests/JLang/JBarrier.hh"
#include "tests/JROOT/JRootTestClasses.hh"

using namespace JROOT;
using JLANG::JType;
using JOKRAV::JOKravDictionary;

namespace {

/** Reads a value text into an object through the header registry; returns the reader's state. */
template <class T>
std::ios_base::iostate read(const std::string& text, T& object)
{
  std::istringstream in(text);
  JRootReader reader(in, getHeaderSyntax(), JOKravDictionary::getInstance());
  reader.getObject(object);
  // The state is taken here, before the reader's destructor hands it on to the stream.
  return reader.rdstate();
}

/** Value text of an object through the header registry. */
template <class T>
std::string putObject(const T& object)
{
  std::ostringstream out;
  // The writer is a temporary and ends with this statement, before the text is taken from the
  // stream.
  JRootWriter(out, getHeaderSyntax(), JOKravDictionary::getInstance()).putObject(object);
  return out.str();
}

/** Equations of a named object through the header registry. */
template <class T>
std::string put(const std::string& name, const T& object)
{
  std::ostringstream out;
  // With true the object goes out whole under its name; a list of header records still gives one
  // line for each element.
  JRootWriter(out, getHeaderSyntax(), JOKravDictionary::getInstance()).put(name, JRootWritableClass(object), true);
  return out.str();
}

/** Counts its living instances. */
class JCountingStreamer : public JObjectStreamer<int> {
public:
  JCountingStreamer() { ++count; }
  ~JCountingStreamer() override { --count; }
  // Shared by the whole program, so a test that counts has to start from zero and let its
  // registries go at the end.
  static int count;
};

int JCountingStreamer::count = 0;

}  // namespace

TEST(JRootDictionary, DefaultRegistry)
{
  const JRootDictionary& dictionary = JRootDictionary::getInstance();
  EXPECT_EQ(&dictionary, &JRootDictionary::getInstance());

  // The key is the name that ROOT itself uses, which is why the tests ask for it instead of
  // spelling it out.
  EXPECT_EQ(JRootDictionary::getTypename<int>(), TDictionary::GetDictionary(typeid(int))->GetName());
  // ROOT has no dictionary for this local class, so there is no name to return.
  EXPECT_THROW(JRootDictionary::getTypename<JCountingStreamer>(), JLANG::JException);
  try {
    JRootDictionary::getTypename<JCountingStreamer>();
  }
  catch (const JLANG::JException& error) {
    const std::string what = error.what();
    // Only the text behind the first line break is compared. Without a line break, npos + 1 wraps
    // to 0 and the whole text would be compared.
    EXPECT_EQ(what.substr(what.find('\n') + 1), "Data type not implemented.");
  }

  struct Case {
    std::string key;
    bool (*is)(const JAbstractStreamer*);
  };
  // A dynamic_cast of a null pointer gives null, so a missing streamer fails the check instead of
  // crashing the test.
  auto is_int = [](const JAbstractStreamer* p) { return dynamic_cast<const JObjectStreamer<int>*>(p) != nullptr; };
  auto is_ulong = [](const JAbstractStreamer* p) {
    return dynamic_cast<const JObjectStreamer<unsigned long>*>(p) != nullptr;
  };
  auto is_ll = [](const JAbstractStreamer* p) { return dynamic_cast<const JObjectStreamer<long long>*>(p) != nullptr; };
  auto is_double = [](const JAbstractStreamer* p) { return dynamic_cast<const JObjectStreamer<double>*>(p) != nullptr; };
  auto is_bool = [](const JAbstractStreamer* p) { return dynamic_cast<const JObjectStreamer<bool>*>(p) != nullptr; };
  auto is_strings = [](const JAbstractStreamer* p) {
    return dynamic_cast<const JObjectStreamer<std::vector<std::string>>*>(p) != nullptr;
  };
  // Typedef names must lead to the streamer of the type behind them: size_t to that of unsigned
  // long, and Long64_t to that of long long, which remains a type of its own even where both have
  // 64 bits.
  const Case cases[] = {
      {JRootDictionary::getTypename<int>(), is_int},
      {"Int_t", is_int},
      {"size_t", is_ulong},
      {"std::size_t", is_ulong},
      {JRootDictionary::getTypename<unsigned long>(), is_ulong},
      {"Long64_t", is_ll},
      {JRootDictionary::getTypename<long long>(), is_ll},
      {"Double_t", is_double},
      {JRootDictionary::getTypename<bool>(), is_bool},
      {JRootDictionary::getTypename<std::vector<std::string>>(), is_strings},
  };
  for (const Case& c : cases) {
    EXPECT_TRUE(c.is(dictionary.getStreamer(c.key.c_str()))) << c.key;
  }
  EXPECT_NE(dictionary.getStreamer(JRootDictionary::getTypename<std::vector<long long>>().c_str()), nullptr);
  EXPECT_NE(dictionary.getStreamer(JRootDictionary::getTypename<std::string>().c_str()), nullptr);
  // The range type is known to the header registry only; with the default one, readers and writers
  // walk through its members instead.
  EXPECT_EQ(dictionary.getStreamer(JRootDictionary::getTypename<JOKRAV::JRange_t>().c_str()), nullptr);
  EXPECT_EQ(dictionary.getStreamer(nullptr), nullptr);
  EXPECT_EQ(dictionary.getStreamer(JRootDictionary::getTypename<Vec>().c_str()), nullptr);
}

TEST(JRootDictionary, InsertionAndSharing)
{
  // Guards the counts below against instances left over from elsewhere.
  ASSERT_EQ(JCountingStreamer::count, 0);
  {
    JRootDictionary_t a;
    a.insert(JRootDictionary_t::value_type("x", JRootDictionary_t::pointer_type(new JCountingStreamer())));
    const JAbstractStreamer* first = a.getStreamer("x");
    // The key is taken, so the first streamer stays. The second one loses its last owner at the
    // end of this statement, which brings the count from 2 back to 1.
    a.insert(JRootDictionary_t::value_type("x", JRootDictionary_t::pointer_type(new JCountingStreamer())));
    EXPECT_EQ(a.getStreamer("x"), first);
    EXPECT_EQ(JCountingStreamer::count, 1);
    {
      // Copying a registry shares the streamers. Once the original is cleared, the copy alone
      // keeps the instance alive, and the count falls to 0 when the copy leaves its scope.
      const JRootDictionary_t b(a);
      EXPECT_EQ(b.getStreamer("x"), first);
      a.clear();
      EXPECT_EQ(JCountingStreamer::count, 1);
    }
    EXPECT_EQ(JCountingStreamer::count, 0);
  }

  // the header registry holds the default one with the same streamer objects
  const JRootDictionary& defaults = JRootDictionary::getInstance();
  const JOKravDictionary& header = JOKravDictionary::getInstance();
  for (const auto& entry : defaults) {
    EXPECT_EQ(header.getStreamer(entry.first.c_str()), entry.second.get()) << entry.first;
  }
  // The vectors of detector, physics, simul and flux need entries of their own, because they
  // append one element for each text instead of reading a count first.
  for (const std::string& name :
       {JRootDictionary::getTypename<Vec>(), JRootDictionary::getTypename<JLANG::JUUID>(),
        JRootDictionary::getTypename<JOKRAV::JRange_t>(), JRootDictionary::getTypename<JOKRAV::String>(),
        JRootDictionary::getTypename<JOKRAV::detector>(), JRootDictionary::getTypename<std::vector<Vec>>(),
        JRootDictionary::getTypename<std::vector<JOKRAV::detector>>(),
        JRootDictionary::getTypename<std::vector<JOKRAV::physics>>(),
        JRootDictionary::getTypename<std::vector<JOKRAV::simul>>(),
        JRootDictionary::getTypename<std::vector<JOKRAV::flux>>()}) {
    EXPECT_NE(header.getStreamer(name.c_str()), nullptr) << name;
  }
}

TEST(JRootDictionary, Vectors)
{
  struct Case {
    const char* text;
    std::vector<int> before;
    std::vector<int> after;
    bool failed;
  };
  // The first number is the count, and elements are appended to what is there: "2 5 6" turns {9}
  // into {9, 5, 6}. In "3 1 x 3" the second element fails, so the 1 stays and the last 3 is not
  // reached. A negative count, or a word in its place, fails and leaves the vector alone; too few
  // values fail but keep those that were read.
  const Case cases[] = {
      {"3 1 2 3", {}, {1, 2, 3}, false}, {"3 1 x 3", {}, {1}, true},  {"0", {}, {}, false},
      {"2 5 6", {9}, {9, 5, 6}, false},  {"-2 1 2", {}, {}, true},    {"x", {4}, {4}, true},
      {"3 1 2", {}, {1, 2}, true},
  };
  for (const Case& c : cases) {
    std::vector<int> object = c.before;
    // Only the fail bit is compared, since reading up to the end of the text may set the end bit
    // as well.
    EXPECT_EQ((read(c.text, object) & std::ios_base::failbit) != 0, c.failed) << c.text;
    EXPECT_EQ(object, c.after) << c.text;
  }

  // each element starts fresh: an element read without a value of its own does not carry the previous one
  const JLANG::JUUID id = JLANG::JUUID::rndm();
  std::vector<JLANG::JUUID> ids;
  // The letter z is no hexadecimal digit, so the second element gets no value, yet the read does
  // not fail. The nil identifier below shows that it is a new element and not a copy of the first.
  EXPECT_FALSE(read("2 " + id.toString() + " zzzzzzzz-zzzz-zzzz-zzzz-zzzzzzzzzzzz", ids) & std::ios_base::failbit);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[0], id);
  EXPECT_TRUE(ids[1].is_nil());

  // A blank goes before each value, the count included, so value texts can be joined without a
  // separator.
  EXPECT_EQ(putObject(std::vector<double>{1.5, 2}), " 2 1.5 2");
  EXPECT_EQ(put("x", std::vector<double>()), "x: 0\n");
  EXPECT_EQ(put("x", std::vector<std::string>{"a", "b"}), "x: 2 a b\n");
}

TEST(JRootDictionary, TerminalTypesOfTheHeader)
{
  EXPECT_EQ(putObject(Vec(1, 2, 3)), " 1 2 3 ");
  EXPECT_EQ(putObject(JOKRAV::JRange_t(-1, 1)), " -1 1");
  JOKRAV::detector d;
  d.program = "p";
  d.filename = "f";
  EXPECT_EQ(putObject(d), " p f");
  JOKRAV::XSecFile x;
  x.buffer = "a  b";
  EXPECT_EQ(putObject(x), " a  b");

  Vec v(0, 0, 7);
  // The text has numbers for x and y only, so z keeps the 7 it started with.
  read("1 2", v);
  EXPECT_EQ(v.x, 1);
  EXPECT_EQ(v.y, 2);
  EXPECT_EQ(v.z, 7);

  // a text record swallows the rest of the line
  JOKRAV::target t;
  read("some  target\nnext", t);
  EXPECT_EQ(t.buffer, "some  target");

  // the identifier, also as the second value of a text
  const JLANG::JUUID id = JLANG::JUUID::rndm();
  EXPECT_EQ(putObject(JLANG::JUUID()), " 00000000-0000-0000-0000-000000000000");
  // The text is the count 2 and both identifiers; reading it back shows that the second is picked
  // up at its right start.
  const std::string text = putObject(std::vector<JLANG::JUUID>{JLANG::JUUID::rndm(), id});
  std::vector<JLANG::JUUID> ids;
  EXPECT_FALSE(read(text, ids) & std::ios_base::failbit);
  ASSERT_EQ(ids.size(), 2u);
  EXPECT_EQ(ids[1], id);

  JOKRAV::JHead head;
  std::ostringstream out;
  JRootWriter(out, getHeaderSyntax(), JOKravDictionary::getInstance())
      .put("UUID", JRootWritableClass(head).find("UUID"), true);
  EXPECT_EQ(out.str(), "UUID: " + head.UUID.toString() + "\n");
  JOKRAV::JHead other;
  // Cuts off the five characters "UUID:", so that the reader gets the value alone, with its
  // leading blank.
  read(out.str().substr(5), other.UUID);
  EXPECT_EQ(other.UUID, head.UUID);
}

TEST(JRootDictionary, DetectorLines)
{
  struct Case {
    const char* text;
    const char* program;
    const char* filename;
    bool failed;
  };
  // Two words are program and file name. If the second word is a number, or there is none, the
  // first word becomes the file name and the program is "?": "a.det 12" and "a.det" both give "?"
  // and "a.det", but the latter also fails because the text ends. A number in first place does not
  // matter by itself: "2 x" gives program "2".
  const Case cases[] = {
      {"a.det b.det", "a.det", "b.det", false}, {"a.det 12", "?", "a.det", false}, {"a.det", "?", "a.det", true},
      {"2 x", "2", "x", false},                 {"1 2", "?", "1", false},
  };
  for (const Case& c : cases) {
    std::vector<JOKRAV::detector> list(1);
    EXPECT_EQ((read(c.text, list) & std::ios_base::failbit) != 0, c.failed) << c.text;
    // The list began with one element, so a size of 2 shows that each text appends exactly one,
    // also when the read fails.
    ASSERT_EQ(list.size(), 2u) << c.text;
    EXPECT_EQ(list[1].program, c.program) << c.text;
    EXPECT_EQ(list[1].filename, c.filename) << c.text;
  }
}

TEST(JRootDictionary, RepeatedRecords)
{
  // one element per header line
  JOKRAV::JHead head;
  const JRootReadableClass root(head);
  // The reader has no text of its own; each record comes in through a redirection.
  JRootReader reader(JLANG::null, getHeaderSyntax(), JOKravDictionary::getInstance());
  const char* lines[][2] = {{"physics", "model  A"}, {"physics", "model B"}, {"simul", "prog 1.0 2020 12:00"},
                            {"simul", "other 2"},     {"flux", "14 key f1 f2"},  {"detector", "d.det"},
                            {"physics", ""}};
  for (const auto& line : lines) {
    // Each line gets its own redirection and thereby a fresh state. Otherwise the failure on a
    // short line such as "other 2" would keep the following records from being read.
    JLANG::JRedirectString redirect(reader, line[1]);
    reader.getObject(root.find(line[0]));
  }
  ASSERT_EQ(head.physics.size(), 2u);  // an empty text holds no element
  EXPECT_EQ(head.physics[0].buffer, "model  A");
  EXPECT_EQ(head.physics[1].buffer, "model B");
  ASSERT_EQ(head.simul.size(), 2u);
  EXPECT_EQ(head.simul[0].program, "prog");
  EXPECT_EQ(head.simul[0].time, "12:00");
  EXPECT_EQ(head.simul[1].version, "2");  // read in part, still appended
  EXPECT_EQ(head.simul[1].date, "");
  ASSERT_EQ(head.flux.size(), 1u);
  EXPECT_EQ(head.flux[0].type, 14);
  EXPECT_EQ(head.flux[0].file_2, "f2");
  ASSERT_EQ(head.detector.size(), 1u);
  EXPECT_EQ(head.detector[0].filename, "d.det");

  // one equation per element, an empty list writes nothing
  EXPECT_EQ(put("physics", head.physics), "physics: model  A\nphysics: model B\n");
  // The empty date and time of the second record still get their separating blanks, hence the two
  // blanks at the end of its line.
  EXPECT_EQ(put("simul", head.simul), "simul: prog 1.0 2020 12:00\nsimul: other 2  \n");
  EXPECT_EQ(put("flux", head.flux), "flux: 14 key f1 f2\n");
  // an unknown program ("?") is not written, so that the file name reads back as it is
  EXPECT_EQ(put("detector", head.detector), "detector: d.det\n");
  EXPECT_EQ(put("flux", std::vector<JOKRAV::flux>()), "");

  // as a value text: the count, then the elements
  EXPECT_EQ(putObject(head.physics), " 2 model  A model B");
  EXPECT_EQ(putObject(head.flux), " 1 14 key f1 f2");
}

TEST(JRootDictionary, ConcurrentReadersAndWriters)
{
  // Has to come before the threads start, since ROOT protects its shared tables only after this
  // call.
  ROOT::EnableThreadSafety();
  // Written just as the writer formats it, with the tags in the order used below, so that the
  // output can be compared with the input as a whole.
  const std::string text = "start_run: 7\ncut_nu: 1 2 3 4\nphysics: a b\nphysics: c\ngenvol: 1 2 3 4 5\n";
  // One slot for each thread. The vector is not resized while they run and each thread writes only
  // its own slot, so no lock is needed.
  std::vector<std::string> results(8);
  // Released together, the threads meet the first use of the registry and of the class
  // descriptions at once, then keep reading and writing side by side.
  JLANG::runTogether(static_cast<int>(results.size()), [&text, &results](const int thread) {
    for (int i = 0; i != 200; ++i) {
      // Header, streams, reader and writer are new in each round, so the threads share only the
      // constant text, the registry and the class descriptions.
      JOKRAV::JHead head;
      {
        std::istringstream in(text);
        JRootReader reader(in, getHeaderSyntax(), JOKravDictionary::getInstance());
        const JRootReadableClass root(head);
        for (JLANG::JEquation equation; reader >> equation;) {
          JLANG::JRedirectString redirect(reader, equation.getValue());
          reader.getObject(root.find(equation.getKey().c_str()));
        }
      }
      std::ostringstream out;
      {
        JRootWriter writer(out, getHeaderSyntax(), JOKravDictionary::getInstance());
        // A single put of physics writes both of its lines, so four tags give the five lines of
        // the text.
        for (const char* tag : {"start_run", "cut_nu", "physics", "genvol"}) {
          writer.put(tag, JRootWritableClass(head).find(tag), true);
        }
      }
      // Overwritten in each round, so the comparison sees the text of the last of the 200 rounds.
      results[thread] = out.str();
    }
  });
  for (const std::string& result : results) {
    EXPECT_EQ(result, text);
  }
}

// The answers that lookups remember belong to the registry as it is: not to another registry
// made later at the same place, nor to a registry before it grew.
TEST(JRootDictionary, LookupsAnswerForTheRegistryAsItIs)
{
  // One array serves all lookups, so neither the text nor the address of the name can tell a new
  // question from an old one.
  static const char* const name = "JRootDictionaryLookupType";
  const JRootDictionary_t::pointer_type streamer(new JObjectStreamer<int>());
  // Each pass makes a registry that may lie where the previous one lay. The miss of the first pass
  // must not show in the second, nor the streamer of the second in the third.
  for (const bool registered : {false, true, false}) {
    JRootDictionary_t registry;
    if (registered) {
      registry.insert(JRootDictionary_t::value_type(name, streamer));
    }
    EXPECT_EQ(JRootDictionary_t::JLookup(registry).getStreamer(name), registered ? streamer.get() : nullptr);
  }

  JRootDictionary_t registry;
  const JRootDictionary_t::JLookup lookup(registry);
  EXPECT_EQ(lookup.getStreamer(name), nullptr);
  // The lookup made before this insertion has already answered with null; it must now find the
  // streamer without being made anew.
  registry.insert(JRootDictionary_t::value_type(name, streamer));
  EXPECT_EQ(lookup.getStreamer(name), streamer.get());
  JRootDictionary_t copy;
  EXPECT_EQ(JRootDictionary_t::JLookup(copy).getStreamer(name), nullptr);
  // Assignment replaces the contents of a registry that has already been asked, so the earlier
  // miss must not survive it either.
  copy = registry;
  EXPECT_EQ(JRootDictionary_t::JLookup(copy).getStreamer(name), streamer.get());
}
