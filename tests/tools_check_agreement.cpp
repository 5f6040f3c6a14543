// The check's load-or-fail verdicts are the viewer's own: over the fuzz
// corpus, every prefix of small valid files and a spread of prefixes of
// full-size maps, checkMesh says "loads" exactly when Mesh::load returns 0,
// checkBitmap says "loads" exactly when readBitmap hands out pixels, and
// "usable" exactly when the layer builder tells no unusable map (as the
// layer map and as the colour map). Runs on the GL stand-in.
#include "small_mesh.h"
#include "temp_dir.h"
#include "texture_bmp_fixture.h"
#include "bitmap_check.h"
#include "mesh_check.h"

#include "mesh_reader.h"
#include "bitmap.h"
#include "layer_texture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

std::vector<unsigned char> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

std::vector<fs::path> corpus(const char* kind) {
    std::vector<fs::path> files;
    for (const auto& entry : fs::directory_iterator(fs::path(VELUNDA_CORPUS_DIR) / kind)) files.push_back(entry.path());
    std::sort(files.begin(), files.end());
    return files;
}

// Two folders with valid maps: in the one the input stands as the layer
// map, in the other as the colour map.
struct MapFolders {
    testsupport::TempDir asLayer, asColour;
    MapFolders() {
        for (const fs::path dir : {asLayer.path, asColour.path}) {
            fs::create_directories(dir / "maps");
            testsupport::writeFile(dir / kLayerMapPaths[0], bmpfixture::layerMap(1));
            testsupport::writeFile(dir / kColourMapPath, bmpfixture::colourMap(2));
        }
    }
};

// The maps one layer build told unusable, built in dir as the viewer builds it.
int unusableTold = 0;
void countUnusable() { ++unusableTold; }

int unusableOfBuild(const fs::path& dir) {
    const fs::path previous = fs::current_path();
    fs::current_path(dir);
    unusableTold = 0;
    unsigned int texture = 0;
    buildLayerTexture(kLayerMapPaths[0], &texture, countUnusable);
    fs::current_path(previous);
    return unusableTold;
}

bool readerLoads(const fs::path& path) {
    unsigned char* header = nullptr;
    BitmapReport report;
    unsigned char* pixels = readBitmap(path.c_str(), &header, &report);
    std::free(pixels);
    if (pixels != nullptr) std::free(header);
    return pixels != nullptr;
}

// The bytes as the layer map, then as the colour map: the check's two
// verdicts against the reader's result and the builder's unusable maps.
void expectBitmapAgreement(MapFolders& folders, const std::vector<unsigned char>& bytes, size_t length,
                           const std::string& what) {
    const std::vector<unsigned char> input(bytes.begin(), bytes.begin() + static_cast<long>(length));
    testsupport::writeFile(fs::path(folders.asLayer.path) / kLayerMapPaths[0], input);
    const bool loads = readerLoads(fs::path(folders.asLayer.path) / kLayerMapPaths[0]);
    FileCheck asLayer = checkBitmap(folders.asLayer.path, kLayerMapPaths[0], "", "", kLayerMapDepth);
    EXPECT_EQ(asLayer.loads, loads) << what;
    EXPECT_EQ(asLayer.usable, unusableOfBuild(folders.asLayer.path) == 0) << what << " as the layer map";

    testsupport::writeFile(fs::path(folders.asColour.path) / kColourMapPath, input);
    FileCheck asColour = checkBitmap(folders.asColour.path, kColourMapPath, "", "", kColourMapDepth);
    EXPECT_EQ(asColour.loads, loads) << what;
    EXPECT_EQ(asColour.usable, unusableOfBuild(folders.asColour.path) == 0) << what << " as the colour map";
}

// The check's verdict is the plain load's, and a load that fills a report
// (from the file and from memory) reads exactly what the plain load reads.
void expectMeshAgreement(const fs::path& dir, const std::string& text, const std::string& what) {
    testsupport::writeFile(dir / "testobj.msh", std::vector<unsigned char>(text.begin(), text.end()));
    Mesh plain(""), reported(""), inMemory("");
    const int32_t result = plain.load((dir / "testobj.msh").c_str());
    MeshReport report, memoryReport;
    EXPECT_EQ(readMeshFile(reported, (dir / "testobj.msh").c_str(), &report), result) << what;
    EXPECT_EQ(readMeshText(inMemory, text.data(), text.size(), &memoryReport), result) << what;
    for (const Mesh* mesh : {&reported, &inMemory}) {
        EXPECT_EQ(mesh->vertexCount, plain.vertexCount) << what;
        EXPECT_EQ(mesh->texCoordCount, plain.texCoordCount) << what;
        EXPECT_EQ(mesh->faceCount, plain.faceCount) << what;
    }
    EXPECT_EQ(report.stop == MeshStop::none, result == 0) << what;
    EXPECT_EQ(report.line, memoryReport.line) << what;
    EXPECT_EQ(checkMesh(dir.string(), "testobj.msh").loads, result == 0) << what;
}

using testsupport::kSmallMesh;

}  // namespace

TEST(CheckAgreement, BitmapCorpus) {
    MapFolders folders;
    for (const fs::path& file : corpus("bitmap")) {
        const std::vector<unsigned char> bytes = fileBytes(file);
        expectBitmapAgreement(folders, bytes, bytes.size(), file.filename().string());
    }
}

TEST(CheckAgreement, BitmapPrefixes) {
    MapFolders folders;
    const std::vector<unsigned char> small = bmpfixture::bmpFile(4, 4, 8, 0, 40 + 1024, 16);
    for (size_t length = 0; length <= small.size(); ++length) {
        expectBitmapAgreement(folders, small, length, "4 x 4 prefix of " + std::to_string(length));
    }
    for (const auto& whole : {bmpfixture::layerMap(5), bmpfixture::colourMap(6)}) {
        // Every prefix inside the headers, those around the pixel offset
        // and the end, and a spread of the rest.
        const size_t pixelOffset = whole[10] | whole[11] << 8;
        for (size_t length = 0; length <= whole.size(); ++length) {
            const bool nearEdge = length <= 64 || (length + 2 >= pixelOffset && length <= pixelOffset + 2) ||
                                  length + 3 > whole.size();
            if (nearEdge || length % 65537 == 0) {
                expectBitmapAgreement(folders, whole, length, "full-size prefix of " + std::to_string(length));
            }
        }
    }
}

TEST(CheckAgreement, MeshCorpusPrefixesAndByteChanges) {
    testsupport::TempDir dir;
    for (const fs::path& file : corpus("mesh")) {
        const std::vector<unsigned char> bytes = fileBytes(file);
        expectMeshAgreement(dir.path, std::string(bytes.begin(), bytes.end()), file.filename().string());
    }
    for (size_t length = 0; length <= kSmallMesh.size(); ++length) {
        expectMeshAgreement(dir.path, kSmallMesh.substr(0, length), "prefix of " + std::to_string(length));
    }
    const char values[] = {'\0', '\x1a', '\n', 'v'};
    for (size_t at = 0; at < kSmallMesh.size(); ++at) {
        for (char value : values) {
            std::string changed = kSmallMesh;
            changed[at] = value;
            expectMeshAgreement(dir.path, changed, "byte " + std::to_string(at) + " set to " + std::to_string(value));
        }
    }
}
