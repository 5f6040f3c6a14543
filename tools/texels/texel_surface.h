// Where each texel of the fur maps lies on a mesh's surface, found as the
// viewer's frame samples the maps: every face drawn into the map at its
// texture coordinates times kTexCoordScale, the map repeating in both
// directions. A layout in which every texel lies at one place of the body
// (an atlas, as the import lays out) can carry a coat painted on the body;
// one whose texels are shared by several places (the sample torus, whose
// map repeats round it) can only carry a coat that tiles. Plain functions
// on plain data: the caller owns the mesh and what is returned.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

#include "mesh_arrays.h"

// The texels of the map on a mesh, kMapPixels entries each, in stored row
// order (row 0 first).
struct TexelSurface {
    // The face that holds the texel's centre, or, for a texel of the gutter
    // round a piece (within two texels of it), the nearest such face, whose
    // plane carries the surface on past its edge; -1 for a texel no face uses.
    std::vector<int32_t> face;
    // The weights of face's three corners at the texel's centre (beyond the
    // face's triangle for a gutter texel, they extend its plane); 3 per texel.
    std::vector<double> weights;
    // The piece of the layout face belongs to (faces joined through corners
    // at one texture coordinate), named by the lowest number of the texture
    // coordinates its faces use; -1 with face.
    std::vector<int32_t> piece;
    // 1 for the texels within one of a change between one piece's own texels
    // and anything else: a filtered read at a piece's edge takes them in.
    std::vector<char> border;
    size_t usedTexels = 0;    // texels whose centre some face holds
    size_t sharedTexels = 0;  // of those, the texels that several places of the body share
    bool oversized = false;   // some face spans more than the whole map, so repeats on itself
};

// Finds the texels of mesh (faces counted from 0: three vertices, then
// three texture coordinates; every number in range). Faces without area in
// the map, or with coordinates that are not finite or lie more than 2^24
// texels out (where a float no longer tells texels apart), hold no texel.
TexelSurface locateTexels(const MeshArrays& mesh);

// Whether every texel lies at one place of the body: no face repeats on
// itself and at most one used texel in a thousand (what rounding at a
// seam may share) is shared by several places.
bool eachTexelOnePlace(const TexelSurface& surface);

// The surface at a texel that a face holds: its point, its unit normal (the
// corners' normals blended; +Z where they cancel), and how far the point
// moves on the face's plane for one texel to the right (+x, the way u
// grows) and one texel up the rows (+y, the way v grows), in model units.
struct TexelFrame {
    double point[3];
    double normal[3];
    double perTexelX[3], perTexelY[3];
};
// The frame at texel (kMapPixels > texel >= 0); false for one no face uses.
bool texelFrame(const MeshArrays& mesh, const TexelSurface& surface, int texel, TexelFrame* frame);
// The frame's point and normal alone, for the many texels that need no
// more (the coat painted at each one).
bool texelPoint(const MeshArrays& mesh, const TexelSurface& surface, int texel, double point[3], double normal[3]);
