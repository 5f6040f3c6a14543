// Byte images of uncompressed Windows BMP files, the one bitmap writer of
// the tools: the two files the viewer reads, 8 bits per pixel with a
// 256-entry grey palette, or 24 bits per pixel (blue, green, red), both
// bottom-up (positive height), with a BITMAPINFOHEADER, the image-size
// field set and rows padded to four bytes. The caller owns the returned
// bytes.
#pragma once

#include <cstddef>
#include <vector>

// pixels: width x height bytes, row 0 first (row 0 is the bottom row).
std::vector<unsigned char> greyBitmapFile(const unsigned char* pixels, int width, int height);
// pixels: width x height x 3 bytes, blue, green, red, row 0 first.
std::vector<unsigned char> colourBitmapFile(const unsigned char* pixels, int width, int height);
