// The program make_example_events, run as a program: its usage, its fixed example events and
// the productions it generates, read back and weighed by the library's weighters.

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <gtest/gtest.h>

#include "tests/tools/JProgramFolder.hh"

#include "JOKrav/JEventFile.hh"
#include "JOKrav/JEvtWeighter.hh"
#include "JTools/JExactSum.hh"

using namespace JOKRAV;

namespace {

// Both macros have to be string literals set by the build; the source folder is joined to the text
// after it at compile time.
const std::string PROGRAM = JOKRAV_MAKE_EXAMPLE_EVENTS;
const std::string EXAMPLES = JOKRAV_SOURCE_DIR "/examples/headers/";
const double PI = 3.14159265358979323846;

using JOKRAV_TEST::Result;
using JOKRAV_TEST::slurp;

/** Every event of a file, and its header. */
struct Production {
  JHead header;
  std::vector<Evt> events;
};

Production readEvents(const std::string& path)
{
  // The reader lives only inside this function; the header and events are collected in the
  // returned object, so a test can go on using them after the file is closed.
  JEventFileReader file(path);
  Production production;
  production.header = file.getHeader();
  for (Long64_t i = 0; i != file.getEntries(); ++i) {
    production.events.push_back(file.getEvent(i));
  }
  return production;
}

/** The number of standard deviations by which the mean of uniform numbers in [0, 1) misses 1/2. */
double getPull(const std::vector<double>& u)
{
  double sum = 0.0;
  for (const double x : u) {
    sum += x;
  }
  // A uniform number in [0, 1) has variance 1/12, so the mean of n of them has standard deviation
  // sqrt(1 / (12 n)). For n = 2000 that is 0.00645, and a mean of 0.513 gives a pull of about 2.
  // The list must not be empty, since its size is a divisor.
  return (sum / u.size() - 0.5) / std::sqrt(1.0 / 12.0 / u.size());
}

/** A folder of its own where the program runs, each run stopped after a minute. */
class GeneratorTest : public JOKRAV_TEST::JProgramFolder {
protected:
  GeneratorTest() : JProgramFolder(PROGRAM, "make_example_events", 60) {}
};

TEST_F(GeneratorTest, HelpTellsOptionsContentAndFormulas)
{
  const Result result = run("--help");
  EXPECT_EQ(result.status, 0);
  EXPECT_EQ(result.err, "");
  // Searching backwards from position 0 can only match at the very start, so a result of 0 means
  // that the output begins with this text. The same test is used for error messages below.
  EXPECT_EQ(result.out.rfind("usage: make_example_events [-f] [--plain] [--runs N] [--events N [--seed S] [--lambda L]] OUTDIR HEADER...\n", 0), 0u)
      << result.out;
  for (const char* text : {"-f ", "--plain", "--runs N", "--events N", "--seed S", "--lambda L", "2 particles per event",
                           "w2 = T x (V/lambda) x Omega / g(E)", "T = 1 / (n N)", "pi r^2 (zmax - zmin)", "else 1 m^2",
                           "Exit status"}) {
    EXPECT_NE(result.out.find(text), std::string::npos) << text;
  }
}

TEST_F(GeneratorTest, BadUsageExitsTwoWithTheUsage)
{
  const std::string header = EXAMPLES + "vosbir.txt";
  // The cases cover missing arguments, an unknown option, an option at the end without its value,
  // numbers with trailing text or a wrong sign, and options that need --events but come without
  // it. Each message is the start of the expected error line, without the program name.
  const struct {
    std::string arguments;
    std::string message;
  } cases[] = {
      {"", "no output folder and no header"},
      {"out", "no header"},
      {"--bogus out " + header, "unknown option '--bogus'"},
      {"--events", "--events needs a value"},
      {"--events 0 out " + header, "--events needs a whole number"},
      {"--events 10x out " + header, "--events needs a whole number"},
      {"--runs -1 out " + header, "--runs needs a whole number"},
      {"--events 5 --seed -3 out " + header, "--seed needs a whole number"},
      {"--events 5 --lambda 0 out " + header, "--lambda needs a positive length"},
      {"--events 5 --lambda nan out " + header, "--lambda needs a positive length"},
      {"--seed 3 out " + header, "--seed applies to generated events only"},
      {"--lambda 1e8 out " + header, "--lambda applies to generated events only"},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.arguments);
    const Result result = run(test.arguments);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("make_example_events: " + test.message, 0), 0u) << result.err;
    EXPECT_NE(result.err.find("\nusage: make_example_events [-f]"), std::string::npos) << result.err;
    // All cases run in one folder, so this also shows that the arguments are checked before the
    // output folder is made. One case that made it would fail the later ones too.
    EXPECT_FALSE(exists("out"));
  }
}

