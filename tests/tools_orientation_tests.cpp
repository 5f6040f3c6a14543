// The import's winding pass on small shapes built here: each piece ends up
// wound one way throughout, a closed one outward (so its fur grows out of
// it), an open one as most of it was in the file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "orientation.h"
#include "scene_reader.h"
#include "surface.h"

namespace {

// A cube of side 2 centred on c, its twelve triangles wound outward
// (counter-clockwise seen from outside).
void addCube(SceneMesh* s, float cx, float cy, float cz) {
    const uint32_t base = static_cast<uint32_t>(s->positions.size() / 3);
    for (int i = 0; i < 8; ++i)
        s->positions.insert(s->positions.end(),
                            {cx + (i & 1 ? 1.f : -1.f), cy + (i & 2 ? 1.f : -1.f), cz + (i & 4 ? 1.f : -1.f)});
    const uint32_t quads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
    for (const auto& q : quads)
        s->triangles.insert(s->triangles.end(),
                            {base + q[0], base + q[1], base + q[2], base + q[0], base + q[2], base + q[3]});
}

// A square sheet in the plane z = 0 of four triangles, all facing +Z.
void addSheet(SceneMesh* s) {
    const uint32_t base = static_cast<uint32_t>(s->positions.size() / 3);
    s->positions.insert(s->positions.end(), {-1, -1, 0, 1, -1, 0, 1, 1, 0, -1, 1, 0, 0, 0, 0});
    const uint32_t tris[4][3] = {{0, 1, 4}, {1, 2, 4}, {2, 3, 4}, {3, 0, 4}};
    for (const auto& t : tris) s->triangles.insert(s->triangles.end(), {base + t[0], base + t[1], base + t[2]});
}

void reverse(SceneMesh* s, size_t triangle) { std::swap(s->triangles[triangle * 3 + 1], s->triangles[triangle * 3 + 2]); }

// The normal the winding gives to face t of the surface.
std::vector<double> windingNormal(const Surface& s, size_t t) {
    const float* p[3];
    for (int k = 0; k < 3; ++k) p[k] = &s.positions[size_t(s.corners[t * 3 + k]) * 3];
    const double e1[3] = {p[1][0] - p[0][0], p[1][1] - p[0][1], p[1][2] - p[0][2]};
    const double e2[3] = {p[2][0] - p[0][0], p[2][1] - p[0][1], p[2][2] - p[0][2]};
    return {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
}

// Faces whose winding normal points towards the centre (cx, cy, cz) of
// their cube: wound inward.
size_t inwardFaces(const Surface& s, size_t from, size_t to, const float c[3]) {
    size_t inward = 0;
    for (size_t t = from; t < to; ++t) {
        const std::vector<double> n = windingNormal(s, t);
        double d = 0;
        for (int a = 0; a < 3; ++a) {
            double mid = 0;
            for (int k = 0; k < 3; ++k) mid += s.positions[size_t(s.corners[t * 3 + k]) * 3 + a] / 3.0;
            d += n[a] * (mid - c[a]);
        }
        inward += d < 0;
    }
    return inward;
}

struct OrientCase {
    const char* what;
    SceneMesh scene;
    size_t turned;        // faces the pass turns
    size_t closedPieces;
    double sheetFacing;   // for a sheet: the sign its faces' z normal ends with (0: no sheet)
};

SceneMesh cubes(int count, std::vector<size_t> reversed) {
    SceneMesh s;
    for (int i = 0; i < count; ++i) addCube(&s, 4.f * i, 0, 0);
    for (size_t t : reversed) reverse(&s, t);
    return s;
}

SceneMesh sheet(std::vector<size_t> reversed) {
    SceneMesh s;
    addSheet(&s);
    for (size_t t : reversed) reverse(&s, t);
    return s;
}

TEST(ImportOrientation, EachPieceIsWoundOneWayAndClosedOnesOutward) {
    const std::vector<size_t> all = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    const std::vector<size_t> allButOne = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
    const std::vector<size_t> second = {12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23};
    SceneMesh backToBack;
    backToBack.positions = {0, 0, 0, 1, 0, 0, 0, 1, 0};
    backToBack.triangles = {0, 1, 2, 0, 2, 1};
    // The cube without its two top (+z) triangles, wound inward and outward.
    SceneMesh openIn = cubes(1, all), openOut = cubes(1, {});
    for (SceneMesh* box : {&openIn, &openOut}) box->triangles.erase(box->triangles.begin() + 6, box->triangles.begin() + 12);
    const OrientCase cases[] = {
        {"a cube wound outward is left alone", cubes(1, {}), 0, 1, 0},
        {"a cube wound inward is turned whole", cubes(1, all), 12, 1, 0},
        {"a cube with one triangle reversed: that one", cubes(1, {7}), 1, 1, 0},
        {"an inward cube with one triangle outward: the other eleven", cubes(1, allButOne), 11, 1, 0},
        {"two cubes, the second inward: only its faces", cubes(2, second), 12, 2, 0},
        {"an open sheet with one of four reversed keeps the three", sheet({2}), 1, 0, 1},
        {"an open sheet with three of four reversed keeps the three", sheet({0, 1, 3}), 1, 0, -1},
        {"two triangles back to back close up but enclose nothing: as in the file", backToBack, 0, 0, 0},
        {"a box without its top, wound inward: open, but facing its centre, so turned", openIn, 10, 0, 0},
        {"the same wound outward is left alone", openOut, 0, 0, 0},
    };
    for (const OrientCase& c : cases) {
        SCOPED_TRACE(c.what);
        Surface s = weldSurface(c.scene);
        const Orientation o = outwardOrientation(s.positions, s.corners);
        EXPECT_EQ(o.turned, c.turned);
        EXPECT_EQ(o.closedPieces, c.closedPieces);
        EXPECT_EQ(orientSurface(&s), c.turned);
        const size_t faces = s.corners.size() / 3;
        if (faces >= 10) {  // cubes, whole or open: none wound towards its centre
            for (size_t cube = 0; cube * 12 < faces; ++cube) {
                const float centre[3] = {4.f * cube, 0, 0};
                EXPECT_EQ(inwardFaces(s, cube * 12, std::min(faces, cube * 12 + 12), centre), 0u) << "cube " << cube;
            }
        }
        if (c.sheetFacing != 0) {
            for (size_t t = 0; t < faces; ++t) EXPECT_GT(windingNormal(s, t)[2] * c.sheetFacing, 0) << "face " << t;
        }
        // The pass is done once: a second finds nothing to turn.
        EXPECT_EQ(outwardOrientation(s.positions, s.corners).turned, 0u);
    }
}

// Turning a face swaps its corners and the file vertices they came from
// together, so that the file's uvs and normals stay with their corners.
TEST(ImportOrientation, TurnedCornersKeepTheirSources) {
    SceneMesh scene = cubes(1, {0});
    Surface s = weldSurface(scene);
    const Surface before = s;
    ASSERT_EQ(orientSurface(&s), 1u);
    EXPECT_EQ(s.corners[1], before.corners[2]);
    EXPECT_EQ(s.corners[2], before.corners[1]);
    for (size_t i = 0; i < s.corners.size(); ++i) {
        const float* welded = &s.positions[size_t(s.corners[i]) * 3];
        const float* file = &scene.positions[size_t(s.sources[i]) * 3];
        EXPECT_TRUE(welded[0] == file[0] && welded[1] == file[1] && welded[2] == file[2]) << "corner " << i;
    }
}

}  // namespace
