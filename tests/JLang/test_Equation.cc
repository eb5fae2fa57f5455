/*
 * Checks how equations, a key, a separator and a value, are read from and written to streams. The
 * syntax sits in JEquationParameters, and a JEquationFacet in the stream's locale brings it to the
 * operators, so makeInput imbues a stream before anything is extracted. readAll then extracts
 * until the stream fails and keeps the final state, which tells a plain end of input (eof and
 * fail) from a malformed equation (fail and bad). The tests go from single rows through brackets,
 * comments and other syntaxes to random text.
 */
#include <gtest/gtest.h>

#include <ios>
#include <locale>
#include <random>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "JLang/JEquation.hh"
#include "JLang/JEquationFacet.hh"
#include "JLang/JEquationParameters.hh"
#include "JLang/JString.hh"
#include "JLang/JStringStream.hh"

using namespace JLANG;

namespace {

// The tests mostly compare rdstate() as a whole, so a state of good also excludes a stray eofbit.
const std::ios_base::iostate good = std::ios_base::goodbit;
const std::ios_base::iostate eof = std::ios_base::eofbit;
const std::ios_base::iostate fail = std::ios_base::failbit;
const std::ios_base::iostate bad = std::ios_base::badbit;

/** Parameters of the run-header text. */
const JEquationParameters header(":", "\n", "", "");

std::istringstream makeInput(const std::string& text, const JEquationParameters& parameters = header) {
  std::istringstream in(text);
  // The locale takes over the facet and deletes it; moving the stream out keeps the locale.
  in.imbue(std::locale(in.getloc(), new JEquationFacet(parameters)));
  return in;
}

/** Key and value of every equation up to the first failure, and the final stream state. */
struct Reading {
  std::vector<std::pair<std::string, std::string>> equations;
  std::ios_base::iostate state;
};

Reading readAll(const std::string& text, const JEquationParameters& parameters = header) {
  std::istringstream in = makeInput(text, parameters);
  Reading result;
  // The extraction comes before the size check, so a parser that succeeds without consuming input
  // stops after text.size() + 1 equations instead of looping for ever. With the text "ab" that is
  // three, one more than the random-text test accepts.
  for (JEquation equation; in >> equation && result.equations.size() <= text.size();) {
    result.equations.emplace_back(equation.getKey(), equation.getValue());
  }
  result.state = in.rdstate();
  return result;
}

typedef std::vector<std::pair<std::string, std::string>> Equations;

}  // namespace

TEST(JEquationParameters, FieldsAndDefaultCharacters) {
  const JEquationParameters parameters(":=", ";\n", "./", "#!", '[', ']', "\t ", "//");
  EXPECT_EQ(parameters.getSeparator(), ":=");
  EXPECT_EQ(parameters.getEndOfLine(), ";\n");
  EXPECT_EQ(parameters.getDivision(), "./");
  EXPECT_EQ(parameters.getSkip(), "#!");
  EXPECT_EQ(parameters.getLeftBracket(), '[');
  EXPECT_EQ(parameters.getRightBracket(), ']');
  EXPECT_EQ(parameters.getWhiteSpace(), "\t ");
  EXPECT_EQ(parameters.getComment(), "//");
  EXPECT_EQ(parameters.getDefaultSeparator(), ':');
  EXPECT_EQ(parameters.getDefaultEndOfLine(), ';');
  EXPECT_EQ(parameters.getDefaultDivision(), '.');
  EXPECT_EQ(parameters.getDefaultWhiteSpace(), '\t');

  // With an empty class the default falls back to a fixed character, but the class itself stays
  // empty; '\0' in particular must not match the terminator of the empty string.
  const JEquationParameters empty("", "", "", "", '(', ')', "");
  EXPECT_EQ(empty.getDefaultSeparator(), '=');
  EXPECT_EQ(empty.getDefaultEndOfLine(), '\n');
  EXPECT_EQ(empty.getDefaultDivision(), '.');
  EXPECT_EQ(empty.getDefaultWhiteSpace(), ' ');
  EXPECT_FALSE(empty.isSeparator('\0'));

  EXPECT_EQ(header.getLeftBracket(), '(');
  EXPECT_EQ(header.getRightBracket(), ')');
  EXPECT_EQ(header.getWhiteSpace(), " \t\n\v\f\r");
  EXPECT_EQ(header.getComment(), "");

  JEquationParameters assigned = header;
  assigned = parameters;
  EXPECT_EQ(assigned.getSeparator(), ":=");
}

