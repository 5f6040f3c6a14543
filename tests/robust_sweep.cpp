// Every prefix of a small valid mesh and of small valid 8- and 24-bit
// bitmaps, and every single-byte change of their headers, loads or fails
// cleanly: no sanitizer report, one box per failed bitmap, none per loaded
// one, block lengths as the header fields give, and the viewer's next steps
// (extrude, record, replay, destroy; the layer builds) stay inside the data.
#include "input_checks.h"
#include "small_mesh.h"
#include "temp_dir.h"
#include "mesh.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>
#include <vector>

namespace {

using testsupport::kSmallMesh;

// The values each chosen byte is set to, besides one more than it holds.
const unsigned char kByteValues[] = {0x00, 0xFF, 0x7F, 0x80};
// Bytes of a bitmap's file header and info header, the fields the reader reads.
constexpr std::size_t kBitmapHeaderBytes = 54;

std::vector<unsigned char> bytesOf(const std::string& text) { return {text.begin(), text.end()}; }

// The variants of one byte: each fixed value that differs from it, and +1.
std::vector<unsigned char> changesOf(unsigned char original) {
    std::vector<unsigned char> values;
    for (unsigned char v : kByteValues) {
        if (v != original) values.push_back(v);
    }
    values.push_back(static_cast<unsigned char>(original + 1));
    return values;
}

int32_t loadResult(const std::string& path) {
    Mesh mesh("");
    return mesh.load(path.c_str());
}

std::string scratchFile(const char* name) { return testsupport::scratchFolder() + "/" + name; }

}  // namespace

TEST(MeshSweep, EveryPrefixLoadsOrFailsCleanly) {
    const std::vector<unsigned char> whole = bytesOf(kSmallMesh);
    const std::string path = scratchFile("prefix.msh");
    // A prefix that ends before the whole "FACES" keyword, or inside the
    // last face line's keyword, has a line without its keyword: -1. (Where
    // it ends after a keyword, the missing values are the reader's to
    // treat.) The whole file loads.
    const std::size_t facesLine = kSmallMesh.find("FACES");
    const std::size_t lastFace = kSmallMesh.rfind("FACE 1 3 4");
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        ASSERT_TRUE(testsupport::writeFile(path, whole.data(), length));
        std::string fault = inputcheck::checkMeshFile(path);
        EXPECT_EQ(fault, "") << "prefix of " << length << " bytes";
        bool lacksKeyword = length < facesLine + 5 || (length >= lastFace && length < lastFace + 4);
        if (lacksKeyword) {
            EXPECT_EQ(loadResult(path), -1) << "prefix of " << length << " bytes";
        }
    }
    EXPECT_EQ(loadResult(path), 0);
    std::printf("mesh: %zu prefixes tried\n", whole.size() + 1);
}

TEST(MeshSweep, EverySingleByteChangeLoadsOrFailsCleanly) {
    const std::vector<unsigned char> whole = bytesOf(kSmallMesh);
    const std::string path = scratchFile("changed.msh");
    int tried = 0;
    for (std::size_t at = 0; at < whole.size(); ++at) {
        for (unsigned char value : changesOf(whole[at])) {
            std::vector<unsigned char> changed = whole;
            changed[at] = value;
            ASSERT_TRUE(testsupport::writeFile(path, changed));
            EXPECT_EQ(inputcheck::checkMeshFile(path), "") << "byte " << at << " set to " << int(value);
            ++tried;
        }
    }
    std::printf("mesh: %d single-byte changes tried\n", tried);
}

// Prefixes and header changes of one bitmap, through the reader and through
// both layer builds. everyPrefix: whether to sweep every prefix or a spread
// of them (those near either end and every 4099th).
void sweepBitmap(const std::vector<unsigned char>& whole, const char* what, bool everyPrefix) {
    const std::string folder = testsupport::scratchFolder();
    ASSERT_TRUE(inputcheck::prepareLayerScratch(folder));
    std::vector<std::size_t> lengths;
    for (std::size_t length = 0; length <= whole.size(); ++length) {
        bool nearEdge = length < 2 * kBitmapHeaderBytes + 1100 || length + 64 > whole.size();
        if (everyPrefix || nearEdge || length % 4099 == 0) lengths.push_back(length);
    }
    for (std::size_t length : lengths) {
        std::string fault = inputcheck::checkLayerBuilds(folder, whole.data(), length);
        EXPECT_EQ(fault, "") << what << ", prefix of " << length << " bytes";
        bool loaded = false;
        ASSERT_TRUE(testsupport::writeFile(folder + "/sweep.bmp", whole.data(), length));
        inputcheck::checkBitmapFile(folder + "/sweep.bmp", &loaded);
        EXPECT_EQ(loaded, length == whole.size()) << what << ", prefix of " << length << " bytes";
    }
    int changes = 0;
    for (std::size_t at = 0; at < kBitmapHeaderBytes; ++at) {
        for (unsigned char value : changesOf(whole[at])) {
            std::vector<unsigned char> changed = whole;
            changed[at] = value;
            std::string fault = inputcheck::checkLayerBuilds(folder, changed.data(), changed.size());
            EXPECT_EQ(fault, "") << what << ", byte " << at << " set to " << int(value);
            ++changes;
        }
    }
    std::printf("%s: %zu prefixes and %d single-byte header changes tried\n", what, lengths.size(), changes);
}

TEST(BitmapSweep, SmallBitmapsEveryPrefixAndHeaderByte) {
    sweepBitmap(inputcheck::makeBitmap(4, 4, 8), "4 x 4 at 8 bits", true);
    sweepBitmap(inputcheck::makeBitmap(4, 4, 24), "4 x 4 at 24 bits", true);
}

TEST(BitmapSweep, FullSizeMapsSpreadOfPrefixesAndEveryHeaderByte) {
    sweepBitmap(inputcheck::makeBitmap(512, 512, 8), "512 x 512 at 8 bits", false);
    sweepBitmap(inputcheck::makeBitmap(512, 512, 24), "512 x 512 at 24 bits", false);
}
