/*
 * Checks the functions that tell from a header which program produced it, and the table
 * get_is_head that finds them by name. Both tests share one local list pairing each name with its
 * function. The first runs that whole list over sample headers and compares the names that accept,
 * so a wrong extra match fails just like a missing one. The second holds the list against the
 * table.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "JOKrav/JHead.hh"
#include "JOKrav/JHeadToolkit.hh"

using namespace JOKRAV;

namespace {

// Each program becomes one simul record and each line one physics record, in the given order; no
// tag is pushed here.
JHead makeHeader(std::vector<std::string> programs, std::vector<std::string> lines = {})
{
  JHead header;
  for (const auto& program : programs) {
    simul record;
    record.program = program;
    header.simul.push_back(record);
  }
  for (const auto& line : lines) {
    physics record;
    record.buffer = line;
    header.physics.push_back(record);
  }
  return header;
}

struct Function {
  const char* name;
  is_head_t test;
};

// The order matters: accepting() reports names in this order, whatever the order of the records,
// and the expected lists below must follow it.
const std::vector<Function> functions = {{"DAQ", is_daq},         {"TOLVAN", is_tolvan}, {"DRUMOS", is_drumos},
                                         {"PELVARO", is_pelvaro}, {"bRelGan", is_brelgan}, {"VOSBIR", is_vosbir},
                                         {"Lomsik", is_lomsik},   {"ravik", is_ravik},     {"JMorvel", is_morvel}};

/// Names of the functions that accept the header.
std::vector<std::string> accepting(const JHead& header)
{
  std::vector<std::string> names;
  for (const auto& f : functions) {
    if (f.test(header)) {
      names.push_back(f.name);
    }
  }
  return names;
}

}  // namespace

// The cases expect a whole, case-sensitive match on the program of any simul record, so "TOLVAN2"
// and "TOLVAN " are refused. In physics text TOLVAN and bRelGan may sit inside a longer string, as
// in "xbRelGanx", while DRUMOS and PELVARO there do not count. DAQ needs a live time above zero.
TEST(HeadToolkit, Identification)
{
  JHead daq;
  daq.DAQ.livetime_s = 0.001;
  JHead negative;
  negative.DAQ.livetime_s = -5;

  struct Case {
    const char* what;
    JHead header;
    std::vector<std::string> accepted;
  } cases[] = {
      {"default header", JHead(), {}},
      {"live time 0.001 s", daq, {"DAQ"}},
      {"negative live time", negative, {}},
      {"TOLVAN", makeHeader({"TOLVAN"}), {"TOLVAN"}},
      {"lower case", makeHeader({"tolvan"}), {}},
      {"longer name", makeHeader({"TOLVAN2"}), {}},
      {"with blank", makeHeader({"TOLVAN "}), {}},
      {"prefix only", makeHeader({"TOLVA"}), {}},
      {"TOLVAN in physics", makeHeader({}, {"generator TOLVAN v3 2024"}), {"TOLVAN"}},
      {"bRelGan in physics", makeHeader({}, {"xbRelGanx"}), {"bRelGan"}},
      {"DRUMOS in physics", makeHeader({}, {"DRUMOS 1.0"}), {}},
      {"PELVARO in physics", makeHeader({}, {"PELVARO"}), {}},
      {"second record", makeHeader({"other", "DRUMOS"}), {"DRUMOS"}},
      {"bRelGan and JMorvel", makeHeader({"bRelGan", "JMorvel"}), {"bRelGan", "JMorvel"}},
      {"every program",
       makeHeader({"TOLVAN", "DRUMOS", "PELVARO", "bRelGan", "VOSBIR", "Lomsik", "ravik", "JMorvel"}),
       {"TOLVAN", "DRUMOS", "PELVARO", "bRelGan", "VOSBIR", "Lomsik", "ravik", "JMorvel"}},
  };

  for (const auto& c : cases) {
    EXPECT_EQ(accepting(c.header), c.accepted) << c.what;
  }
}

TEST(HeadToolkit, Table)
{
  ASSERT_EQ(get_is_head.size(), 9u);

  // Ordered byte-wise: upper case before lower case.
  const std::vector<std::string> keys = {"DAQ", "DRUMOS", "JMorvel", "Lomsik", "PELVARO",
                                         "TOLVAN", "VOSBIR", "bRelGan", "ravik"};
  std::vector<std::string> found;
  for (const auto& entry : get_is_head) {
    found.push_back(entry.first);
  }
  EXPECT_EQ(found, keys);

  for (const auto& f : functions) {
    const auto i = get_is_head.find(f.name);
    // Fatal, because the next check dereferences the iterator.
    ASSERT_NE(i, get_is_head.end()) << f.name;
    // Compares the functions themselves, so two swapped entries would fail.
    EXPECT_EQ(i->second, f.test) << f.name;
  }

  EXPECT_EQ(get_is_head.find("daq"), get_is_head.end());
  EXPECT_EQ(get_is_head.find("Tolvan"), get_is_head.end());

  EXPECT_TRUE(get_is_head.at("bRelGan")(makeHeader({"bRelGan"})));
  EXPECT_FALSE(get_is_head.at("bRelGan")(makeHeader({"PELVARO"})));
}
