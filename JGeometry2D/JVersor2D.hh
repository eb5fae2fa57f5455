#ifndef JGEOMETRY2D_JVERSOR2D_HH
#define JGEOMETRY2D_JVERSOR2D_HH

#include <cmath>

namespace JGEOMETRY2D {

/**
 * Direction in the plane: two doubles (x, y) of unit length.
 *
 * The zero vector becomes the y axis, (0, 1).
 */
class JVersor2D {
public:
  /// The y axis.
  JVersor2D() : x(0.0), y(1.0) {}

  /// The direction of (x, y).
  JVersor2D(double x_, double y_) : x(x_), y(y_) { normalise(); }

  double getX() const { return x; }
  double getY() const { return y; }

  /**
   * Divides the components by the length; a zero vector becomes (0, 1).
   *
   * The length is computed without intermediate overflow or underflow, so that
   * very short and very long vectors keep their direction.
   */
  JVersor2D& normalise()
  {
    const double length = std::hypot(x, y);

    if (length == 0.0) {
      x = 0.0;
      y = 1.0;
    }
    else {
      x /= length;
      y /= length;
    }

    return *this;
  }

private:
  double x;
  double y;
};

/// Axis unit vectors; each module that includes this header has its own copy.
static const JVersor2D JVersor2X_t(1, 0);
static const JVersor2D JVersor2Y_t(0, 1);

}  // namespace JGEOMETRY2D

#endif