// A character has a role in the syntax exactly when it is of one of its classes.
TEST(JEquationParameters, ACharacterHasARoleWhenItIsOfAClass) {
  // '\xff' and '\0' as brackets probe the ends of the character range: where char is signed,
  // '\xff' is -1 and would be a negative index if not converted.
  const JEquationParameters syntaxes[] = {header, JEquationParameters(":=", ";\n", "./", "#!", '[', ']', "\t ", "//"),
                                          JEquationParameters("", "", "", "", '\xff', '\0', "")};
  for (const JEquationParameters& parameters : syntaxes) {
    for (int i = 0; i != 256; ++i) {
      const char c = static_cast<char>(i);
      const bool of = parameters.isSeparator(c) || parameters.isEndOfLine(c) || parameters.isDivision(c) ||
                      parameters.isSkip(c) || parameters.isLeftBracket(c) || parameters.isRightBracket(c) ||
                      parameters.isWhiteSpace(c);
      EXPECT_EQ(parameters.hasRole(c), of) << "character " << i << " of separators '" << parameters.getSeparator()
                                           << "'";
    }
  }
  EXPECT_TRUE(header.hasRole(':'));
  EXPECT_FALSE(header.hasRole('1'));
}

// One extraction with the run-header parameters: what it yields, the stream state afterwards and,
// where given, the key of the next equation.
TEST(JEquation, ExtractionTable) {
  struct Row {
    std::string input;
    std::string key;
    char separator;
    std::string value;
    std::ios_base::iostate state;
    // An empty string here means that no second extraction is checked, which includes rows whose
    // input still goes on.
    std::string next;
  };
  const std::string more = "next: 1\n";
  // In "key: (a) and (b)" the first bracket closes before the end, so both pairs stay; in "key: (
  // (a) (b) )" the outer pair spans the whole value and is stripped, leaving "(a) (b)". In "key:
  // (a\n(b\nc)\n" the outer group stays open although the inner one closes, so the value falls
  // back to the line of the outer bracket, "(a". A value on the last line sets eof without fail,
  // so the stream still tests true.
  const Row rows[] = {
      {"cut_nu: 100 1e8 -1 1\n" + more, "cut_nu", ':', "100 1e8 -1 1", good, "next"},
      {"cut_nu: 100 1e8 -1 1\n", "cut_nu", ':', "100 1e8 -1 1", eof, ""},  // the last line
      {"key : value\n" + more, "key", ':', "value", good, "next"},
      {"  key:    a b   \n" + more, "key", ':', "a b", good, "next"},
      {"key: ( a b )\n" + more, "key", ':', "a b", good, "next"},
      {"key: ((a))\n" + more, "key", ':', "a", good, "next"},
      {"key: (1 2\n3)\n" + more, "key", ':', "1 2\n3", good, "next"},
      {"key:\n" + more, "key", ':', "", good, "next"},
      {": value\n", "", '\0', "", fail | bad, ""},
      {"a b: c\n", "a", '\0', "", fail | bad, ""},
      {"\n" + more, "next", ':', "1", eof, ""},
      // The input ends right after the separator: a complete equation with an empty value.
      {"key:", "key", ':', "", eof, ""},
      {"end_event:", "end_event", ':', "", eof, ""},
      {"end_event: \t", "end_event", ':', "", eof, ""},
      // A right bracket outside a group is an ordinary character.
      {"physics: model B) tune\nend_event:\n", "physics", ':', "model B) tune", good, "end_event"},
      {"key: a) (b\nc)\n" + more, "key", ':', "a) (b\nc)", good, "next"},
      // A group that never closes keeps the value to its first line.
      {"physics: model (B tune\nx: 1\nend_event:\n", "physics", ':', "model (B tune", good, "x"},
      {"key: (a\n\n\n" + more, "key", ':', "(a", good, "next"},
      {"key: (a b", "key", ':', "(a b", eof, ""},
      // ... the line on which that group opened, not the first line of the value ...
      {"key: (a\nb) (c\n" + more, "key", ':', "(a\nb) (c", good, "next"},
      // ... and of the outermost group, when groups nest.
      {"key: (a\n(b\nc)\n", "key", ':', "(a", good, ""},
      // Brackets are stripped only when they enclose the whole value.
      {"key: (a) and (b)\n", "key", ':', "(a) and (b)", eof, ""},
      {"key: (a)(b)\n", "key", ':', "(a)(b)", eof, ""},
      {"key: ( (a) (b) )\n", "key", ':', "(a) (b)", eof, ""},
      {"key: ()\n", "key", ':', "", eof, ""},
      {"key: (  )\n", "key", ':', "", eof, ""},
      {"key: (\n", "key", ':', "(", eof, ""},
      {"key: )\n", "key", ':', ")", eof, ""},
      {"key: \t \r\n" + more, "key", ':', "", good, "next"},
      // A key that runs into the end has no separator.
      {"genvol", "genvol", '\0', "", eof | fail, ""},
      {"genvol\n", "genvol", '\0', "", eof | fail, ""},
      {"genvol ", "genvol", '\0', "", eof | fail, ""},
  };

  for (const Row& row : rows) {
    SCOPED_TRACE("input \"" + row.input + "\"");
    std::istringstream in = makeInput(row.input);
    JEquation equation;
    in >> equation;
    EXPECT_EQ(equation.getKey(), row.key);
    EXPECT_EQ(equation.getSeparator(), row.separator);
    EXPECT_EQ(equation.getValue(), row.value);
    EXPECT_EQ(in.rdstate(), row.state);
    if (!row.next.empty()) {
      in >> equation;
      EXPECT_EQ(equation.getKey(), row.next);
    }
  }
}

