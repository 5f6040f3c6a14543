// The small valid mesh text that the byte sweeps cut short and change one
// byte at a time (the input tests, and the check against the reader): two
// triangles sharing an edge, every section present, and normals that are
// not of unit length on purpose; and the quad's end that it shares with
// the check's square.
#pragma once

#include <string>

namespace testsupport {

// The texture coordinates and the two faces (sharing the edge from corner
// 1 to corner 3) of a quad whose four corners are the vertices before them,
// counter-clockwise: the end of kSmallMesh and of the check's square.
inline constexpr char kQuadUvsAndFaces[] =
    "UVCOORDS 4\n"
    "u v\n"
    "UV 0 0\n"
    "UV 1 0\n"
    "UV 1 1\n"
    "UV 0 1\n"
    "FACES 2\n"
    "a b c ta tb tc\n"
    "FACE 1 2 3 1 2 3\n"
    "FACE 1 3 4 1 3 4\n";

inline const std::string kSmallMesh = std::string("NAME quad\n"
                                                  "VERTICES 4\n"
                                                  "x y z nx ny nz\n"
                                                  "VERTEX 0 0 0 0 0 2\n"
                                                  "VERTEX 1 0 0 0 0 1\n"
                                                  "VERTEX 1 1 0 0 0 3\n"
                                                  "VERTEX 0 1 0 0 0 0\n") +
                                      kQuadUvsAndFaces;

}  // namespace testsupport
