/*
 * Checks how a weighter is picked from a file header through the registry getEventWeighter. Each
 * registry entry is a prototype that can accept a header; select() returns a configured object of
 * its own, or throws when no entry or several entries accept. The tests build small headers with
 * makeHeader(), compare the chosen name and normalisation or the exact error text, and then call
 * expectPrototypes() to show that the shared registry is unchanged. That last step matters because
 * the tests use the same global registry.
 */
#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "JLang/JException.hh"
#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JHead.hh"

using namespace JOKRAV;
using JLANG::JValueOutOfRange;

namespace {

// Adds one simul record per program, in the given order. The 1000 generated events are what the
// expected normalisations of 1/1000 come from; a live time left at 0 keeps the DAQ entry from
// accepting.
JHead makeHeader(std::vector<std::string> programs, double livetime_s = 0.0)
{
  JHead header;
  for (const auto& program : programs) {
    simul record;
    record.program = program;
    header.simul.push_back(record);
  }
  header.DAQ.livetime_s = livetime_s;
  header.genvol.numberOfEvents = 1000;
  return header;
}

/// Message text (after the location line) of the JValueOutOfRange that f throws.
std::string messageOf(const std::function<void()>& f)
{
  try {
    f();
  }
  catch (const JValueOutOfRange& error) {
    const std::string what = error.what();
    // Without a line break find() gives npos, and npos + 1 wraps to 0, so the whole text is
    // returned.
    return what.substr(what.find('\n') + 1);
  }
  return "(no exception)";
}

/// Positions of the registry entries that accept the header.
std::vector<int> accepting(const JHead& header)
{
  std::vector<int> result;
  for (std::size_t i = 0; i != getEventWeighter.size(); ++i) {
    if (getEventWeighter[i]->check(header)) {
      result.push_back(static_cast<int>(i));
    }
  }
  return result;
}

// Holds for a registry whose entries were never configured: a count of 1, normalisation 1.0 and no
// valid flux or factor. Calling it after select() shows that the work was done on another object.
void expectPrototypes()
{
  for (const auto& entry : getEventWeighter) {
    EXPECT_EQ(entry.getCount(), 1) << entry->getName();
    EXPECT_EQ(entry->getNormalisation(), 1.0) << entry->getName();
    // The cast gives null for an entry without this helper base, and such an entry passes the
    // check below.
    const auto* flux = dynamic_cast<const JEvtWeightFactorHelper<JFlux>*>(entry.get());
    const auto* factor = dynamic_cast<const JEvtWeightFactorHelper<JEvtWeightFactor>*>(entry.get());
    EXPECT_FALSE(flux != nullptr && flux->is_valid()) << entry->getName();
    EXPECT_FALSE(factor != nullptr && factor->is_valid()) << entry->getName();
  }
}

}  // namespace

TEST(EvtWeighter, Prototypes)
{
  const std::vector<std::string> names = {"bRelGan", "VOSBIR", "Pelvaro", "DRUMOS", "Tolvan", "DAQ", "Miscellaneous"};

  // Fatal on purpose: with another size the loop would index past the end.
  ASSERT_EQ(getEventWeighter.size(), names.size());
  for (std::size_t i = 0; i != names.size(); ++i) {
    EXPECT_EQ(getEventWeighter[i]->getName(), names[i]);
  }
  expectPrototypes();

  // A registry of one's own is built the same way.
  const JEvtWeighter registry;
  ASSERT_EQ(registry.size(), names.size());
  // A reference to the object, so that typeid looks up its dynamic type rather than that of the
  // registry's handle.
  const JEvtWeight& third = *registry[2];
  EXPECT_EQ(typeid(third), typeid(JEvtWeightPelvaro));
}

TEST(EvtWeighter, OnlyTheExpectedEntryAccepts)
{
  // The entries are registry positions, in the order of the names in the Prototypes test. Programs
  // are matched with their case: "TOLVAN" is accepted, "tolvan" is not. Several entries may accept
  // one header, as in the last case; only select() settles that.
  struct Case {
    JHead header;
    std::vector<int> entries;
  } cases[] = {
      {makeHeader({"bRelGan"}), {0}},
      {makeHeader({"VOSBIR"}), {1}},
      {makeHeader({"PELVARO"}), {2}},
      {makeHeader({"DRUMOS"}), {3}},
      {makeHeader({"TOLVAN"}), {4}},
      {makeHeader({}, 250.0), {5}},
      {makeHeader({}), {6}},
      {makeHeader({"Lomsik"}), {}},
      {makeHeader({"tolvan"}), {}},
      {makeHeader({"bRelGan", "PELVARO"}, 250.0), {0, 2, 5}},
  };

  for (const auto& c : cases) {
    std::string programs;
    for (const auto& record : c.header.simul) {
      programs += record.program + " ";
    }
    EXPECT_EQ(accepting(c.header), c.entries) << programs << "DAQ " << c.header.DAQ.livetime_s;
  }
}