TEST(JEquation, NothingToReadLeavesTheEquationAsItWas) {
  for (const std::string text : {"", " \n\t \n"}) {
    std::istringstream in = makeInput(text);
    // Old contents survive when the input is empty or just white space, in contrast to a stream
    // without the facet, where the key is cleared.
    JEquation equation("old", "value");
    in >> equation;
    EXPECT_EQ(equation.getKey(), "old");
    EXPECT_EQ(equation.getValue(), "value");
    EXPECT_EQ(equation.getSeparator(), '\0');
    EXPECT_EQ(in.rdstate(), eof | fail);
  }
}

TEST(JEquation, StrayAndUnclosedBracketsDoNotSwallowLaterLines) {
  // Five lines give five equations: the group opened by "(C" does not close, so target is not
  // drawn into its value.
  const Reading reading = readAll(
      "start_run: 1\n"
      "physics: model B) tune\n"
      "physics: model (C tune\n"
      "target: (a) and (b)\n"
      "end_event:\n");
  EXPECT_EQ(reading.equations, (Equations{{"start_run", "1"},
                                          {"physics", "model B) tune"},
                                          {"physics", "model (C tune"},
                                          {"target", "(a) and (b)"},
                                          {"end_event", ""}}));
}

TEST(JEquation, EqualsSignSemicolonAndSkipLines) {
  const JEquationParameters parameters("=", ";", "", "#");
  // The skipped line ends at the newline although ';' ends an equation here; otherwise " x=0"
  // after the first ';' would be read as x with value 0.
  const Reading reading = readAll("# a comment; x=0\nx = 1;y=2;", parameters);
  EXPECT_EQ(reading.equations, (Equations{{"x", "1"}, {"y", "2"}}));
  EXPECT_EQ(reading.state, eof | fail);

  // An empty value consumes its end of line, as a non-empty one does.
  EXPECT_EQ(readAll("x=;y=2;", parameters).equations, (Equations{{"x", ""}, {"y", "2"}}));
  EXPECT_EQ(readAll("x=;;;y=2;", parameters).equations, (Equations{{"x", ""}, {"y", "2"}}));

  // Skipped lines that end the input.
  EXPECT_EQ(readAll("x=1;\n#one\n#two\n\n", parameters).state, eof | fail);
  EXPECT_EQ(readAll("#one\n#two", parameters).state, eof | fail);
}

