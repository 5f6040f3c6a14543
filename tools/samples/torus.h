// The sample mesh: a smooth, tilted torus with analytic unit normals and its
// own texture coordinates along the seams, and its text in the mesh text
// format (by the mesh writer) and as Wavefront OBJ. Plain data in, text
// out; the caller owns the TorusMesh it builds.
#pragma once

#include <string>
#include <vector>

struct TorusShape {
    double majorRadius;   // from the torus centre to the centre of the tube
    double minorRadius;   // of the tube
    double tiltDegrees;   // rotation about the X axis applied to the whole torus
    int majorSegments;    // steps around the ring (theta)
    int minorSegments;    // steps around the tube (phi)
    double uRange;        // u runs 0..uRange around the ring
    double vRange;        // v runs 0..vRange around the tube
};

struct TorusVertex {
    double x, y, z;
    double nx, ny, nz;
};

struct TorusUv {
    double u, v;
};

// Corner indices counted from 0: vertex[k] and uv[k] name corner k.
struct TorusFace {
    int vertex[3];
    int uv[3];
};

struct TorusMesh {
    std::vector<TorusVertex> vertices;  // majorSegments x minorSegments, shared across seams
    std::vector<TorusUv> uvs;           // (majorSegments + 1) x (minorSegments + 1)
    std::vector<TorusFace> faces;       // 2 x majorSegments x minorSegments, outward winding
};

// The torus of the default assets.
TorusShape defaultTorusShape();
// The default shape with segment counts giving about `triangles` triangles
// (exactly 2 x major x minor, major = 2 x minor, from 6 x 3 up to
// 20000 x 10000 segments).
TorusShape torusShapeForTriangles(long triangles);

TorusMesh buildTorus(const TorusShape& shape);

// The mesh as text in the viewer's mesh format (numbers from 1, with six
// decimals), or as OBJ with v, vt, vn and f a/ta/na.
std::string meshText(const TorusMesh& mesh, const char* name);
std::string objText(const TorusMesh& mesh);