TEST_F(GeneratorTest, MakesTheOutputFolderWithItsParents)
{
  const Result result = run("a/b/c " + EXAMPLES + "daq.txt");
  EXPECT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "a/b/c/daq.root: 12 events, header of " + EXAMPLES + "daq.txt\n");
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(readEvents(folder + "a/b/c/daq.root").events.size(), 12u);

  // A plain file stands where a parent folder is needed. The message has to name that file, the
  // part of the path that blocks, and not the whole path asked for.
  write("plain", "a file\n");
  const Result blocked = run("plain/sub " + EXAMPLES + "daq.txt");
  EXPECT_EQ(blocked.status, 2);
  EXPECT_EQ(blocked.out, "");
  EXPECT_EQ(blocked.err, "make_example_events: plain: Not a directory\n");
}

/** The fixed events keep their weight lists and carry a primary where the program has one. */
TEST_F(GeneratorTest, FixedEventsCarryPrimariesOverTheHeadersRanges)
{
  // Three headers in a single run give one file and one output line each, in the order of the
  // arguments.
  const Result result = run("events " + EXAMPLES + "brelgan.txt " + EXAMPLES + "pelvaro.txt " + EXAMPLES + "drumos.txt");
  ASSERT_EQ(result.status, 0) << result.err;
  EXPECT_EQ(result.out, "events/brelgan.root: 12 events, header of " + EXAMPLES + "brelgan.txt\n" +
                            "events/pelvaro.root: 12 events, header of " + EXAMPLES + "pelvaro.txt\n" +
                            "events/drumos.root: 12 events, header of " + EXAMPLES + "drumos.txt\n");
  EXPECT_EQ(result.err, "");

  const struct {
    std::string name;
    int code;  // 0: no particles
  } cases[] = {{"brelgan", 14}, {"pelvaro", 2212}, {"drumos", 0}};
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const Production production = readEvents(folder + "events/" + test.name + ".root");
    ASSERT_EQ(production.events.size(), 12u);
    // The casts give both arms the one type cut, so range refers to the record inside the header
    // and no copy is made. It stays valid as long as production does. For drumos it is bound but
    // not used.
    const cut& range = test.name == "pelvaro" ? static_cast<const cut&>(production.header.cut_primary)
                                              : static_cast<const cut&>(production.header.cut_nu);
    // Every energy must be strictly above the one before, so the first only has to be positive.
    double previous = 0.0;
    for (std::size_t i = 0; i != production.events.size(); ++i) {
      const Evt& event = production.events[i];
      EXPECT_EQ(event.id, static_cast<int>(i) + 1);
      // Event 1 carries 1000 and event 12 carries 12000. A list with fewer than two entries counts
      // as 0 and fails the comparison, instead of being read past its end.
      EXPECT_EQ(event.w.size() >= 2 ? event.w[1] : 0.0, 1.0e3 * (i + 1));  // the weight lists of before
      const Particle* const primary = event.getPrimary();
      if (test.code == 0) {
        EXPECT_TRUE(event.particles.empty());
        EXPECT_EQ(primary, nullptr);
        // Without particles there is no primary to look at, and the checks below would follow a
        // null pointer.
        continue;
      }
      ASSERT_NE(primary, nullptr);
      EXPECT_EQ(primary->type, test.code);
      EXPECT_GT(primary->E, previous);  // spread over the range
      EXPECT_GE(primary->E, range.E.getLowerLimit());
      EXPECT_LE(primary->E, range.E.getUpperLimit());
      EXPECT_GE(primary->getCosTheta(), range.cosT.getLowerLimit());
      EXPECT_LE(primary->getCosTheta(), range.cosT.getUpperLimit());
      previous = primary->E;
    }
  }
}

