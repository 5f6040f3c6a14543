// The bitmap writer: the 8-bit grey and 24-bit colour BMP files the viewer
// reads, header fields, palette and padded rows.
#include "bmp_file.h"

#include <cstdint>
#include <cstring>

namespace {
const std::size_t kFileHeaderSize = 14;
const std::size_t kInfoHeaderSize = 40;

// An image file the viewer reads: the headers, the grey palette of
// paletteEntries entries and the rows copied from pixels with their padding.
std::vector<unsigned char> bitmapFile(const unsigned char* pixels, int width, int height, int bitsPerPixel,
                                      std::uint32_t paletteEntries) {
    const std::size_t rowBytes = static_cast<std::size_t>(width) * (bitsPerPixel / 8);
    const std::size_t stride = (rowBytes + 3) / 4 * 4;
    const std::uint32_t imageSize = static_cast<std::uint32_t>(stride * height);
    const std::size_t pixelOffset = kFileHeaderSize + kInfoHeaderSize + 4 * paletteEntries;
    std::vector<unsigned char> file(pixelOffset + imageSize, 0);
    unsigned char* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    // Offset, value and size in bytes of each field: the file header's size
    // and pixel offset, then the info header's own size, the width, the
    // height (positive: bottom-up), one plane, the bits per pixel, no
    // compression, the image size, 72 dpi across and down, the palette's
    // entries.
    const struct {
        std::size_t at;
        std::uint32_t value;
        int bytes;
    } fields[] = {
        {2, static_cast<std::uint32_t>(file.size()), 4}, {10, static_cast<std::uint32_t>(pixelOffset), 4},
        {14, kInfoHeaderSize, 4}, {18, static_cast<std::uint32_t>(width), 4},
        {22, static_cast<std::uint32_t>(height), 4}, {26, 1, 2}, {28, static_cast<std::uint32_t>(bitsPerPixel), 2},
        {30, 0, 4}, {34, imageSize, 4}, {38, 2835, 4}, {42, 2835, 4}, {46, paletteEntries, 4},
    };
    for (const auto& field : fields)
        for (int k = 0; k < field.bytes; ++k) h[field.at + k] = static_cast<unsigned char>(field.value >> (8 * k));
    unsigned char* palette = h + kFileHeaderSize + kInfoHeaderSize;
    for (std::uint32_t i = 0; i < paletteEntries; ++i)
        palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<unsigned char>(i);
    for (int row = 0; row < height; ++row)
        std::memcpy(h + pixelOffset + row * stride, pixels + row * rowBytes, rowBytes);
    return file;
}
}  // namespace

std::vector<unsigned char> greyBitmapFile(const unsigned char* pixels, int width, int height) {
    return bitmapFile(pixels, width, height, 8, 256);
}

std::vector<unsigned char> colourBitmapFile(const unsigned char* pixels, int width, int height) {
    return bitmapFile(pixels, width, height, 24, 0);
}
