// Small BMP files built in the test, shared by the reader, layer texture
// and check tests: any header shape, with patterned pixel data. They are
// written with testsupport::writeFile.
#pragma once

#include "bitmap_shapes.h"

#include <cstddef>
#include <cstdint>
#include <vector>

namespace bmpfixture {

// The pattern the fixtures fill their pixel data with: byte k of a file's
// pixel data is pixelByte(k, seed).
inline unsigned char pixelByte(std::size_t k, unsigned seed) {
    return static_cast<unsigned char>((k * 7 + k / 251 + seed * 31 + 3) & 0xFF);
}

// A BMP file: the 14-byte file header, a header block of headerLength bytes
// (the info header's fields as far as they fit, then a grey colour table)
// and pixelBytes bytes of patterned pixel data.
inline std::vector<unsigned char> bmpFile(std::int32_t width, std::int32_t height, int bitsPerPixel,
                                          std::uint32_t imageSize, std::uint32_t headerLength,
                                          std::size_t pixelBytes, unsigned seed = 0) {
    const std::uint32_t paletteEntries = headerLength > 40 ? (headerLength - 40) / 4 : 0;
    std::vector<unsigned char> b = bitmapFileOfShape(
        {width, height, bitsPerPixel, imageSize, headerLength, paletteEntries}, pixelBytes);
    for (std::size_t k = 0; k < pixelBytes; ++k) b[14 + headerLength + k] = pixelByte(k, seed);
    return b;
}

// Sets the 4-byte field at `at` of a file.
inline void putU32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    putLittleEndian(b.data() + at, v, 4);
}

// The two map formats the layer builder takes, 512 x 512, image size 0.
inline std::vector<unsigned char> layerMap(unsigned seed) {
    return bmpFile(512, 512, 8, 0, 40 + 1024, 512 * 512, seed);
}
inline std::vector<unsigned char> colourMap(unsigned seed) {
    return bmpFile(512, 512, 24, 0, 40, 512 * 512 * 3, seed);
}

}  // namespace bmpfixture
