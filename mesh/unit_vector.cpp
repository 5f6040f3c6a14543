// Scaling a normal to unit length, for the mesh reader and for the tools
// that make normals the way it reads them. A file of its own so that the
// reader and the Mesh object (which calls the reader) do not call each
// other.
#include <cmath>

#include "mesh.h"

void normalizeVector(float* v) {
    double x = v[0], y = v[1], z = v[2];
    double length = std::sqrt(x * x + y * y + z * z);
    if (length == 0.0 || std::isnan(length)) length = 1.0;
    v[0] = static_cast<float>(x / length);
    v[1] = static_cast<float>(y / length);
    v[2] = static_cast<float>(z / length);
}
