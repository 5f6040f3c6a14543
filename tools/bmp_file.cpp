/*
 * Builds complete uncompressed BMP files in memory and hands them to the file writer. The grey and
 * colour forms share one builder and differ in depth and palette. Row stride and pixel offset are
 * worked out first, since the buffer size, the header fields and the row copy depend on them.
 */
#include "tools/bmp_file.h"

#include <cstdio>
#include <cstring>

#include "tools/output.h"

static const int kFileHeaderSize = 14;
static const int kInfoHeaderSize = 40;

// Least significant byte first whatever the machine's own order, as BMP requires: 1078 in 4 bytes
// becomes 36 04 00 00 in hex.
static void putLittle(unsigned char* at, unsigned value, int bytes) {
    for (int k = 0; k < bytes; ++k) at[k] = static_cast<unsigned char>(value >> (8 * k));
}

// File header, info header and palette (paletteEntries x 4 bytes), then
// the rows copied from pixels with their padding.
static std::vector<unsigned char> bitmapFile(const unsigned char* pixels, int width, int height,
                                             int bitsPerPixel, int paletteEntries) {
    const int bytesPerPixel = bitsPerPixel / 8;
    const int rowBytes = width * bytesPerPixel;
    // BMP rows fill a multiple of 4 bytes: 5 pixels of 24 bits are 15 bytes and take 16, while 512
    // pixels take 1536 with no padding.
    const int stride = (rowBytes + 3) / 4 * 4;
    const unsigned pixelOffset = kFileHeaderSize + kInfoHeaderSize + 4u * paletteEntries;
    const unsigned imageSize = static_cast<unsigned>(stride) * height;
    // Zero filling covers what is not set below: the reserved header fields, the fourth byte of
    // palette entries and the row padding.
    std::vector<unsigned char> file(pixelOffset + imageSize, 0);
    unsigned char* h = file.data();
    h[0] = 'B';
    h[1] = 'M';
    putLittle(h + 2, pixelOffset + imageSize, 4);
    putLittle(h + 10, pixelOffset, 4);
    unsigned char* info = h + kFileHeaderSize;
    putLittle(info + 0, kInfoHeaderSize, 4);
    putLittle(info + 4, static_cast<unsigned>(width), 4);
    // A positive height means bottom-up rows, so the first row in pixels is the bottom of the
    // picture.
    putLittle(info + 8, static_cast<unsigned>(height), 4);
    putLittle(info + 12, 1, 2);             // planes
    putLittle(info + 14, bitsPerPixel, 2);
    putLittle(info + 16, 0, 4);             // no compression
    putLittle(info + 20, imageSize, 4);
    putLittle(info + 24, 2835, 4);          // 72 dpi
    putLittle(info + 28, 2835, 4);
    putLittle(info + 32, paletteEntries, 4);
    putLittle(info + 36, 0, 4);
    unsigned char* palette = info + kInfoHeaderSize;
    for (int i = 0; i < paletteEntries; ++i) {
        palette[4 * i] = palette[4 * i + 1] = palette[4 * i + 2] = static_cast<unsigned char>(i);
    }
    for (int row = 0; row < height; ++row)
        std::memcpy(h + pixelOffset + static_cast<size_t>(row) * stride,
                    pixels + static_cast<size_t>(row) * rowBytes, rowBytes);
    return file;
}

std::vector<unsigned char> greyBitmapFile(const unsigned char* pixels, int width, int height) {
    return bitmapFile(pixels, width, height, 8, 256);
}

// Pixels are copied unchanged, so the caller supplies them as blue, green, red.
std::vector<unsigned char> colourBitmapFile(const unsigned char* pixels, int width, int height) {
    return bitmapFile(pixels, width, height, 24, 0);
}

bool writeBytes(const std::string& path, const std::vector<unsigned char>& bytes) {
    std::string ignored;
    return writeFileWhole(path, bytes.data(), bytes.size(), &ignored);
}
