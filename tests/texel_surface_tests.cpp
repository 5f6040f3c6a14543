// Checks where the texels of the map land on a mesh, on meshes of a few
// faces written here: a square laid once in the map gives each texel one
// place and the frame that place has there; laid so that the frame's
// doubled coordinates repeat it, every texel is shared; a face larger than
// the map, and coordinates that are not finite or are far out, are told
// apart without hanging or reading out of range.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "texel_surface.h"
#include "viewer_facts.h"

namespace {

// A square of side 10 in the z = 0 plane facing +Z, as two faces, its
// corners at the given texture coordinates (counter-clockwise from (0, 0)).
struct Square {
    std::vector<MeshVertex> vertices = {{0, 0, 0, 0, 0, 1}, {10, 0, 0, 0, 0, 1}, {10, 10, 0, 0, 0, 1}, {0, 10, 0, 0, 0, 1}};
    std::vector<TexCoord> texCoords;
    std::vector<uint32_t> faces = {0, 1, 2, 0, 1, 2, 0, 2, 3, 0, 2, 3};
    explicit Square(float lo, float hi) : texCoords{{lo, lo}, {hi, lo}, {hi, hi}, {lo, hi}} {}
    // A second square 20 units along x laid on the same texels.
    void twin() {
        for (int k = 0; k < 4; ++k) {
            MeshVertex v = vertices[k];
            v.x += 20;
            vertices.push_back(v);
        }
        for (uint32_t n : {4u, 5u, 6u, 0u, 1u, 2u, 4u, 6u, 7u, 0u, 2u, 3u}) faces.push_back(n);
    }
    MeshArrays mesh() const { return {vertices, texCoords, faces}; }
};

TEST(TexelSurface, ALayoutOnceInTheMapGivesEachTexelOnePlaceAndItsFrame) {
    // u and v over 0 .. 0.25: a quarter of the range the map covers once
    // (the frame doubles them), so 256 x 256 texels, 10 / 256 units each.
    const Square square(0, 0.25f);
    const TexelSurface s = locateTexels(square.mesh());
    EXPECT_EQ(s.usedTexels, 256u * 256u);
    EXPECT_EQ(s.sharedTexels, 0u);
    EXPECT_TRUE(eachTexelOnePlace(s));
    TexelFrame f{};
    ASSERT_TRUE(texelFrame(square.mesh(), s, 100 * kMapSize + 30, &f));
    EXPECT_NEAR(f.point[0], 30.5 * 10 / 256, 1e-6);
    EXPECT_NEAR(f.point[1], 100.5 * 10 / 256, 1e-6);
    EXPECT_NEAR(f.normal[2], 1, 1e-12);
    EXPECT_NEAR(f.perTexelX[0], 10.0 / 256, 1e-9);
    EXPECT_NEAR(f.perTexelY[1], 10.0 / 256, 1e-9);
    EXPECT_NEAR(f.perTexelX[1], 0, 1e-9);
    // The gutter two texels round the square carries its plane on; the
    // texels beyond it hold nothing.
    EXPECT_TRUE(texelFrame(square.mesh(), s, 100 * kMapSize + 257, &f));
    EXPECT_NEAR(f.point[0], 257.5 * 10 / 256, 1e-6);
    EXPECT_FALSE(texelFrame(square.mesh(), s, 100 * kMapSize + 300, &f));
    EXPECT_EQ(s.piece[100 * kMapSize + 30], 0);
    EXPECT_EQ(s.border[100 * kMapSize + 30], 0);
    EXPECT_EQ(s.border[100 * kMapSize + 255], 1);
}

TEST(TexelSurface, LayoutsThatRepeatOrCannotBeDrawnAreToldApart) {
    struct Case {
        const char* what;
        float lo, hi;
        bool twin;  // a second place of the body on the same texels
        bool onePlace, oversized;
        size_t used, shared;
    };
    const float inf = std::numeric_limits<float>::infinity(), nan = std::numeric_limits<float>::quiet_NaN();
    const Case cases[] = {
        {"two places on the same texels", 0, 0.25f, true, false, false, 256u * 256u, 256u * 256u},
        // 0 .. 1, doubled, spans the map twice: one face repeats on itself.
        {"a face larger than the map", 0, 1, false, false, true, 0, 0},
        {"not finite", 0, inf, false, false, false, 0, 0},
        {"not a number", nan, 0.25f, false, false, false, 0, 0},
        {"far out", 1e9f, 1e9f + 0.25f, false, false, false, 0, 0},
        // The first square moved by three whole repeats: wrapped alike.
        {"once, three repeats on", 1.5f, 1.75f, false, true, false, 256u * 256u, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Square square(c.lo, c.hi);
        if (c.twin) square.twin();
        const TexelSurface s = locateTexels(square.mesh());
        EXPECT_EQ(eachTexelOnePlace(s), c.onePlace);
        EXPECT_EQ(s.oversized, c.oversized);
        EXPECT_EQ(s.usedTexels, c.used);
        EXPECT_EQ(s.sharedTexels, c.shared);
    }
}

}  // namespace
