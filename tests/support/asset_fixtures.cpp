/*
 * Builds the viewer's input files in memory, writes them to a folder, and works out where a square
 * drawn from them should appear in the window. The mesh text and the bitmap bytes come from
 * separate builders, and writeAssets puts them under the file names the viewer looks for. The
 * probe functions turn a half side and an eye distance into pixel positions with an expected
 * colour, all through the one scale in pixelsPerUnit. Nothing is shared between calls except the
 * files on disk.
 */
#include "asset_fixtures.h"

#include "temp_dir.h"
#include "bmp_file.h"

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <sstream>
#include <stdexcept>

namespace fixtures {

// Corners run counter-clockwise from the bottom left; for half side 1 at the origin they are (-1,
// -1), (1, -1), (1, 1), (-1, 1). The UV lines keep the same order, so one index serves for both.
// The two faces count from 1 and share the diagonal from corner 1 to corner 3.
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

// The two vertices mirror each other, so their mean and the middle of their bounds are both the
// origin.
std::string emptyMesh() {
    return "NAME nothing\nVERTICES 2\n-\nVERTEX -1 -1 0 0 0 1\nVERTEX 1 1 0 0 0 1\n"
           "UVCOORDS 0\n-\nFACES 0\n-\n";
}

std::vector<unsigned char> layerMap(unsigned char alpha) {
    const std::vector<unsigned char> pixels(static_cast<size_t>(kMapSize) * kMapSize, alpha);
    return greyBitmapFile(pixels.data(), kMapSize, kMapSize);
}

std::vector<unsigned char> colourMap(ColourAt pixelAt) {
    std::vector<unsigned char> bgr;
    bgr.reserve(static_cast<size_t>(kMapSize) * kMapSize * 3);
    for (int row = 0; row < kMapSize; ++row) {
        for (int col = 0; col < kMapSize; ++col) {
            const std::array<unsigned char, 3> rgb = pixelAt(col, row);
            // The callback gives red first, while 24-bit bitmap pixels are stored blue first, so
            // the channels are swapped here.
            bgr.insert(bgr.end(), {rgb[2], rgb[1], rgb[0]});
        }
    }
    return colourBitmapFile(bgr.data(), kMapSize, kMapSize);
}

std::vector<unsigned char> colourMap(unsigned char r, unsigned char g, unsigned char b) {
    std::vector<unsigned char> bgr;
    bgr.reserve(static_cast<size_t>(kMapSize) * kMapSize * 3);
    for (int i = 0; i < kMapSize * kMapSize; ++i) bgr.insert(bgr.end(), {b, g, r});
    return colourBitmapFile(bgr.data(), kMapSize, kMapSize);
}

// The split at 256 is half of a 512-pixel map: column 300 in stored row 100 is green, and in
// stored row 400 white.
std::array<unsigned char, 3> quadrantColour(int column, int storedRow) {
    if (storedRow < 256) return column < 256 ? std::array<unsigned char, 3>{255, 0, 0}
                                             : std::array<unsigned char, 3>{0, 255, 0};
    return column < 256 ? std::array<unsigned char, 3>{0, 0, 255} : std::array<unsigned char, 3>{255, 255, 255};
}

// Throws on failure, so a test cannot go on with a missing or stale asset.
void writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    if (!testsupport::writeFile(path, bytes)) throw std::runtime_error("cannot write " + path);
}

void writeFile(const std::string& path, const std::string& bytes) {
    writeFile(path, std::vector<unsigned char>(bytes.begin(), bytes.end()));
}

void writeAssets(const std::string& dir, const std::string& meshText,
                 const std::array<unsigned char, 6>& layerAlphas,
                 const std::vector<unsigned char>& colourMapBytes) {
    std::filesystem::create_directories(dir + "/maps");
    writeFile(dir + "/testobj.msh", meshText);
    for (int k = 0; k < 6; ++k) {
        char name[32];
        // File numbers start at 1: layerAlphas[0] goes to fur01.bmp and layerAlphas[5] to
        // fur06.bmp.
        std::snprintf(name, sizeof name, "/maps/fur%02d.bmp", k + 1);
        writeFile(dir + name, layerMap(layerAlphas[k]));
    }
    writeFile(dir + "/maps/torus.bmp", colourMapBytes);
}

// At distance 5 in a window 512 high this is 512 / (2 x 5 x 0.4142), about 123.6 pixels per unit.
// The distance must not be 0.
double pixelsPerUnit(double distance, int windowHeight) {
    const double halfFov = 22.5 * 3.14159265358979323846 / 180.0;
    return windowHeight / (2.0 * distance * std::tan(halfFov));
}

// The scale from the height serves for both axes. With half side 1, distance 5 and a 512 x 512
// window, e is about 123.6, so the left edge lies near 132.4 and its probes at 134 and 130. The
// square must end more than 2 pixels short of the window's border, or the outside probes miss the
// window.
std::vector<testsupport::Probe> squareEdgeProbes(int width, int height, double halfSide, double distance,
                                                 testsupport::Rgb inside, testsupport::Rgb outside) {
    const double cx = width / 2.0, cy = height / 2.0;
    const double e = halfSide * pixelsPerUnit(distance, height);
    // Floor, unlike a plain cast, keeps a position just below 0 negative instead of moving it onto
    // pixel 0.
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

std::vector<testsupport::Probe> centredSquareProbes(int width, int height, double halfSide, double distance,
                                                    const char* centreWhat, testsupport::Rgb inside,
                                                    testsupport::Rgb outside) {
    std::vector<testsupport::Probe> probes = squareEdgeProbes(width, height, halfSide, distance, inside, outside);
    probes.push_back({centreWhat, width / 2, height / 2, inside});
    probes.push_back({"bottom-left corner", 2, 2, outside});
    // Pixel width - 3 is as far from the right border as pixel 2 is from the left. Both corners
    // must be clear of the square.
    probes.push_back({"top-right corner", width - 3, height - 3, outside});
    return probes;
}

}  // namespace fixtures
