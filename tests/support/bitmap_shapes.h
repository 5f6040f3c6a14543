// BMP files of any header shape for the tests and fuzz harnesses, odd ones
// included (fields that disagree with each other or with the pixels), and
// the little-endian fields they are made of. The caller owns the returned
// bytes. The tools' own writer of the two files the viewer reads is
// bmp_file.h.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The header fields of a bitmap file, written as given even where they
// disagree with each other or with the pixel data that follows.
struct BitmapShape {
    std::int32_t width = 0;
    std::int32_t height = 0;          // negative: rows stored top-down
    int bitsPerPixel = 24;
    std::uint32_t imageSize = 0;      // the image-size field; 0 leaves it to the rows
    std::uint32_t headerLength = 40;  // bytes between the 14-byte file header and the pixels
    std::uint32_t paletteEntries = 0; // grey colour table entries after the info header
};

// The file header, then a header block of shape.headerLength bytes: the
// 40-byte info header's fields as far as they fit (a shorter block keeps
// the first fields), the grey colour table as far as it fits, zeros after
// it; then pixelBytes zero bytes for the caller to fill. The size field is
// the file's own size and the pixel offset 14 + headerLength.
std::vector<unsigned char> bitmapFileOfShape(const BitmapShape& shape, std::size_t pixelBytes);

// Little-endian fields as BMP files store them: the low `bytes` bytes of
// value at `at`, and the value of `bytes` bytes read back (1 to 4).
void putLittleEndian(unsigned char* at, std::uint32_t value, int bytes);
std::uint32_t littleEndianAt(const unsigned char* at, int bytes);
