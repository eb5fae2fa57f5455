/*
 * Checks the flux models, which turn a particle code, an energy and cosT into a flux value and a
 * status. Power law, table, formula and sum are tested on their own first, then the flux texts
 * that makeFlux() parses and getSpec() writes, and last the evaluation for the primary of an
 * event. Expected values come from closed forms or small hand-made grids. Tests read values
 * through flux(), which also demands the status ok, or check status() alone; bad input must throw,
 * and messageOf() hands back the text. Tests that need table files use the FluxFiles fixture.
 */
#include <gtest/gtest.h>
#include <gmock/gmock.h>

#include <stdlib.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <limits>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "evt/Evt.hh"
#include "JLang/JException.hh"
#include "JOKrav/JFluxFormula.hh"
#include "JOKrav/JFluxModel.hh"
#include "JOKrav/JFluxPowerLaw.hh"
#include "JOKrav/JFluxSum.hh"
#include "JOKrav/JFluxTable.hh"

using namespace JOKRAV;
using JLANG::JValueOutOfRange;
using ::testing::HasSubstr;

namespace {

// Serves both as bad input and as a start value: it equals nothing, itself included, so a result
// that was never written fails its comparison.
const double NaN = std::numeric_limits<double>::quiet_NaN();

/// The flux, which must be ok.
double flux(const JFluxModel& model, const int type, const double E, const double cosT)
{
  double value = NaN;
  // The flux text of a table holds its whole grid, so the failure message is cut to 80 characters.
  EXPECT_EQ(model.getFlux(type, E, cosT, value), JWeightStatus_t::ok) << model.getSpec().substr(0, 80) << " type " << type
                                                                       << " E " << E << " cosT " << cosT;
  return value;
}

JWeightStatus_t status(const JFluxModel& model, const int type, const double E, const double cosT)
{
  double value = 0.0;
  return model.getFlux(type, E, cosT, value);
}

/// The message of the JValueOutOfRange that the call throws; empty (and a failure) when it throws none.
std::string messageOf(const std::function<void()>& call)
{
  // Only JValueOutOfRange is caught; an exception of another type goes on to the test framework
  // and fails the test there. The text is returned whole, so callers search it for a part.
  try {
    call();
  } catch (const JValueOutOfRange& error) {
    return error.what();
  }
  ADD_FAILURE() << "no JValueOutOfRange";
  return std::string();
}

/// A power law PHI0 x E^-GAMMA, the closed form of the tests.
double powerLaw(const double phi0, const double gamma, const double E) { return phi0 * std::exp(-gamma * std::log(E)); }

/// Energies spread over the range [1, 1e6] GeV, off the nodes of the tables below.
std::vector<double> getEnergies()
{
  std::vector<double> energies;
  // Steps evenly in log10(E), from 10^0.013 = 1.03 GeV to just under 1e6 GeV, so that each decade
  // gets about 27 points.
  for (double x = 0.013; x < 6.0; x += 0.0371) {
    energies.push_back(std::pow(10.0, x));
  }
  return energies;
}

/** A folder of its own for table files, removed with them. */
class FluxFiles : public ::testing::Test {
protected:
  void SetUp() override
  {
    // mkdtemp() replaces the six X in place, so it needs a writable string that ends in them. Each
    // test thus gets a new folder and shares no files with another.
    std::string pattern = ::testing::TempDir() + "jokrav_flux_XXXXXX";
    ASSERT_NE(::mkdtemp(&pattern[0]), nullptr);
    // The slash lets write() append a bare file name.
    folder = pattern + "/";
  }

  void TearDown() override { std::filesystem::remove_all(folder); }

  /// Writes a file of the folder; its path.
  std::string write(const std::string& name, const std::string& text) const
  {
    const std::string path = folder + name;
    // The stream is a temporary, closed at the end of this statement, so the file is complete when
    // the path is returned. An existing file of that name is overwritten, which lets a loop reuse
    // one name.
    std::ofstream(path) << text;
    return path;
  }

  std::string folder;
};

/// An atmospheric-like table: E^-3.7 with a zenith dependence, different for 14 and -14.
const char* const ATMOSPHERIC =
    "# columns: E cosT 14 -14\n"
    "10    -1   2.0e-4  1.5e-4\n"
    "10     0   6.0e-4  4.5e-4\n"
    "10     1   2.0e-4  1.5e-4\n"
    "1000  -1   8.0e-12 6.0e-12\n"
    "1000   0   2.4e-11 1.8e-11\n"
    "1000   1   8.0e-12 6.0e-12\n"
    "1e5   -1   3.2e-19 2.4e-19\n"
    "1e5    0   9.6e-19 7.2e-19\n"
    "1e5    1   3.2e-19 2.4e-19\n";

}  // namespace

// ----------------------------------------------------------------------------------------------
// Power law