/** Header text of a neutrino production: the program's lines, then the generation settings. */
std::string neutrinoHeader(const std::string& program, const std::string& settings)
{
  // The program lines and the settings must each end with a newline, as they are joined without
  // one. The end_event line closes the header text.
  return "start_run: 7\nUUID: 1b2c3d4e-5f60-4172-8394-a5b6c7d8e9f0\n" + program + settings + "end_event:\n";
}

/**
 * A generated neutrino production: every event within the ranges, and the closure of the
 * weights without variance: the sum of n x w3 is V/lambda x Omega x the integral of E^-alpha,
 * whichever convention the weighter has for its normalisation.
 */
TEST_F(GeneratorTest, NeutrinoProductionClosesOnTheReferenceRate)
{
  const int N = 2000;
  // The integrals are worked out by hand: 1/10 - 1/10^6 for alpha 2, the logarithm of 10^6/10 for
  // alpha 1, and a difference of powers -1.5 divided by 1.5 for alpha 2.5. The first two cases
  // give no --lambda and expect 1e9. The first names no primary either and expects code 14.
  const struct {
    std::string weighter;
    std::string program;
    double alpha;
    double cosTmin;
    double cosTmax;
    double Emin;
    double Emax;
    std::string origin;
    Vec offset;
    int code;
    std::string options;
    double lambda;
    double integral;  // of E^-alpha over [Emin, Emax]
  } cases[] = {
      {"VOSBIR", "simul: VOSBIR 2.3 2026-10-02 11:40:00\ntgen: 3600\n", 2.0, -1.0, 1.0, 10.0, 1.0e6, "", Vec(), 14, "",
       1.0e9, 0.1 - 1.0e-6},
      {"Tolvan", "physics: TOLVAN 1.12 neutrino interactions\nprimary: -12\n", 1.0, -1.0, 0.2, 10.0, 1.0e6,
       "coord_origin: 0 0 0\n", Vec(), -12, "", 1.0e9, std::log(1.0e5)},
      {"bRelGan", "simul: bRelGan 4.2 2026-12-10 22:41:07\ntgen: 31556952\nprimary: 16\n", 2.5, -0.3, 0.9, 100.0, 1.0e7,
       "coord_origin: 20 -30 5\n", Vec(20.0, -30.0, 5.0), 16, "--lambda 2.5e8", 2.5e8,
       (std::pow(100.0, -1.5) - std::pow(1.0e7, -1.5)) / 1.5},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.weighter);
    std::ostringstream settings;
    // Seventeen significant digits bring each double back unchanged when the header is read, so
    // limits such as -0.3 can be compared without tolerance.
    settings.precision(17);
    // The cylinder has radius 500 and height 600, a volume of about 4.71239e8. The record says
    // 4.712e8, so the checks below can tell the recorded volume from one computed from the shape.
    // The last number, 77, is deliberately not the number of events asked for.
    settings << "cut_nu: " << test.Emin << ' ' << test.Emax << ' ' << test.cosTmin << ' ' << test.cosTmax << '\n'
             << "spectrum: " << test.alpha << '\n'
             << "genvol: -150 450 500 4.712e+08 77\n"
             << test.origin;
    const std::string text = write("nu.txt", neutrinoHeader(test.program, settings.str()));
    // All the cases write out/nu.root in the same folder, so from the second case on that file
    // already exists.
    const Result result = run("-f --events " + std::to_string(N) + " --seed 11 " + test.options + " out " + text);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "out/nu.root: 2000 events, header of " + text + "\n");
    EXPECT_EQ(result.err, "");

    const Production production = readEvents(folder + "out/nu.root");
    ASSERT_EQ(production.events.size(), static_cast<std::size_t>(N));
    // The count in the file is that of the events generated, in place of the 77 in the header
    // text.
    EXPECT_EQ(production.header.genvol.numberOfEvents, N);
    EXPECT_EQ(production.header.genvol.volume, 4.712e8);
    const std::unique_ptr<JEvtWeight> weighter = getEventWeighter.select(production.header);
    EXPECT_EQ(weighter->getName(), test.weighter);

    // The sum is later held to a relative 1e-12; summing exactly keeps rounding from building up
    // over 2000 additions.
    JTOOLS::JExactSum rate;
    std::vector<double> energy, cosT, radius, height, y;  // each uniform in [0, 1) when drawn right
    // The integral of E^-alpha goes with E^beta / beta, except for beta = 0, where it is a
    // logarithm. The energy fraction below therefore has two forms.
    const double beta = 1.0 - test.alpha;
    for (const Evt& event : production.events) {
      // The two particles are taken by index next, so a wrong count has to end the test here.
      ASSERT_EQ(event.particles.size(), 2u);
      ASSERT_EQ(event.primary, 0);
      const Particle& nu = event.particles[0];
      const Particle& lepton = event.particles[1];
      EXPECT_EQ(nu.type, test.code);
      // The charged lepton has the code of its neutrino moved by one towards zero: 14 gives 13, 16
      // gives 15 and -12 gives -11.
      EXPECT_EQ(lepton.type, test.code > 0 ? test.code - 1 : test.code + 1);
      EXPECT_GE(nu.E, test.Emin);
      EXPECT_LE(nu.E, test.Emax);
      EXPECT_NEAR(std::hypot(nu.dir.x, nu.dir.y, nu.dir.z), 1.0, 1e-12);
      EXPECT_GE(nu.getCosTheta(), test.cosTmin);
      EXPECT_LE(nu.getCosTheta(), test.cosTmax);
      // Positions are taken relative to coord_origin, since the generation cylinder is centred on
      // it. With the origin at 20 -30 5, a vertex at z = 455 is still inside, because its relative
      // height is 450.
      const double x = nu.pos.x - test.offset.x, yy = nu.pos.y - test.offset.y, z = nu.pos.z - test.offset.z;
      EXPECT_LE(x * x + yy * yy, 500.0 * 500.0);
      EXPECT_GE(z, -150.0);
      EXPECT_LE(z, 450.0);
      EXPECT_EQ(nu.t, 0.0);
      EXPECT_TRUE(lepton.E > 0.0 && lepton.E <= nu.E) << lepton.E;
      EXPECT_TRUE(lepton.pos.x == nu.pos.x && lepton.pos.y == nu.pos.y && lepton.pos.z == nu.pos.z);
      EXPECT_TRUE(lepton.dir.x == nu.dir.x && lepton.dir.y == nu.dir.y && lepton.dir.z == nu.dir.z);
      ASSERT_EQ(event.w.size(), 3u);
      EXPECT_EQ(event.w[0], 4.712e8);
      // The third weight is the second times E^-alpha. The tolerance scales with the value because
      // it covers many decades: for alpha 2 it runs from 1e-2 at 10 GeV down to 1e-12 at 10^6 GeV,
      // where a fixed tolerance would hide any error.
      EXPECT_NEAR(event.w[2] / event.w[1], std::pow(nu.E, -test.alpha), 1e-12 * std::pow(nu.E, -test.alpha));
      rate += weighter->getWeight(event);

      // This is the share of the spectrum below the drawn energy. For alpha 2 between 10 and 10^6,
      // an energy of 20 gives (0.05 - 0.1) / (0.000001 - 0.1), about 0.5: half the events lie
      // below 20 GeV.
      energy.push_back(beta == 0.0 ? std::log(nu.E / test.Emin) / std::log(test.Emax / test.Emin)
                                   : (std::pow(nu.E, beta) - std::pow(test.Emin, beta)) /
                                         (std::pow(test.Emax, beta) - std::pow(test.Emin, beta)));
      cosT.push_back((nu.getCosTheta() - test.cosTmin) / (test.cosTmax - test.cosTmin));
      // Points spread evenly over a disc are uniform in the square of the radius, not in the
      // radius: half of them lie within 0.707 of the full radius.
      radius.push_back((x * x + yy * yy) / (500.0 * 500.0));
      height.push_back((z + 150.0) / 600.0);
      y.push_back(1.0 - lepton.E / nu.E);
    }
    // For the first case this is 0.4712 x 4 pi x 0.099999, about 0.592. The factor E^-alpha in the
    // third weight cancels the energy density in the second, so each event adds the same share and
    // the sum has no statistical spread. That is why 1e-12 can be asked of 2000 random events.
    const double expected = 4.712e8 / test.lambda * 2.0 * PI * (test.cosTmax - test.cosTmin) * test.integral;
    EXPECT_NEAR(rate.get() / expected, 1.0, 1e-12) << rate.get() << " " << expected;

    // the distributions: the cumulative fractions of the drawn values are uniform (fixed seed)
    const std::pair<const char*, const std::vector<double>*> fractions[] = {
        {"energy", &energy}, {"cosT", &cosT}, {"radius^2", &radius}, {"z", &height}, {"y", &y}};
    for (const auto& fraction : fractions) {
      // With 2000 events, four standard deviations allow the mean to miss 1/2 by about 0.026. The
      // seed is fixed, so the outcome does not change from run to run.
      EXPECT_LT(std::fabs(getPull(*fraction.second)), 4.0) << fraction.first;
    }
  }
}

