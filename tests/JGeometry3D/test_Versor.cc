/*
 * Pins down how JVersor3D and JVersor2D turn components into unit vectors: the exact axis
 * constants, ordinary lengths, and zero, extreme and NaN inputs. The constructors normalise, so
 * many checks just read the components back. The last test looks at the axis constants as seen
 * from a second translation unit.
 */
#include <cmath>
#include <limits>

#include <gtest/gtest.h>

#include "JGeometry2D/JVersor2D.hh"
#include "JGeometry3D/JVector3D.hh"
#include "JGeometry3D/JVersor3D.hh"

using namespace JGEOMETRY3D;
using namespace JGEOMETRY2D;

namespace JGEOMETRY3D {
// Defined in versor_unit.cc, which sees its own copy of the header's constants; the signature
// there has to match.
const JVersor3D* getVersor3XOfOtherUnit();
}

TEST(JVersor3D, AxisVectors)
{
  const struct {
    const JVector3D& vector;
    const JVersor3D& versor;
    double x, y, z;
  } table[] = {
      {JVector3X_t, JVersor3X_t, 1, 0, 0},
      {JVector3Y_t, JVersor3Y_t, 0, 1, 0},
      {JVector3Z_t, JVersor3Z_t, 0, 0, 1},
  };

  for (const auto& entry : table) {
    EXPECT_EQ(entry.vector.getX(), entry.x);
    EXPECT_EQ(entry.vector.getY(), entry.y);
    EXPECT_EQ(entry.vector.getZ(), entry.z);

    // exactly the components, so exactly of length 1
    EXPECT_EQ(entry.versor.getX(), entry.x);
    EXPECT_EQ(entry.versor.getY(), entry.y);
    EXPECT_EQ(entry.versor.getZ(), entry.z);
  }
}

TEST(JVersor2D, AxisVectors)
{
  EXPECT_EQ(JVersor2X_t.getX(), 1.0);
  EXPECT_EQ(JVersor2X_t.getY(), 0.0);
  EXPECT_EQ(JVersor2Y_t.getX(), 0.0);
  EXPECT_EQ(JVersor2Y_t.getY(), 1.0);
}

TEST(JVersor3D, Normalise)
{
  const JVersor3D u(3, 0, 4);

  EXPECT_DOUBLE_EQ(u.getX(), 0.6);
  EXPECT_DOUBLE_EQ(u.getY(), 0.0);
  EXPECT_DOUBLE_EQ(u.getZ(), 0.8);

  const JVersor3D v(-2, 5, 1e-3);
  EXPECT_NEAR(std::sqrt(v.getX() * v.getX() + v.getY() * v.getY() + v.getZ() * v.getZ()), 1.0, 1e-15);
}

TEST(JVersor3D, ZeroVectorStaysZero)
{
  // Dividing by the length would give 0 / 0, a NaN.
  JVersor3D u(0, 0, 0);

  EXPECT_EQ(&u.normalise(), &u);
  EXPECT_EQ(u.getX(), 0.0);
  EXPECT_EQ(u.getY(), 0.0);
  EXPECT_EQ(u.getZ(), 0.0);
}

TEST(JVersor2D, ZeroVectorBecomesYAxis)
{
  JVersor2D u(0, 0);

  EXPECT_EQ(&u.normalise(), &u);
  EXPECT_EQ(u.getX(), 0.0);
  EXPECT_EQ(u.getY(), 1.0);

  // x = 0 alone does not lead to the positive y axis; the sign of y is kept.
  const JVersor2D v(0, -2);
  EXPECT_EQ(v.getX(), 0.0);
  EXPECT_EQ(v.getY(), -1.0);

  const JVersor2D w(3, 4);
  EXPECT_DOUBLE_EQ(w.getX(), 0.6);
  EXPECT_DOUBLE_EQ(w.getY(), 0.8);
}

TEST(JVersor3D, ExtremeLengthsKeepTheirDirection)
{
  // Squares of these components under- or overflow.
  const JVersor3D tiny(3e-200, 0, 4e-200);
  EXPECT_DOUBLE_EQ(tiny.getX(), 0.6);
  EXPECT_DOUBLE_EQ(tiny.getZ(), 0.8);

  const JVersor3D huge(0, 3e200, 4e200);
  EXPECT_DOUBLE_EQ(huge.getY(), 0.6);
  EXPECT_DOUBLE_EQ(huge.getZ(), 0.8);

  // 1 / 1e-310 overflows, so multiplying by the reciprocal of the length would not give -1.
  const JVersor2D small(-1e-310, 0);  // denormal
  EXPECT_EQ(small.getX(), -1.0);
  EXPECT_EQ(small.getY(), 0.0);

  const JVersor2D large(0, std::numeric_limits<double>::max());
  EXPECT_EQ(large.getY(), 1.0);
}

TEST(JVersor3D, NotANumberIsDivided)
{
  const double nan = std::numeric_limits<double>::quiet_NaN();
  const JVersor3D u(nan, 0, 1);

  EXPECT_TRUE(std::isnan(u.getX()));
}

TEST(JVersor3D, EachUnitHasItsOwnCopy)
{
  const JVersor3D* other = getVersor3XOfOtherUnit();

  // The header's constant exists once per translation unit, so pointers to it cannot be compared
  // across units; values can.
  EXPECT_NE(other, &JVersor3X_t);
  EXPECT_EQ(other->getX(), 1.0);
}