TEST(FluxPowerLaw, ClosedForm)
{
  // E0 is the energy at which the flux equals phi0: with phi0 = 2 and E = E0 = 100 the result is
  // 2. A negative gamma is allowed and makes the flux rise, as in 3 x 5 = 15.
  struct Case {
    double phi0, gamma, E0, E, expected;
  };
  const Case cases[] = {
      {1e-4, 2.0, 1.0, 10.0, 1e-6},
      {1e-4, 2.0, 1.0, 1.0, 1e-4},
      {2.0, 2.7, 100.0, 100.0, 2.0},
      {2.0, 2.7, 100.0, 1000.0, 2.0 * std::pow(10.0, -2.7)},
      {3.0, -1.0, 1.0, 5.0, 15.0},
      {0.0, 2.0, 1.0, 7.0, 0.0},
  };

  for (const Case& c : cases) {
    const JFluxPowerLaw model(c.phi0, c.gamma, c.E0);
    // Neither the code nor cosT enters a power law, so all combinations must give the same value.
    for (const int type : {14, -12, 2212, 0}) {
      for (const double cosT : {-1.0, 0.3, 1.0}) {
        // The tolerance is relative; for phi0 = 0 it becomes 0, and the result must be 0 exactly.
        EXPECT_NEAR(flux(model, type, c.E, cosT), c.expected, 1e-14 * c.expected) << model.getSpec();
      }
    }
  }

  const JFluxPowerLaw model(1e-4, 2.0);
  // A bad energy is reported through the status and does not throw, unlike a bad parameter of the
  // constructor.
  for (const double E : {0.0, -1.0, NaN, std::numeric_limits<double>::infinity()}) {
    EXPECT_EQ(status(model, 14, E, 0.0), JWeightStatus_t::outside_flux) << E;
  }

  // E0 is left out of the text when it has its default of 1, and written otherwise.
  EXPECT_EQ(model.getSpec(), "powerlaw:1e-04,2");
  EXPECT_EQ(JFluxPowerLaw(1e-4, 2.0, 100.0).getSpec(), "powerlaw:1e-04,2,100");
}

TEST(FluxPowerLaw, RejectsBadParameters)
{
  // PHI0 must be finite and not below 0, GAMMA finite, and E0 above 0. Each case breaks one of
  // these, and the message must name that parameter.
  struct Case {
    double phi0, gamma, E0;
    const char* name;
  };
  const double inf = std::numeric_limits<double>::infinity();
  const Case cases[] = {{NaN, 2, 1, "PHI0"}, {inf, 2, 1, "PHI0"}, {-1e-4, 2, 1, "PHI0"}, {1, NaN, 1, "GAMMA"},
                        {1, inf, 1, "GAMMA"}, {1, 2, 0, "E0"},     {1, 2, -1, "E0"},      {1, 2, NaN, "E0"}};

  for (const Case& c : cases) {
    EXPECT_THAT(messageOf([&] { JFluxPowerLaw(c.phi0, c.gamma, c.E0); }), HasSubstr(c.name));
  }
}

// ----------------------------------------------------------------------------------------------
// Table

TEST(FluxTable, PowerLawBetweenNodes)
{
  // irregular nodes: log-log interpolation is exact for a power law whatever the spacing
  const std::vector<double> nodes = {1.0, 3.0, 10.0, 55.0, 1e3, 2e4, 1e6};
  std::vector<double> values;
  for (const double E : nodes) {
    values.push_back(powerLaw(1.7e-4, 2.7, E));
  }
  // Without cosT nodes the table holds for any direction, and the values passed last apply to all
  // particle codes.
  const JFluxTable table(nodes, {}, {}, values);

  for (std::size_t i = 0; i != nodes.size(); ++i) {
    // Compared exactly: at a node the stored value must come back without the rounding of a
    // logarithm and its exponential.
    EXPECT_EQ(flux(table, 14, nodes[i], 0.0), values[i]);
  }
  for (const double E : getEnergies()) {
    const double expected = powerLaw(1.7e-4, 2.7, E);
    EXPECT_NEAR(flux(table, 14, E, 0.5), expected, 1e-12 * expected) << E;
  }
}

TEST(FluxTable, CosTLinearAfterEnergy)
{
  // each cosT row a power law of its own amplitude; in cosT linear between the nodes
  const std::vector<double> cosT = {-1.0, -0.2, 0.5, 1.0};
  const std::vector<double> amplitude = {1.0, 3.0, 2.0, 0.5};
  const std::vector<double> energies = {1.0, 100.0, 1e4};

  // The energy runs in the outer loop and cosT in the inner one, the order the table expects: the
  // value for energy i and cosT j sits at i * 4 + j.
  std::vector<double> values;
  for (const double E : energies) {
    for (const double a : amplitude) {
      values.push_back(powerLaw(a, 2.0, E));
    }
  }
  const JFluxTable table(energies, cosT, {{14, values}});

  for (const double E : {1.0, 3.7, 100.0, 512.0, 1e4}) {
    for (const double c : {-1.0, -0.7, -0.2, 0.0, 0.31, 0.5, 0.9, 1.0}) {
      std::size_t j = 0;
      // Finds the cosT interval of c. The bound j + 2 keeps j at the last interval, so c = 1 gives
      // j = 2 and w = 1 instead of reading past the end.
      while (j + 2 < cosT.size() && c > cosT[j + 1]) {
        ++j;
      }
      const double w = (c - cosT[j]) / (cosT[j + 1] - cosT[j]);
      // For c = 0.31 the interval is -0.2 to 0.5, w = 0.51 / 0.7 = 0.729, and the amplitude is 3 -
      // 0.729 = 2.271. The rows all fall as E^-2, so that factor can be taken out.
      const double expected = (amplitude[j] + (amplitude[j + 1] - amplitude[j]) * w) * powerLaw(1.0, 2.0, E);
      EXPECT_NEAR(flux(table, 14, E, c), expected, 1e-12 * expected) << E << ' ' << c;
    }
  }
  // at a node, the node's value exactly
  EXPECT_EQ(flux(table, 14, 100.0, -0.2), values[1 * 4 + 1]);
  // The last energy and the last cosT belong to the table, so its upper corner is still ok.
  EXPECT_EQ(flux(table, 14, 1e4, 1.0), values[2 * 4 + 3]);
}

