// The model's geometry made ready for shells: welded (positions that
// coincide share one vertex; welding closes no hole), its faces without
// area dropped, wound outward, and given smooth normals. Plain data in
// and out, owned by the caller.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh.h"
#include "orientation.h"
#include "scene_reader.h"

// A welded surface: one vertex per position, each corner
// naming its welded vertex and the vertex of the file it came from (for
// the file's own normals and uvs).
struct Surface {
    std::vector<float> positions;      // x, y, z per welded vertex
    std::vector<uint32_t> corners;     // welded vertex per corner, three per triangle
    std::vector<uint32_t> sources;     // file vertex per corner
    size_t weldedFrom = 0;             // file vertices the triangles used
    size_t degenerateDropped = 0;      // triangles with no area once welded
    size_t weldSlabs = 1;              // slabs of space the weld ran in side by side
};
// Welds positions closer than a millionth-scale of the model's size (see
// weldEpsilon) and drops triangles that are left without area. The weld
// runs in up to mostSlabs slabs side by side (0: as the processors allow),
// with the same result however many.
Surface weldSurface(const SceneMesh& scene, size_t mostSlabs = 0);
// The weld distance for a model whose bounding box has this diagonal.
double weldEpsilon(double diagonal);

// Drops the triangles without area (hasNoArea, measured against the
// diagonal of the box of the surface's positions); returns how many.
size_t dropDegenerateFaces(Surface* surface);

// Numbers the distinct file uvs at each welded vertex, per corner (from 0,
// in corner order); values, when set, receives the uv of each number.
std::vector<uint32_t> fileUvNumbers(const SceneMesh& scene, const Surface& surface, std::vector<TexCoord>* values);

// Turns the faces outwardOrientation (orientation.h) names (their corners and sources);
// returns how many. at, when given, receives the faces at each vertex
// (turning the faces leaves them theirs).
size_t orientSurface(Surface* surface, FacesAtVertex* at = nullptr);

// The angle-weighted average of the face normals around each welded
// vertex, unit length; a vertex where none can be formed gets the direction
// from the origin to it, or +Z at the origin.
// at lists the faces at each vertex (facesAtVertices of the corners).
std::vector<float> smoothNormals(const Surface& surface, const FacesAtVertex& at);

// Normalises n as the mesh reader does, until the reader would leave it
// as it is (mostly at once, sometimes after a second pass).
void settleNormal(float* n);
