// Counts and sizes chosen to break arithmetic: 2147483647, values past 32
// bits, products that overflow, pixel offsets and image sizes from
// 0x7FFFFFFF up. Each file fails cleanly (or loads, where the fields really
// fit the file), the process's peak memory stays small, and no block the
// reader gets is larger than the file could fill.
#include "input_checks.h"
#include "temp_dir.h"
#include "mesh.h"
#include "bitmap.h"

#include <gtest/gtest.h>
#include <sys/resource.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// Present under the sanitizers: hooks called on every allocation made.
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, std::size_t),
                                                          void (*freeHook)(const volatile void*))
    __attribute__((weak));

namespace {

// The largest allocation made since the last reset, and whether the hook is
// in place to see it.
std::size_t largestAllocation = 0;
bool allocationHookInstalled = false;

void noteAllocation(const volatile void*, std::size_t size) {
    if (size > largestAllocation) largestAllocation = size;
}

void noteFree(const volatile void*) {}

// Starts watching allocations; false when they cannot be watched.
bool watchAllocations() {
    if (!allocationHookInstalled && __sanitizer_install_malloc_and_free_hooks != nullptr) {
        allocationHookInstalled = __sanitizer_install_malloc_and_free_hooks(noteAllocation, noteFree) != 0;
    }
    largestAllocation = 0;
    return allocationHookInstalled;
}

// What a reader may allocate for a file of fileSize bytes: the file's bytes
// once more, or arrays of elements that each take some bytes of the file
// (at most 48 bytes of face per 4 characters of "FACE"), plus the stdio
// buffer and small bookkeeping.
std::size_t fillableBytes(std::size_t fileSize) { return 12 * fileSize + 64 * 1024; }

// Growth of the peak resident size allowed across one table of cases, in KiB.
constexpr long kPeakGrowthLimitKib = 64 * 1024;

long peakResidentKib() {
    struct rusage usage = {};
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_maxrss;
}

struct MeshCase {
    const char* what;
    std::string text;
    int32_t result;  // of load
};

const std::string kTail = "UVCOORDS 1\n\nUV 0 0\nFACES 1\n\nFACE 1 1 1 1 1 1\n";

const MeshCase kHostileMeshes[] = {
    {"vertex count 2147483647 with one vertex line",
     "NAME m\nVERTICES 2147483647\n\nVERTEX 1 2 3 0 0 1\n" + kTail, -1},
    {"vertex count past 32 bits (4294967296)", "NAME m\nVERTICES 4294967296\n\nVERTEX 1 2 3 0 0 1\n" + kTail, -1},
    {"vertex count of twenty digits", "NAME m\nVERTICES 99999999999999999999\n\nVERTEX 1 2 3 0 0 1\n" + kTail, -1},
    {"texture-coordinate count 2147483647",
     "NAME m\nVERTICES 1\n\nVERTEX 1 2 3 0 0 1\nUVCOORDS 2147483647\n\nUV 0 0\nFACES 0\n\n", -1},
    {"face count 2147483647",
     "NAME m\nVERTICES 1\n\nVERTEX 1 2 3 0 0 1\nUVCOORDS 1\n\nUV 0 0\nFACES 2147483647\n\nFACE 1 1 1 1 1 1\n", -1},
    {"face count -2147483648: no face lines follow, loads",
     "NAME m\nVERTICES 1\n\nVERTEX 1 2 3 0 0 1\nUVCOORDS 1\n\nUV 0 0\nFACES -2147483648\n\n", 0},
    {"face count past 32 bits, negative: loads", "NAME m\nVERTICES 1\n\nVERTEX 1 2 3 0 0 1\nUVCOORDS 1\n\nUV 0 0\nFACES -99999999999\n\n", 0},
    {"face numbers 2147483647 and -2147483648",
     "NAME m\nVERTICES 1\n\nVERTEX 1 2 3 0 0 1\nUVCOORDS 1\n\nUV 0 0\nFACES 1\n\nFACE 2147483647 -2147483648 1 1 1 1\n", -1},
    {"face numbers past 32 bits",
     "NAME m\nVERTICES 1\n\nVERTEX 1 2 3 0 0 1\nUVCOORDS 1\n\nUV 0 0\nFACES 1\n\nFACE 4294967297 1 1 1 1 1\n", -1},
};

TEST(HostileNumbers, MeshCountsAndFaceNumbersLoadOrFailCleanly) {
    const std::string path = testsupport::scratchFolder() + "/hostile.msh";
    const long peakBefore = peakResidentKib();
    for (const MeshCase& c : kHostileMeshes) {
        ASSERT_TRUE(testsupport::writeFile(path, std::vector<unsigned char>(c.text.begin(), c.text.end())));
        EXPECT_EQ(inputcheck::checkMeshFile(path), "") << c.what;
        Mesh mesh("");
        bool watched = watchAllocations();
        EXPECT_EQ(mesh.load(path.c_str()), c.result) << c.what;
        if (watched) {
            EXPECT_LE(largestAllocation, fillableBytes(c.text.size())) << c.what << ": largest allocation";
        }
    }
    EXPECT_LT(peakResidentKib() - peakBefore, kPeakGrowthLimitKib) << "peak memory grew while loading the meshes";
}

// One field of a small valid bitmap set to a hostile value.
struct BitmapCase {
    const char* what;
    int bitsPerPixel;  // of the valid bitmap the case starts from
    std::size_t offset;
    int width;  // bytes of the field: 2 or 4
    uint32_t value;
    bool loads;
};

// The 4 x 4 bitmaps start with pixel offset 54 (24 bits) or 1078 (8 bits),
// image size 48 or 16. Field offsets: 10 pixel offset, 18 width, 22 height,
// 28 bits per pixel, 34 image size.
const BitmapCase kHostileBitmaps[] = {
    {"image size 0x7FFFFFFF", 24, 34, 4, 0x7FFFFFFFu, false},
    {"image size 0x80000000", 24, 34, 4, 0x80000000u, false},
    {"image size 0xFFFFFFFF", 24, 34, 4, 0xFFFFFFFFu, false},
    {"pixel offset 0x7FFFFFFF", 24, 10, 4, 0x7FFFFFFFu, false},
    {"pixel offset 0x80000000", 24, 10, 4, 0x80000000u, false},
    {"pixel offset 0x8000000E (header length wraps to a large positive)", 24, 10, 4, 0x8000000Eu, false},
    {"pixel offset 0xFFFFFFFF", 24, 10, 4, 0xFFFFFFFFu, false},
};

// Several fields at once, starting from a 24-bit bitmap with image size 0,
// so the length comes from width x height x bits per pixel.
struct ComputedCase {
    const char* what;
    int32_t width;
    int32_t height;
    uint16_t bitsPerPixel;
    bool loads;
};

const ComputedCase kHostileSizes[] = {
    {"width 0x7FFFFFFF at 24 bits", 0x7FFFFFFF, 1, 24, false},
    {"width 0x40000000 at 32 bits: bits per row overflow 32 bits", 0x40000000, 1, 32, false},
    {"width 0x7FFFFFFF at 65535 bits per pixel", 0x7FFFFFFF, 1, 65535, false},
    {"height -2147483648: its absolute value overflows 32 bits", 4, INT32_MIN, 24, false},
    {"65536 x 65536 at 8 bits: 4 GiB", 65536, 65536, 8, false},
    {"46341 x 46341 at 8 bits: just past 2147483647 bytes", 46341, 46341, 8, false},
    {"46340 x 46340 at 8 bits: just under, still more than the file", 46340, 46340, 8, false},
    {"width -1 at 24 bits: negative row length", -1, 4, 24, false},
    {"0x7FFFFFFF x 0x7FFFFFFF at 65535 bits: past even 64 bits", 0x7FFFFFFF, 0x7FFFFFFF, 65535, false},
    {"width -2147483648, height 0x3F000000 at 65535 bits: negative, past 64 bits", INT32_MIN, 0x3F000000, 65535, false},
    {"width 0, height -2147483648: zero bytes, loads", 0, INT32_MIN, 24, true},
};

void putField(std::vector<unsigned char>& b, std::size_t at, int bytes, uint32_t value) {
    putLittleEndian(b.data() + at, value, bytes);
}

void expectClean(const std::vector<unsigned char>& bytes, bool loads, const std::string& what) {
    const std::string folder = testsupport::scratchFolder();
    ASSERT_TRUE(testsupport::writeFile(folder + "/hostile.bmp", bytes));
    bool loaded = !loads;
    EXPECT_EQ(inputcheck::checkBitmapFile(folder + "/hostile.bmp", &loaded), "") << what;
    EXPECT_EQ(loaded, loads) << what;
    unsigned char* header = nullptr;
    BitmapReport report;
    bool watched = watchAllocations();
    unsigned char* pixels = readBitmap((folder + "/hostile.bmp").c_str(), &header, &report);
    if (watched) {
        EXPECT_GT(largestAllocation, 0u) << what << ": the allocation hook saw nothing";
        EXPECT_LE(largestAllocation, fillableBytes(bytes.size())) << what << ": largest allocation";
    }
    if (pixels != nullptr) {
        std::free(header);
        std::free(pixels);
    }
    EXPECT_EQ(inputcheck::checkLayerBuilds(folder, bytes.data(), bytes.size()), "") << what;
}

TEST(HostileNumbers, BitmapFieldsFailCleanly) {
    ASSERT_TRUE(inputcheck::prepareLayerScratch(testsupport::scratchFolder()));
    const long peakBefore = peakResidentKib();
    for (const BitmapCase& c : kHostileBitmaps) {
        std::vector<unsigned char> bytes = inputcheck::makeBitmap(4, 4, c.bitsPerPixel);
        putField(bytes, c.offset, c.width, c.value);
        expectClean(bytes, c.loads, c.what);
    }
    for (const ComputedCase& c : kHostileSizes) {
        std::vector<unsigned char> bytes = inputcheck::makeBitmap(4, 4, 24);
        putField(bytes, 34, 4, 0);
        putField(bytes, 18, 4, static_cast<uint32_t>(c.width));
        putField(bytes, 22, 4, static_cast<uint32_t>(c.height));
        putField(bytes, 28, 2, c.bitsPerPixel);
        expectClean(bytes, c.loads, c.what);
    }
    EXPECT_LT(peakResidentKib() - peakBefore, kPeakGrowthLimitKib) << "peak memory grew while loading the bitmaps";
}

// Maps that load but hold fewer pixel bytes than the builder takes: the
// builder must look at the length, not trust the size fields.
TEST(HostileNumbers, FullSizeMapsWithShortPixelBlocksAreNotOverread) {
    ASSERT_TRUE(inputcheck::prepareLayerScratch(testsupport::scratchFolder()));
    const struct {
        const char* what;
        int bitsPerPixel;
    } maps[] = {{"512 x 512 layer map", 8}, {"512 x 512 colour map", 24}};
    for (const auto& map : maps) {
        std::vector<unsigned char> bytes = inputcheck::makeBitmap(512, 512, map.bitsPerPixel);
        putField(bytes, 34, 4, 16);  // image size: 16 bytes of pixel data
        expectClean(bytes, true, std::string(map.what) + " with image size 16");
        bytes.resize(bytes.size() / 2);  // and cut in half, image size 0: too short
        putField(bytes, 34, 4, 0);
        expectClean(bytes, false, std::string(map.what) + " cut in half");
    }
}

}  // namespace