TEST(FluxTable, ZeroNodeInterpolatesLinearly)
{
  // A flux of 0 has no logarithm, so an interval that touches such a node is interpolated
  // linearly, while its neighbours keep the log-log form.
  const JFluxTable table({1.0, 2.0, 4.0, 8.0}, {}, {}, {0.0, 4.0, 1.0, 0.0});

  EXPECT_DOUBLE_EQ(flux(table, 14, 1.5, 0.0), 2.0);   // linear: one node 0
  EXPECT_DOUBLE_EQ(flux(table, 14, 1.25, 0.0), 1.0);
  EXPECT_DOUBLE_EQ(flux(table, 14, 6.0, 0.0), 0.5);   // linear towards the 0 at 8
  // A linear rule would give about 2.76 here, so this value tells the two rules apart.
  EXPECT_DOUBLE_EQ(flux(table, 14, std::sqrt(8.0), 0.0), 2.0);  // log-log between 4 and 1: geometric mean
  EXPECT_EQ(flux(table, 14, 1.0, 0.0), 0.0);
  EXPECT_EQ(flux(table, 14, 8.0, 0.0), 0.0);
}

TEST(FluxTable, OutsideTheRange)
{
  // Nine values for three energies times three cosT nodes, all 1, so that only the status varies.
  // The edges count as inside; NaN counts as outside.
  const JFluxTable table({10.0, 100.0, 1000.0}, {-0.5, 0.0, 0.8}, {{14, std::vector<double>(9, 1.0)}});

  struct Case {
    double E, cosT;
    JWeightStatus_t expected;
  };
  const Case cases[] = {
      {10.0, -0.5, JWeightStatus_t::ok},           {1000.0, 0.8, JWeightStatus_t::ok},
      {9.999, 0.0, JWeightStatus_t::outside_flux}, {1000.001, 0.0, JWeightStatus_t::outside_flux},
      {NaN, 0.0, JWeightStatus_t::outside_flux},   {0.0, 0.0, JWeightStatus_t::outside_flux},
      {50.0, -0.51, JWeightStatus_t::outside_flux}, {50.0, 0.81, JWeightStatus_t::outside_flux},
      {50.0, NaN, JWeightStatus_t::outside_flux},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(status(table, 14, c.E, c.cosT), c.expected) << c.E << ' ' << c.cosT;
  }

  // a code without a column is an explicit 0, also where the table ends
  for (const Case& c : cases) {
    // Starts as NaN, so the 0 must really have been written, even for an energy or cosT that is
    // itself NaN.
    double value = NaN;
    EXPECT_EQ(table.getFlux(-14, c.E, c.cosT, value), JWeightStatus_t::ok);
    EXPECT_EQ(value, 0.0);
  }
}

TEST(FluxTable, RejectsBadGrids)
{
  const std::vector<double> two = {1.0, 2.0};
  // Each case breaks a single rule and keeps the rest valid: the grid with cosT = -1.5, for
  // example, has the four values that two energies and two cosT nodes need.
  struct Case {
    std::vector<double> E, cosT;
    JFluxTable::JColumns_t columns;
    std::vector<double> flux;
  };
  const Case cases[] = {
      {{1.0}, {}, {}, {1.0}},                       // one energy
      {{2.0, 1.0}, {}, {}, two},                    // not increasing
      {{0.0, 1.0}, {}, {}, two},                    // energy 0
      {two, {0.0}, {}, two},                        // one cosT
      {two, {-1.5, 0.0}, {}, {1, 1, 1, 1}},         // cosT below -1
      {two, {}, {}, {}},                            // no column
      {two, {}, {{14, {1.0}}}, {}},                 // too few values
      {two, {}, {{14, {1.0, -1.0}}}, {}},           // value below 0
      {two, {}, {}, {1.0, NaN}},                    // value not finite
  };
  for (const Case& c : cases) {
    EXPECT_THAT(messageOf([&] { JFluxTable(c.E, c.cosT, c.columns, c.flux); }), HasSubstr("JFluxTable"));
  }
}

TEST_F(FluxFiles, TableDeclarationsGiveTheSameFlux)
{
  // the same flux, Phi = E^-2.5 x (1 + cosT) + ..., written in every unit the format knows
  const std::vector<double> energies = {1.0, 10.0, 316.0, 1e4};
  const std::vector<double> cosT = {-1.0, 0.0, 1.0};
  // The bracket is 0.5 at cosT = -1 rather than 0, so no node vanishes and all intervals use the
  // log-log rule.
  const auto phi = [](const double E, const double c) { return 1e-3 * std::pow(E, -2.5) * (1.5 + c); };

  // Writes the flux as a file with that header would hold it, and the reader has to undo this. An
  // area of 1 m2 is 1e4 cm2, so a flux per cm2 is 1e-4 of the one per m2; a scale E^n multiplies
  // each value by E^n.
  const auto makeText = [&](const std::string& header, const double factor, const int power) {
    std::ostringstream out;
    // 17 significant digits are enough to get the same double back from the text.
    out.precision(17);
    out << header;
    for (const double E : energies) {
      for (const double c : cosT) {
        out << E << ' ' << c << ' ' << phi(E, c) * factor * std::pow(E, power) << '\n';
      }
    }
    return out.str();
  };

  // A file without declarations is the reference: values per m2 and not scaled by energy.
  const JFluxTable plain = JFluxTable::read(write("plain.txt", makeText("", 1.0, 0)));

  const std::string variants[] = {
      write("cm2.txt", makeText("# area: cm2\n", 1e-4, 0)),
      write("E2.txt", makeText("# scale: E^2\n", 1.0, 2)),
      write("E3cm2.txt", makeText("# some text\n# scale: E^3\n# area: cm2\n", 1e-4, 3)),
      write("columns.txt", makeText("# area: m2\n# scale: E^0\n# columns: E cosT flux\n", 1.0, 0)),
  };

  for (const std::string& path : variants) {
    const JFluxTable table = JFluxTable::read(path);
    for (const double E : {1.0, 2.0, 10.0, 99.0, 316.0, 5000.0, 1e4}) {
      for (const double c : {-1.0, -0.25, 0.0, 0.6, 1.0}) {
        // The lone flux column holds for any code, so 12 serves as well as another.
        const double expected = flux(plain, 12, E, c);
        EXPECT_NEAR(flux(table, 12, E, c), expected, 1e-12 * expected) << path << ' ' << E << ' ' << c;
      }
    }
  }
}