/** A flux weighs the production to its rate: a flux of the generated shape times 3 gives 3 times the reference rate. */
TEST_F(GeneratorTest, NeutrinoProductionWeighsWithGenerationWeightToARate)
{
  // The cylinder would hold about 7.85e5, so the recorded 7e5 again shows which volume enters the
  // rate.
  const std::string text = write("v.txt", neutrinoHeader("simul: VOSBIR 2.3 2026-10-02 11:40:00\ntgen: 3600\n",
                                                         "cut_nu: 10 1e+06 -1 1\nspectrum: 2\ngenvol: 0 100 50 7e+05 1\n"));
  const Result result = run("--events 300 out " + text);
  ASSERT_EQ(result.status, 0) << result.err;
  const Production production = readEvents(folder + "out/v.root");
  const std::unique_ptr<JEvtWeight> weighter = getEventWeighter.select(production.header);
  JTOOLS::JExactSum rate;
  for (const Evt& event : production.events) {
    // The flux multiplies the second weight, which has no spectrum in it yet; the third already
    // contains E^-2 and would count it twice. The normalisation has to be applied by hand here,
    // whereas getWeight includes it.
    rate += weighter->getNormalisation() * event.w[1] * 3.0 * std::pow(event.particles[0].E, -2.0);
  }
  // The expected rate is 7e-4 x 4 pi x 0.099999 x 3, about 0.00264, with the default length of 1e9
  // and the whole range of directions.
  EXPECT_NEAR(rate.get() / (7.0e5 / 1.0e9 * 4.0 * PI * (0.1 - 1.0e-6) * 3.0), 1.0, 1e-12);
}

