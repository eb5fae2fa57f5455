// Groups that never close: a value ends with the line on which such a group was opened, and the
// reading goes on after that line.  The facet remembers which groups of a text never close, so
// that a text of many of them is read in linear time; the values must be those of a reading
// that knows nothing (a fresh facet for every equation).
#include <gtest/gtest.h>

#include <ios>
#include <locale>
#include <sstream>
#include <string>
#include <vector>

#include "JLang/JEquation.hh"
#include "JLang/JEquationFacet.hh"
#include "JLang/JEquationParameters.hh"

using namespace JLANG;

namespace {

const JEquationParameters header(":", "\n", "", "");

struct Extraction {
  std::string key;
  std::string value;
  std::ios_base::iostate state;

  bool operator==(const Extraction& other) const
  {
    return key == other.key && value == other.value && state == other.state;
  }
};

std::ostream& operator<<(std::ostream& out, const Extraction& e)
{
  return out << "{" << e.key << ", \"" << e.value << "\", " << e.state << "}";
}

/** Every extraction from one stream, up to the first failure. */
std::vector<Extraction> readAtOnce(const std::string& text)
{
  std::istringstream in(text);
  in.imbue(std::locale(in.getloc(), new JEquationFacet(header)));
  std::vector<Extraction> result;
  for (;;) {
    JEquation equation;
    in >> equation;
    result.push_back({equation.getKey(), equation.getValue(), in.rdstate()});
    if (in.fail() || result.size() > text.size()) {
      return result;
    }
  }
}

/** The same, each equation read by a fresh stream and facet from the text that is left. */
std::vector<Extraction> readOneByOne(const std::string& text)
{
  std::vector<Extraction> result;
  std::string::size_type position = 0;
  for (;;) {
    std::istringstream in(text.substr(position));
    in.imbue(std::locale(in.getloc(), new JEquationFacet(header)));
    JEquation equation;
    in >> equation;
    const std::streamoff consumed = in.rdbuf()->pubseekoff(0, std::ios_base::cur, std::ios_base::in);
    position += static_cast<std::string::size_type>(consumed);
    result.push_back({equation.getKey(), equation.getValue(), in.rdstate()});
    if (in.fail() || result.size() > text.size()) {
      return result;
    }
  }
}

}  // namespace

TEST(JEquationGroups, ReadingOnKnowsNothingMoreThanAFreshReading)
{
  const std::vector<std::string> texts = {
      "a: (\nb: (\nc: (\nd: x\n",
      "a: (\nb: )\nc: (\nd: x\n",
      "a: ((\nb: )\nc: (\nd: x)\ne: y\n",
      "a: (x) (\nb: (y\nz)\nc: (\nd: )\ne: (\n",
      "a: (\nb: ((\nc: ))\nd: (\ne: 1\n",
      "a: ) (\nb: ) (\nc: ))\nd: ((\n",
      "a: (\n\n\nb: (\nc: ()\nd: (( )\ne: (\n)",
      "a: (\nb: (\nc: (",
      "a: (1\n2\nb: (\nc: 3)\nd: (\ne: )\nf: (\ng: 4",
  };
  for (const std::string& text : texts) {
    EXPECT_EQ(readAtOnce(text), readOneByOne(text)) << text;
  }
  // Every left bracket of a longer text in turn: each line opens or closes a group.
  std::string text;
  for (int i = 0; i != 60; ++i) {
    text += "k: " + std::string(i % 3 == 0 ? "(" : i % 7 == 0 ? ")" : i % 5 == 0 ? "(()" : "v") + "\n";
  }
  EXPECT_EQ(readAtOnce(text), readOneByOne(text));
  EXPECT_EQ(readAtOnce(text + ")"), readOneByOne(text + ")"));
}

TEST(JEquationGroups, AFacetReadsSeveralTextsOneAfterTheOther)
{
  // One facet, and thus one locale, for texts read in turn into the same stream: what the facet
  // knows of one text must not hold for the next.
  const std::locale loc(std::locale(), new JEquationFacet(header));
  const std::vector<std::string> texts = {"a: (\nb: x\n", "a: (\nb: x)\n", "a: (\nb: (\n", "a: (\nb: )\n"};
  for (int round = 0; round != 2; ++round) {
    for (const std::string& text : texts) {
      std::istringstream in(text);
      in.imbue(loc);
      std::vector<Extraction> result;
      for (JEquation equation; in >> equation;) {
        result.push_back({equation.getKey(), equation.getValue(), in.rdstate()});
      }
      result.push_back({"", "", in.rdstate()});
      std::vector<Extraction> expected = readOneByOne(text);
      for (Extraction& e : expected) {
        if (e.state & std::ios_base::failbit) {
          e = {"", "", e.state};
        }
      }
      EXPECT_EQ(result, expected) << text;
    }
  }
}

TEST(JEquation, PositionOfTheKey)
{
  struct JCase {
    std::string text;
    std::vector<std::streamoff> positions;  // of each extraction, the failed last one included
  };
  const std::vector<JCase> cases = {
      {"key: value\n", {0, -1}},
      {"  key: value\n\n k2 : w\n", {2, 15, -1}},
      {"a: (1\n2)\nb: 3\n", {0, 9, -1}},
      {"a: 1\nb c: d\n", {0, 5}},  // a key without separator still has its position
      {"a: 1\n: x\n", {0, -1}},
      {"", {-1}},
  };
  for (const JCase& c : cases) {
    std::istringstream in(c.text);
    in.imbue(std::locale(in.getloc(), new JEquationFacet(header)));
    std::vector<std::streamoff> positions;
    for (;;) {
      JEquation equation;
      const bool read = static_cast<bool>(in >> equation);
      positions.push_back(equation.getPosition());
      if (!read) {
        break;
      }
    }
    EXPECT_EQ(positions, c.positions) << c.text;
  }
  EXPECT_EQ(JEquation("key", "value").getPosition(), -1);
}