TEST_F(FluxFiles, PlainTwoColumnTableWithComments)
{
  // The rows are out of order and mix tabs, a CRLF line end, blank lines and a trailing comment;
  // all must be accepted. The line "## source: a fit" has a colon and still counts as a comment,
  // while "# Area: m2" is refused in the test of malformed tables.
  const std::string path = write("plain.txt",
                                 "# a flux of muon neutrinos, E [GeV]  Phi [GeV^-1 m^-2 s^-1 sr^-1]\n"
                                 "## source: a fit\n"
                                 "#\n"
                                 "\n"
                                 "1e3   1e-10   # the first node\n"
                                 "  1e1\t1e-6\r\n"
                                 "1e2 1e-8\n"
                                 "\n");
  const JFluxTable table = JFluxTable::read(path);

  // Rows are sorted by energy on reading, since the interpolation needs increasing nodes.
  EXPECT_EQ(table.getEnergies(), (std::vector<double>{10.0, 100.0, 1000.0}));
  EXPECT_TRUE(table.getCosT().empty());
  for (const int type : {14, -14, 12, 2212}) {
    // The three rows lie on 1e-4 x E^-2, so the value at 31.6 is about 1e-7, which also sets the
    // size of the tolerance.
    EXPECT_NEAR(flux(table, type, 31.6, -0.9), 1e-4 / (31.6 * 31.6), 1e-12 * 1e-7);
    EXPECT_EQ(flux(table, type, 1000.0, 0.9), 1e-10);
  }
}

TEST_F(FluxFiles, TableColumnsByCode)
{
  const JFluxTable table = JFluxTable::read(write("codes.txt",
                                                  "# columns: E 14 -14 flux\n"
                                                  "1  1  2  3\n"
                                                  "10 10 20 30\n"));
  EXPECT_DOUBLE_EQ(flux(table, 14, 10.0, 0.0), 10.0);
  EXPECT_DOUBLE_EQ(flux(table, -14, 10.0, 0.0), 20.0);
  EXPECT_DOUBLE_EQ(flux(table, 12, 10.0, 0.0), 30.0);  // the flux column for every other code

  const JFluxTable atmospheric = JFluxTable::read(write("atmospheric.txt", ATMOSPHERIC));
  // Halfway between the cosT nodes 0 and 1 the value is (2.4e-11 + 8.0e-12) / 2 = 1.6e-11.
  EXPECT_DOUBLE_EQ(flux(atmospheric, 14, 1000.0, 0.5), 1.6e-11);
  EXPECT_DOUBLE_EQ(flux(atmospheric, -14, 1000.0, -0.5), 1.2e-11);
  EXPECT_EQ(flux(atmospheric, 12, 1000.0, 0.5), 0.0);  // no column: an explicit 0
}

TEST_F(FluxFiles, MalformedTablesNameFileAndLine)
{
  struct Case {
    const char* text;
    int line;
    const char* reason;
  };
  const Case cases[] = {
      {"1 1e-4\n10 abc\n", 2, "\"abc\" is not a finite number"},
      {"1 1e-4\n10 1e-5 3\n", 2, "expected 2 numbers"},
      {"1 2 3 4\n", 1, "expected 2 numbers (E flux) or 3"},
      {"1 1e-4\n1 1e-5\n", 2, "appears again (first at line 1)"},
      {"1 1e-4\n", 1, "at least 2 are needed"},
      {"# Area: m2\n1 1\n2 1\n", 1, "unknown declaration \"Area\""},
      {"# area: mm2\n1 1\n2 1\n", 1, "unknown area \"mm2\""},
      {"# scale: E^1\n1 1\n2 1\n", 1, "unknown scale \"E^1\""},
      {"# area: m2\n# area: cm2\n1 1\n2 1\n", 2, "second declaration"},
      {"1 1\n# scale: E^2\n2 1\n", 2, "after the first row"},
      {"# columns: cosT E flux\n", 1, "the energy first"},
      {"# columns: E cosT\n", 1, "at least one column"},
      {"# columns: E nue\n", 1, "\"nue\" is neither"},
      {"# columns: E 14 14\n", 1, "appears twice"},
      {"# columns: E 14\n1 1\n\n10 1 2\n", 4, "expected 2 numbers"},
      {"0 1\n1 1\n", 1, "not > 0"},
      {"-1 1\n1 1\n", 1, "not > 0"},
      {"1 1\n2 -1\n", 2, "below 0"},
      {"1 1\n2 nan\n", 2, "not a finite number"},
      {"1 1\n2 inf\n", 2, "not a finite number"},
      {"1 1\n2 1e400\n", 2, "not a finite number"},
      {"1 1.5 1\n", 1, "not in [-1, 1]"},
      {"1 -1 1\n1 1 1\n10 -1 1\n", 3, "no row for cosT = 1"},
      {"1 -1 1\n1 1 1\n10 -1 1\n10 1 1\n10 -1 2\n", 5, "appears again (first at line 3)"},
      {"1 0 1\n10 0 1\n", 1, "1 cosT value"},
      {"# area: cm2\n1 1e305\n2 1\n", 2, "not finite in GeV^-1 m^-2 s^-1 sr^-1"},
  };

  for (const Case& c : cases) {
    const std::string path = write("bad.txt", c.text);
    const std::string message = messageOf([&] { JFluxTable::read(path); });
    // The message starts the fault with path:line: so that the place can be found from the text
    // alone.
    EXPECT_THAT(message, HasSubstr(path + ':' + std::to_string(c.line) + ": ")) << c.text;
    EXPECT_THAT(message, HasSubstr(c.reason)) << c.text;
  }

  // With no rows there is no line to point at, so only the file is named.
  EXPECT_THAT(messageOf([&] { JFluxTable::read(write("empty.txt", "# nothing\n\n")); }), HasSubstr("empty.txt: no rows"));
  EXPECT_THAT(messageOf([&] { JFluxTable::read(folder + "missing.txt"); }), HasSubstr(folder + "missing.txt"));
  EXPECT_THAT(messageOf([&] { JFluxTable::read(folder); }), HasSubstr(folder));  // a folder
}

