// Simplifying a welded surface to a number of triangles with meshoptimizer.
#pragma once

#include <cstddef>

#include "scene_reader.h"
#include "surface.h"

// Simplifies to at most maxTriangles triangles with meshoptimizer, keeping
// the shape as closely as it can and, when keepUvs, the seams of the file's
// uvs; the borders are kept too unless the target cannot be met with them
// in place, when they may move. Returns false when the target could only be
// met by the sloppy simplifier (shape kept less well); the surface is
// simplified either way.
bool simplifySurface(Surface* surface, const SceneMesh& scene, bool keepUvs, size_t maxTriangles);
