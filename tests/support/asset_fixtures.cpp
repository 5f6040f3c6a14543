#include "tests/support/asset_fixtures.h"

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

namespace fixtures {

namespace {

void putLe(std::vector<unsigned char>& out, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) out.push_back(static_cast<unsigned char>(value >> (8 * i)));
}

// File header, 40-byte info header and colour table of a 512 x 512 bitmap,
// bottom-up, uncompressed, with its image size filled in.
std::vector<unsigned char> bmpHeaders(int bitsPerPixel) {
    const uint32_t paletteBytes = bitsPerPixel == 8 ? 256 * 4 : 0;
    const uint32_t pixelOffset = 14 + 40 + paletteBytes;
    const uint32_t imageSize = kMapSize * kMapSize * (bitsPerPixel / 8);
    std::vector<unsigned char> out = {'B', 'M'};
    putLe(out, pixelOffset + imageSize, 4);
    putLe(out, 0, 4);
    putLe(out, pixelOffset, 4);
    putLe(out, 40, 4);
    putLe(out, kMapSize, 4);
    putLe(out, kMapSize, 4);
    putLe(out, 1, 2);
    putLe(out, static_cast<uint32_t>(bitsPerPixel), 2);
    putLe(out, 0, 4);
    putLe(out, imageSize, 4);
    putLe(out, 2835, 4);
    putLe(out, 2835, 4);
    putLe(out, bitsPerPixel == 8 ? 256 : 0, 4);
    putLe(out, 0, 4);
    for (uint32_t i = 0; i < paletteBytes / 4; ++i) {
        out.insert(out.end(), {static_cast<unsigned char>(i), static_cast<unsigned char>(i),
                               static_cast<unsigned char>(i), 0});
    }
    return out;
}

}  // namespace

std::string squareMesh(double halfSide, double cx, double cy, double cz) {
    std::ostringstream m;
    const double xs[4] = {cx - halfSide, cx + halfSide, cx + halfSide, cx - halfSide};
    const double ys[4] = {cy - halfSide, cy - halfSide, cy + halfSide, cy + halfSide};
    m << "NAME square\nVERTICES 4\n-\n";
    for (int i = 0; i < 4; ++i) m << "VERTEX " << xs[i] << ' ' << ys[i] << ' ' << cz << " 0 0 1\n";
    m << "UVCOORDS 4\n-\nUV 0 0\nUV 1 0\nUV 1 1\nUV 0 1\n";
    m << "FACES 2\n-\nFACE 1 2 3 1 2 3\nFACE 1 3 4 1 3 4\n";
    return m.str();
}

std::string emptyMesh() {
    return "NAME nothing\nVERTICES 2\n-\nVERTEX -1 -1 0 0 0 1\nVERTEX 1 1 0 0 0 1\n"
           "UVCOORDS 0\n-\nFACES 0\n-\n";
}

std::vector<unsigned char> layerMap(unsigned char alpha) {
    std::vector<unsigned char> out = bmpHeaders(8);
    out.insert(out.end(), static_cast<size_t>(kMapSize) * kMapSize, alpha);
    return out;
}

std::vector<unsigned char> colourMap(ColourAt pixelAt) {
    std::vector<unsigned char> out = bmpHeaders(24);
    for (int row = 0; row < kMapSize; ++row) {
        for (int col = 0; col < kMapSize; ++col) {
            const std::array<unsigned char, 3> rgb = pixelAt(col, row);
            out.insert(out.end(), {rgb[2], rgb[1], rgb[0]});
        }
    }
    return out;
}

std::vector<unsigned char> colourMap(unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> out = bmpHeaders(24);
    for (int i = 0; i < kMapSize * kMapSize; ++i) out.insert(out.end(), {b, g, r});
    return out;
}

void writeFile(const std::string& path, const std::string& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
    if (!f) throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    writeFile(path, std::string(bytes.begin(), bytes.end()));
}

void writeAssets(const std::string& dir, const std::string& meshText,
                 const std::array<unsigned char, 6>& layerAlphas,
                 const std::vector<unsigned char>& colourMapBytes) {
    std::filesystem::create_directories(dir + "/maps");
    writeFile(dir + "/testobj.msh", meshText);
    for (int k = 0; k < 6; ++k) {
        char name[32];
        std::snprintf(name, sizeof name, "/maps/fur%02d.bmp", k + 1);
        writeFile(dir + name, layerMap(layerAlphas[k]));
    }
    writeFile(dir + "/maps/torus.bmp", colourMapBytes);
}

double pixelsPerUnit(double distance, int windowHeight) {
    const double halfFov = 22.5 * 3.14159265358979323846 / 180.0;
    return windowHeight / (2.0 * distance * std::tan(halfFov));
}

std::vector<testsupport::Probe> squareEdgeProbes(int width, int height, double halfSide, double distance,
                                                 testsupport::Rgb inside, testsupport::Rgb outside) {
    const double cx = width / 2.0, cy = height / 2.0;
    const double e = halfSide * pixelsPerUnit(distance, height);
    auto px = [](double v) { return static_cast<int>(std::floor(v)); };
    const int mx = px(cx), my = px(cy);
    return {{"inside the left edge", px(cx - e + 2), my, inside},
            {"outside the left edge", px(cx - e - 2), my, outside},
            {"inside the right edge", px(cx + e - 2), my, inside},
            {"outside the right edge", px(cx + e + 2), my, outside},
            {"inside the bottom edge", mx, px(cy - e + 2), inside},
            {"outside the bottom edge", mx, px(cy - e - 2), outside},
            {"inside the top edge", mx, px(cy + e - 2), inside},
            {"outside the top edge", mx, px(cy + e + 2), outside}};
}

TempDir::TempDir() {
    std::string pattern = (std::filesystem::temp_directory_path() / "velunda-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
    path = pattern;
}

TempDir::~TempDir() {
    std::error_code ignored;
    std::filesystem::remove_all(path, ignored);
}

}  // namespace fixtures