// ----------------------------------------------------------------------------------------------
// Formula

TEST(FluxFormula, NamedVariables)
{
  // The comparison counts as 1 or 0, so the last factor switches the flux off for codes other than
  // 14 and -14.
  const JFluxFormula model("1e-4*pow(E,-2)*(1+cosT)*(abs(type)==14)");

  for (const int type : {14, -14, 12, 2212}) {
    for (const double E : {1.0, 7.5, 1e3}) {
      for (const double c : {-1.0, 0.0, 0.4}) {
        const double expected = std::abs(type) == 14 ? 1e-4 / (E * E) * (1 + c) : 0.0;
        // For the other codes the tolerance is 0 as well, so the result must be exactly 0.
        EXPECT_NEAR(flux(model, type, E, c), expected, 1e-15 * expected) << type << ' ' << E << ' ' << c;
      }
    }
  }
  EXPECT_EQ(model.getSpec(), "formula:1e-4*pow(E,-2)*(1+cosT)*(abs(type)==14)");

  // numbers with exponents and qualified names are words of their own
  const JFluxFormula other("2.5e+3*E + 1E-4*TMath::Pi()*cosT + 3.E2*exp(-type)");
  // E, cosT and type become x, y and z, but only as whole words: the E in 1E-4 and in 3.E2 stays,
  // as does TMath::Pi. getSpec() keeps the text as the user wrote it.
  EXPECT_EQ(other.getFormula(), "2.5e+3*x + 1E-4*TMath::Pi()*y + 3.E2*exp(-z)");
  EXPECT_NEAR(flux(other, 1, 2.0, 0.5), 5000.0 + 1e-4 * M_PI * 0.5 + 300.0 * std::exp(-1.0), 1e-9);
}

TEST(FluxFormula, RejectsOtherVariablesAndBadExpressions)
{
  // The names x, y and z are refused too, although the translated formula uses them. A built-in
  // such as gaus(E) contains no brackets but brings parameters of its own, for which a flux text
  // has no values.
  struct Case {
    const char* expression;
    const char* reason;
  };
  const Case cases[] = {
      {"x*2", "unknown variable \"x\""},
      {"pow(E,-2)*y", "unknown variable \"y\""},
      {"z", "unknown variable \"z\""},
      {"E*t", "unknown variable \"t\""},
      {"[0]*pow(E,-2)", "no parameters"},
      {"pow(E,-2", "does not compile"},
      {"energy*2", "does not compile"},
      {"gaus(E)", "parameters"},
      {"", "empty"},
      {"E\n+1", "line break"},
  };
  for (const Case& c : cases) {
    const std::string message = messageOf([&] { JFluxFormula model(c.expression); });
    EXPECT_THAT(message, HasSubstr(c.reason)) << c.expression;
    // An empty expression leaves nothing to quote, so the quoted form is checked only for the
    // others.
    if (*c.expression != '\0') {
      EXPECT_THAT(message, HasSubstr(std::string("\"") + c.expression + '"'));
    }
  }
  EXPECT_THAT(messageOf([] { JFluxFormula model("x"); }), HasSubstr("E [GeV], cosT and type"));
}

TEST(FluxFormula, ClonesOnThreads)
{
  const JFluxFormula model("1e-4*pow(E,-2.3)*(1+0.1*cosT)*(type>0 ? 1.2 : 0.8)");

  // Alternates between 14 and -14 while cosT sweeps from -1 to 1: i % 101 runs from 0 to 100, and
  // 100 gives -1 + 2 = 1.
  const auto evaluate = [](const JFluxModel& flux, std::vector<double>& values) {
    values.clear();
    for (int i = 0; i != 20000; ++i) {
      double value = 0.0;
      flux.getFlux(i % 2 == 0 ? 14 : -14, 1.0 + 0.37 * i, -1.0 + 2.0 * (i % 101) / 100.0, value);
      values.push_back(value);
    }
  };

  std::vector<double> expected;
  // The reference is computed on this thread before the others start, and the results are later
  // compared with it exactly.
  evaluate(model, expected);

  const int N = 4;
  std::vector<std::unique_ptr<JFluxModel>> clones;
  // Sized before the threads start: each thread fills its own element, so they need no lock and
  // the outer vector never moves.
  std::vector<std::vector<double>> results(N);
  for (int i = 0; i != N; ++i) {
    // All clones are made here, before a thread runs, so that cloning does not overlap with
    // evaluation.
    clones.emplace_back(model.clone());
  }
  std::vector<std::thread> threads;
  for (int i = 0; i != N; ++i) {
    // The index is captured by value because the loop changes it; the vectors are captured by
    // reference and outlive the threads.
    threads.emplace_back([&, i] { evaluate(*clones[i], results[i]); });
  }
  for (std::thread& thread : threads) {
    // Needed before the results are read, and because destroying a thread that was not joined ends
    // the program.
    thread.join();
  }
  for (int i = 0; i != N; ++i) {
    EXPECT_EQ(results[i], expected) << "thread " << i;
  }
}

// ----------------------------------------------------------------------------------------------
// Sum

