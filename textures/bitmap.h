// Reads a Windows BMP file into two raw heap blocks: the header block (every
// byte between the 14-byte file header and the pixel data) and the pixel
// block (the pixel data exactly as stored). Nothing is converted, and
// nothing is shown: a failure is said in the report, for the caller to
// tell its own way. On success the caller owns both blocks and frees both
// with std::free.
#pragma once

#include <cstddef>
#include <cstdint>

// What a successful load found: the two block lengths and the info-header
// fields that sized the pixel block (as stored, whether or not they were used).
struct BitmapLayout {
    std::size_t headerLength;
    std::size_t pixelLength;
    int width;
    int height;  // negative for a top-down bitmap
    int bitsPerPixel;
};

// Why a load failed, one value per test the reader makes, in the order it
// makes them.
enum class BitmapFault {
    none,            // the load succeeded
    cannotOpen,      // the file cannot be opened (missing, no access, a folder: openError EISDIR)
    notRegularFile,  // a FIFO, device or socket (fileType says which): never read, so never waited on
    noFileHeader,    // shorter than the 14-byte file header
    notBitmap,       // the first two bytes are not "BM"
    headerTooShort,  // pixel offset below 38: no room for the info-header fields read
    endsInHeader,    // the file ends before the pixel offset
    badPixelLength,  // the pixel length the header gives is negative or above 2^31 - 1
    endsInPixels,    // the file ends before the pixel length's bytes of pixel data
    outOfMemory,     // a block could not be allocated
};

// Everything one load found out, success or failure. Fields the load did
// not get to keep the values noted.
struct BitmapReport {
    BitmapFault fault;
    int openError;              // errno of a failed open, else 0
    std::uint32_t fileType;     // notRegularFile: the file's type bits of st_mode (S_IFIFO, S_IFCHR, ...)
    std::int64_t fileLength;    // bytes in the file; -1 before it is known
    std::uint16_t type;         // the file header's first two bytes; set from notBitmap on
    std::int64_t pixelOffset;   // from the file header, signed as read; set from headerTooShort on
    std::int64_t pixelLength;   // from the info header; -1 before it is worked out
    bool haveFields;            // layout's width, height and depth were read
    BitmapLayout layout;        // lengths set on success only
};

// Reads fileName into the two blocks and shows nothing: returns the pixel
// block and stores the header block in *headerBlock, or on any failure
// frees everything it allocated, leaves *headerBlock alone and returns
// null. Only a regular file is read: a FIFO or a device is refused before
// anything waits on it. *report is filled on success and on failure alike.
unsigned char* readBitmap(const char* fileName, unsigned char** headerBlock, BitmapReport* report);
