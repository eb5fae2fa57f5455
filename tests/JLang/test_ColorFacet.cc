/*
 * Checks the two facets that turn a colour into text: fixed terminal escape codes for ASCII, and
 * bracketed tags for ELcode. The ELcode facet remembers which tags it has opened, even through a
 * const object, and RESET returns their closing tags in reverse order and forgets them, so the
 * order of calls matters there. The last tests cover the table of facets by name and who owns a
 * facet once a stream's locale holds it.
 */
#include <locale>
#include <memory>
#include <sstream>
#include <string>

#include <gtest/gtest.h>

#include "JLang/JColorFacet.hh"

using namespace JLANG;

namespace {

// One past BOLD, whose value 8 is pinned in the first test.
const JColor_t NOT_A_COLOR = static_cast<JColor_t>(9);

}  // namespace

TEST(JColorFacetASCII, EscapeTexts)
{
  const JColorFacetASCII facet;

  const struct {
    JColor_t color;
    const char* text;
  } table[] = {
      {RED, "\033[91m"},    {GREEN, "\033[92m"},  {BLUE, "\033[94m"}, {WHITE, "\033[97m"},
      {CYAN, "\033[96m"},   {PURPLE, "\033[95m"}, {YELLOW, "\033[93m"}, {RESET, "\033[0m"},
      {BOLD, "\033[1m"},    {NOT_A_COLOR, ""},    {static_cast<JColor_t>(-1), ""},
  };

  for (const auto& entry : table) {
    EXPECT_STREQ(facet.c_str(entry.color), entry.text) << "colour " << entry.color;
  }

  EXPECT_EQ(RESET, 7);
  EXPECT_EQ(BOLD, 8);
}

TEST(JColorFacetELcode, TagsCloseInReverseOrder)
{
  const JColorFacetELcode facet;

  EXPECT_STREQ(facet.c_str(RED), "[color=red]");
  EXPECT_STREQ(facet.c_str(BOLD), "[bold]");
  EXPECT_EQ(std::string(facet.c_str(RESET)), "[/bold][/color]");

  // The reset above emptied the record, so this round closes its own two tags and not four. The
  // same colour twice opens two tags.
  EXPECT_STREQ(facet.c_str(GREEN), "[color=green]");
  EXPECT_STREQ(facet.c_str(GREEN), "[color=green]");
  EXPECT_EQ(std::string(facet.c_str(RESET)), "[/color][/color]");

  EXPECT_STREQ(facet.c_str(BOLD), "[bold]");
  EXPECT_STREQ(facet.c_str(YELLOW), "[color=yellow]");
  EXPECT_EQ(std::string(facet.c_str(RESET)), "[/color][/bold]");
}

TEST(JColorFacetELcode, OpeningTags)
{
  const JColorFacetELcode facet;

  EXPECT_STREQ(facet.c_str(BLUE), "[color=blue]");
  EXPECT_STREQ(facet.c_str(WHITE), "[color=white]");
  EXPECT_STREQ(facet.c_str(CYAN), "[color=cyan]");
  EXPECT_STREQ(facet.c_str(PURPLE), "[color=purple]");
  EXPECT_EQ(std::string(facet.c_str(RESET)), "[/color][/color][/color][/color]");
}

TEST(JColorFacetELcode, ResetWithNothingOpen)
{
  const JColorFacetELcode facet;

  EXPECT_STREQ(facet.c_str(RESET), "");

  facet.c_str(RED);
  EXPECT_STREQ(facet.c_str(RESET), "[/color]");
  EXPECT_STREQ(facet.c_str(RESET), "") << "the first reset closed everything";
}

TEST(JColorFacetELcode, ValueOutsideTheColoursOpensAndClosesNothing)
{
  const JColorFacetELcode facet;

  EXPECT_STREQ(facet.c_str(NOT_A_COLOR), "");
  facet.c_str(RED);
  EXPECT_STREQ(facet.c_str(NOT_A_COLOR), "");
  EXPECT_STREQ(facet.c_str(RESET), "[/color]");
}

TEST(JColorFacetELcode, CloneStartsWithNothingOpen)
{
  const JColorFacetELcode facet;

  facet.c_str(RED);
  facet.c_str(BOLD);

  // The caller owns the clone; the tags open in the original are not copied along.
  std::unique_ptr<JColorFacet> clone(facet.clone());

  EXPECT_STREQ(clone->c_str(RESET), "");
  EXPECT_EQ(std::string(facet.c_str(RESET)), "[/bold][/color]") << "the original keeps its own";
}

TEST(JColorFacetELcode, ResetTextIsSharedUntilTheNextReset)
{
  const JColorFacetELcode first;
  const JColorFacetELcode second;

  first.c_str(RED);
  // Kept as a pointer, since a std::string copy could not show whether a later request on another
  // facet changes the text.
  const char* text = first.c_str(RESET);
  EXPECT_STREQ(text, "[/color]");

  second.c_str(GREEN);  // other requests keep the text
  EXPECT_STREQ(text, "[/color]");
}

TEST(JColorFacetMap_t, TwoKeys)
{
  ASSERT_EQ(color_facets.size(), 2u);

  EXPECT_NE(dynamic_cast<const JColorFacetASCII*>(color_facets.at("ASCII").get()), nullptr);
  EXPECT_NE(dynamic_cast<const JColorFacetELcode*>(color_facets.at("ELcode").get()), nullptr);
  EXPECT_TRUE(color_facets.find("ascii") == color_facets.end());
  EXPECT_TRUE(color_facets.find("") == color_facets.end());

  EXPECT_STREQ(color_facets.at("ASCII")->c_str(RED), "\033[91m");
}

TEST(JColorFacetMap_t, TableFacetImbuedDirectlyStaysWithTheTable)
{
  JColorFacetMap_t table;
  JColorFacet* facet = table.at("ELcode").get();

  {
    // The inner block ends the stream and its locale. A locale deletes a facet at its end unless
    // the facet was constructed with a nonzero reference count, so the table depends on that to
    // keep ownership.
    std::ostringstream out;
    out.imbue(std::locale(out.getloc(), facet));

    const JColorFacet& used = std::use_facet<JColorFacet>(out.getloc());
    EXPECT_EQ(&used, facet);
    // BLUE has to be asked for before RESET, which closes what is open so far; C++17 evaluates the
    // operands of << from left to right.
    out << used.c_str(BLUE) << "text" << used.c_str(RESET);
    EXPECT_EQ(out.str(), "[color=blue]text[/color]");
  }  // the last locale that held the facet is gone ...

  // ... and the table still owns a working facet, which it deletes once.
  EXPECT_STREQ(table.at("ELcode")->c_str(RED), "[color=red]");
  EXPECT_STREQ(table.at("ELcode")->c_str(RESET), "[/color]");
}

TEST(JColorFacetMap_t, CloneImbuedBelongsToTheLocale)
{
  std::ostringstream out;

  out.imbue(std::locale(out.getloc(), color_facets.at("ASCII")->clone()));

  ASSERT_TRUE(std::has_facet<JColorFacet>(out.getloc()));
  out << std::use_facet<JColorFacet>(out.getloc()).c_str(BOLD);
  EXPECT_EQ(out.str(), "\033[1m");
}