TEST(FluxSum, RestrictionGivesZeroForOtherCodes)
{
  const JFluxSum sum(JFluxPowerLaw(1e-4, 2.0), 0.5, {14, -14});

  // 0.5 x 1e-4 x 10^-2 = 0.5e-6: the scale multiplies the model's value.
  EXPECT_DOUBLE_EQ(flux(sum, 14, 10.0, 0.0), 0.5e-6);
  EXPECT_DOUBLE_EQ(flux(sum, -14, 10.0, 0.0), 0.5e-6);
  EXPECT_EQ(flux(sum, 12, 10.0, 0.0), 0.0);
  EXPECT_EQ(flux(sum, 12, -1.0, 0.0), 0.0);  // a term that does not apply has no range either
  EXPECT_EQ(status(sum, 14, -1.0, 0.0), JWeightStatus_t::outside_flux);
  // The codes are written in increasing order, whatever the order in which they were given.
  EXPECT_EQ(sum.getSpec(), "0.5*powerlaw:1e-04,2@-14,14");

  EXPECT_THAT(messageOf([] { JFluxSum(JFluxPowerLaw(1.0, 2.0), -1.0); }), HasSubstr("scale"));
  EXPECT_THAT(messageOf([] { JFluxSum(JFluxPowerLaw(1.0, 2.0), NaN); }), HasSubstr("scale"));
}

TEST_F(FluxFiles, AtmosphericTablePlusPowerLaw)
{
  const JFluxTable atmospheric = JFluxTable::read(write("atmospheric.txt", ATMOSPHERIC));
  const JFluxPowerLaw astro(1e-8, 2.0, 1e5);

  // Added without a scale or codes, so the table counts once and for any code; the power law below
  // is limited to 14.
  JFluxSum sum(atmospheric);
  sum.add(astro, 3.0, {14});

  struct Case {
    int type;
    double E, cosT;
  };
  const Case cases[] = {{14, 10.0, 0.0}, {14, 500.0, 0.3}, {-14, 500.0, 0.3}, {14, 1e5, -1.0}, {12, 50.0, 0.9}};
  for (const Case& c : cases) {
    // Adds the terms in the same order as the sum, so the comparison can be exact.
    const double expected = flux(atmospheric, c.type, c.E, c.cosT) + (c.type == 14 ? 3.0 * flux(astro, 14, c.E, c.cosT) : 0.0);
    EXPECT_EQ(flux(sum, c.type, c.E, c.cosT), expected) << c.type << ' ' << c.E;
  }

  // beyond the table's energies the sum lies outside, though the power law goes on
  EXPECT_EQ(status(sum, 14, 2e5, 0.0), JWeightStatus_t::outside_flux);
  // One applicable term outside its range is enough to put the whole sum outside; a partial sum is
  // not returned.
  EXPECT_EQ(status(sum, -14, 2e5, 0.0), JWeightStatus_t::outside_flux);
  EXPECT_EQ(status(sum, 14, 1000.0, 1.5), JWeightStatus_t::outside_flux);
  EXPECT_EQ(flux(sum, 12, 2e5, 0.0), 0.0);  // no term has a value for 12: 0

  // each term holds a clone of its own, also in a copy of the sum
  const JFluxSum copy(sum);
  ASSERT_EQ(copy.getTerms().size(), 2u);
  // Different pointers show that the model itself was cloned, so the copy does not depend on the
  // first sum.
  EXPECT_NE(copy.getTerms()[0].model.get(), sum.getTerms()[0].model.get());
  EXPECT_EQ(flux(copy, 14, 500.0, 0.3), flux(sum, 14, 500.0, 0.3));
}

TEST(FluxSum, SumOfSumsAddsItsTerms)
{
  JFluxSum inner(JFluxPowerLaw(1.0, 2.0), 2.0, {14, 12});
  inner.add(JFluxPowerLaw(3.0, 1.0));

  // The terms of the inner sum are taken over one by one: scales are multiplied and code lists
  // intersected. The first becomes 2 x 0.5 = 1 for 14 alone; the second had no list and takes over
  // {14, -14} with scale 0.5.
  JFluxSum outer(inner, 0.5, {14, -14});

  ASSERT_EQ(outer.getTerms().size(), 2u);
  EXPECT_EQ(outer.getSpec(), "powerlaw:1,2@14 + 0.5*powerlaw:3,1@-14,14");
  // At E = 2 the first term gives 2^-2 = 0.25 and the second 0.5 x 3 / 2 = 0.75.
  EXPECT_DOUBLE_EQ(flux(outer, 14, 2.0, 0.0), 0.25 + 0.75);
  EXPECT_DOUBLE_EQ(flux(outer, -14, 2.0, 0.0), 0.75);
  EXPECT_EQ(flux(outer, 12, 2.0, 0.0), 0.0);

  // The first term covers 14 and 12, so the restriction to -12 leaves it without a code. That is
  // refused, even though the second term would still apply.
  EXPECT_THAT(messageOf([&] { JFluxSum(inner, 1.0, {-12}); }), HasSubstr("none of the particle codes"));
}

// ----------------------------------------------------------------------------------------------
// Flux texts

