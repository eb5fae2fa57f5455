#ifndef JGEOMETRY3D_JVECTOR3D_HH
#define JGEOMETRY3D_JVECTOR3D_HH

namespace JGEOMETRY3D {

/**
 * Vector of three doubles (x, y, z).
 */
class JVector3D {
public:
  constexpr JVector3D() : x(0.0), y(0.0), z(0.0) {}

  constexpr JVector3D(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

  constexpr double getX() const { return x; }
  constexpr double getY() const { return y; }
  constexpr double getZ() const { return z; }

protected:
  double x;
  double y;
  double z;
};

/// Axis vectors; each module that includes this header has its own copy.
static const JVector3D JVector3X_t(1, 0, 0);
static const JVector3D JVector3Y_t(0, 1, 0);
static const JVector3D JVector3Z_t(0, 0, 1);

}  // namespace JGEOMETRY3D

#endif
