// Reads a Windows BMP file into two raw heap blocks: the header block (every
// byte between the 14-byte file header and the pixel data) and the pixel
// block (the pixel data exactly as stored). Nothing is converted.
// On success the caller owns both blocks and frees both with std::free.
#pragma once

// Returns the pixel block and stores the header block in *headerBlock.
// On any failure shows the error box "Could not load bmp file." once,
// frees everything it allocated, leaves *headerBlock alone and returns null.
unsigned char* loadBitmap(const char* fileName, unsigned char** headerBlock);