TEST_F(FluxFiles, SpecMakesEveryModelAgainBitForBit)
{
  // values with many digits, in cm2 and E^2, so that a flux text has to carry them exactly
  std::ostringstream table;
  table.precision(17);
  table << "# area: cm2\n# scale: E^2\n# columns: E cosT 14 -14 flux\n";
  for (const double E : {1.0 / 3.0, 2.0, 17.5, 1e3 / 7.0, 1e7}) {
    for (const double c : {-1.0, -1.0 / 3.0, 0.1, 1.0}) {
      // At E = 1e7 the exponential underflows to 0, so the last energy interval of column 14 takes
      // the linear rule. The column -14 is 0 throughout and must stay a column of its own, apart
      // from the flux column.
      table << E << ' ' << c << ' ' << std::exp(-E / 100.0) / 3.0 * (2 + c) << ' ' << 0.0 << ' ' << 1.0 / 7.0 << '\n';
    }
  }
  const std::string path = write("table.txt", table.str());
  const std::string plain = write("plain.txt", "1 0.1\n1e21 0.3e-30\n");

  // Covers each kind of term, numbers with and without a plus in the exponent, spaces around
  // codes, and values near both ends of the range of a double.
  const std::vector<std::string> specs = {
      "powerlaw:1e-4,2",
      "powerlaw:0.1234567890123,2.718281828459045,1e+3",
      "table:" + path,
      "table:" + plain,
      "grid:E=1,2,4;cosT=-1,1;14=1,2,3,4,5,6;flux=0.1,0.2,0.3,0.4,0.5,0.7",
      "formula:1e-4*pow(E,-2)*(1+cosT)*(abs(type)==14) + 2.5e+3*exp(-E)",
      "3.3e+2*powerlaw:1,2.5@14, -14 + formula:1e-6*(1 + cosT) + 0.1*table:" + path + "@12",
      "1*grid:E=1,2;flux=1e-300,1e300",
  };

  const std::vector<double> energies = {0.2, 1.0 / 3.0, 0.5, 1.0, 1.7, 2.0, 3.0, 17.5, 123.456, 1e3 / 7.0, 5e5, 1e7, 1e8};
  const std::vector<double> cosT = {-1.0, -0.77, -1.0 / 3.0, 0.0, 0.1, 0.5, 1.0};
  const std::vector<int> types = {14, -14, 12, -12, 2212};

  for (const std::string& spec : specs) {
    const std::unique_ptr<JFluxModel> model = makeFlux(spec);
    const std::string text = model->getSpec();
    EXPECT_EQ(text.find('\n'), std::string::npos) << spec;
    // This sequence would close a C++ raw string with the delimiter jokrav, so a flux text without
    // it can stand inside one.
    EXPECT_EQ(text.find(")jokrav\""), std::string::npos) << spec;

    const std::unique_ptr<JFluxModel> again = makeFlux(text);
    // Writing, parsing and writing again must give the same text, so a stored flux text does not
    // drift.
    EXPECT_EQ(again->getSpec(), text);

    int compared = 0;
    for (const int type : types) {
      for (const double E : energies) {
        for (const double c : cosT) {
          double a = NaN, b = NaN;
          const JWeightStatus_t sa = model->getFlux(type, E, c, a);
          // The status has to agree at points outside the flux too; values are compared only where
          // it is ok.
          ASSERT_EQ(again->getFlux(type, E, c, b), sa) << text.substr(0, 80) << ' ' << type << ' ' << E << ' ' << c;
          if (sa == JWeightStatus_t::ok) {
            // Compares the bytes, which is stricter than ==, for which 0 and -0 are equal.
            EXPECT_EQ(std::memcmp(&a, &b, sizeof(double)), 0) << text.substr(0, 80) << ' ' << a << ' ' << b;
            ++compared;
          }
        }
      }
    }
    // Guards against an empty success: if nearly all of the 455 points lay outside the flux,
    // almost no value would have been compared.
    EXPECT_GT(compared, 50) << spec;
  }

  // the table's flux text holds the values in m2 and E^0, and no "+"
  const std::unique_ptr<JFluxModel> read = makeFlux("table:" + path);
  // A table read from a file is written as a grid with its numbers, so the text no longer needs
  // the file.
  EXPECT_EQ(read->getSpec().compare(0, 5, "grid:"), 0);
  // A plus also joins terms, so the numbers of a grid are written without one.
  EXPECT_EQ(read->getSpec().find('+'), std::string::npos);
  const double E = 17.5, c = 0.1;
  // The file gave the value per cm2 and times E^2, hence the factor 1e4 and the division by E^2.
  EXPECT_NEAR(flux(*read, 14, E, c), 1e4 * std::exp(-E / 100.0) / 3.0 * (2 + c) / (E * E), 1e-12);
  EXPECT_EQ(flux(*read, -14, E, c), 0.0);
  EXPECT_NEAR(flux(*read, 2212, E, c), 1e4 / 7.0 / (E * E), 1e-12);
}

TEST(FluxSpec, TermsAndTheirKinds)
{
  // A single term without scale or codes gives the bare model; a scale, a code list or a second
  // term makes a JFluxSum. A plus starts a new term only if a kind, with or without a scale before
  // it, follows; otherwise it belongs to the formula or the number.
  struct Case {
    std::string spec;
    bool sum;
    std::size_t terms;
  };
  const Case cases[] = {
      {"powerlaw:1,2", false, 1},
      {"  powerlaw:1,2  ", false, 1},
      {"2*powerlaw:1,2", true, 1},
      {"powerlaw:1,2@14", true, 1},
      {"formula:E+1", false, 1},                               // "+" in a formula
      {"formula:1e+3*E +2*cosT", false, 1},                    // "+" of a number, and "+ NUMBER" without a kind
      {"1e+3 * powerlaw:1,2+powerlaw:2,3", true, 2},           // "+" in a scale
      {"powerlaw:1,2 + 2 * formula:E + 1 + grid:E=1,2;flux=1,1 @ 14 , 12", true, 3},
  };
  for (const Case& c : cases) {
    const std::unique_ptr<JFluxModel> model = makeFlux(c.spec);
    const JFluxSum* const sum = dynamic_cast<const JFluxSum*>(model.get());
    EXPECT_EQ(sum != nullptr, c.sum) << c.spec;
    EXPECT_EQ(sum != nullptr ? sum->getTerms().size() : 1u, c.terms) << c.spec;
  }

  const std::unique_ptr<JFluxModel> model = makeFlux("powerlaw:1,2 + 2 * formula:E + 1 + grid:E=1,2;flux=1,1 @ 14 , 12");
  // At E = 2: 2^-2 = 0.25, then 2 x (2 + 1) = 6 because "+ 1" is still part of the formula, then 1
  // from the grid, which holds for 14 and 12 only.
  EXPECT_DOUBLE_EQ(flux(*model, 14, 2.0, 0.0), 0.25 + 2 * 3.0 + 1.0);
  EXPECT_DOUBLE_EQ(flux(*model, -14, 2.0, 0.0), 0.25 + 2 * 3.0);
  // Spaces around the scale and the codes are dropped, while those inside the formula stay.
  EXPECT_EQ(model->getSpec(), "powerlaw:1,2 + 2*formula:E + 1 + grid:E=1,2;flux=1,1@12,14");
  EXPECT_DOUBLE_EQ(flux(*makeFlux("1e+3 * powerlaw:1,2+powerlaw:2,3"), 14, 1.0, 0.0), 1002.0);
}

