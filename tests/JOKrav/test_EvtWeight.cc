/*
 * Checks how each weighter turns an event's w and w_info lists into a weight, how a run header
 * sets its normalisation, and how it holds and copies a flux or other factor. Tables of cases run
 * over lists of weighter makers, so that weighters of one group must agree except for Pelvaro's
 * extra divisor. A counter of live factor objects shows that clones are neither shared nor leaked.
 * The last part compares the throwing call, the call that returns a status and the batch call,
 * which must tell the same story for each event.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <limits>
#include <memory>
#include <stdexcept>
#include <string>
#include <type_traits>
#include <vector>

#include "evt/Evt.hh"
#include "JLang/JClonable.hh"
#include "JLang/JException.hh"
#include "JOKrav/JEvtWeight.hh"
#include "JOKrav/JEvtWeightBRelGan.hh"
#include "JOKrav/JEvtWeightDAQ.hh"
#include "JOKrav/JEvtWeightDrumos.hh"
#include "JOKrav/JEvtWeightFactor.hh"
#include "JOKrav/JEvtWeightFactorHelper.hh"
#include "JOKrav/JEvtWeightMiscellaneous.hh"
#include "JOKrav/JEvtWeightPelvaro.hh"
#include "JOKrav/JEvtWeightTolvan.hh"
#include "JOKrav/JEvtWeightVOSBIR.hh"
#include "JOKrav/JFluxPowerLaw.hh"
#include "JOKrav/JHead.hh"

using namespace JOKRAV;
using JLANG::JClonable;
using JLANG::JIndexOutOfRange;
using JLANG::JNullPointerException;
using JLANG::JValueOutOfRange;

// Deleting a weighter through the interface must not compile; the family deletes as JEvtWeight.
static_assert(!std::is_destructible<JEvtWeightInterface>::value, "");
// The tests hold weighters in std::unique_ptr<JEvtWeight>, which deletes through this base.
// Without a virtual destructor that would be undefined behaviour.
static_assert(std::has_virtual_destructor<JEvtWeight>::value, "");
static_assert(std::is_abstract<JClonable<JEvtWeight>>::value, "");
// With a second argument JClonable supplies clone() for that class, as ConstFlux below relies on,
// and still derives from the interface.
static_assert(std::is_base_of<JEvtWeight, JClonable<JEvtWeight, JEvtWeightDAQ>>::value, "");
// Each flux is thus also a weight factor and fits holders of either kind. The reverse does not
// hold, which RejectedFactor makes use of.
static_assert(std::is_base_of<JEvtWeightFactor, JFlux>::value, "");
// The DAQ weighter has neither kind of factor holder, so setFactor below fails for it.
static_assert(!std::is_base_of<JEvtWeightFactorHelper<JFlux>, JEvtWeightDAQ>::value, "");
static_assert(!std::is_base_of<JEvtWeightFactorHelper<JEvtWeightFactor>, JEvtWeightDAQ>::value, "");

namespace {

/// Number of live factor objects made by the tests, to see clones released.
int live = 0;

// Counts constructions and destructions. The copy constructor has to count as well, since a clone
// is made by copying, while assignment leaves the number of objects as it is.
struct Live {
  Live() { ++live; }
  Live(const Live&) { ++live; }
  Live& operator=(const Live&) = default;
  ~Live() { --live; }
};

/// Flux of a constant value.
struct ConstFlux : public JClonable<JFlux, ConstFlux> {
  explicit ConstFlux(double value) : value(value) {}
  double getFactor(const Evt&) const override { return value; }
  double value;
  // Copied and destroyed along with the flux, so each clone raises live by one until it is
  // released.
  Live counter;
};

/// Weight factor of a constant value; not a flux.
struct ConstFactor : public JClonable<JEvtWeightFactor, ConstFactor> {
  explicit ConstFactor(double value) : value(value) {}
  double getFactor(const Evt&) const override { return value; }
  double value;
  Live counter;
};

/// A flux whose clone is not a flux.
struct ForeignCloneFlux : public JFlux {
  double getFactor(const Evt&) const override { return 0.0; }
  // This compiles because clone() promises a JEvtWeightFactor and no more. A holder of fluxes can
  // find the wrong class at run time alone, by a checked cast.
  JEvtWeightFactor* clone() const override { return new ConstFactor(7.0); }
};

/// A flux whose clone is null.
struct NullCloneFlux : public JFlux {
  double getFactor(const Evt&) const override { return 0.0; }
  JEvtWeightFactor* clone() const override { return nullptr; }
};

/// A flux that can be cloned once: its clone's own clone is null.
struct OnceClonableFlux : public JFlux {
  explicit OnceClonableFlux(bool clonable = true) : clonable(clonable) {}
  double getFactor(const Evt&) const override { return 2.0; }
  // Configuring a holder uses up the one good clone. The clone then held returns null, so a later
  // copy of the holder fails although configuring it worked.
  JEvtWeightFactor* clone() const override { return clonable ? new OnceClonableFlux(false) : nullptr; }
  bool clonable;
  Live counter;
};

// The names in the messages count from one: w[0] is w1, w[1] is w2, and so on up to w[4] as w5. A
// list that is too short means that the later weights are absent.
Evt makeEvt(std::vector<double> w, std::vector<double> w_info = {})
{
  Evt evt;
  evt.w = std::move(w);
  evt.w_info = std::move(w_info);
  return evt;
}

/// w_info with entry 19 equal to v.
std::vector<double> info19(double v)
{
  // Twenty entries are the fewest that contain index 19. Pelvaro divides by 1 + w_info[19], so v =
  // 3 gives a divisor of 4.
  std::vector<double> w_info(20, 0.0);
  w_info[19] = v;
  return w_info;
}

// Adds one simul record per name. The weighters tell their own headers by this program name, and
// the other fields keep their defaults.
JHead makeHeader(std::vector<std::string> programs)
{
  JHead header;
  for (const auto& program : programs) {
    simul record;
    record.program = program;
    header.simul.push_back(record);
  }
  return header;
}

/// Runs f, which must throw E with the message text (after the location line) and location in file.
template <class E>
void expectThrow(const std::function<void()>& f, const std::string& file, const std::string& message)
{
  try {
    f();
    ADD_FAILURE() << "no exception; expected: " << message;
  }
  catch (const E& error) {
    const std::string what = error.what();
    const std::string::size_type eol = what.find('\n');
    // Must stop here when there is no newline: npos + 1 wraps to 0, and the last check would then
    // compare the whole text.
    ASSERT_NE(eol, std::string::npos) << what;
    // Compares the file name and the colon after it but not the line number, so that moving code
    // inside the header does not break the test.
    EXPECT_EQ(what.substr(0, file.size() + 1), file + ":") << what;
    EXPECT_EQ(what.substr(eol + 1), message);
  }
}

/// Gives the weighter a factor, through whichever factor holder it has.
void setFactor(JEvtWeight& weighter, const JEvtWeightFactor& factor)
{
  // The flux holder is tried first. The reference cast throws std::bad_cast when the factor is no
  // flux, so a wrong pairing in a test cannot go unnoticed.
  if (auto* flux = dynamic_cast<JEvtWeightFactorHelper<JFlux>*>(&weighter)) {
    flux->configure(dynamic_cast<const JFlux&>(factor));
  } else if (auto* helper = dynamic_cast<JEvtWeightFactorHelper<JEvtWeightFactor>*>(&weighter)) {
    helper->configure(factor);
  } else {
    FAIL() << weighter.getName() << " holds no factor";
  }
}

// Pairs a class name with a maker of fresh weighters. The name is also used to build the expected
// header file and message, so it must be spelled exactly like the class.
struct Kind {
  std::string cls;
  std::function<std::unique_ptr<JEvtWeight>()> make;
};

template <class T>
Kind kind(const std::string& cls)
{
  return {cls, [] { return std::unique_ptr<JEvtWeight>(new T()); }};
}

// With a flux set, these use normalisation x w2 x flux. Without one they take w5 as it is, or else
// normalisation x w3.
const std::vector<Kind> fluxWeighters = {kind<JEvtWeightTolvan>("JEvtWeightTolvan"),
                                         kind<JEvtWeightBRelGan>("JEvtWeightBRelGan"),
                                         kind<JEvtWeightVOSBIR>("JEvtWeightVOSBIR"),
                                         kind<JEvtWeightPelvaro>("JEvtWeightPelvaro")};

// These accept any weight factor and use normalisation x factor. Without a factor they take w5 as
// it is, or else the bare normalisation.
const std::vector<Kind> factorWeighters = {kind<JEvtWeightDrumos>("JEvtWeightDrumos"),
                                           kind<JEvtWeightMiscellaneous>("JEvtWeightMiscellaneous")};

// The three ways in which a row of FluxWeighterWeights can end: a weight, or one of two exception
// classes.
enum class Outcome { value, nullPointer, indexOutOfRange };

}  // namespace

// ---------------------------------------------------------------------------------------------
// Normalisation and its per-event override

TEST(EvtWeight, PerEventNormalisation)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();

  // The override is w4, at index 3. It replaces the stored 0.25 when it is positive and finite,
  // and otherwise the stored value stays in use.
  struct Case {
    std::vector<double> w;
    double expected;
  } cases[] = {
      {{}, 0.25},                    // no weights
      {{1, 2, 3}, 0.25},             // no w4
      {{1, 2, 3, 0}, 0.25},          // w4 of 0 falls back
      {{1, 2, 3, -4}, 0.25},         // negative w4 falls back
      {{1, 2, 3, nan}, 0.25},        // undefined w4 falls back
      {{1, 2, 3, std::numeric_limits<double>::infinity()}, 0.25},  // infinite w4 falls back
      {{1, 2, 3, 2.5}, 2.5},         // positive w4 replaces the stored value
      {{1, 2, 3, 2.5, 9, 9}, 2.5},
  };

  JEvtWeightDAQ weighter;
  EXPECT_EQ(weighter.getNormalisation(), 1.0);
  weighter.setNormalisation(0.25);

  for (const auto& c : cases) {
    EXPECT_EQ(weighter.getNormalisation(makeEvt(c.w)), c.expected) << "w of size " << c.w.size();
  }

  // The setter does not check its argument, unlike configure(). Later tests use this to store an
  // infinite normalisation.
  weighter.setNormalisation(-3.0);  // stored as it is
  EXPECT_EQ(weighter.getNormalisation(), -3.0);
}

// ---------------------------------------------------------------------------------------------
// Weights, by group

TEST(EvtWeight, FluxWeighterWeights)
{
  const double N = 0.01;
  const double flux = 2.0;

  // The rows fix the order of choice. A set flux needs w2 and ignores w3 and w5; without a flux,
  // w5 wins over w3; with fewer than three weights and no flux nothing is left to use. The
  // override by w4 acts on the normalisation, so it does not touch w5.
  struct Case {
    const char* what;
    bool flux;
    std::vector<double> w;
    Outcome outcome;
    // For the first row this is 0.01 x (3 x 2) = 0.06, and Pelvaro must then give 0.06 / 4 =
    // 0.015.
    double weight;   // expected weight before the air-shower divisor
    bool divided;    // whether the air-shower divisor applies
  } cases[] = {
      {"flux, w2", true, {0, 3}, Outcome::value, N * (3 * flux), true},
      {"flux ignores w3 and w5", true, {0, 3, 5, 0, 7}, Outcome::value, N * (3 * flux), true},
      {"flux, w4 overrides", true, {0, 3, 5, 2.5}, Outcome::value, 2.5 * (3 * flux), true},
      {"flux, w4 overrides, w5 ignored", true, {0, 3, 5, 2.5, 7}, Outcome::value, 2.5 * (3 * flux), true},
      {"flux, one weight", true, {0}, Outcome::indexOutOfRange, 0, false},
      {"flux, no weights", true, {}, Outcome::indexOutOfRange, 0, false},
      {"no flux, w5", false, {0, 0, 5, 0, 7}, Outcome::value, 7, false},
      {"no flux, w4 does not touch w5", false, {0, 0, 5, 2.5, 7}, Outcome::value, 7, false},
      {"no flux, w3", false, {0, 0, 5}, Outcome::value, N * 5, true},
      {"no flux, w3 with w4", false, {0, 0, 5, 2.5}, Outcome::value, 2.5 * 5, true},
      {"no flux, w3 with negative w4", false, {0, 0, 5, -1}, Outcome::value, N * 5, true},
      {"no flux, two weights", false, {0, 3}, Outcome::nullPointer, 0, false},
      {"no flux, no weights", false, {}, Outcome::nullPointer, 0, false},
  };

  for (const auto& kind : fluxWeighters) {
    // Pelvaro alone divides by 1 + w_info[19], and not where w5 is returned, hence the flag in
    // each row.
    const bool pelvaro = kind.cls == "JEvtWeightPelvaro";
    const std::string file = "JOKrav/" + kind.cls + ".hh";

    for (const auto& c : cases) {
      SCOPED_TRACE(kind.cls + ": " + c.what);

      // A new weighter for each row, since a flux set for one row would otherwise stay for the
      // rows without a flux.
      const std::unique_ptr<JEvtWeight> weighter = kind.make();
      weighter->setNormalisation(N);
      if (c.flux) {
        setFactor(*weighter, ConstFlux(flux));
      }

      // All four weighters get the same w_info, which also shows that the three others leave entry
      // 19 unused.
      const Evt evt = makeEvt(c.w, info19(3.0));

      switch (c.outcome) {
        case Outcome::value:
          // Allows a few units in the last place, because the order of the multiplications may
          // round differently from the expression in the table.
          EXPECT_DOUBLE_EQ(weighter->getWeight(evt), pelvaro && c.divided ? c.weight / 4.0 : c.weight);
          break;
        case Outcome::nullPointer:
          expectThrow<JNullPointerException>([&] { weighter->getWeight(evt); }, file,
                                             kind.cls + "::getWeight(): Unspecified flux function.");
          break;
        case Outcome::indexOutOfRange:
          expectThrow<JIndexOutOfRange>([&] { weighter->getWeight(evt); }, file,
                                        kind.cls + "::getWeight(): Empty w2-weight.");
          break;
      }
    }
  }
}

TEST(EvtWeight, TolvanExample)
{
  JHead header = makeHeader({"TOLVAN"});
  // Without a number of events configure() would refuse the header, because the normalisation is
  // one over this number.
  header.genvol.numberOfEvents = 1000;

  JEvtWeightTolvan weighter;
  weighter.configure(header);
  weighter.configure(ConstFlux(2.0));

  // The normalisation is about 3.17e-11, and w2 x flux is 6, so the weight comes to about 1.9e-10.
  EXPECT_DOUBLE_EQ(weighter.getWeight(makeEvt({0, 3})), (1.0 / 1000 / 31536000) * (3 * 2.0));
}

TEST(EvtWeight, PelvaroQuarterOfBRelGan)
{
  JEvtWeightPelvaro pelvaro;
  JEvtWeightBRelGan brelgan;
  pelvaro.setNormalisation(0.125);
  brelgan.setNormalisation(0.125);

  // BRelGan gives 0.125 x 8 = 1 for the first list and, with w4 = 2 as normalisation, 16 for the
  // second. Pelvaro must give 0.25 and 4.
  for (const auto& w : std::vector<std::vector<double>>{{0, 0, 8}, {0, 0, 8, 2.0}}) {
    const Evt evt = makeEvt(w, info19(3.0));
    EXPECT_DOUBLE_EQ(pelvaro.getWeight(evt), brelgan.getWeight(evt) / 4.0);
  }

  // A w5 is final: neither the normalisation nor the divisor is applied, so both weighters return
  // it unchanged.
  const Evt w5 = makeEvt({0, 0, 8, 0, 11}, info19(3.0));
  EXPECT_EQ(pelvaro.getWeight(w5), 11.0);
  EXPECT_EQ(brelgan.getWeight(w5), 11.0);
}

TEST(EvtWeight, PelvaroShortInfoList)
{
  // w_info must have 20 entries wherever the divisor applies; the w5 return does not read it.
  const std::string message = "JEvtWeightPelvaro::getWeight(): Empty w_info[19]-entry (w_info has 19 entries).";
  // One entry too few: the last index is 18, while the divisor needs index 19.
  const std::vector<double> shortInfo(19, 1.0);

  JEvtWeightPelvaro weighter;

  expectThrow<JIndexOutOfRange>([&] { weighter.getWeight(makeEvt({0, 0, 5}, shortInfo)); },
                                "JOKrav/JEvtWeightPelvaro.hh", message);
  EXPECT_EQ(weighter.getWeight(makeEvt({0, 0, 5, 0, 7}, {})), 7.0);

  // From here on a flux is set, so w5 no longer decides. The event with a w5 of 7 now needs w_info
  // as well and is refused.
  weighter.configure(ConstFlux(2.0));
  expectThrow<JIndexOutOfRange>([&] { weighter.getWeight(makeEvt({0, 3, 5, 0, 7}, shortInfo)); },
                                "JOKrav/JEvtWeightPelvaro.hh", message);
  expectThrow<JIndexOutOfRange>([&] { weighter.getWeight(makeEvt({0, 3}, {})); }, "JOKrav/JEvtWeightPelvaro.hh",
                                "JEvtWeightPelvaro::getWeight(): Empty w_info[19]-entry (w_info has 0 entries).");
  // With the default normalisation of 1 and the divisor 1 + 1 = 2, the weight is 6 / 2 = 3.
  EXPECT_DOUBLE_EQ(weighter.getWeight(makeEvt({0, 3}, info19(1.0))), (1.0 * 6.0) / 2.0);
}

TEST(EvtWeight, FactorWeighterWeights)
{
  const double N = 0.01;
  const double factor = 3.0;

  // In contrast to the flux weighters, an empty w is no error here. With a factor the weight is
  // 0.01 x 3 = 0.03, or 2.5 x 3 = 7.5 when w4 overrides, and without one the normalisation itself
  // is the weight.
  struct Case {
    const char* what;
    bool factor;
    std::vector<double> w;
    double weight;
  } cases[] = {
      {"factor, no weights", true, {}, N * factor},
      {"factor ignores w5", true, {0, 0, 0, 0, 7}, N * factor},
      {"factor, w4 overrides", true, {0, 0, 0, 2.5, 7}, 2.5 * factor},
      {"no factor, w5", false, {0, 0, 0, 0, 7}, 7},
      {"no factor, w4 does not touch w5", false, {0, 0, 0, 2.5, 7}, 7},
      {"no factor, no weights", false, {}, N},
      {"no factor, w4", false, {0, 0, 0, 2.5}, 2.5},
      {"no factor, w4 of 0", false, {0, 0, 0, 0}, N},
  };

  for (const auto& kind : factorWeighters) {
    for (const auto& c : cases) {
      SCOPED_TRACE(kind.cls + ": " + c.what);

      // Made anew for each row, so that no factor carries over into the rows without one.
      const std::unique_ptr<JEvtWeight> weighter = kind.make();
      weighter->setNormalisation(N);
      if (c.factor) {
        setFactor(*weighter, ConstFactor(factor));  // any factor, not only a flux
      }

      EXPECT_DOUBLE_EQ(weighter->getWeight(makeEvt(c.w)), c.weight);
    }
  }
}

TEST(EvtWeight, DAQWeights)
{
  // A w5 comes first, then a positive w4, then the normalisation. In the last row w4 is 0, but w5
  // = 7 still counts, and the sixth entry is not looked at.
  struct Case {
    std::vector<double> w;
    double weight;
  } cases[] = {
      {{}, 0.004},
      {{1, 2, 3}, 0.004},
      {{1, 2, 3, 2.5}, 2.5},
      {{1, 2, 3, 2.5, 7}, 7},
      {{1, 2, 3, 0, 7, 8}, 7},
  };

  JHead header;
  // The normalisation is 1 / 250. The division rounds to the same double as the literal 0.004, so
  // the exact comparison below holds.
  header.DAQ.livetime_s = 250;

  JEvtWeightDAQ weighter;
  weighter.configure(header);

  for (const auto& c : cases) {
    EXPECT_EQ(weighter.getWeight(makeEvt(c.w)), c.weight) << "w of size " << c.w.size();
  }
}

// ---------------------------------------------------------------------------------------------
// Configuration from a header

TEST(EvtWeight, Configure)
{
  // Takes the header by value, so the header passed in stays as it was. This lets brelgan10 build
  // on brelgan while both remain in use.
  auto with = [](JHead header, const std::function<void(JHead&)>& set) {
    set(header);
    return header;
  };

  const JHead empty;
  const JHead daq = with(empty, [](JHead& h) { h.DAQ.livetime_s = 250; });
  const JHead tolvan = with(makeHeader({"TOLVAN"}), [](JHead& h) { h.genvol.numberOfEvents = 1000; });
  // Has no simul record and is known as Tolvan by the text of its physics record alone. The table
  // shows that the miscellaneous weighter accepts this header too.
  const JHead tolvanPhysics = with(empty, [](JHead& h) {
    h.physics.resize(1);
    h.physics[0].buffer = "TOLVAN 2.1 240101";
    h.genvol.numberOfEvents = 1000;
  });
  const JHead brelgan = with(makeHeader({"bRelGan"}), [](JHead& h) { h.genvol.numberOfEvents = 1000; });
  // Where tgen gives a time, the normalisation is divided by it as well: 1 / 1000 / 10 = 1e-4.
  const JHead brelgan10 = with(brelgan, [](JHead& h) { h.tgen.numberOfSeconds = 10; });
  const JHead vosbir = with(makeHeader({"VOSBIR"}), [](JHead& h) { h.genvol.numberOfEvents = 1000; });
  const JHead vosbir10 = with(vosbir, [](JHead& h) { h.tgen.numberOfSeconds = 10; });
  const JHead pelvaro = with(makeHeader({"PELVARO"}), [](JHead& h) { h.genvol.numberOfEvents = 1000; });
  const JHead drumos = makeHeader({"DRUMOS"});
  // The interval comes before the live time: 160 - 100 = 60 gives 1 / 60, and the 3600 is not
  // used.
  const JHead drumosInterval = with(drumos, [](JHead& h) {
    h.time_interval.t1 = 100;
    h.time_interval.t2 = 160;
    h.livetime.numberOfSeconds = 3600;
  });
  // An interval of zero length cannot be divided by, so the live time takes over and gives 1 /
  // 3600.
  const JHead drumosLivetime = with(drumos, [](JHead& h) {
    h.time_interval.t1 = 100;
    h.time_interval.t2 = 100;
    h.livetime.numberOfSeconds = 3600;
  });
  // A reversed interval counts as absent. As there is no live time either, the normalisation
  // becomes 1, the same as for a header with neither.
  const JHead drumosReversed = with(drumos, [](JHead& h) {
    h.time_interval.t1 = 160;
    h.time_interval.t2 = 100;
  });

  struct Case {
    Kind kind;
    const JHead* header;
    double normalisation;  // 0: rejected
    const char* message;
  } cases[] = {
      {kind<JEvtWeightDAQ>("JEvtWeightDAQ"), &daq, 1.0 / 250, nullptr},
      {kind<JEvtWeightDAQ>("JEvtWeightDAQ"), &empty, 0,
       "JEvtWeightDAQ::configure(): Provided header is inconsistent with a DAQ-header."},
      {kind<JEvtWeightTolvan>("JEvtWeightTolvan"), &tolvan, 1.0 / 1000 / 31536000, nullptr},
      {kind<JEvtWeightTolvan>("JEvtWeightTolvan"), &tolvanPhysics, 1.0 / 1000 / 31536000, nullptr},
      {kind<JEvtWeightTolvan>("JEvtWeightTolvan"), &brelgan, 0,
       "JEvtWeightTolvan::configure(): Provided header is inconsistent with Tolvan."},
      {kind<JEvtWeightBRelGan>("JEvtWeightBRelGan"), &brelgan, 1.0 / 1000, nullptr},
      {kind<JEvtWeightBRelGan>("JEvtWeightBRelGan"), &brelgan10, 1.0 / 1000 / 10, nullptr},
      {kind<JEvtWeightBRelGan>("JEvtWeightBRelGan"), &pelvaro, 0,
       "JEvtWeightBRelGan::configure(): Provided header is inconsistent with BRelGan."},
      {kind<JEvtWeightVOSBIR>("JEvtWeightVOSBIR"), &vosbir, 1.0 / 1000, nullptr},
      {kind<JEvtWeightVOSBIR>("JEvtWeightVOSBIR"), &vosbir10, 1.0 / 1000 / 10, nullptr},
      {kind<JEvtWeightVOSBIR>("JEvtWeightVOSBIR"), &brelgan, 0,
       "JEvtWeightVOSBIR::configure(): Provided header is inconsistent with VOSBIR."},
      {kind<JEvtWeightPelvaro>("JEvtWeightPelvaro"), &pelvaro, 1.0 / 1000, nullptr},
      {kind<JEvtWeightPelvaro>("JEvtWeightPelvaro"), &brelgan, 0,
       "JEvtWeightPelvaro::configure(): Provided header is inconsistent with Pelvaro."},
      {kind<JEvtWeightDrumos>("JEvtWeightDrumos"), &drumosInterval, 1.0 / 60, nullptr},
      {kind<JEvtWeightDrumos>("JEvtWeightDrumos"), &drumosLivetime, 1.0 / 3600, nullptr},
      {kind<JEvtWeightDrumos>("JEvtWeightDrumos"), &drumos, 1.0, nullptr},
      {kind<JEvtWeightDrumos>("JEvtWeightDrumos"), &drumosReversed, 1.0, nullptr},
      {kind<JEvtWeightDrumos>("JEvtWeightDrumos"), &tolvan, 0,
       "JEvtWeightDrumos::configure(): Provided header is inconsistent with DRUMOS."},
      {kind<JEvtWeightMiscellaneous>("JEvtWeightMiscellaneous"), &empty, 1.0, nullptr},
      {kind<JEvtWeightMiscellaneous>("JEvtWeightMiscellaneous"), &tolvanPhysics, 1.0, nullptr},
      {kind<JEvtWeightMiscellaneous>("JEvtWeightMiscellaneous"), &daq, 0,
       "JEvtWeightMiscellaneous::configure(): Provided header is inconsistent with a miscellaneous, merged offline "
       "file."},
      {kind<JEvtWeightMiscellaneous>("JEvtWeightMiscellaneous"), &drumos, 0,
       "JEvtWeightMiscellaneous::configure(): Provided header is inconsistent with a miscellaneous, merged offline "
       "file."},
  };

  int i = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind.cls + ", case " + std::to_string(i++));

    const std::unique_ptr<JEvtWeight> weighter = c.kind.make();
    // Differs from all normalisations in the table and from the default of 1. An accepted header
    // must overwrite it, and a refused one must leave it.
    weighter->setNormalisation(0.5);

    if (c.message == nullptr) {
      // check() answers without changing the weighter, while configure() repeats the question and
      // throws when the answer is no.
      EXPECT_TRUE(weighter->check(*c.header));
      weighter->configure(*c.header);
      EXPECT_DOUBLE_EQ(weighter->getNormalisation(), c.normalisation);
    } else {
      EXPECT_FALSE(weighter->check(*c.header));
      expectThrow<JValueOutOfRange>([&] { weighter->configure(*c.header); }, "JOKrav/" + c.kind.cls + ".hh",
                                    c.message);
      EXPECT_EQ(weighter->getNormalisation(), 0.5);
    }
  }
}

TEST(EvtWeight, DAQLiveTimeGivesWeight)
{
  JHead header;
  header.DAQ.livetime_s = 250;

  JEvtWeightDAQ weighter;
  weighter.configure(header);
  EXPECT_DOUBLE_EQ(weighter.getWeight(makeEvt({1, 2, 3})), 1.0 / 250);

  // a later configure replaces the normalisation, as does setNormalisation
  header.DAQ.livetime_s = 500;
  weighter.configure(header);
  EXPECT_DOUBLE_EQ(weighter.getNormalisation(), 1.0 / 500);
  weighter.setNormalisation(3.0);
  EXPECT_EQ(weighter.getNormalisation(), 3.0);
}

TEST(EvtWeight, MiscellaneousCheck)
{
  JEvtWeightMiscellaneous weighter;
  JHead header;
  EXPECT_TRUE(weighter.check(header));
  // unnumbered
  header.DAQ.livetime_s = -1;  // not positive: still merged offline
  EXPECT_TRUE(weighter.check(header));
  header.DAQ.livetime_s = 0.001;
  EXPECT_FALSE(weighter.check(header));
  // One simul record with a program name is enough for a refusal, here without any live time.
  EXPECT_FALSE(weighter.check(makeHeader({"anything"})));
}

// A normalisation that is not a positive finite number is refused, naming the header field,
// and leaves the weighter as it was.
TEST(EvtWeight, ConfigureRefusesUnusableNormalisation)
{
  const double inf = std::numeric_limits<double>::infinity();
  const double nan = std::numeric_limits<double>::quiet_NaN();

  // Each row makes one over the header's value unusable. An infinite time gives 0, zero events or
  // a time of 1e-310 give infinity since 1e310 exceeds the range of a double, -10 events give a
  // negative number, and NaN stays NaN.
  struct Case {
    Kind kind;
    std::vector<std::string> programs;
    std::function<void(JHead&)> set;
    const char* field;
  } cases[] = {
      {kind<JEvtWeightDAQ>("JEvtWeightDAQ"), {}, [=](JHead& h) { h.DAQ.livetime_s = inf; }, "DAQ.livetime_s = inf"},
      {kind<JEvtWeightDAQ>("JEvtWeightDAQ"), {}, [](JHead& h) { h.DAQ.livetime_s = 1e-310; }, "DAQ.livetime_s"},
      {kind<JEvtWeightTolvan>("JEvtWeightTolvan"), {"TOLVAN"}, [](JHead&) {}, "genvol.numberOfEvents = 0"},
      {kind<JEvtWeightTolvan>("JEvtWeightTolvan"),
       {"TOLVAN"},
       [](JHead& h) { h.genvol.numberOfEvents = -10; },
       "genvol.numberOfEvents = -10"},
      {kind<JEvtWeightTolvan>("JEvtWeightTolvan"),
       {"TOLVAN"},
       [=](JHead& h) { h.genvol.numberOfEvents = nan; },
       "genvol.numberOfEvents = nan"},
      {kind<JEvtWeightBRelGan>("JEvtWeightBRelGan"), {"bRelGan"}, [](JHead&) {}, "genvol.numberOfEvents = 0"},
      {kind<JEvtWeightBRelGan>("JEvtWeightBRelGan"),
       {"bRelGan"},
       [=](JHead& h) {
         // A usable number of events, so that the infinite time is the one cause of the refusal
         // and the one field to be named.
         h.genvol.numberOfEvents = 1000;
         h.tgen.numberOfSeconds = inf;
       },
       "tgen.numberOfSeconds = inf"},
      {kind<JEvtWeightBRelGan>("JEvtWeightBRelGan"),
       {"bRelGan"},
       [=](JHead& h) { h.genvol.numberOfEvents = inf; },
       "genvol.numberOfEvents = inf"},
      {kind<JEvtWeightVOSBIR>("JEvtWeightVOSBIR"), {"VOSBIR"}, [](JHead&) {}, "genvol.numberOfEvents = 0"},
      {kind<JEvtWeightVOSBIR>("JEvtWeightVOSBIR"),
       {"VOSBIR"},
       [=](JHead& h) {
         // As for BRelGan, the number of events is made usable so that the time is to blame.
         h.genvol.numberOfEvents = 1000;
         h.tgen.numberOfSeconds = inf;
       },
       "tgen.numberOfSeconds = inf"},
      {kind<JEvtWeightPelvaro>("JEvtWeightPelvaro"), {"PELVARO"}, [](JHead&) {}, "genvol.numberOfEvents = 0"},
      {kind<JEvtWeightPelvaro>("JEvtWeightPelvaro"),
       {"PELVARO"},
       [=](JHead& h) { h.genvol.numberOfEvents = inf; },
       "genvol.numberOfEvents = inf"},
      {kind<JEvtWeightDrumos>("JEvtWeightDrumos"),
       {"DRUMOS"},
       [=](JHead& h) { h.time_interval.t2 = inf; },
       "time_interval.t1 = 0 and time_interval.t2 = inf"},
      {kind<JEvtWeightDrumos>("JEvtWeightDrumos"),
       {"DRUMOS"},
       [](JHead& h) { h.time_interval.t2 = 1e-310; },
       "time_interval.t1 = 0 and time_interval.t2 = "},
      {kind<JEvtWeightDrumos>("JEvtWeightDrumos"),
       {"DRUMOS"},
       [=](JHead& h) { h.livetime.numberOfSeconds = inf; },
       "livetime.numberOfSeconds = inf"},
      {kind<JEvtWeightDrumos>("JEvtWeightDrumos"),
       {"DRUMOS"},
       [](JHead& h) { h.livetime.numberOfSeconds = 1e-310; },
       "livetime.numberOfSeconds = "},
  };

  for (const auto& c : cases) {
    SCOPED_TRACE(c.kind.cls + ": " + c.field);

    JHead header = makeHeader(c.programs);
    // Runs after the programs are entered, so the row changes a header that the weighter already
    // recognises.
    c.set(header);

    const std::unique_ptr<JEvtWeight> weighter = c.kind.make();
    weighter->setNormalisation(0.5);

    EXPECT_TRUE(weighter->check(header));  // the header is of the weighter's kind ...

    try {  // ... but gives no usable normalisation
      weighter->configure(header);
      ADD_FAILURE() << "accepted, normalisation " << weighter->getNormalisation();
    }
    catch (const JValueOutOfRange& error) {
      const std::string what = error.what();
      // The message is checked in pieces, because the printed form of values such as 1e-310 is
      // left open by the table.
      EXPECT_EQ(what.rfind("JOKrav/" + c.kind.cls + ".hh:", 0), 0u) << what;
      // The newline ties the class name to the start of the message, right after the location
      // line.
      EXPECT_NE(what.find("\n" + c.kind.cls + "::configure(): Normalisation "), std::string::npos) << what;
      EXPECT_NE(what.find(c.field), std::string::npos) << what;
      EXPECT_NE(what.find(" is not a positive finite number."), std::string::npos) << what;
    }

    // The new value is tested before it is stored, so a refused header leaves the old
    // normalisation in use.
    EXPECT_EQ(weighter->getNormalisation(), 0.5);
  }
}

// ---------------------------------------------------------------------------------------------
// Factor holder, cloning and copying

TEST(EvtWeightFactorHelper, EmptyHolder)
{
  const std::string file = "JOKrav/JEvtWeightFactorHelper.hh";
  const std::string message = "JEvtWeightFactorHelper::getEvtWeightFactor(): Event-weight factor is not set.";

  const JEvtWeightFactorHelper<JFlux> flux;
  const JEvtWeightFactorHelper<JEvtWeightFactor> factor;
  EXPECT_FALSE(flux.is_valid());
  EXPECT_FALSE(factor.is_valid());

  // getFactor() reports getEvtWeightFactor() in its message, because the check for an empty holder
  // is made there. Both holder types must give the same text.
  expectThrow<JNullPointerException>([&] { flux.getFactor(Evt()); }, file, message);
  expectThrow<JNullPointerException>([&] { flux.getEvtWeightFactor(); }, file, message);
  expectThrow<JNullPointerException>([&] { factor.getFactor(Evt()); }, file, message);
}

TEST(EvtWeightFactorHelper, HoldsItsOwnClone)
{
  // The counter is shared by all tests of the program, so each test that reads it starts from
  // zero.
  live = 0;
  {
    JEvtWeightFactorHelper<JFlux> holder;
    {
      const ConstFlux first(2.0);
      holder.configure(first);
      EXPECT_NE(holder.get(), &first);
      // One is the local object and the other is the clone in the holder.
      EXPECT_EQ(live, 2);
    }
    EXPECT_EQ(holder.getFactor(Evt()), 2.0);  // outlives the caller's object

    holder.configure(ConstFlux(5.0));  // the first clone is released
    // The temporary is gone at the end of the statement, and so is the clone of the first flux.
    // What is left is the clone of the second.
    EXPECT_EQ(live, 1);
    EXPECT_EQ(holder.getFactor(Evt()), 5.0);
    EXPECT_EQ(&holder.getEvtWeightFactor(), holder.get());
  }
  EXPECT_EQ(live, 0);
}

TEST(EvtWeightFactorHelper, RejectedFactor)
{
  const std::string message =
      "JEvtWeightFactorHelper::configure(): Invalid downcast to class derived from JEvtWeightFactor.";

  live = 0;
  {
    JEvtWeightTolvan weighter;
    weighter.configure(ConstFlux(2.0));
    // The temporary flux is gone, so the one live object is the clone held by the weighter.
    EXPECT_EQ(live, 1);

    // The clone of the wrong class is released; the held flux stays.
    expectThrow<JNullPointerException>([&] { weighter.configure(ForeignCloneFlux()); },
                                       "JOKrav/JEvtWeightFactorHelper.hh", message);
    EXPECT_EQ(live, 1);
    expectThrow<JNullPointerException>([&] { weighter.configure(NullCloneFlux()); },
                                       "JOKrav/JEvtWeightFactorHelper.hh", message);
    EXPECT_EQ(live, 1);

    weighter.setNormalisation(1.0);
    // 1 x (3 x 2) = 6 needs the first flux of 2, which shows that a failed configure() replaces
    // nothing.
    EXPECT_EQ(weighter.getWeight(makeEvt({0, 3})), 6.0);
  }
  EXPECT_EQ(live, 0);

  // The same factor is good enough where any weight factor is accepted.
  JEvtWeightDrumos drumos;
  // This holder takes any JEvtWeightFactor, so the ConstFactor that clone() returns is of a
  // fitting class.
  drumos.configure(ForeignCloneFlux());
  // The 7 comes from the clone. The object passed in would give 0, so the holder asks its own
  // clone and not the caller's object.
  EXPECT_EQ(drumos.getWeight(Evt()), 7.0);
}

TEST(EvtWeight, CloneOwnsItsFactor)
{
  JHead header = makeHeader({"bRelGan"});
  header.genvol.numberOfEvents = 200;

  // With the normalisation 1 / 200 and a flux of 2 the weights are 0.03, then 2.5 x 6 = 15 through
  // w4, then 0.015. The w3 and w5 of the last event are ignored because a flux is set.
  const std::vector<Evt> events = {makeEvt({0, 3}), makeEvt({0, 3, 0, 2.5}), makeEvt({0, 1.5, 9, 0, 9})};

  live = 0;
  std::unique_ptr<JEvtWeight> source(new JEvtWeightBRelGan());
  source->configure(header);
  setFactor(*source, ConstFlux(2.0));

  const std::unique_ptr<JEvtWeight> copy(source->clone());
  // One flux for each weighter; a count of 1 would mean that they share it.
  EXPECT_EQ(live, 2);
  // get() belongs to the factor holder and not to JEvtWeight, so the class has to be recovered
  // first.
  EXPECT_NE(dynamic_cast<JEvtWeightBRelGan&>(*copy).get(), dynamic_cast<JEvtWeightBRelGan&>(*source).get());
  EXPECT_EQ(copy->getNormalisation(), source->getNormalisation());
  EXPECT_STREQ(copy->getName(), "bRelGan");

  std::vector<double> weights;
  for (const auto& evt : events) {
    weights.push_back(source->getWeight(evt));
    // Compared exactly, since both weighters do the same arithmetic on the same numbers.
    EXPECT_EQ(copy->getWeight(evt), weights.back());
  }

  // Destroys the source and its flux. The weights taken before must still come out of the copy,
  // which they could not if it pointed to the source's flux.
  source.reset();
  EXPECT_EQ(live, 1);

  for (std::size_t i = 0; i != events.size(); ++i) {
    EXPECT_EQ(copy->getWeight(events[i]), weights[i]);
  }
}

TEST(EvtWeight, CloneWhoseFactorCannotBeCloned)
{
  live = 0;
  {
    JEvtWeightTolvan source;
    source.setNormalisation(0.5);
    // This takes the one clone the flux allows. The weighter can use its flux from now on but can
    // no longer be copied.
    source.configure(OnceClonableFlux());
    EXPECT_EQ(live, 1);

    // The failure of the copy's factor is passed on; the partly built copy and its parts are gone.
    const std::string message =
        "JEvtWeightFactorHelper::configure(): Invalid downcast to class derived from JEvtWeightFactor.";
    // Should clone() return after all, the unique_ptr releases the result, and the missing
    // exception is reported.
    expectThrow<JNullPointerException>([&] { std::unique_ptr<JEvtWeight>(source.clone()); },
                                       "JOKrav/JEvtWeightFactorHelper.hh", message);
    // Copying directly has to fail with the same message as clone().
    expectThrow<JNullPointerException>([&] { JEvtWeightTolvan copy(source); }, "JOKrav/JEvtWeightFactorHelper.hh",
                                       message);
    // Still just the source's flux, so the failed copies have left nothing behind.
    EXPECT_EQ(live, 1);

    // The source keeps its flux.
    EXPECT_EQ(source.getWeight(makeEvt({0, 3})), 0.5 * (3 * 2.0));
  }
  EXPECT_EQ(live, 0);
}

TEST(EvtWeight, CopiesNeverShareAFactor)
{
  live = 0;
  {
    std::unique_ptr<JEvtWeightDrumos> source(new JEvtWeightDrumos());
    source->setNormalisation(0.5);
    source->configure(ConstFactor(3.0));

    JEvtWeightDrumos constructed(*source);
    JEvtWeightDrumos assigned;
    // Gives the target a factor of its own, so that the assignment has something to release.
    assigned.configure(ConstFactor(100.0));
    assigned = *source;  // the factor it held is released

    // One factor each for the source, the constructed copy and the assigned copy. The factor of
    // 100 would make it four if it were still alive.
    EXPECT_EQ(live, 3);
    EXPECT_NE(constructed.get(), source->get());
    EXPECT_NE(assigned.get(), source->get());
    EXPECT_NE(assigned.get(), constructed.get());

    source.reset();  // the copies outlive their source's factor
    EXPECT_EQ(live, 2);
    // 0.5 x 3 = 1.5, so the copy took over the normalisation together with the factor.
    EXPECT_EQ(constructed.getWeight(Evt()), 1.5);
    EXPECT_EQ(assigned.getWeight(Evt()), 1.5);

    // Remembers the address, since a new clone would have the same value and could not be told
    // apart by its weight.
    const void* held = assigned.get();
    const JEvtWeightDrumos& self = assigned;
    assigned = self;  // self-assignment keeps the factor
    EXPECT_EQ(assigned.get(), held);

    JEvtWeightDrumos empty;
    assigned = empty;  // assigning an empty holder empties it
    EXPECT_FALSE(assigned.is_valid());
    // The normalisation is assigned too: the 0.5 gives way to the default of 1 of the empty
    // weighter.
    EXPECT_EQ(assigned.getNormalisation(), 1.0);
    // The factor of the constructed copy is the last one left.
    EXPECT_EQ(live, 1);
  }
  EXPECT_EQ(live, 0);
}

TEST(EvtWeight, CloneOfEveryWeighter)
{
  std::vector<Kind> kinds = fluxWeighters;
  kinds.insert(kinds.end(), factorWeighters.begin(), factorWeighters.end());
  kinds.push_back(kind<JEvtWeightDAQ>("JEvtWeightDAQ"));

  for (const auto& kind : kinds) {
    const std::unique_ptr<JEvtWeight> source = kind.make();
    EXPECT_EQ(source->getNormalisation(), 1.0) << kind.cls;
    // Differs from the default of 1, so a clone that was merely built anew would be noticed.
    source->setNormalisation(0.75);

    const std::unique_ptr<JEvtWeight> copy(source->clone());
    // typeid looks up the dynamic type through a reference to a class with virtual functions, so
    // this compares the real classes and not JEvtWeight with itself.
    const JEvtWeight& copied = *copy;
    const JEvtWeight& original = *source;
    EXPECT_EQ(typeid(copied), typeid(original)) << kind.cls;
    EXPECT_EQ(copy->getNormalisation(), 0.75) << kind.cls;
  }
}

// ---------------------------------------------------------------------------------------------
// Weights that are not numbers, and the weighting without exceptions

namespace {

/// A weight factor that throws.
struct ThrowingFactor : public JClonable<JFlux, ThrowingFactor> {
  // Derived from JFlux so that both kinds of holder accept it. The exception is not one of the
  // library's own, which shows that foreign types are passed on as well.
  double getFactor(const Evt&) const override { throw std::runtime_error("factor broken"); }
};

const double inf = std::numeric_limits<double>::infinity();
const double NaN = std::numeric_limits<double>::quiet_NaN();

/// Factor of a row: none, a constant, or one that throws.
/// Factor of a row: none, a constant, one that throws, or a flux of the primary (a power law of index 0).
enum class Factor { none, constant, throwing, primary };

// One row of the table. It is run for each of its kinds, and all of them must give the same
// status, weight and message text.
struct StatusCase {
  const char* what;
  std::vector<Kind> kinds;
  double normalisation;
  Factor factor;
  // For a flux of the primary it is the first argument of the power law.
  double value;  // of a constant factor
  std::vector<double> w;
  std::vector<double> w_info;
  JWeightStatus_t status;
  double weight;        // when ok
  // Null where the status is ok, where the factor's own exception is expected, or where the text
  // depends on the class and is filled in by the loop over the rows.
  const char* message;  // after "<class>::getWeight(): " when not ok
};

const std::vector<Kind> daqWeighter = {kind<JEvtWeightDAQ>("JEvtWeightDAQ")};
const std::vector<Kind> pelvaroWeighter = {kind<JEvtWeightPelvaro>("JEvtWeightPelvaro")};

// Takes the first list by value and returns it extended, so the constant lists at namespace level
// stay as they are.
std::vector<Kind> operator+(std::vector<Kind> a, const std::vector<Kind>& b)
{
  a.insert(a.end(), b.begin(), b.end());
  return a;
}

/// Checks the weight of one event in all three ways: throwing, without exceptions, in a batch.
void checkStatusCase(const StatusCase& c, const Kind& kind)
{
  SCOPED_TRACE(kind.cls + ": " + c.what);

  const std::unique_ptr<JEvtWeight> weighter = kind.make();
  weighter->setNormalisation(c.normalisation);
  if (c.factor == Factor::constant) {
    // A ConstFlux fits a flux holder and a general factor holder alike, so one call serves both
    // groups.
    setFactor(*weighter, ConstFlux(c.value));
  } else if (c.factor == Factor::throwing) {
    setFactor(*weighter, ThrowingFactor());
  } else if (c.factor == Factor::primary) {
    setFactor(*weighter, JOKRAV::JFluxPowerLaw(c.value, 0.0));
  }

  const Evt evt = makeEvt(c.w, c.w_info);

  // No row expects -7, so a weight that was never written would be noticed.
  double weight = -7.0;
  // This overload reports by status and must not throw, even when the factor does.
  EXPECT_EQ(weighter->getWeight(evt, weight), c.status);

  const std::vector<Evt> events(3, evt);
  std::vector<double> weights(3, -7.0);
  // Filled with a status that no row expects, so that an entry left unwritten fails the
  // comparison.
  std::vector<JWeightStatus_t> status(3, JWeightStatus_t::failed);
  // The batch holds the same event three times, so either none or all three are refused.
  const std::size_t failures = c.status == JWeightStatus_t::ok ? 0 : 3;
  EXPECT_EQ(weighter->getWeights(events.data(), events.data() + 3, weights.data(), status.data()), failures);
  // The status array may be left out; the number of failures must be the same without it.
  EXPECT_EQ(weighter->getWeights(events.data(), events.data() + 3, weights.data()), failures);

  for (std::size_t i = 0; i != 3; ++i) {
    EXPECT_EQ(status[i], c.status) << i;
  }

  const std::string file = "JOKrav/" + kind.cls + ".hh";
  const std::string message = kind.cls + "::getWeight(): " + (c.message ? c.message : "");

  // Ties each status to what the throwing call does: a missing entry gives JIndexOutOfRange, a
  // missing flux JNullPointerException, and an unusable value, a missing primary or a primary
  // outside the flux JValueOutOfRange.
  switch (c.status) {
    case JWeightStatus_t::ok:
      EXPECT_EQ(weight, c.weight);
      EXPECT_EQ(weighter->getWeight(evt), c.weight);
      for (double x : weights) {
        EXPECT_EQ(x, c.weight);
      }
      return;
    case JWeightStatus_t::no_w2:
    case JWeightStatus_t::no_w_info:
      expectThrow<JIndexOutOfRange>([&] { weighter->getWeight(evt); }, file, message);
      break;
    case JWeightStatus_t::no_flux:
      expectThrow<JNullPointerException>([&] { weighter->getWeight(evt); }, file, message);
      break;
    case JWeightStatus_t::not_finite:
    case JWeightStatus_t::no_primary:
    case JWeightStatus_t::outside_flux:
      expectThrow<JValueOutOfRange>([&] { weighter->getWeight(evt); }, file, message);
      break;
    case JWeightStatus_t::own_weight:
    case JWeightStatus_t::outside_generation:
      ADD_FAILURE() << "only a combination of productions gives this status";
      break;
    case JWeightStatus_t::factor_failed:  // the factor's own exception is passed on
      EXPECT_THROW(weighter->getWeight(evt), std::runtime_error);
      break;
    case JWeightStatus_t::failed:
      ADD_FAILURE() << "the library's weighters do not fail otherwise";
      break;
  }

  // Reached for refused events alone, since the ok case returns above. NaN carries through any
  // sum, so a refused weight that is used by mistake does not pass for a number.
  EXPECT_TRUE(std::isnan(weight));
  for (double x : weights) {
    EXPECT_TRUE(std::isnan(x));
  }
}

}  // namespace

// Every weighter checks its result: a weight that is not finite is refused, naming the term
// that made it so and its value; finite zero and negative weights stay allowed.  A w4 that is
// infinite does not replace the normalisation.
TEST(EvtWeight, WeightsThatAreNotNumbers)
{
  using S = JWeightStatus_t;
  // Joins the DAQ weighter to the factor weighters for the rows without a factor, where they
  // follow the same rules. It is left out of the rows that set one, because it cannot hold it.
  const std::vector<Kind> allFactor = factorWeighters + daqWeighter;
  // Entry 19 is 0, so Pelvaro's divisor is 1 and it must give the same weights as the other three.
  const std::vector<double> info0 = info19(0.0);

  // A term that is itself not finite is named alone, a zero divisor is explained by w_info[19],
  // and the whole product is listed when finite terms overflow together. For Pelvaro, 0.5 x 4 / (1
  // - 1) gives inf, a w2 of 0 gives 0 / 0 = NaN, and an entry of -2 gives the allowed weight 2 /
  // -1 = -2. With a flux of the primary, the event without one is refused although it has w3 and
  // w5.
  const StatusCase cases[] = {
      {"w2 with a flux", fluxWeighters, 0.5, Factor::constant, 2, {0, 3}, info0, S::ok, 3.0, nullptr},
      {"zero weight", fluxWeighters, 0.5, Factor::none, 0, {0, 0, 0}, info0, S::ok, 0.0, nullptr},
      {"negative weight", fluxWeighters, 0.5, Factor::none, 0, {0, 0, -4}, info0, S::ok, -2.0, nullptr},
      {"negative w5", fluxWeighters, 0.5, Factor::none, 0, {0, 0, 1, 0, -3}, info0, S::ok, -3.0, nullptr},
      {"w4 of 0.25", fluxWeighters, 0.5, Factor::none, 0, {0, 0, 4, 0.25}, info0, S::ok, 1.0, nullptr},
      {"infinite w4 falls back", fluxWeighters, 0.5, Factor::none, 0, {0, 0, 4, inf}, info0, S::ok, 2.0, nullptr},
      {"infinite w2", fluxWeighters, 0.5, Factor::constant, 2, {0, inf}, info0, S::not_finite, 0,
       "Weight inf is not finite: w2 = inf."},
      {"flux of nan", fluxWeighters, 0.5, Factor::constant, NaN, {0, 3}, info0, S::not_finite, 0,
       "Weight nan is not finite: flux = nan."},
      {"w3 of nan", fluxWeighters, 0.5, Factor::none, 0, {0, 0, NaN}, info0, S::not_finite, 0,
       "Weight nan is not finite: w3 = nan."},
      {"w5 of -inf", fluxWeighters, 0.5, Factor::none, 0, {0, 0, 1, 0, -inf}, info0, S::not_finite, 0,
       "Weight -inf is not finite: w5 = -inf."},
      {"infinite stored normalisation", fluxWeighters, inf, Factor::none, 0, {0, 0, 4}, info0, S::not_finite, 0,
       "Weight inf is not finite: normalisation = inf."},
      {"w4 of 1e300 and w3 of 1e10", fluxWeighters, 0.5, Factor::none, 0, {0, 0, 1e10, 1e300}, info0, S::not_finite,
       0, nullptr},  // message per class below
      {"flux and one weight", fluxWeighters, 0.5, Factor::constant, 2, {0}, info0, S::no_w2, 0, "Empty w2-weight."},
      {"no flux and two weights", fluxWeighters, 0.5, Factor::none, 0, {0, 1}, info0, S::no_flux, 0,
       "Unspecified flux function."},
      {"flux that throws", fluxWeighters, 0.5, Factor::throwing, 0, {0, 3}, info0, S::factor_failed, 0, nullptr},
      {"flux of the primary without one", fluxWeighters, 0.5, Factor::primary, 2, {0, 3, 4, 0, 5}, info0,
       S::no_primary, 0,
       "The flux cannot weigh the event: no primary (the flux needs the primary particle and the event holds none)."},

      {"divisor of zero", pelvaroWeighter, 0.5, Factor::none, 0, {0, 0, 4}, info19(-1), S::not_finite, 0,
       "Weight inf is not finite: w_info[19] = -1 makes the divisor 1 + w_info[19] zero."},
      {"divisor of zero with a flux", pelvaroWeighter, 0.5, Factor::constant, 2, {0, 0}, info19(-1), S::not_finite, 0,
       "Weight nan is not finite: w_info[19] = -1 makes the divisor 1 + w_info[19] zero."},
      {"w_info[19] of nan", pelvaroWeighter, 0.5, Factor::none, 0, {0, 0, 4}, info19(NaN), S::not_finite, 0,
       "Weight nan is not finite: w_info[19] = nan."},
      {"negative divisor", pelvaroWeighter, 0.5, Factor::none, 0, {0, 0, 4}, info19(-2), S::ok, -2.0, nullptr},
      {"w5 needs no divisor", pelvaroWeighter, 0.5, Factor::none, 0, {0, 0, 4, 0, 7}, info19(-1), S::ok, 7.0, nullptr},
      {"short w_info", pelvaroWeighter, 0.5, Factor::none, 0, {0, 0, 4}, std::vector<double>(19, 0.0), S::no_w_info, 0,
       "Empty w_info[19]-entry (w_info has 19 entries)."},
      {"overflow", pelvaroWeighter, 0.5, Factor::constant, 1e300, {0, 1e300}, info19(1), S::not_finite, 0,
       "Weight inf is not finite: the product of w2 = 1e+300, flux = 1e+300, normalisation = 0.5 and the divisor "
       "1 + w_info[19] = 2 overflows."},

      {"factor", factorWeighters, 0.5, Factor::constant, 3, {}, {}, S::ok, 1.5, nullptr},
      {"negative factor", factorWeighters, 0.5, Factor::constant, -3, {}, {}, S::ok, -1.5, nullptr},
      {"infinite factor", factorWeighters, 0.5, Factor::constant, inf, {}, {}, S::not_finite, 0,
       "Weight inf is not finite: factor = inf."},
      {"overflow of factor", factorWeighters, 1e10, Factor::constant, 1e300, {}, {}, S::not_finite, 0,
       "Weight inf is not finite: the product of factor = 1e+300, normalisation = 1e+10 overflows."},
      {"factor that throws", factorWeighters, 0.5, Factor::throwing, 0, {}, {}, S::factor_failed, 0, nullptr},
      {"no weights", allFactor, 0.5, Factor::none, 0, {}, {}, S::ok, 0.5, nullptr},
      {"infinite w4 falls back", allFactor, 0.5, Factor::none, 0, {0, 0, 0, inf}, {}, S::ok, 0.5, nullptr},
      {"negative w5", allFactor, 0.5, Factor::none, 0, {0, 0, 0, -1, -3}, {}, S::ok, -3.0, nullptr},
      {"w5 of nan", allFactor, 0.5, Factor::none, 0, {0, 0, 0, 0, NaN}, {}, S::not_finite, 0,
       "Weight nan is not finite: w5 = nan."},
      {"infinite stored normalisation", allFactor, inf, Factor::none, 0, {}, {}, S::not_finite, 0,
       "Weight inf is not finite: normalisation = inf."},
  };

  for (const StatusCase& c : cases) {
    for (const Kind& kind : c.kinds) {
      // A copy, so that the message can be filled in for each class while the table stays
      // constant.
      StatusCase row = c;
      // Declared outside the condition because row.message points into it until the check has
      // finished.
      std::string message;
      // One row meets both conditions. Its product 1e10 x 1e300 = 1e310 lies beyond the largest
      // double, about 1.8e308, although each term is finite.
      if (c.message == nullptr && c.status == S::not_finite) {  // the overflow of w4 x w3
        // Pelvaro lists its divisor among the terms even when it is 1, so its text differs from
        // that of the others.
        message = kind.cls == "JEvtWeightPelvaro"
                      ? "Weight inf is not finite: the product of w3 = 1e+10, normalisation = 1e+300 and the divisor "
                        "1 + w_info[19] = 1 overflows."
                      : "Weight inf is not finite: the product of w3 = 1e+10, normalisation = 1e+300 overflows.";
        row.message = message.c_str();
      }
      checkStatusCase(row, kind);
    }
  }
}

TEST(EvtWeight, ReasonsOfEveryStatus)
{
  // The numbers are pinned along with the texts because the column interface hands statuses out as
  // plain int. A renumbered status would change what its callers read.
  const struct {
    JWeightStatus_t status;
    int value;
    const char* reason;
  } cases[] = {
      {JWeightStatus_t::ok, 0, "weighted"},
      {JWeightStatus_t::no_w2, 1, "w2 missing (a flux is set and the event has fewer than 2 weights)"},
      {JWeightStatus_t::no_flux, 2, "no flux set and neither w3 nor w5 (the event has fewer than 3 weights)"},
      {JWeightStatus_t::no_w_info, 3, "w_info[19] missing (w_info has fewer than 20 entries)"},
      {JWeightStatus_t::not_finite, 4, "weight not finite"},
      {JWeightStatus_t::factor_failed, 5, "the flux or weight factor failed"},
      {JWeightStatus_t::failed, 6, "the weighter failed"},
      {JWeightStatus_t::no_primary, 7, "no primary (the flux needs the primary particle and the event holds none)"},
      {JWeightStatus_t::outside_flux, 8,
       "outside the flux (the primary's energy or direction lies beyond the flux's table)"},
      {JWeightStatus_t::own_weight, 9,
       "own weight (the event carries w5 or w4, which a combination of productions cannot rescale)"},
      {JWeightStatus_t::outside_generation, 10,
       "outside its generation (the primary lies beyond its production's energy, cosT or volume)"},
  };
  // Has to grow with the enumeration; the last value in the table is 10.
  EXPECT_EQ(NUMBER_OF_WEIGHT_STATUS, 11);
  for (const auto& c : cases) {
    EXPECT_EQ(static_cast<int>(c.status), c.value);
    EXPECT_STREQ(getReason(c.status), c.reason);
  }
  // 11 is the first number past the last status, so getReason must have an answer for values
  // outside the enumeration.
  EXPECT_STREQ(getReason(static_cast<JWeightStatus_t>(11)), "unknown status");
}

// A batch of mixed events gives each event what the weighter gives it alone, in order.
TEST(EvtWeight, BatchOfMixedEvents)
{
  JEvtWeightPelvaro weighter;
  weighter.setNormalisation(0.5);

  // In order: 0.5 x 4 / 2 = 1; two weights and no flux; w4 gives 2 x 4 / 4 = 2; the divisor 1 - 1
  // is zero; w_info is empty; and w5 = 9 is returned without looking at w_info. Refused events lie
  // between good ones, so a batch that stops early or shifts its results is caught.
  const std::vector<Evt> events = {makeEvt({0, 0, 4}, info19(1)),  makeEvt({0, 1}, info19(1)),
                                   makeEvt({0, 0, 4, 2}, info19(3)), makeEvt({0, 0, 4}, info19(-1)),
                                   makeEvt({0, 0, 4}, {}),          makeEvt({0, 0, 0, 0, 9}, {})};
  const double expected[] = {1.0, NaN, 2.0, NaN, NaN, 9.0};
  const JWeightStatus_t status[] = {JWeightStatus_t::ok,         JWeightStatus_t::no_flux,
                                    JWeightStatus_t::ok,         JWeightStatus_t::not_finite,
                                    JWeightStatus_t::no_w_info,  JWeightStatus_t::ok};

  std::vector<double> weights(events.size());
  std::vector<JWeightStatus_t> statuses(events.size());
  EXPECT_EQ(weighter.getWeights(events.data(), events.data() + events.size(), weights.data(), statuses.data()), 3u);

  for (std::size_t i = 0; i != events.size(); ++i) {
    EXPECT_EQ(statuses[i], status[i]) << i;
    // NaN is unequal to itself, so the refused events need a test of their own.
    if (std::isnan(expected[i])) {
      EXPECT_TRUE(std::isnan(weights[i])) << i;
    } else {
      EXPECT_EQ(weights[i], expected[i]) << i;
    }
  }

  EXPECT_EQ(weighter.getWeights(events.data(), events.data(), weights.data(), statuses.data()), 0u);  // empty range
}

namespace {

/// A weighter of the caller's own, derived from JEvtWeight directly: w1 as it is, or throws.
struct OwnWeighter : public JClonable<JEvtWeight, OwnWeighter> {
  const char* getName() const override { return "own"; }
  void configure(const JHead&) override {}
  bool check(const JHead&) const override { return true; }
  // The one weighing method this class writes itself. It would hide the inherited overload that
  // returns a status, which is why the using declaration below brings it back into view.
  double getWeight(const Evt& evt) const override
  {
    if (evt.w.empty()) {
      // Comes from the weighter and not from a factor, so the status must be failed and not
      // factor_failed.
      throw std::runtime_error("no w1");
    }
    return evt.w[0];
  }
  using JEvtWeight::getWeight;
};

/// A weighter derived from a weighter of the library that changes the normalisation of an event.
struct TwiceBRelGan : public JEvtWeightBRelGan {
  // The qualified call is needed, since an unqualified one would call this override again without
  // end. The doubling acts on the value after w4 has been considered.
  double getNormalisation(const Evt& evt) const override { return 2.0 * JEvtWeightBRelGan::getNormalisation(evt); }
};

}  // namespace

// Weighter classes of the caller's own get the weighting without exceptions through their
// getWeight; a class derived from a weighter of the library keeps what it changes in batches.
TEST(EvtWeight, WeightingWithoutExceptionsOfDerivedWeighters)
{
  const OwnWeighter own;
  // The second event makes getWeight throw, and the third returns inf. The base class has to turn
  // these into failed and not_finite and still weigh the fourth.
  const std::vector<Evt> events = {makeEvt({1.5}), makeEvt({}), makeEvt({inf}), makeEvt({-2})};
  const JWeightStatus_t expected[] = {JWeightStatus_t::ok, JWeightStatus_t::failed, JWeightStatus_t::not_finite,
                                      JWeightStatus_t::ok};

  double weight = 0.0;
  EXPECT_EQ(own.getWeight(events[0], weight), JWeightStatus_t::ok);
  EXPECT_EQ(weight, 1.5);

  std::vector<double> weights(events.size());
  std::vector<JWeightStatus_t> status(events.size());
  // Two of the four are refused, and the exception for the second event does not end the batch.
  EXPECT_EQ(own.getWeights(events.data(), events.data() + events.size(), weights.data(), status.data()), 2u);
  for (std::size_t i = 0; i != events.size(); ++i) {
    EXPECT_EQ(status[i], expected[i]) << i;
  }
  EXPECT_EQ(weights[3], -2.0);
  EXPECT_TRUE(std::isnan(weights[1]));
  EXPECT_TRUE(std::isnan(weights[2]));

  TwiceBRelGan twice;
  twice.setNormalisation(0.5);
  const std::vector<Evt> w3 = {makeEvt({0, 0, 4}), makeEvt({0, 0, 4, 3})};
  // 2 x 0.5 x 4 = 4, with the doubled normalisation.
  EXPECT_EQ(twice.getWeight(w3[0]), 4.0);
  EXPECT_EQ(twice.getWeight(w3[0], weight), JWeightStatus_t::ok);
  EXPECT_EQ(weight, 4.0);
  // The batch must use the overridden normalisation as well. The second event has w4 = 3, so its
  // weight is 2 x 3 x 4 = 24.
  EXPECT_EQ(twice.getWeights(w3.data(), w3.data() + 2, weights.data()), 0u);
  EXPECT_EQ(weights[0], 4.0);
  EXPECT_EQ(weights[1], 24.0);
}
