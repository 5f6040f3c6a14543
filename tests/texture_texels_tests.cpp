// Texel assembly without GL: which colour-map and layer-map bytes land in
// which byte of the RGBA work buffer, and where the first and last stored
// pixels end up.
#include "layer_texture.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// One pixel of both maps and the texel it must become.
struct TexelCase {
    const char* what;
    std::size_t pixel;  // pixel number: stored row pixel / 512, column pixel % 512
    unsigned char blue, green, red, alpha;
    unsigned char expected[4];  // red, green, blue, alpha in the work buffer
};

const TexelCase kTexelCases[] = {
    {"bytes 10, 20, 30 (blue, green, red), layer 200: channels swapped to RGBA", 0, 10, 20, 30,
     200, {30, 20, 10, 200}},
    {"layer byte 0: fully transparent whatever the colour", 1, 255, 255, 255, 0, {255, 255, 255, 0}},
    {"layer byte 255: fully opaque", 2, 1, 2, 3, 255, {3, 2, 1, 255}},
    {"last pixel of the first stored row: s = 1, t = 0", 511, 40, 50, 60, 70, {60, 50, 40, 70}},
    {"first pixel of the second stored row starts texture row 1", 512, 7, 8, 9, 10, {9, 8, 7, 10}},
    {"last stored pixel: the texel at the top right", kMapPixels - 1, 90, 100, 110, 120,
     {110, 100, 90, 120}},
};

TEST(TexelAssembly, EachPixelLandsInItsTexel) {
    std::vector<unsigned char> colour(kMapPixels * 3, 0);
    std::vector<unsigned char> layer(kMapPixels, 0);
    for (const TexelCase& c : kTexelCases) {
        colour[3 * c.pixel] = c.blue;
        colour[3 * c.pixel + 1] = c.green;
        colour[3 * c.pixel + 2] = c.red;
        layer[c.pixel] = c.alpha;
    }
    std::vector<unsigned char> texels(kMapPixels * 4, 0xEE);
    assembleLayerTexels(colour.data(), layer.data(), texels.data());
    for (const TexelCase& c : kTexelCases) {
        SCOPED_TRACE(c.what);
        const unsigned char* t = &texels[4 * c.pixel];
        EXPECT_EQ(t[0], c.expected[0]) << "red";
        EXPECT_EQ(t[1], c.expected[1]) << "green";
        EXPECT_EQ(t[2], c.expected[2]) << "blue";
        EXPECT_EQ(t[3], c.expected[3]) << "alpha";
    }
    // Every other texel comes from all-zero pixels: no byte of the buffer is left unwritten.
    std::size_t unwritten = 0;
    for (unsigned char b : texels) unwritten += (b == 0xEE);
    EXPECT_EQ(unwritten, 0u);
}

}  // namespace