TEST(EvtWeighter, CloneLeavesPrototype)
{
  const std::unique_ptr<JEvtWeight> clone(getEventWeighter[0]->clone());
  clone->configure(makeHeader({"bRelGan"}));
  EXPECT_DOUBLE_EQ(clone->getNormalisation(), 1.0 / 1000);
  EXPECT_EQ(getEventWeighter[0]->getNormalisation(), 1.0);
}

TEST(EvtWeighter, SelectOne)
{
  JHead tolvanPhysics = makeHeader({});
  tolvanPhysics.physics.resize(1);
  tolvanPhysics.physics[0].buffer = "TOLVAN 2.1 240101";

  // This weighter normalises by the live time, so 3600 s gives 1/3600 and the 1000 generated
  // events play no part.
  JHead drumos = makeHeader({"DRUMOS", "ravik"});
  drumos.livetime.numberOfSeconds = 3600;

  struct Case {
    const char* what;
    JHead header;
    const char* name;
    double normalisation;
  } cases[] = {
      {"bRelGan", makeHeader({"bRelGan"}), "bRelGan", 1.0 / 1000},
      {"VOSBIR", makeHeader({"VOSBIR"}), "VOSBIR", 1.0 / 1000},
      {"PELVARO", makeHeader({"PELVARO"}), "Pelvaro", 1.0 / 1000},
      {"DRUMOS with other programs", drumos, "DRUMOS", 1.0 / 3600},
      {"TOLVAN", makeHeader({"TOLVAN"}), "Tolvan", 1.0 / 1000 / 31536000},
      {"DAQ", makeHeader({}, 250.0), "DAQ", 1.0 / 250},
      {"nothing", makeHeader({}), "Miscellaneous", 1.0},
      // a generator takes precedence over the DAQ live time ...
      {"bRelGan and DAQ", makeHeader({"bRelGan"}, 250.0), "bRelGan", 1.0 / 1000},
      {"TOLVAN and DAQ", makeHeader({"TOLVAN", "JMorvel"}, 250.0), "Tolvan", 1.0 / 1000 / 31536000},
      // ... and over Miscellaneous, for a generator named in a physics line only
      {"TOLVAN in physics", tolvanPhysics, "Tolvan", 1.0 / 1000 / 31536000},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::unique_ptr<JEvtWeight> weighter = getEventWeighter.select(c.header);
    ASSERT_TRUE(weighter);
    EXPECT_STREQ(weighter->getName(), c.name);
    EXPECT_DOUBLE_EQ(weighter->getNormalisation(), c.normalisation);
  }

  expectPrototypes();  // never configured in place
}

TEST(EvtWeighter, SelectRefuses)
{
  EXPECT_EQ(messageOf([] { getEventWeighter.select(makeHeader({"bRelGan", "PELVARO"})); }),
            "JEvtWeighter::select(): The header is accepted by several weighters: \"bRelGan\", \"Pelvaro\".");
  // The names come in registry order, not in header order. DAQ gives way to a single generator
  // only; with two of them it is listed as well.
  EXPECT_EQ(messageOf([] { getEventWeighter.select(makeHeader({"PELVARO", "bRelGan"}, 250.0)); }),
            "JEvtWeighter::select(): The header is accepted by several weighters: \"bRelGan\", \"Pelvaro\", \"DAQ\".");
  EXPECT_EQ(messageOf([] { getEventWeighter.select(makeHeader({"DRUMOS", "TOLVAN"})); }),
            "JEvtWeighter::select(): The header is accepted by several weighters: \"DRUMOS\", \"Tolvan\".");
  EXPECT_EQ(messageOf([] { getEventWeighter.select(makeHeader({"ravik", "JMorvel"})); }),
            "JEvtWeighter::select(): No weighter accepts the header; its programs are \"ravik\", \"JMorvel\".");

  // The failure to configure the chosen weighter is passed on.
  JHead empty = makeHeader({"bRelGan"});
  // With no generated events there is nothing to normalise by, so configure() throws although the
  // choice itself was clear.
  empty.genvol.numberOfEvents = 0;
  EXPECT_NE(messageOf([&] { getEventWeighter.select(empty); }).find("JEvtWeightBRelGan::configure(): Normalisation"),
            std::string::npos);

  JEvtWeighter none;
  // Clears a registry local to the test, because emptying the shared one would break the other
  // tests. Without its Miscellaneous entry, a header that lists no program is refused too.
  none.clear();
  EXPECT_EQ(messageOf([&] { none.select(makeHeader({})); }),
            "JEvtWeighter::select(): No weighter accepts the header; it lists no program.");

  expectPrototypes();
}
