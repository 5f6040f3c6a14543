// The atlas: texture coordinates that give every point of a surface a
// texel of its own (atlas.cpp), for painting a colour map from the body,
// and the check that no chart folds onto itself (atlas_texels.cpp). Where
// each texel lies on the body is texel_surface.h's.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "fur_mesh.h"
#include "orientation.h"
#include "surface.h"

// Lays the surface out in charts packed into one map (see atlas.cpp): each
// point of it gets a texel of its own, so that a colour map painted from
// the body shows no cut at the charts' borders. Sets mesh's texture
// coordinates, faceCharts and chartCount (its vertices and faces' vertex
// numbers must be set, in the surface's face order). False with *error
// when the charts cannot share one map.
// at lists the faces at each of the surface's vertices (facesAtVertices).
bool atlasUvs(const Surface& surface, const FacesAtVertex& at, FurMesh* mesh, std::string* error);

// The faces of a layout that meet a texel centre an earlier face holds.
std::vector<uint32_t> overlappingFaces(const FurMesh& mesh);
