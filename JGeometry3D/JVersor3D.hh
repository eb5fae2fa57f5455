#ifndef JGEOMETRY3D_JVERSOR3D_HH
#define JGEOMETRY3D_JVERSOR3D_HH

#include <cmath>

namespace JGEOMETRY3D {

/**
 * Direction: three doubles (x, y, z) of unit length.
 *
 * The zero vector has no direction and stays (0, 0, 0).
 */
class JVersor3D {
public:
  /// The z axis.
  JVersor3D() : x(0.0), y(0.0), z(1.0) {}

  /// The direction of (x, y, z).
  JVersor3D(double x_, double y_, double z_) : x(x_), y(y_), z(z_) { normalise(); }

  double getX() const { return x; }
  double getY() const { return y; }
  double getZ() const { return z; }

  /**
   * Divides the components by the length; a zero vector is left unchanged.
   *
   * The length is computed without intermediate overflow or underflow, so that
   * very short and very long vectors keep their direction.
   */
  JVersor3D& normalise()
  {
    const double length = std::hypot(x, y, z);

    if (length != 0.0) {
      x /= length;
      y /= length;
      z /= length;
    }

    return *this;
  }

private:
  double x;
  double y;
  double z;
};

/// Axis unit vectors; each module that includes this header has its own copy.
static const JVersor3D JVersor3X_t(1, 0, 0);
static const JVersor3D JVersor3Y_t(0, 1, 0);
static const JVersor3D JVersor3Z_t(0, 0, 1);

}  // namespace JGEOMETRY3D

#endif
