// A mesh as three plain arrays, the form the tools build and read meshes
// in: vertices (position and normal), texture coordinates, and per face
// three vertices then three texture coordinates, counted from 0. The
// caller owns the arrays; this only names them together.
#pragma once

#include <cstdint>
#include <vector>

#include "mesh.h"

struct MeshArrays {
    const std::vector<MeshVertex>& vertices;
    const std::vector<TexCoord>& texCoords;
    const std::vector<uint32_t>& faces;
};
