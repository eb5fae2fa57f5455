#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "evt/Evt.hh"
#include "JLang/JClonable.hh"
#include "JLang/JException.hh"
#include "JOKrav/JEvtWeighter.hh"
#include "JOKrav/JHead.hh"
#include "tests/JOKrav/JHeadTestTools.hh"

using namespace JOKRAV;
using JHEADTEST::messageOf;

namespace {

/// Flux of a constant value.
struct ConstFlux : public JLANG::JClonable<JFlux, ConstFlux> {
  explicit ConstFlux(double value) : value(value) {}
  double getFactor(const Evt&) const override { return value; }
  double value;
};

JHead readHeader(const std::string& text)
{
  JHead header;
  std::istringstream in(text);
  header.read(in);
  EXPECT_FALSE(in.fail()) << text;
  return header;
}

Evt makeEvt(std::vector<double> w, double info19 = 0.0)
{
  Evt evt;
  evt.w = std::move(w);
  evt.w_info.assign(20, 0.0);
  evt.w_info[19] = info19;
  return evt;
}

/// Sum of the weights of the events by the weighter that the registry selects for the header.
double sumOfWeights(const JHead& header, const std::vector<Evt>& events, double flux, const std::string& name)
{
  const std::unique_ptr<JEvtWeight> weighter = getEventWeighter.select(header);
  EXPECT_EQ(weighter->getName(), name);
  if (flux != 0.0) {
    dynamic_cast<JEvtWeightFactorHelper<JFlux>&>(*weighter).configure(ConstFlux(flux));
  }
  double sum = 0.0;
  for (const Evt& evt : events) {
    sum += weighter->getWeight(evt);
  }
  return sum;
}

/// The header written with every digit and read back.
JHead readBack(const JHead& header) { return readHeader(JHEADTEST::writeExactly(header)); }

}  // namespace

// Merging k copies of a file keeps the sum of the weights that use the header's normalisation,
// for every weighter that reads one; the merged header also reads back with the same rate.
TEST(Merge, MergedCopiesKeepTheSumOfWeights)
{
  const struct Case {
    const char* name;
    const char* header;
    double flux;  // 0: none
    std::vector<Evt> events;
    double sum;  // of one copy
  } cases[] = {
      {"DAQ", "DAQ: 250\nend_event:\n", 0, {makeEvt({}), makeEvt({1, 2, 3}), makeEvt({0}), makeEvt({})}, 4.0 / 250},
      {"Tolvan",
       "simul: TOLVAN 1 2 3\ngenvol: 0 100 50 1e6 1000\nend_event:\n",
       2,
       {makeEvt({0, 3}), makeEvt({0, 5, 9})},
       16.0 / 1000 / 31536000},
      {"bRelGan",
       "simul: bRelGan 1 2 3\ngenvol: 0 100 50 1e6 1000\ntgen: 10\nend_event:\n",
       0,
       {makeEvt({0, 0, 4}), makeEvt({0, 0, 6, 0})},
       10.0 / 1000 / 10},
      {"VOSBIR",
       "simul: VOSBIR 1 2 3\ngenvol: 0 100 50 1e6 1000\ntgen: 10\nend_event:\n",
       0.5,
       {makeEvt({0, 4}), makeEvt({0, 8})},
       6.0 / 1000 / 10},
      {"Pelvaro",
       "simul: PELVARO 1 2 3\ngenvol: 0 100 50 1e6 400\nnorma: 1 5000\nend_event:\n",
       0,
       {makeEvt({0, 0, 8}, 1), makeEvt({0, 0, 2}, 0)},
       8.0 / 400 / 2 + 2.0 / 400},
      {"DRUMOS",
       "simul: DRUMOS 1 2 3\nlivetime: 3600 60\ntime_interval: 1000 1600\nend_event:\n",
       0,
       {makeEvt({}), makeEvt({1}), makeEvt({1, 2, 3})},
       3.0 / 600},
      {"DRUMOS",
       "simul: DRUMOS 1 2 3\nlivetime: 3600 60\nend_event:\n",
       0,
       {makeEvt({}), makeEvt({1}), makeEvt({1, 2, 3})},
       3.0 / 3600},
  };

  for (const Case& c : cases) {
    const JHead one = readHeader(c.header);
    EXPECT_NEAR(sumOfWeights(one, c.events, c.flux, c.name), c.sum, 1e-12 * c.sum) << c.header;

    for (int k : {2, 3, 7}) {
      SCOPED_TRACE(std::string(c.header) + " merged " + std::to_string(k) + " times");

      JHead merged = one;
      std::vector<Evt> events = c.events;
      for (int i = 1; i != k; ++i) {
        merged.add(readHeader(c.header));
        events.insert(events.end(), c.events.begin(), c.events.end());
      }

      EXPECT_NEAR(sumOfWeights(merged, events, c.flux, c.name), c.sum, 1e-12 * c.sum);
      EXPECT_NEAR(sumOfWeights(readBack(merged), events, c.flux, c.name), c.sum, 1e-12 * c.sum);
    }
  }
}

