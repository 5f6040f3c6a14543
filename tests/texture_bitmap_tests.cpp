// The BMP reader on small files built here: which files load, the exact
// bytes and lengths of both blocks, and that every failure hands out
// nothing and leaks nothing (the suite runs under ASan). The reader shows
// nothing: the library links no box to show.
#include "special_files.h"
#include "temp_dir.h"
#include "texture_bmp_fixture.h"
#include "bitmap.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <csignal>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace bmpfixture;

namespace {

// The largest block allocated since the last reset, seen through the
// sanitizer's allocation hook: a length field must never make the reader
// allocate far more than the file holds. Without the sanitizer it stays 0.
std::size_t largestAllocation = 0;
#if defined(__SANITIZE_ADDRESS__)
// Declared here: the sanitizer runtime has it, but not every compiler ships its header.
extern "C" int __sanitizer_install_malloc_and_free_hooks(
    void (*mallocHook)(const volatile void*, std::size_t), void (*freeHook)(const volatile void*));

void noteAllocation(const volatile void*, std::size_t size) {
    if (size > largestAllocation) largestAllocation = size;
}
void noteFree(const volatile void*) {}
const bool allocationHookInstalled =
    __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteFree) != 0;
#endif

struct ReaderCase {
    const char* what;
    std::vector<unsigned char> bytes;  // empty: no file at all
    bool loads;
    std::size_t headerLength, pixelLength;  // expected on success
};

std::vector<unsigned char> withU32(std::vector<unsigned char> b, std::size_t at, std::uint32_t v) {
    putU32(b, at, v);
    return b;
}

std::vector<unsigned char> resized(std::vector<unsigned char> b, std::size_t size) {
    b.resize(size, 0xEE);
    return b;
}

std::vector<ReaderCase> readerCases() {
    const std::vector<unsigned char> small24 = bmpFile(4, 4, 24, 0, 40, 48);
    std::vector<unsigned char> notBm = small24;
    notBm[0] = 'M';
    notBm[1] = 'B';
    // Run-length compressed 8-bit data: a run of 2 x 0x11, end of line, end of bitmap.
    std::vector<unsigned char> rle = bmpFile(2, 1, 8, 6, 40 + 1024, 6);
    putU32(rle, 30, 1);
    const unsigned char rleData[] = {0x02, 0x11, 0x00, 0x00, 0x00, 0x01};
    std::memcpy(rle.data() + 14 + 40 + 1024, rleData, sizeof rleData);
    return {
        {"missing file", {}, false, 0, 0},
        {"13 bytes", resized(small24, 13), false, 0, 0},
        {"type is not BM", notBm, false, 0, 0},
        {"pixel offset 10", withU32(small24, 10, 10), false, 0, 0},
        {"pixel offset 14: empty header block, no fields", withU32(small24, 10, 14), false, 0, 0},
        {"pixel offset 37: header block one byte short of the image size", withU32(small24, 10, 37),
         false, 0, 0},
        {"pixel offset 0x80000005 (negative)", withU32(small24, 10, 0x80000005u), false, 0, 0},
        {"pixel offset past the end of the file", withU32(small24, 10, 1000000), false, 0, 0},
        {"ends inside the colour table", resized(bmpFile(4, 4, 8, 0, 40 + 1024, 16), 14 + 500),
         false, 0, 0},
        {"ends one byte short of the pixel data", resized(small24, small24.size() - 1), false, 0, 0},
        {"image size 0x80000000 (negative)", withU32(small24, 34, 0x80000000u), false, 0, 0},
        {"image size 0x7FFFFFFF, far more than the file holds", withU32(small24, 34, 0x7FFFFFFFu),
         false, 0, 0},
        {"computed length beyond 32 bits", bmpFile(0x40000000, 0x40000000, 32, 0, 40, 16), false, 0,
         0},
        {"height -2^31 gives 2^31 rows, beyond 32 bits", bmpFile(1, INT32_MIN, 8, 0, 40, 16), false,
         0, 0},
        {"negative width gives a negative length", bmpFile(-8, 2, 8, 0, 40, 16), false, 0, 0},

        {"512 x 512 at 24 bits, image size 0", bmpFile(512, 512, 24, 0, 40, 786432), true, 40,
         786432},
        {"512 x 512 at 8 bits, colour table in the header block",
         bmpFile(512, 512, 8, 0, 40 + 1024, 262144), true, 1064, 262144},
        {"top-down (height -2): |height| rows, in file order", bmpFile(3, -2, 24, 0, 40, 18), true,
         40, 18},
        {"image size 10 wins over 4 x 4 x 24", bmpFile(4, 4, 24, 10, 40, 48), true, 40, 10},
        {"run-length compressed bytes handed out as stored", rle, true, 1064, 6},
        {"extra bytes after the pixel data", resized(small24, small24.size() + 100), true, 40, 48},
        {"pixel length 0 (width 0)", bmpFile(0, 5, 24, 0, 40, 0), true, 40, 0},
        {"1-bit rows of 9 pixels take 2 bytes, unpadded", bmpFile(9, 2, 1, 0, 40, 8), true, 40, 4},
        {"pixel offset 38: the shortest header block", bmpFile(2, 2, 8, 0, 24, 4), true, 24, 4},
    };
}

