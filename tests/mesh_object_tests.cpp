// Checks the GL-free side of Mesh: normalizeVector and extrude (double
// arithmetic rounded once, bounds untouched), and that a mesh never drawn
// keeps no display list and is destroyed cleanly.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "mesh.h"
#include "mesh_fixture.h"

namespace {

TEST(MeshObject, NormalizeVector) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        const char* what;
        float in[3];
        float out[3];
    };
    const Case cases[] = {
        {"(0, 0, 5) along z", {0, 0, 5}, {0, 0, 1}},
        {"(3, 4, 0) over length 5", {3, 4, 0}, {0.6f, 0.8f, 0}},
        {"a zero vector stays zero", {0, 0, 0}, {0, 0, 0}},
        {"already unit length", {0, -1, 0}, {0, -1, 0}},
        // (1, 1, 1) / sqrt 3 in double is 0.57735026918962584, nearest float 0.577350259.
        {"rounded once from double", {1, 1, 1}, {0.577350259f, 0.577350259f, 0.577350259f}},
        // Squares are formed in double, so 1e30 does not overflow.
        {"large components", {1e30f, 0, 0}, {1, 0, 0}},
    };
    for (const Case& c : cases) {
        float v[3] = {c.in[0], c.in[1], c.in[2]};
        normalizeVector(v);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(v[i], c.out[i]) << c.what << ", component " << i;
    }
    // A NaN length is taken as 1: the components are divided by 1.
    float v[3] = {nan, 2, 0};
    normalizeVector(v);
    EXPECT_TRUE(std::isnan(v[0]));
    EXPECT_EQ(v[1], 2.0f);
}

const std::string kTwoVertices = meshtest::lines({
    "NAME pair", "VERTICES 2", "-", "VERTEX 1 2 3 0 0 4", "VERTEX -1 0 0 0 0 0",
    "UVCOORDS 0", "-", "FACES 0", "-",
});

TEST(MeshObject, ExtrudeMovesAlongUnitNormals) {
    meshtest::Loaded l;
    meshtest::loadText(l, kTwoVertices);
    ASSERT_EQ(l.result, 0);
    Mesh& m = l.mesh;
    m.extrude(0.5f);
    m.extrude(1.0f);
    // Normal (0, 0, 4) is stored as (0, 0, 1): z moves 0.5 + 1.0 = 1.5 from 3.
    EXPECT_EQ(m.vertices[0].x, 1.0f);
    EXPECT_EQ(m.vertices[0].y, 2.0f);
    EXPECT_EQ(m.vertices[0].z, 4.5f);
    EXPECT_EQ(m.vertices[0].nz, 1.0f);
    // A zero normal does not move.
    EXPECT_EQ(m.vertices[1].x, -1.0f);
    EXPECT_EQ(m.vertices[1].z, 0.0f);
    // Bounds and centre stay as loaded: x -1..1, y 0..2, z 0..3.
    EXPECT_EQ(m.boundsMax[2], 3.0f);
    EXPECT_EQ(m.centre[2], 1.5f);
    EXPECT_EQ(m.displayList, -1);
}

// x + offset * nx is formed in double and rounded once. With y = 0.001f,
// ny = 0.8f (from the normal (3, 4, 0)) and offset 1.5: in double
// 0.0010000000475 + 1.2000000179 = 1.2010000179, nearest float 1.20099998;
// float arithmetic would round the product first and land on 1.20100009.
TEST(MeshObject, ExtrudeRoundsOnce) {
    meshtest::Loaded l;
    meshtest::loadText(l, meshtest::lines({"NAME r", "VERTICES 1", "-", "VERTEX 0 0.001 0 3 4 0",
                                           "UVCOORDS 0", "-", "FACES 0", "-"}));
    ASSERT_EQ(l.result, 0);
    l.mesh.extrude(1.5f);
    EXPECT_EQ(l.mesh.vertices[0].y, 1.20099998f);
}

TEST(MeshObject, EmptyOrNegativeCountExtrudesNothing) {
    for (const char* count : {"0", "-3"}) {
        meshtest::Loaded l;
        meshtest::loadText(l, std::string("NAME e\nVERTICES ") + count + "\n-\nUVCOORDS 0\n-\nFACES 0\n-\n");
        EXPECT_EQ(l.result, 0);
        EXPECT_EQ(l.mesh.vertices, nullptr);
        l.mesh.extrude(2.5f);  // must not touch the (absent) array
    }
}

TEST(MeshObject, UnloadableMeshHasDefinedPivot) {
    Mesh m("/nonexistent/velunda/testobj.msh");
    EXPECT_EQ(m.vertexCount, 0);
    EXPECT_EQ(m.faceCount, 0);
    EXPECT_EQ(m.displayList, -1);
    EXPECT_STREQ(m.name, "");
    for (int axis = 0; axis < 3; ++axis) EXPECT_EQ(m.centre[axis], 0.0f);
    m.extrude(1.0f);
}

}  // namespace
