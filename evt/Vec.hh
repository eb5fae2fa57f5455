#ifndef EVT_VEC_HH
#define EVT_VEC_HH

#include "Rtypes.h"

/**
 * Three-vector of the event data format.
 */
struct Vec {
  double x = 0.0;
  double y = 0.0;
  double z = 0.0;

  Vec() = default;
  Vec(double x_, double y_, double z_) : x(x_), y(y_), z(z_) {}

  ClassDefNV(Vec, 1)
};

#endif