class BitmapReader : public ::testing::Test {
protected:
    testsupport::TempDir dir;
};

// Every case through readBitmap: the verdict, and on success both blocks
// byte for byte, on failure nothing handed out.
TEST_F(BitmapReader, TableOfFiles) {
    for (const ReaderCase& c : readerCases()) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path + "/case.bmp";
        std::filesystem::remove(path);
        if (!c.bytes.empty()) testsupport::writeFile(path, c.bytes);

        unsigned char sentinel = 0;
        unsigned char* header = &sentinel;
        BitmapReport report = {};
        largestAllocation = 0;
        unsigned char* pixels = readBitmap(path.c_str(), &header, &report);
        EXPECT_LE(largestAllocation, c.bytes.size() + 65536) << "allocated beyond the file's size";
        EXPECT_EQ(report.fault == BitmapFault::none, c.loads);
        if (!c.loads) {
            EXPECT_EQ(pixels, nullptr);
            EXPECT_EQ(header, &sentinel) << "header block handed out on failure";
            continue;
        }
        ASSERT_NE(pixels, nullptr);
        ASSERT_NE(header, &sentinel);
        EXPECT_EQ(report.layout.headerLength, c.headerLength);
        EXPECT_EQ(report.layout.pixelLength, c.pixelLength);
        EXPECT_TRUE(std::equal(header, header + c.headerLength, c.bytes.begin() + 14))
            << "header block differs from file bytes 14 onwards";
        const auto pixelStart = c.bytes.begin() + 14 + static_cast<long>(c.headerLength);
        EXPECT_TRUE(std::equal(pixels, pixels + c.pixelLength, pixelStart))
            << "pixel block differs from the file bytes at the pixel offset";
        std::free(pixels);
        std::free(header);
    }
}

// A top-down bitmap: both blocks handed out, the rows in stored order.
TEST_F(BitmapReader, TopDownBitmapHandsOutBothBlocksInStoredOrder) {
    const std::vector<unsigned char> bytes = bmpFile(3, -2, 24, 0, 40, 18);
    const std::string path = dir.path + "/top-down.bmp";
    testsupport::writeFile(path, bytes);
    unsigned char* header = nullptr;
    BitmapReport report;
    unsigned char* pixels = readBitmap(path.c_str(), &header, &report);
    ASSERT_NE(pixels, nullptr);
    ASSERT_NE(header, nullptr);
    EXPECT_EQ(header[4], 3) << "width field of the header block";
    EXPECT_EQ(pixels[0], bytes[54]) << "first stored row comes first";
    EXPECT_EQ(pixels[17], bytes[71]);
    std::free(pixels);
    std::free(header);

    unsigned char sentinel = 0;
    header = &sentinel;
    EXPECT_EQ(readBitmap((dir.path + "/absent.bmp").c_str(), &header, &report), nullptr);
    EXPECT_EQ(header, &sentinel);
    EXPECT_EQ(report.fault, BitmapFault::cannotOpen);
    EXPECT_EQ(report.openError, ENOENT);
}

// A FIFO (without a writer, or with one that holds a whole bitmap) and
// devices are refused at once, before anything waits on them or reads
// without end (/dev/zero): null, the file's type in the report.
TEST_F(BitmapReader, RefusesFilesThatAreNotRegularWithoutWaiting) {
    const testsupport::SpecialFiles special(dir.path, ".bmp", bmpFile(4, 4, 24, 0, 40, 48));
    for (const testsupport::SpecialFile& c : special.files) {
        BitmapReport report = {};
        unsigned char* header = nullptr;
        unsigned char* pixels = nullptr;
        const bool inTime = testsupport::endsWithinFiveSeconds(
            c.path, [&] { pixels = readBitmap(c.path.c_str(), &header, &report); });
        EXPECT_TRUE(inTime) << c.what;
        EXPECT_EQ(pixels, nullptr) << c.what;
        EXPECT_EQ(report.fault, BitmapFault::notRegularFile) << c.what;
        EXPECT_EQ(report.fileType, c.type) << c.what;
        std::free(pixels);
    }
}

}  // namespace
