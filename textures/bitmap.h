// Reads a Windows BMP file into two raw heap blocks: the header block (every
// byte between the 14-byte file header and the pixel data) and the pixel
// block (the pixel data exactly as stored). Nothing is converted.
// On success the caller owns both blocks and frees both with std::free.
#pragma once

#include <cstddef>

// Returns the pixel block and stores the header block in *headerBlock.
// On any failure shows the error box "Could not load bmp file." once,
// frees everything it allocated, leaves *headerBlock alone and returns null.
unsigned char* loadBitmap(const char* fileName, unsigned char** headerBlock);

// What a successful load found: the two block lengths and the info-header
// fields that sized the pixel block (as stored, whether or not they were used).
struct BitmapLayout {
    std::size_t headerLength;
    std::size_t pixelLength;
    int width;
    int height;  // negative for a top-down bitmap
    int bitsPerPixel;
};

// Same as loadBitmap, and on success also fills *layout when it is not null.
// On failure *layout is left alone as well.
unsigned char* loadBitmapWithLayout(const char* fileName, unsigned char** headerBlock,
                                    BitmapLayout* layout);

// Shows the bitmap error box ("Could not load bmp file.", title "Error") and
// returns once it is dismissed. For callers that reject a bitmap that loaded.
void reportBitmapError();