/** The other kinds: air showers close on their area, muons and data weigh the normalisation. */
TEST_F(GeneratorTest, OtherKindsOfProduction)
{
  const int N = 500;
  // The iron header has neither genvol nor spectrum, so its rate rests on 1 m^2 and E^-1: 2 pi x
  // ln(1000), about 43.4. The proton header has radius 100, hence an area of pi x 10^4, half the
  // cosT range of iron, hence pi for the solid angle, and E^-2.7. It names no primary and expects
  // 2212. A primary index of -1 marks events without one, even where a muon is present.
  const struct {
    std::string name;
    std::string text;
    std::size_t particles;
    int primary;
    int code;     // of the primary
    double rate;  // n x sum of w3 (air showers); 0: every weight is the normalisation
  } cases[] = {
      {"iron", "simul: PELVARO 7.7 2026-09-14 17:05:00\ncut_primary: 1000 1e+06 0 1\nprimary: 1000260560\n", 1, 0, 1000260560,
       1.0 * 2.0 * PI * std::log(1.0e3)},
      {"proton",
       "simul: PELVARO 7.7 2026-09-14 17:05:00\ncut_primary: 1000 1e+06 0.5 1\nspectrum: 2.7\n"
       "genvol: 0 0 100 0 9\n",
       1, 0, 2212, PI * 1.0e4 * PI * (std::pow(1000.0, -1.7) - std::pow(1.0e6, -1.7)) / 1.7},
      {"muons", "simul: DRUMOS 1.5 2026-08-20 06:30:00\ncut_seamuon: 10 1e+06 0 1\nlivetime: 3600 60\n", 1, -1, 0, 0.0},
      {"daq", "DAQ: 10800.5\n", 0, -1, 0, 0.0},
      {"merged", "physics: offline reconstruction\nnorma: 0 0\n", 0, -1, 0, 0.0},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.name);
    const std::string text = write(test.name + ".txt", "start_run: 1\n" + test.text + "end_event:\n");
    const Result result = run("--events " + std::to_string(N) + " out " + text);
    ASSERT_EQ(result.status, 0) << result.err;
    EXPECT_EQ(result.out, "out/" + test.name + ".root: 500 events, header of " + text + "\n");
    EXPECT_EQ(result.err, "");
    const Production production = readEvents(folder + "out/" + test.name + ".root");
    ASSERT_EQ(production.events.size(), static_cast<std::size_t>(N));
    const std::unique_ptr<JEvtWeight> weighter = getEventWeighter.select(production.header);
    // For the data kinds this record is bound but not used, as their events have no particles to
    // compare with it.
    const cut& range = test.primary == 0 ? static_cast<const cut&>(production.header.cut_primary)
                                         : static_cast<const cut&>(production.header.cut_seamuon);
    JTOOLS::JExactSum rate;
    for (const Evt& event : production.events) {
      ASSERT_EQ(event.particles.size(), test.particles);
      EXPECT_EQ(event.primary, test.primary);
      const double weight = weighter->getWeight(event);
      rate += weight;
      // Muons and data have a single weight of 1, so the weight of an event is the normalisation
      // alone and there is no spectrum to close on.
      if (test.rate == 0.0) {
        EXPECT_EQ(event.w, std::vector<double>{1.0});
        EXPECT_EQ(weight, weighter->getNormalisation());
      } else {
        EXPECT_EQ(event.w_info.size(), 20u);
        EXPECT_EQ(event.w_info[19], 0.0);
      }
      for (const Particle& particle : event.particles) {
        if (test.primary == 0) {
          EXPECT_EQ(particle.type, test.code);
        } else {
          // Muons of both charges are allowed, codes 13 and -13.
          EXPECT_EQ(std::abs(particle.type), 13);
        }
        EXPECT_GE(particle.E, range.E.getLowerLimit());
        EXPECT_LE(particle.E, range.E.getUpperLimit());
        EXPECT_GE(particle.getCosTheta(), range.cosT.getLowerLimit());
        EXPECT_LE(particle.getCosTheta(), range.cosT.getUpperLimit());
        EXPECT_NEAR(std::hypot(particle.dir.x, particle.dir.y, particle.dir.z), 1.0, 1e-12);
      }
    }
    if (test.rate != 0.0) {
      EXPECT_EQ(production.header.genvol.numberOfEvents, N);  // written also where the text has no genvol
      EXPECT_NEAR(rate.get() / test.rate, 1.0, 1e-12);
    }
  }
}

