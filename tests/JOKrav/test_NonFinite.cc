/*
 * Checks that infinities and NaN survive both ways out of a header, the generic map and the
 * written text, and that other words are still refused as numbers.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <sstream>

#include "JOKrav/JHead.hh"

using namespace JOKRAV;

// Reals that are not finite are written as "inf", "-inf" and "nan"; they read back.
TEST(NonFinite, RealsThatAreNotFiniteReadBack)
{
  JHead header;
  header.livetime.numberOfSeconds = std::numeric_limits<double>::infinity();
  header.livetime.errorOfSeconds = std::numeric_limits<double>::quiet_NaN();
  header.push(&JHead::livetime);
  header.cut_nu = cut_nu(-std::numeric_limits<double>::infinity(), 1e8, -1, 1);
  header.push(&JHead::cut_nu);

  Head generic;
  copy(header, generic);
  EXPECT_EQ(generic["livetime"], " inf nan");
  const JHead converted(generic);

  std::stringstream text;
  header.write(text);
  JHead read;
  text >> read;
  EXPECT_FALSE(text.fail());

  for (const JHead* h : {&converted, static_cast<const JHead*>(&read)}) {
    EXPECT_EQ(h->livetime.numberOfSeconds, std::numeric_limits<double>::infinity());
    // NaN is unequal even to itself, so an equality check could not succeed here.
    EXPECT_TRUE(std::isnan(h->livetime.errorOfSeconds));
    EXPECT_EQ(h->cut_nu.E.getLowerLimit(), -std::numeric_limits<double>::infinity());
    EXPECT_EQ(h->cut_nu.E.getUpperLimit(), 1e8);
  }
}

TEST(NonFinite, WordsThatAreNoNumbersStillFail)
{
  struct Case {
    const char* text;
    double spectrum;
  };
  // The value 7 shows that nothing was assigned: "info" begins like "inf" but is refused as a
  // whole. Signs and capitals are accepted.
  const Case cases[] = {{"spectrum: info\n", 7.0}, {"spectrum: -x\n", 7.0}, {"spectrum: +INF\n", INFINITY},
                        {"spectrum: -Infinity\n", -INFINITY}, {"spectrum: 2.5\n", 2.5}};
  for (const Case& c : cases) {
    JHead header;
    header.spectrum.alpha = 7.0;
    std::istringstream in(c.text);
    header.read(in);
    EXPECT_EQ(header.spectrum.alpha, c.spectrum) << c.text;
    // The tag is entered in the map even when its value could not be read.
    EXPECT_EQ(header.count("spectrum"), 1u) << c.text;
  }
}