TEST_F(FluxFiles, SpecErrorsSayWhatIsExpected)
{
  const std::string bad = write("bad.txt", "1 1\n2 x\n");

  // The reason is the part that helps the user: the expected form of that kind, or the name of the
  // bad parameter. A plus at the end with no term after it stays with the power law and spoils its
  // last number, hence the power law's message.
  struct Case {
    std::string spec;
    std::string reason;
  };
  const Case cases[] = {
      {"", "empty"},
      {"   ", "empty"},
      {"powerlaw:1e-4", "expected powerlaw:PHI0,GAMMA[,E0]"},
      {"powerlaw:", "expected powerlaw:PHI0,GAMMA[,E0]"},
      {"powerlaw:1,2,3,4", "expected powerlaw:PHI0,GAMMA[,E0]"},
      {"powerlaw:a,2", "expected powerlaw:PHI0,GAMMA[,E0]"},
      {"powerlaw:1,2,0", "E0"},
      {"powerlaw:-1,2", "PHI0"},
      {"powerlaw:1,inf", "expected powerlaw:PHI0,GAMMA[,E0]"},
      {"power:1,2", "unknown kind \"power\""},
      {"2*power:1,2", "unknown kind \"power\""},
      {"1,2", "expected TERM"},
      {"powerlaw:1,2 + ", "expected powerlaw:PHI0,GAMMA[,E0]"},
      {"-1*powerlaw:1,2", "SCALE"},
      {"1e999*powerlaw:1,2", "SCALE"},
      {"powerlaw:1,2@", "expected @CODE"},
      {"powerlaw:1,2@14,nue", "expected @CODE"},
      {"table:", "expected table:FILE"},
      {"table:" + bad, bad + ":2: "},
      {"table:/no/such/file.txt", "/no/such/file.txt"},
      {"grid:", "expected grid:"},
      {"grid:E=1,2", "no column"},
      {"grid:cosT=1,2;E=1,2;flux=1,1", "expected grid:"},
      {"grid:E=1,2;flux=1", "expected grid:"},
      {"grid:E=1,2;nue=1,1", "expected grid:"},
      {"grid:E=1,2;flux=1,x", "expected grid:"},
      {"grid:E=1,2;14=1,1;14=1,1", "appears twice"},
      {"formula:x", "E [GeV], cosT and type"},
      {"formula:pow(E,", "does not compile"},
      {"formula:", "empty"},
  };
  for (const Case& c : cases) {
    const std::string message = messageOf([&] { makeFlux(c.spec); });
    // Each message quotes the whole flux text as given, even when only one term of it is wrong or
    // when it is blank.
    EXPECT_THAT(message, HasSubstr("flux \"" + c.spec + "\"")) << c.spec;
    EXPECT_THAT(message, HasSubstr(c.reason)) << c.spec;
  }
}

// ----------------------------------------------------------------------------------------------
// Events

TEST(FluxEvent, PrimaryOfTheEvent)
{
  // The values run over cosT within each energy: 1 and 3 at E = 1, then 10 and 30 at E = 10.
  const JFluxTable table({1.0, 10.0}, {-1.0, 1.0}, {{14, {1.0, 3.0, 10.0, 30.0}}});

  Evt evt;
  evt.id = 42;
  double factor = -1.0;
  EXPECT_EQ(table.evaluate(evt, factor), JWeightStatus_t::no_primary);
  // On failure evaluate() leaves the factor as it was, so the caller must look at the status
  // first. getFactor() throws for the same event instead.
  EXPECT_EQ(factor, -1.0);
  EXPECT_THAT(messageOf([&] { table.getFactor(evt); }), HasSubstr("no primary"));

  evt.particles.push_back(Particle(13, 5.0, Vec(), Vec(0, 0, 1)));
  evt.particles.push_back(Particle(14, 10.0, Vec(), Vec(0.6, 0.0, -0.8)));  // down-going: cosT = 0.8
  evt.primary = 3;                                                          // not a particle of the event
  EXPECT_EQ(table.evaluate(evt, factor), JWeightStatus_t::no_primary);

  // The primary is an index into the particles, here the second one, so a model that took the
  // first particle would see code 13 and give 0.
  evt.primary = 1;
  EXPECT_EQ(table.evaluate(evt, factor), JWeightStatus_t::ok);
  // cosT = 0.8 lies at (0.8 + 1) / 2 = 0.9 of the way from -1 to 1, so the result is 10 + 18 = 28.
  EXPECT_DOUBLE_EQ(factor, 10.0 + 20.0 * 0.9);
  EXPECT_EQ(table.getFactor(evt), factor);

  // Beyond the last energy node at 10, so the same event now fails because of the flux and not for
  // lack of a primary.
  evt.particles[1].E = 20.0;
  EXPECT_EQ(table.evaluate(evt, factor), JWeightStatus_t::outside_flux);
  const std::string message = messageOf([&] { table.getFactor(evt); });
  EXPECT_THAT(message, HasSubstr("outside the flux"));
  // The event's id in the message lets the user find the event in a long file.
  EXPECT_THAT(message, HasSubstr("event 42"));
}