/** Headers that cannot give the production: a message names the header and the record, no file. */
TEST_F(GeneratorTest, HeadersThatCannotGiveTheEventsAreRefused)
{
  // These three pieces together make a complete header, so each case built on them has one record
  // missing, damaged or added, and the message can be traced to that record alone.
  const std::string program = "simul: VOSBIR 2.3 2026-10-02 11:40:00\ntgen: 3600\n";
  const std::string cut = "cut_nu: 10 1e+06 -1 1\n";
  const std::string genvol = "genvol: 0 100 50 7e+05 1\n";
  // Equal limits count as empty, as do reversed ones and an infinite upper energy. With a spectrum
  // of E^-400 even 10^-400 is below the smallest double, so the weights could not be represented.
  // The last case has two program lines that fit different weighters; only the start of its
  // message is compared.
  const struct {
    std::string text;
    std::string message;
  } cases[] = {
      {program + genvol, "no cut_nu record"},
      {program + cut, "no genvol record"},
      {program + "cut_nu: 0 1e+06 -1 1\n" + genvol, "cut_nu: the lowest energy 0 GeV is not above 0"},
      {program + "cut_nu: -5 1e+06 -1 1\n" + genvol, "cut_nu: the lowest energy -5 GeV is not above 0"},
      {program + "cut_nu: 100 10 -1 1\n" + genvol, "cut_nu: the energy range [100, 10] GeV is empty"},
      {program + "cut_nu: 10 10 -1 1\n" + genvol, "cut_nu: the energy range [10, 10] GeV is empty"},
      {program + "cut_nu: 10 inf -1 1\n" + genvol, "cut_nu: the energy range [10, inf] GeV is empty"},
      {program + "cut_nu: 10 1e+06 -1.5 1\n" + genvol, "cut_nu: the cosT range [-1.5, 1] lies outside [-1, 1]"},
      {program + "cut_nu: 10 1e+06 0 1.01\n" + genvol, "cut_nu: the cosT range [0, 1.01] lies outside [-1, 1]"},
      {program + "cut_nu: 10 1e+06 0.5 0.5\n" + genvol, "cut_nu: the cosT range [0.5, 0.5] is empty"},
      {program + cut + "genvol: 0 100 50 0 1\n", "genvol: the volume 0 m^3 is not above 0"},
      {program + cut + "genvol: 0 100 50 -3 1\n", "genvol: the volume -3 m^3 is not above 0"},
      {program + cut + "genvol: 0 100 0 7e+05 1\n", "genvol: the radius 0 m is not above 0"},
      {program + cut + "genvol: 100 0 50 7e+05 1\n", "genvol: the height range [100, 0] m is empty"},
      {program + cut + genvol + "primary: 2212\n", "primary: code 2212 is not a neutrino"},
      {program + cut + genvol + "spectrum: 400\n", "cut_nu: the spectrum E^-400 over [10, 1e+06] GeV exceeds"},
      {"simul: PELVARO 7.7 2026-09-14 17:05:00\nprimary: 2212\n", "no cut_primary record"},
      {"simul: DRUMOS 1.5 2026-08-20 06:30:00\nlivetime: 3600 60\ncut_seamuon: 10 1e+06 -2 1\n",
       "cut_seamuon: the cosT range [-2, 1] lies outside [-1, 1]"},
      {"simul: VOSBIR 2.3\nsimul: DRUMOS 1.5\n" + cut + genvol, "cannot choose the weighter: "},
  };
  for (const auto& test : cases) {
    SCOPED_TRACE(test.text);
    const std::string text = write("bad.txt", test.text + "end_event:\n");
    const Result result = run("--events 10 out " + text);
    EXPECT_EQ(result.status, 2);
    EXPECT_EQ(result.out, "");
    EXPECT_EQ(result.err.rfind("make_example_events: " + text + ": " + test.message, 0), 0u) << result.err;
    // A refused header must leave no file behind, not even an empty one.
    EXPECT_FALSE(exists("out/bad.root"));
  }

  // the headers after a refused one are still written, and the status stays
  const std::string bad = write("bad.txt", program + genvol + "end_event:\n");
  const Result result = run("--events 10 out " + bad + " " + EXAMPLES + "vosbir.txt");
  // The refusal of the first header decides the exit status, although the second one was written
  // in full.
  EXPECT_EQ(result.status, 2);
  EXPECT_EQ(result.out, "out/vosbir.root: 10 events, header of " + EXAMPLES + "vosbir.txt\n");
  EXPECT_EQ(result.err, "make_example_events: " + bad + ": no cut_nu record\n");
}