TEST(JEquation, DivisionCharacterStandsForTheSeparator) {
  const JEquationParameters parameters("=", "\n", ".", "");
  std::istringstream in = makeInput("a.b = 1 \n", parameters);
  JEquation equation;
  in >> equation;
  // The first '.' ends the key, so the '=' after it is left inside the value.
  EXPECT_EQ(equation.getKey(), "a");
  EXPECT_EQ(equation.getSeparator(), '.');
  EXPECT_EQ(equation.getValue(), "b = 1 ");  // not trimmed
  EXPECT_FALSE(in.fail());

  std::istringstream dot = makeInput(".b = 1\n", parameters);
  dot >> equation;
  EXPECT_EQ(dot.rdstate(), fail | bad);
}

TEST(JEquation, CommentMarkerCutsTheValue) {
  const JEquationParameters parameters("=", "\n", "", "", '(', ')', " \t\n\v\f\r", "//");
  // In "y = (2) //" the comment goes first; the brackets then enclose the whole value, so they are
  // stripped and 2 remains.
  EXPECT_EQ(readAll("x = 1 // one\ny = (2) //\nz = // all\n", parameters).equations,
            (Equations{{"x", "1"}, {"y", "2"}, {"z", ""}}));
}

TEST(JEquation, OtherBracketsAndWhiteSpace) {
  const JEquationParameters parameters("=", ";", "", "", '[', ']', "_");
  // The ';' between the brackets belongs to the group and does not end x; round brackets are
  // ordinary characters here, so (c) keeps them.
  EXPECT_EQ(readAll("__x=__[a;b]__;y=(c);", parameters).equations,
            (Equations{{"x", "a;b"}, {"y", "(c)"}}));
}

TEST(JEquation, FieldWidthLimitsTheKey) {
  std::istringstream limited = makeInput("cut_nu: 1\n");
  // The key stops after three characters and the next one, '_', is no separator, so the equation
  // is malformed.
  limited.width(3);
  JEquation equation;
  limited >> equation;
  EXPECT_EQ(equation.getKey(), "cut");
  EXPECT_EQ(limited.rdstate(), fail | bad);

  std::istringstream negative = makeInput("cut_nu: 1\n");
  negative.width(-3);  // no limit
  negative >> equation;
  EXPECT_EQ(equation.getKey(), "cut_nu");
  EXPECT_EQ(equation.getValue(), "1");
  EXPECT_FALSE(negative.fail());
}

TEST(JEquation, StreamWithoutEquationFacetFails) {
  // No facet means no syntax to read by: fail alone, without bad, and the key is cleared.
  std::istringstream in("key: value\n");
  JEquation equation("old", "value");
  in >> equation;
  EXPECT_EQ(in.rdstate(), fail);
  EXPECT_EQ(equation.getKey(), "");

  std::istringstream withString("key: value\n");
  withString.imbue(std::locale(withString.getloc(), new JStringFacet()));
  withString >> equation;
  EXPECT_EQ(withString.rdstate(), fail);
}

