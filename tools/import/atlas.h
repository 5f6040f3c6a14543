// The atlas: texture coordinates that give every point of a surface a
// texel of its own (atlas.cpp), and which face each texel of such a layout
// shows (atlas_texels.cpp), for painting a colour map from the body.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fur_mesh.h"
#include "surface.h"

// Lays the surface out in charts packed into one map (see atlas.cpp): each
// point of it gets a texel of its own, so that a colour map painted from
// the body shows no cut at the charts' borders. Sets mesh's texture
// coordinates, faceCharts and chartCount (its vertices and faces' vertex
// numbers must be set, in the surface's face order). False with *error
// when the charts cannot share one map.
bool atlasUvs(const Surface& surface, FurMesh* mesh, std::string* error);

// Which face each texel of an atlas layout shows: per texel (kMapPixels,
// stored row order), the face whose texture triangle holds the texel's
// centre or, for a texel of a chart's gutter, the nearest such face of the
// chart next to it; -1 for a texel no chart uses. border, when set, flags
// the texels within one of the edge of a chart's own texels.
std::vector<int32_t> locateTexels(const FurMesh& mesh, std::vector<char>* border = nullptr);
// The faces of a layout that meet a texel centre an earlier face holds.
std::vector<uint32_t> overlappingFaces(const FurMesh& mesh);
// The weights of the corners of face t at texel i's centre (beyond the
// face's triangle, for a gutter texel, they extend its plane).
void texelWeights(const FurMesh& mesh, int32_t face, int texel, double weights[3]);
