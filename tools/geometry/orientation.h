// Which way each face of a triangle mesh should be wound so that its fur
// grows out of it: plain arrays in, plain data out, owned by the caller.
// Used by the import, which turns the faces, and by the check, which
// reports normals that point inward.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// Which faces of a welded surface to turn (swap two corners of) so that
// each piece, the faces joined across edges that exactly two faces share,
// is wound one way throughout: a closed piece so that it encloses a
// positive volume (outward); an open one whose faces, seen from the model's
// centre, mostly face away from it or mostly towards it (a body with holes)
// so that they face away; any other open one (a sheet) the way most of its
// area is wound in the file.
struct Orientation {
    std::vector<char> turn;    // per face: 1 to turn it
    std::vector<char> closed;  // per face: its piece is closed and encloses a volume
    size_t turned = 0;         // faces to turn
    size_t pieces = 0;
    size_t closedPieces = 0;
};
// positions holds x, y, z per vertex; corners three vertex numbers per
// face, distinct within a face, one number per position (welded).
Orientation outwardOrientation(const std::vector<float>& positions, const std::vector<uint32_t>& corners);

// The faces at each vertex of a surface, one list per vertex in face order
// (a face that names a vertex twice is in its list twice). Turning faces
// (swapping two of their corners) leaves the lists as they are.
struct FacesAtVertex {
    std::vector<uint32_t> first;  // per vertex, where its list starts; one more entry ends the last
    std::vector<uint32_t> faces;
};
// The lists for `vertices` vertices and the faces of corners (three vertex
// numbers per face), found side by side.
FacesAtVertex facesAtVertices(size_t vertices, const std::vector<uint32_t>& corners);

// outwardOrientation that leaves the faces at each vertex, which it lists
// on the way, in *at.
Orientation outwardOrientation(const std::vector<float>& positions, const std::vector<uint32_t>& corners,
                               FacesAtVertex* at);
