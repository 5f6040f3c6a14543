// The BMP reader: file header, header block, pixel block, read strictly
// front to back. Lengths
// are worked out in 64 bits so that no field value can overflow; anything
// outside a signed 32-bit length is a failure.
#include "bitmap.h"
#include "system_io.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

constexpr std::size_t kFileHeaderLength = 14;
constexpr std::uint16_t kBitmapType = 0x4D42;  // "BM", little-endian
// The info-header fields read below end with the image size at block offset 20..23.
constexpr std::int64_t kFieldsLength = 24;
constexpr std::int64_t kMaxLength = INT32_MAX;

// One load in progress: the open file, what has been allocated so far, how
// many bytes the file still holds (-1 when its size is not known) and what
// the caller is told about it.
struct Load {
    std::FILE* file;
    unsigned char* headerBlock;
    unsigned char* pixelBlock;
    std::int64_t remaining;
    BitmapReport report;
};

std::uint32_t readU32(const unsigned char* p) {
    return static_cast<std::uint32_t>(p[0]) | static_cast<std::uint32_t>(p[1]) << 8 |
           static_cast<std::uint32_t>(p[2]) << 16 | static_cast<std::uint32_t>(p[3]) << 24;
}

std::int64_t readS32(const unsigned char* p) {
    const std::uint32_t u = readU32(p);
    return u <= 0x7FFFFFFFu ? static_cast<std::int64_t>(u)
                            : static_cast<std::int64_t>(u) - (std::int64_t{1} << 32);
}

std::uint16_t readU16(const unsigned char* p) {
    return static_cast<std::uint16_t>(p[0] | p[1] << 8);
}

// Closes the file, frees every block and notes the fault; always yields null.
unsigned char* failLoad(Load& load, BitmapFault fault) {
    load.report.fault = fault;
    if (load.file != nullptr) std::fclose(load.file);
    std::free(load.headerBlock);
    std::free(load.pixelBlock);
    return nullptr;
}

// Opens fileName for reading, without waiting (a FIFO with no writer would
// hold the open up), and keeps it only when it is a regular file: a FIFO
// or a device may never deliver or never end. On success load.file is set
// and load.remaining is the file's length; false with the fault otherwise.
bool openBitmapFile(Load& load, const char* fileName, BitmapFault* fault) {
    *fault = BitmapFault::cannotOpen;
    struct stat info;
    const int fd = openRegularFile(AT_FDCWD, fileName, 0, &info);
    if (fd < 0) {
        load.report.openError = info.st_mode == 0 ? errno : S_ISDIR(info.st_mode) ? EISDIR : 0;
        if (info.st_mode != 0 && !S_ISDIR(info.st_mode)) {
            *fault = BitmapFault::notRegularFile;
            load.report.fileType = static_cast<std::uint32_t>(info.st_mode & S_IFMT);
        }
        return false;
    }
    load.file = fdopen(fd, "rb");
    if (load.file == nullptr) {
        load.report.openError = errno;
        ::close(fd);
        return false;
    }
    load.remaining = static_cast<std::int64_t>(info.st_size);
    load.report.fileLength = load.remaining;
    return true;
}

// Allocates and fills a block of length bytes from the file's current position.
// A block is never larger than what the file has left, so a bogus length
// fails here without a huge allocation; a zero-length block is still a block.
// On failure *fault says whether the file ran out or the memory did.
unsigned char* readBlock(Load& load, std::int64_t length, BitmapFault endsEarly, BitmapFault* fault) {
    *fault = endsEarly;
    if (load.remaining >= 0 && length > load.remaining) return nullptr;
    const std::size_t size = static_cast<std::size_t>(length);
    unsigned char* block = static_cast<unsigned char*>(std::malloc(size > 0 ? size : 1));
    if (block == nullptr) {
        *fault = BitmapFault::outOfMemory;
        return nullptr;
    }
    if (std::fread(block, 1, size, load.file) != size) {
        std::free(block);
        return nullptr;
    }
    if (load.remaining >= 0) load.remaining -= length;
    return block;
}

// Pixel-block length from the header block: the image size, or when that is
// 0, |height| rows of (bits per pixel x width) bits rounded up to whole bytes,
// with no row padding. Returns -1 when the length is negative or too large.
std::int64_t pixelLengthOf(const unsigned char* header) {
    const std::uint32_t imageSize = readU32(header + 20);
    if (imageSize != 0) return imageSize > kMaxLength ? -1 : static_cast<std::int64_t>(imageSize);
    const std::int64_t width = readS32(header + 4);
    const std::int64_t height = readS32(header + 8);
    const std::int64_t bits = readU16(header + 14);
    const std::int64_t rows = height < 0 ? -height : height;
    const std::int64_t rowBytes = (bits * width + 7) / 8;  // truncates toward zero
    if (rowBytes < 0) return rows == 0 ? 0 : -1;
    if (rowBytes > 0 && rows > kMaxLength / rowBytes) return -1;
    return rows * rowBytes;
}

// The load itself. Returns the pixel block, the header block left in
// load.headerBlock, or null.
unsigned char* readBitmapFile(Load& load, const char* fileName) {
    BitmapFault opened;
    if (!openBitmapFile(load, fileName, &opened)) return failLoad(load, opened);

    unsigned char fileHeader[kFileHeaderLength];
    if (std::fread(fileHeader, 1, kFileHeaderLength, load.file) != kFileHeaderLength) {
        return failLoad(load, BitmapFault::noFileHeader);
    }
    if (load.remaining >= 0) load.remaining -= static_cast<std::int64_t>(kFileHeaderLength);
    load.report.type = readU16(fileHeader);
    if (load.report.type != kBitmapType) return failLoad(load, BitmapFault::notBitmap);

    // A header block too short to hold the fields read below is a failure too.
    load.report.pixelOffset = readS32(fileHeader + 10);
    const std::int64_t headerLength = load.report.pixelOffset - 14;
    if (headerLength < kFieldsLength) return failLoad(load, BitmapFault::headerTooShort);
    BitmapFault fault;
    load.headerBlock = readBlock(load, headerLength, BitmapFault::endsInHeader, &fault);
    if (load.headerBlock == nullptr) return failLoad(load, fault);

    BitmapLayout& layout = load.report.layout;
    layout.width = static_cast<int>(readS32(load.headerBlock + 4));
    layout.height = static_cast<int>(readS32(load.headerBlock + 8));
    layout.bitsPerPixel = readU16(load.headerBlock + 14);
    load.report.haveFields = true;
    const std::int64_t pixelLength = pixelLengthOf(load.headerBlock);
    load.report.pixelLength = pixelLength;
    if (pixelLength < 0) return failLoad(load, BitmapFault::badPixelLength);
    load.pixelBlock = readBlock(load, pixelLength, BitmapFault::endsInPixels, &fault);
    if (load.pixelBlock == nullptr) return failLoad(load, fault);

    std::fclose(load.file);
    layout.headerLength = static_cast<std::size_t>(headerLength);
    layout.pixelLength = static_cast<std::size_t>(pixelLength);
    return load.pixelBlock;
}

}  // namespace

unsigned char* readBitmap(const char* fileName, unsigned char** headerBlock, BitmapReport* report) {
    Load load = {nullptr, nullptr, nullptr, -1,
                 {BitmapFault::none, 0, 0, -1, 0, -1, -1, false, {0, 0, 0, 0, 0}}};
    unsigned char* pixels = readBitmapFile(load, fileName);
    *report = load.report;
    if (pixels != nullptr) *headerBlock = load.headerBlock;
    return pixels;
}
