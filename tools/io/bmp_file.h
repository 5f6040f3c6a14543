// Byte images of uncompressed Windows BMP files, the one bitmap writer of
// the project (the tools and the tests share it). The two files the viewer
// reads: 8 bits per pixel with a 256-entry grey palette, or 24 bits per
// pixel (blue, green, red), both bottom-up (positive height), with a
// BITMAPINFOHEADER, the image-size field set and rows padded to four bytes.
// For tests, a file of any shape, odd ones included (see BitmapShape).
// The caller owns the returned bytes.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// pixels: width x height bytes, row 0 first (row 0 is the bottom row).
std::vector<unsigned char> greyBitmapFile(const unsigned char* pixels, int width, int height);
// pixels: width x height x 3 bytes, blue, green, red, row 0 first.
std::vector<unsigned char> colourBitmapFile(const unsigned char* pixels, int width, int height);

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
