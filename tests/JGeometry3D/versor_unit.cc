// A second translation unit with its own copies of the unit vectors.

#include "JGeometry3D/JVersor3D.hh"

namespace JGEOMETRY3D {

const JVersor3D* getVersor3XOfOtherUnit() { return &JVersor3X_t; }

}  // namespace JGEOMETRY3D