TEST(JEquation, StreamWithExceptionsEnabledRaisesTheOrdinaryFailure) {
  std::istringstream in = makeInput("a b: c\n");
  in.exceptions(std::ios_base::failbit);
  JEquation equation;
  EXPECT_THROW(in >> equation, std::ios_base::failure);
  EXPECT_TRUE(in.fail());
}

TEST(JEquation, Writing) {
  std::ostringstream out;
  out.imbue(std::locale(out.getloc(), new JEquationFacet(JEquationParameters("", ";", "", ""))));
  // The empty separator class falls back to '=', and the equation's own '\0' is not used; the
  // value goes out as it is, with its leading space.
  out << JEquation("x", " 5") << JEquation("y", "");
  EXPECT_EQ(out.str(), "x= 5;y=;");

  std::ostringstream plain;
  plain << JEquation("x", "5");
  // Without the facet the equation's own separator '\0' is written; the string is joined from
  // pieces because a literal with '\0' inside would be cut off there.
  EXPECT_EQ(plain.str(), std::string("x") + '\0' + "5\n");
}

TEST(JEquation, WrittenTextReadsBack) {
  const Equations equations = {{"start_run", "1"}, {"physics", "model B) tune"}, {"physics", "gen (x"},
                               {"XSecFile", "(a) and (b)"}, {"end_event", ""}};
  std::ostringstream out;
  out.imbue(std::locale(out.getloc(), new JEquationFacet(header)));
  for (const auto& equation : equations) {
    // The added space gives lines such as "start_run: 1"; reading trims it again, so the pairs
    // match.
    out << JEquation(equation.first, ' ' + equation.second);
  }
  EXPECT_EQ(readAll(out.str()).equations, equations);
}

// A header text behind a string stream: the caller's stream sees at most end-of-file when the
// text ends with the end_event line, whether or not that line has a newline.
TEST(JEquation, HeaderTextThroughAStringStream) {
  const struct {
    std::string text;
    bool failed;
  } cases[] = {
      {"start_run: 1\nend_event:\n", false},
      {"start_run: 1\nend_event:", false},
      {"start_run: 1\n", true},
      {"start_run: 1\ngenvol", true},
  };
  for (const auto& c : cases) {
    std::istringstream in(c.text);
    {
      // The inner block ends the buffer before the state of in is looked at.
      JStringStream buffer(in);
      buffer.imbue(std::locale(buffer.getloc(), new JEquationFacet(header)));
      // The loop stops at end_event without another extraction; a text lacking that line is read
      // on until the extraction fails.
      for (JEquation equation; buffer >> equation && equation.getKey() != "end_event";) {
      }
    }
    EXPECT_EQ(in.fail(), c.failed) << c.text;
  }
}

// Every extraction either consumes input or fails, for any text whatever: reading always ends,
// and nothing throws.
TEST(JEquation, ArbitraryTextNeitherThrowsNorLoops) {
  const std::string alphabet = "ab:=;.#()[] \t\n/";
  // One syntax uses '(' for both brackets, and the last has no separator, end of line or white
  // space of its own.
  const JEquationParameters syntaxes[] = {
      header,
      JEquationParameters("=", ";\n", ".", "#", '(', ')', " \t\n", "//"),
      JEquationParameters(":", "\n", "", "", '(', '(', " "),
      JEquationParameters("", "", "", "", '(', ')', ""),
  };
  // mt19937 with a fixed seed gives the same sequence on every platform, so a failing text comes
  // back in the next run.
  std::mt19937 random(12345);
  for (int i = 0; i != 3000; ++i) {
    std::string text(random() % 40, ' ');
    for (char& c : text) {
      c = alphabet[random() % alphabet.size()];
    }
    for (const JEquationParameters& parameters : syntaxes) {
      Reading reading;
      EXPECT_NO_THROW(reading = readAll(text, parameters));
      EXPECT_LE(reading.equations.size(), text.size()) << text;
      // A reading cut short by the size limit would end without fail.
      EXPECT_TRUE(reading.state & fail) << text;
    }
  }
}
