// BMP files of a given header shape, for the tests, and their
// little-endian fields.
#include "bitmap_shapes.h"

#include <algorithm>
#include <cstring>

namespace {
// Bytes in front of the header block. With a headerLength of 40 the pixels start at 14 + 40 = 54.
const std::size_t kFileHeaderSize = 14;
const std::size_t kInfoHeaderSize = 40;
}  // namespace

void putLittleEndian(unsigned char* at, std::uint32_t value, int bytes) {
    // Shifting keeps the byte order the same on any host: 54 in four bytes is stored as 36 00 00
    // 00 hex.
    for (int k = 0; k < bytes; ++k) at[k] = static_cast<unsigned char>(value >> (8 * k));
}

std::uint32_t littleEndianAt(const unsigned char* at, int bytes) {
    std::uint32_t value = 0;
    // Goes from the last byte to the first, so each step moves the more significant bytes up to
    // make room: 00 02 hex reads as 512.
    for (int k = bytes - 1; k >= 0; --k) value = value << 8 | at[k];
    return value;
}

std::vector<unsigned char> bitmapFileOfShape(const BitmapShape& shape, std::size_t pixelBytes) {
    const std::size_t pixelOffset = kFileHeaderSize + shape.headerLength;
    std::vector<unsigned char> file(pixelOffset + pixelBytes, 0);
    unsigned char* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    putLittleEndian(h + 2, static_cast<std::uint32_t>(file.size()), 4);
    putLittleEndian(h + 10, static_cast<std::uint32_t>(pixelOffset), 4);

    unsigned char info[kInfoHeaderSize] = {};
    putLittleEndian(info + 0, kInfoHeaderSize, 4);
    // The cast keeps the two's complement bits, so -512 is stored as 00 FE FF FF hex and reads
    // back negative through int32_t.
    putLittleEndian(info + 4, static_cast<std::uint32_t>(shape.width), 4);
    putLittleEndian(info + 8, static_cast<std::uint32_t>(shape.height), 4);
    putLittleEndian(info + 12, 1, 2);  // planes
    putLittleEndian(info + 14, static_cast<std::uint32_t>(shape.bitsPerPixel), 2);
    putLittleEndian(info + 16, 0, 4);  // no compression
    putLittleEndian(info + 20, shape.imageSize, 4);
    putLittleEndian(info + 24, 2835, 4);  // 72 dpi
    putLittleEndian(info + 28, 2835, 4);
    putLittleEndian(info + 32, shape.paletteEntries, 4);
    // The fields are built aside and cut to length here, so a short header block never runs into
    // the pixels. A headerLength of 24 ends just after imageSize.
    std::memcpy(h + kFileHeaderSize, info, std::min<std::size_t>(kInfoHeaderSize, shape.headerLength));

    unsigned char* palette = h + kFileHeaderSize + kInfoHeaderSize;
    // Compared before subtracting because the lengths are unsigned: 24 - 40 would wrap to a huge
    // room.
    const std::size_t paletteRoom = shape.headerLength > kInfoHeaderSize ? shape.headerLength - kInfoHeaderSize : 0;
    const std::size_t entries = std::min<std::size_t>(shape.paletteEntries, paletteRoom / 4);
    for (std::size_t i = 0; i < entries; ++i) {
        // The fourth byte of each entry stays zero from the vector's fill.
        palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<unsigned char>(i);
    }
    return file;
}
