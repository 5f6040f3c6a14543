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

TEST(TexelSurface, FacesMeetingAtOneCornerAreOnePieceHoweverTheirCornersAreListed) {
    // Two triangles of the map that touch at one corner only (a fan's
    // blades), in texels (u, v times 1024): A (51, 51), B (205, 51),
    // C (51, 205) and B, D (358, 51), E (205, 205). Where the second one's
    // corner is B's own coordinate or one of B's value, one piece; moved
    // off B, two.
    struct Case {
        const char* what;
        std::vector<TexCoord> texCoords;
        std::vector<uint32_t> uvs;  // the two faces' coordinates, three each
        bool onePiece;
    };
    const TexCoord a{0.05f, 0.05f}, b{0.2f, 0.05f}, c{0.05f, 0.2f}, d{0.35f, 0.05f}, e{0.2f, 0.2f};
    const TexCoord offB{0.21f, 0.05f}, offD{0.36f, 0.05f}, offE{0.21f, 0.2f};
    const Case cases[] = {
        {"one coordinate, the first face listing it between two others", {c, b, a, d, e}, {2, 1, 0, 1, 3, 4}, true},
        {"one coordinate, in face order", {a, b, c, d, e}, {0, 1, 2, 1, 3, 4}, true},
        {"two coordinates of one value", {a, b, c, b, d, e}, {0, 1, 2, 3, 4, 5}, true},
        {"apart", {a, b, c, offB, offD, offE}, {0, 1, 2, 3, 4, 5}, false},
    };
    const std::vector<MeshVertex> vertices = {{0, 0, 0, 0, 0, 1}, {1, 0, 0, 0, 0, 1}, {0, 1, 0, 0, 0, 1},
                                              {2, 0, 0, 0, 0, 1}, {3, 0, 0, 0, 0, 1}, {2, 1, 0, 0, 0, 1}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.what);
        const std::vector<uint32_t> faces = {0, 1, 2, k.uvs[0], k.uvs[1], k.uvs[2],
                                             3, 4, 5, k.uvs[3], k.uvs[4], k.uvs[5]};
        const TexelSurface s = locateTexels(MeshArrays{vertices, k.texCoords, faces});
        const int inFirst = 80 * kMapSize + 80, inSecond = 80 * kMapSize + 240;
        ASSERT_EQ(s.face[inFirst], 0);
        ASSERT_EQ(s.face[inSecond], 1);
        EXPECT_GE(s.piece[inFirst], 0);
        EXPECT_GE(s.piece[inSecond], 0);
        EXPECT_EQ(s.piece[inFirst] == s.piece[inSecond], k.onePiece);
    }
}

}  // namespace