// Compares exactly, without tolerance, because the same seed has to reproduce the same numbers. A
// NaN in any compared field would make a list differ even from itself.
bool sameEvents(const std::vector<Evt>& a, const std::vector<Evt>& b)
{
  if (a.size() != b.size()) {
    return false;
  }
  for (std::size_t i = 0; i != a.size(); ++i) {
    // The particle counts are compared before the loop below, which uses the count of a to index
    // the particles of b.
    if (a[i].id != b[i].id || a[i].w != b[i].w || a[i].w_info != b[i].w_info || a[i].primary != b[i].primary ||
        a[i].particles.size() != b[i].particles.size()) {
      return false;
    }
    for (std::size_t j = 0; j != a[i].particles.size(); ++j) {
      const Particle& p = a[i].particles[j];
      const Particle& q = b[i].particles[j];
      if (p.type != q.type || p.E != q.E || p.t != q.t || p.pos.x != q.pos.x || p.pos.y != q.pos.y ||
          p.pos.z != q.pos.z || p.dir.x != q.dir.x || p.dir.y != q.dir.y || p.dir.z != q.dir.z) {
        return false;
      }
    }
  }
  return true;
}

/** The seed makes the file: the same seed the same events, another seed others; each run has its stream. */
TEST_F(GeneratorTest, TheSeedMakesTheEvents)
{
  const std::string header = EXAMPLES + "vosbir.txt";
  // The runs are asserted, since the files they write are read back further down.
  ASSERT_EQ(run("--events 50 --seed 7 a " + header).status, 0);
  ASSERT_EQ(run("--events 50 --seed 7 b " + header).status, 0);
  ASSERT_EQ(run("--events 50 --seed 8 c " + header).status, 0);
  ASSERT_EQ(run("--events 50 a1 " + header).status, 0);
  // Two runs from seed 7 go to files numbered _1 and _2. They are compared below with the single
  // runs from seeds 7 and 8.
  const Result runs = run("--events 50 --seed 7 --runs 2 r " + header);
  ASSERT_EQ(runs.status, 0) << runs.err;
  EXPECT_EQ(runs.out, "r/vosbir_1.root: 50 events, header of " + header + "\nr/vosbir_2.root: 50 events, header of " +
                          header + "\n");

  const std::vector<Evt> a = readEvents(folder + "a/vosbir.root").events;
  EXPECT_TRUE(sameEvents(a, readEvents(folder + "b/vosbir.root").events));
  const std::vector<Evt> c = readEvents(folder + "c/vosbir.root").events;
  // The loop takes both lists by the same index, so their lengths must agree first.
  ASSERT_EQ(c.size(), a.size());
  for (std::size_t i = 0; i != a.size(); ++i) {
    // Every event has to differ, not just one: a seed that changed only part of the sequence would
    // be caught here.
    EXPECT_NE(a[i].particles[0].E, c[i].particles[0].E) << i;
  }
  EXPECT_FALSE(sameEvents(a, readEvents(folder + "a1/vosbir.root").events));  // the default seed is another
  EXPECT_TRUE(sameEvents(a, readEvents(folder + "r/vosbir_1.root").events));
  // Run 2 of seed 7 is the same as a single run of seed 8. Productions made with --runs N
  // therefore share events if their seeds are less than N apart.
  EXPECT_TRUE(sameEvents(c, readEvents(folder + "r/vosbir_2.root").events));
}

}  // namespace