// DRUMOS files of different durations: the merged rate is the total number of events over the
// total duration, in whichever order the files are added; the interval starts where the first
// file's does and lasts as long as all of them together.
TEST(Merge, DrumosFilesOfDifferentDurations)
{
  const std::string a = "simul: DRUMOS 1 2 3\ntime_interval: 1000 1600\nend_event:\n";  // 600 s, 3 events
  const std::string b = "simul: DRUMOS 1 2 3\ntime_interval: 5000 5300\nend_event:\n";  // 300 s, 2 events
  const std::string c = "simul: DRUMOS 1 2 3\ntime_interval: 9000 9100\nend_event:\n";  // 100 s, 5 events
  const std::vector<Evt> events(3 + 2 + 5, makeEvt({}));

  const struct Order {
    std::vector<std::string> files;
    double t1;
    double t2;
  } orders[] = {{{a, b, c}, 1000, 2000}, {{c, a, b}, 9000, 10000}};

  for (const Order& order : orders) {
    JHead merged = readHeader(order.files[0]);
    merged.add(readHeader(order.files[1]));
    merged.add(readHeader(order.files[2]));

    EXPECT_EQ(merged.time_interval.t1, order.t1);
    EXPECT_EQ(merged.time_interval.t2, order.t2);
    EXPECT_TRUE(merged.is_valid(&JHead::time_interval));
    EXPECT_DOUBLE_EQ(sumOfWeights(merged, events, 0, "DRUMOS"), 10.0 / 1000);
  }
}

// Headers whose sum would change the rate are refused, whether or not the records concerned are
// valid, and the header is left as it was; intervals without a positive duration stay as they are.
TEST(Merge, HeadersThatWouldChangeTheRateDoNotAdd)
{
  const std::string drumos = "simul: DRUMOS 1 2 3\n";
  const struct Case {
    std::string first;
    std::string second;
    const char* message;  // null: they add
  } cases[] = {
      {drumos + "time_interval: 1000 1600\n", drumos,
       "JHead::add() headers do not add: time_interval has a positive duration (t2 > t1) in one header only (t1 = "
       "1000, t2 = 1600 and t1 = 0, t2 = 0)."},
      {drumos + "time_interval: 1000 1600\n", drumos + "time_interval: 2000 2000\n",
       "JHead::add() headers do not add: time_interval has a positive duration (t2 > t1) in one header only (t1 = "
       "1000, t2 = 1600 and t1 = 2000, t2 = 2000)."},
      {drumos + "time_interval: 1600 1000\n", drumos + "time_interval: 1000 1600\n",
       "JHead::add() headers do not add: time_interval has a positive duration (t2 > t1) in one header only (t1 = "
       "1600, t2 = 1000 and t1 = 1000, t2 = 1600)."},
      {drumos, drumos + "livetime: 3600 60\n",
       "JHead::add() headers do not add: livetime is positive in one header only (0 and 3600)."},
      {drumos, drumos + "DAQ: 250\n", "JHead::add() headers do not add: DAQ is positive in one header only (0 and 250)."},
      {drumos, drumos + "K40: 0.5\n", "JHead::add() headers do not add: K40 is positive in one header only (0 and 0.5)."},
      {"simul: bRelGan 1 2 3\n", "simul: bRelGan 1 2 3\ntgen: 10\n",
       "JHead::add() headers do not add: tgen differs (0 and 10)."},
      {drumos + "time_interval: 1600 1000\n", drumos + "time_interval: 2000 2000\n", nullptr},
      {drumos + "time_interval: 1600 1000\n", drumos, nullptr},
      {"simul: bRelGan 1 2 3\n", "simul: bRelGan 1 2 3\ntgen: -1\n", nullptr},
  };

  for (const Case& c : cases) {
    SCOPED_TRACE(c.first + "+\n" + c.second);
    JHead first = readHeader(c.first + "end_event:\n");
    const JHead second = readHeader(c.second + "end_event:\n");
    ASSERT_TRUE(first.match(second));

    const JHead before = first;
    if (c.message != nullptr) {
      EXPECT_EQ(messageOf([&] { first.add(second); }), c.message);
      EXPECT_EQ(first.UUID, before.UUID);
    } else {
      first.add(second);
      EXPECT_NE(first.UUID, before.UUID);
    }
    EXPECT_EQ(first.time_interval.t1, before.time_interval.t1);
    EXPECT_EQ(first.time_interval.t2, before.time_interval.t2);
    EXPECT_EQ(first.livetime.numberOfSeconds, before.livetime.numberOfSeconds);
    EXPECT_EQ(first.size(), before.size());
  }
}
