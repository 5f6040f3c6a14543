// Grooming as the built velunda-tool does it, on fixtures whose answer is
// worked out by hand: a flat sheet whose texture coordinates cover the map
// once, combed along +X and along -Y (each layer's strands moved by the
// shell's offset times tan(angle) in texels, in that direction) and
// straight (not moved); a half-black length map (no strand above layer 1
// over the black half), over the map and, through the import, over a
// model's own texture coordinates; a thin cylinder joined to a thick one, shortened
// by its thickness on the thin one only; and the layouts that cannot carry
// what was asked, refused in one line.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "bmp_file.h"
#include "body_thickness.h"
#include "mesh.h"
#include "temp_dir.h"
#include "texel_surface.h"
#include "tool_run.h"
#include "viewer_facts.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int code;
    std::string out, err;
};

ToolRun runTool(const std::vector<std::string>& args) {
    testsupport::TempDir work;
    const appdriver::ExitResult r = toolrun::runTool(args, work.path);
    return {r.exited ? r.exitCode : -1, r.stdoutText, r.stderrText};
}

std::vector<unsigned char> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

void writeText(const fs::path& path, const std::string& text) { std::ofstream(path, std::ios::binary) << text; }

// Layer 1..6 of a folder's maps: kMapPixels bytes, stored row order.
std::vector<unsigned char> layer(const fs::path& dir, int k) {
    const std::vector<unsigned char> bytes = fileBytes(dir / "maps" / ("fur0" + std::to_string(k) + ".bmp"));
    if (bytes.size() < 14) return {};
    const size_t offset = bytes[10] | bytes[11] << 8 | bytes[12] << 16 | size_t(bytes[13]) << 24;
    if (bytes.size() < offset + kMapPixels) return {};
    return std::vector<unsigned char>(bytes.begin() + long(offset), bytes.begin() + long(offset) + kMapPixels);
}

// A flat square of side 128 in the XY plane facing +Z, its texture
// coordinates 0..0.5 (the map once, as the viewer scales them by 2): 4
// texels per model unit, u along +X and v along +Y. Four triangles round a
// point a little off the centre, so that no edge runs through texel
// centres (which two faces would then share).
const char* const kSheet =
    "NAME sheet\nVERTICES 5\nx y z nx ny nz\n"
    "VERTEX 0 0 0 0 0 1\nVERTEX 128 0 0 0 0 1\nVERTEX 128 128 0 0 0 1\nVERTEX 0 128 0 0 0 1\n"
    "VERTEX 64.0123 63.9871 0 0 0 1\n"
    "UVCOORDS 5\nu v\nUV 0 0\nUV 0.5 0\nUV 0.5 0.5\nUV 0 0.5\nUV 0.250048046875 0.249949609375\n"
    "FACES 4\nvertex vertex vertex uv uv uv\n"
    "FACE 1 2 5 1 2 5\nFACE 2 3 5 2 3 5\nFACE 3 4 5 3 4 5\nFACE 4 1 5 4 1 5\n";
constexpr double kSheetTexelsPerUnit = 4.0;

// A folder holding the sheet, its maps written by fur with options.
fs::path sheetFur(const testsupport::TempDir& dir, const std::string& name, std::vector<std::string> options) {
    const fs::path folder = fs::path(dir.path) / name;
    fs::create_directories(folder);
    writeText(folder / kMeshFile, kSheet);
    options.insert(options.begin(), {"fur", folder.string(), "--quiet"});
    const ToolRun run = runTool(options);
    EXPECT_EQ(run.code, 0) << run.err;
    return folder;
}

// The shift (dx, dy) in texels that moves b onto a best: the peak of their
// correlation over a window of the map, along either axis within 24 texels
// either way.
std::pair<int, int> shiftBetween(const std::vector<unsigned char>& a, const std::vector<unsigned char>& b) {
    double best = -1e300;
    std::pair<int, int> at{0, 0};
    if (a.size() != size_t(kMapPixels) || b.size() != size_t(kMapPixels)) return {99, 99};
    for (int dy = -24; dy <= 24; ++dy)
        for (int dx = -24; dx <= 24; ++dx) {
            if (dx != 0 && dy != 0) continue;
            double sum = 0;
            for (int y = 160; y < 352; ++y)
                for (int x = 160; x < 352; ++x)
                    sum += (a[size_t(y) * kMapSize + x] - 128.0) * (b[size_t(y - dy) * kMapSize + (x - dx)] - 128.0);
            if (sum > best) best = sum, at = {dx, dy};
        }
    return at;
}

TEST(Grooming, CombedSheetMovesEachLayerByItsShellsLeanInTexels) {
    testsupport::TempDir dir;
    const fs::path straight = sheetFur(dir, "straight", {"--comb", "none"});
    const fs::path plusX = sheetFur(dir, "plus-x", {"--comb", "1,0,0", "--comb-angle", "45"});
    const fs::path minusY = sheetFur(dir, "minus-y", {"--comb", "0,-1,0", "--comb-angle", "45"});
    const fs::path steep = sheetFur(dir, "steep", {"--comb", "right", "--comb-angle", "60"});
    const fs::path zero = sheetFur(dir, "zero", {"--comb", "1,0,0", "--comb-angle", "0"});
    const double offsets[] = {0.5, 1.0, 1.5, 2.0, 2.5, 3.0};
    for (int k = 1; k <= kLayerCount; ++k) {
        const std::vector<unsigned char> s = layer(straight, k);
        ASSERT_EQ(s.size(), size_t(kMapPixels));
        // Layer k crosses its shell offset_k * tan(angle) units along, 4 texels a unit.
        const int at45 = static_cast<int>(std::lround(offsets[k - 1] * kSheetTexelsPerUnit));
        EXPECT_EQ(shiftBetween(layer(plusX, k), s), std::make_pair(at45, 0)) << "+X, layer " << k;
        EXPECT_EQ(shiftBetween(layer(minusY, k), s), std::make_pair(0, -at45)) << "-Y, layer " << k;
        const int at60 = static_cast<int>(std::lround(offsets[k - 1] * std::tan(60 * M_PI / 180) * kSheetTexelsPerUnit));
        EXPECT_EQ(shiftBetween(layer(steep, k), s), std::make_pair(at60, 0)) << "60 degrees, layer " << k;
        EXPECT_EQ(layer(zero, k), s) << "an angle of 0 stands straight, layer " << k;
    }
    // Against an inner layer: layer 5's strands lie 8 texels further along
    // than layer 1's (2.5 - 0.5 units at 4 texels a unit).
    const std::pair<int, int> inner = shiftBetween(layer(plusX, 5), layer(plusX, 1));
    EXPECT_EQ(inner, std::make_pair(8, 0));
    // The sample's default coat is straight: the same bytes as before.
    const fs::path plain = sheetFur(dir, "plain", {});
    for (int k = 1; k <= kLayerCount; ++k) EXPECT_EQ(layer(plain, k), layer(straight, k)) << k;
}

TEST(Grooming, HalfBlackLengthMapLeavesOnlyTheUndercoatOverItsBlackHalf) {
    testsupport::TempDir dir;
    // Black on the left half of the map (x < 256), white on the right.
    std::vector<unsigned char> grey(kMapPixels);
    for (int i = 0; i < kMapPixels; ++i) grey[size_t(i)] = i % kMapSize < kMapSize / 2 ? 0 : 255;
    const std::vector<unsigned char> bmp = greyBitmapFile(grey.data(), kMapSize, kMapSize);
    const fs::path half = fs::path(dir.path) / "half.bmp";
    std::ofstream(half, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), long(bmp.size()));
    std::vector<unsigned char> white(kMapPixels, 255);
    const std::vector<unsigned char> whiteBmp = greyBitmapFile(white.data(), kMapSize, kMapSize);
    const fs::path full = fs::path(dir.path) / "white.bmp";
    std::ofstream(full, std::ios::binary).write(reinterpret_cast<const char*>(whiteBmp.data()), long(whiteBmp.size()));

    const fs::path halved = sheetFur(dir, "halved", {"--length-map", half.string()});
    const fs::path whole = sheetFur(dir, "whole", {"--length-map", full.string()});
    const fs::path plain = sheetFur(dir, "plain", {});
    // The sample coat's undercoat, 0.95 of full alpha.
    const unsigned char undercoat = static_cast<unsigned char>(std::lround(0.95 * 255));
    for (int k = 1; k <= kLayerCount; ++k) {
        const std::vector<unsigned char> a = layer(halved, k);
        ASSERT_EQ(a.size(), size_t(kMapPixels));
        size_t strayBlack = 0, strandsWhite = 0;
        // A strand rooted on the white side reaches a few texels over the edge.
        for (int y = 0; y < kMapSize; ++y) {
            for (int x = 6; x < kMapSize / 2 - 6; ++x)
                strayBlack += a[size_t(y) * kMapSize + x] != (k == 1 ? undercoat : 0);
            for (int x = kMapSize / 2 + 6; x < kMapSize - 6; ++x) strandsWhite += a[size_t(y) * kMapSize + x] > (k == 1 ? undercoat : 0);
        }
        EXPECT_EQ(strayBlack, 0u) << "layer " << k;
        if (k <= 5) {
            EXPECT_GT(strandsWhite, 1000u) << "layer " << k;
        }
        EXPECT_EQ(layer(whole, k), layer(plain, k)) << "white keeps every strand whole, layer " << k;
    }
}

// A closed cylinder along X from x0 to x1 of radius r, as OBJ text: its
// vertices numbered from first + 1, rings every unit of length.
std::string cylinder(double x0, double x1, double r, int first, std::string* faces) {
    const int around = 24, rings = std::max(2, static_cast<int>(x1 - x0) + 1);
    std::string v;
    char line[128];
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < around; ++j) {
            const double a = 2 * M_PI * j / around, x = x0 + (x1 - x0) * i / (rings - 1);
            std::snprintf(line, sizeof line, "v %g %g %g\n", x, r * std::cos(a), r * std::sin(a));
            v += line;
        }
    std::snprintf(line, sizeof line, "v %g 0 0\nv %g 0 0\n", x0, x1);
    v += line;
    const int c0 = first + rings * around + 1, c1 = c0 + 1;
    auto at = [&](int i, int j) { return first + i * around + (j % around) + 1; };
    for (int i = 0; i + 1 < rings; ++i)
        for (int j = 0; j < around; ++j) {
            std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", at(i, j), at(i, j + 1), at(i + 1, j + 1),
                          at(i, j), at(i + 1, j + 1), at(i + 1, j));
            *faces += line;
        }
    for (int j = 0; j < around; ++j) {
        std::snprintf(line, sizeof line, "f %d %d %d\nf %d %d %d\n", c0, at(0, j + 1), at(0, j), c1,
                      at(rings - 1, j), at(rings - 1, j + 1));
        *faces += line;
    }
    return v;
}

// A folder's written mesh and where each texel of its map lies on it, as
// the viewer's frame samples the map.
struct WornMesh {
    std::vector<MeshVertex> vertices;
    std::vector<uint32_t> faces;  // per face three vertices, then three texture coordinates
    TexelSurface surface;
};

void readWorn(const fs::path& folder, WornMesh* worn) {
    Mesh mesh("");
    ASSERT_EQ(mesh.load((folder / kMeshFile).c_str()), 0);
    worn->vertices.assign(mesh.vertices, mesh.vertices + mesh.vertexCount);
    std::vector<TexCoord> texCoords(mesh.texCoords, mesh.texCoords + mesh.texCoordCount);
    for (int32_t t = 0; t < mesh.faceCount; ++t) {
        for (int c = 0; c < 3; ++c) worn->faces.push_back(uint32_t(mesh.faces[t].vertexRef[c] - mesh.vertices));
        for (int c = 0; c < 3; ++c) worn->faces.push_back(uint32_t(mesh.faces[t].texCoordRef[c] - mesh.texCoords));
    }
    worn->surface = locateTexels(MeshArrays{worn->vertices, texCoords, worn->faces});
}

// The mean alpha of layer k over the texels of the thin cylinder's side
// and of the thick one's, as the written mesh lays them out.
void sideMeans(const fs::path& folder, int k, double* thin, double* thick) {
    WornMesh worn;
    ASSERT_NO_FATAL_FAILURE(readWorn(folder, &worn));
    const std::vector<MeshVertex>& vertices = worn.vertices;
    const std::vector<uint32_t>& faces = worn.faces;
    const TexelSurface& surface = worn.surface;
    // The radius of the thick side once fitted: the largest distance from the axis.
    double largest = 0;
    for (const MeshVertex& v : vertices) largest = std::max(largest, std::hypot(double(v.y), double(v.z)));
    const std::vector<unsigned char> a = layer(folder, k);
    double sums[2] = {0, 0}, counts[2] = {0, 0};
    for (size_t i = 0; i < size_t(kMapPixels); ++i) {
        if (surface.face[i] < 0 || surface.border[i]) continue;
        double low = 1e300, high = 0;
        for (int c = 0; c < 3; ++c) {
            const MeshVertex& v = vertices[faces[size_t(surface.face[i]) * 6 + c]];
            const double r = std::hypot(double(v.y), double(v.z));
            low = std::min(low, r), high = std::max(high, r);
        }
        const int side = high < 0.2 * largest ? 0 : low > 0.9 * largest ? 1 : -1;
        if (side >= 0) sums[side] += a[i], counts[side] += 1;
    }
    ASSERT_GT(counts[0], 200) << "texels on the thin side";
    ASSERT_GT(counts[1], 200) << "texels on the thick side";
    *thin = sums[0] / counts[0], *thick = sums[1] / counts[1];
}

TEST(Grooming, ThinCylinderJoinedToAThickOneIsShorterOnTheThinOne) {
    testsupport::TempDir dir;
    std::string faces, obj = "# a thick cylinder and a thin one along X, meeting at x = 0\n";
    obj += cylinder(-40, 0, 10, 0, &faces);
    const int thickVertices = (40 + 1) * 24 + 2;
    obj += cylinder(0, 30, 0.75, thickVertices, &faces);
    const fs::path model = fs::path(dir.path) / "limb.obj";
    writeText(model, obj + faces);
    const fs::path byThickness = fs::path(dir.path) / "by-thickness", plain = fs::path(dir.path) / "plain";
    const ToolRun run = runTool({"import", model.string(), byThickness.string(), "--no-turn", "--uv", "atlas",
                                 "--length-by", "thickness"});
    ASSERT_EQ(run.code, 0) << run.err;
    EXPECT_NE(run.out.find("length by thickness: shorter on"), std::string::npos) << run.out;
    ASSERT_EQ(runTool({"import", model.string(), plain.string(), "--no-turn", "--uv", "atlas", "--quiet"}).code, 0);
    for (int k : {3, 4}) {
        double thin = 0, thick = 0, plainThin = 0, plainThick = 0;
        sideMeans(byThickness, k, &thin, &thick);
        sideMeans(plain, k, &plainThin, &plainThick);
        EXPECT_LT(thin, 0.6 * thick) << "layer " << k << ": the thin cylinder's fur is shorter";
        EXPECT_GT(thick, 0.9 * plainThick) << "layer " << k << ": the thick one's keeps its length";
        EXPECT_GT(plainThin, 0.8 * plainThick) << "layer " << k << ": without it, both alike";
    }
}

// The import lays a length map over the model's own texture coordinates:
// a flat sheet of eight quads, 4 units along X by 2 up Y, whose u runs up
// the sheet and whose v along it, so that the import's own charts lay it
// out unlike the model's coordinates; they span the image's middle half
// (0.25 to 0.75), away from its edges, where the image repeats. An image black on its
// left half (u < 0.5) leaves only the undercoat on the sheet's lower half,
// one black on its bottom rows (v < 0.5, the image's bottom row at v = 0)
// on its left half; the other half keeps the fur a white map gives.
TEST(Grooming, ImportLaysALengthMapOverTheModelsOwnTextureCoordinates) {
    testsupport::TempDir dir;
    std::string obj = "# a sheet 4 by 2, u (0.25 to 0.75) up it and v along it\n";
    for (int j = 0; j <= 2; ++j)
        for (int i = 0; i <= 4; ++i)
            obj += "v " + std::to_string(i) + " " + std::to_string(j) + " 0\nvt " + std::to_string(0.25 + j / 4.0) +
                   " " + std::to_string(0.25 + i / 8.0) + "\n";
    for (int j = 0; j < 2; ++j)
        for (int i = 0; i < 4; ++i) {
            const int a = j * 5 + i + 1, b = a + 1, c = a + 6, d = a + 5;
            obj += "f " + std::to_string(a) + "/" + std::to_string(a) + " " + std::to_string(b) + "/" + std::to_string(b) +
                   " " + std::to_string(c) + "/" + std::to_string(c) + " " + std::to_string(d) + "/" + std::to_string(d) +
                   "\n";
        }
    const fs::path model = fs::path(dir.path) / "sheet.obj";
    writeText(model, obj);
    // A grey image of the given texels, its bottom row 0 (as a BMP stores it).
    auto image = [&](const std::string& name, bool (*black)(int x, int y)) {
        const int size = 64;
        std::vector<unsigned char> grey(size_t(size) * size);
        for (int y = 0; y < size; ++y)
            for (int x = 0; x < size; ++x) grey[size_t(y) * size + x] = black(x, y) ? 0 : 255;
        const std::vector<unsigned char> bmp = greyBitmapFile(grey.data(), size, size);
        const fs::path path = fs::path(dir.path) / name;
        std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bmp.data()), long(bmp.size()));
        return path;
    };
    // Imported with the length map, and with a white one (full length).
    auto imported = [&](const std::string& name, const fs::path& lengthMap) {
        const fs::path folder = fs::path(dir.path) / name;
        const ToolRun run = runTool({"import", model.string(), folder.string(), "--no-turn", "--uv", "atlas",
                                     "--length-map", lengthMap.string()});
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_NE(run.out.find("fur length from " + lengthMap.string()), std::string::npos) << run.out;
        return folder;
    };
    const fs::path white = imported("white", image("white.bmp", [](int, int) { return false; }));
    struct Case {
        const char* what;
        bool (*black)(int x, int y);   // the image's texel, its bottom row 0
        bool (*overBlack)(double x, double y);  // where that lies on the sheet, x and y 0..1 across it
    } cases[] = {
        {"black on the image's left half: the sheet's lower half", [](int x, int) { return x < 32; },
         [](double, double y) { return y < 0.5; }},
        {"black on the image's bottom half: the sheet's left half", [](int, int y) { return y < 32; },
         [](double x, double) { return x < 0.5; }},
    };
    const unsigned char undercoat = static_cast<unsigned char>(std::lround(0.95 * 255));
    int n = 0;
    for (const Case& c : cases) {
        const fs::path folder = imported("half-" + std::to_string(n), image("half-" + std::to_string(n) + ".bmp", c.black));
        ++n;
        WornMesh worn;
        ASSERT_NO_FATAL_FAILURE(readWorn(folder, &worn));
        // The sheet as written (fitted, leaned towards the view): x and y
        // across it from 0 to 1 by its extent.
        double low[2] = {1e300, 1e300}, high[2] = {-1e300, -1e300};
        for (const MeshVertex& v : worn.vertices)
            for (int a = 0; a < 2; ++a) low[a] = std::min(low[a], double((&v.x)[a])), high[a] = std::max(high[a], double((&v.x)[a]));
        for (int k = 1; k <= kLayerCount; ++k) {
            const std::vector<unsigned char> a = layer(folder, k), full = layer(white, k);
            ASSERT_EQ(a.size(), size_t(kMapPixels));
            ASSERT_EQ(full.size(), size_t(kMapPixels));
            size_t overBlack = 0, stray = 0, overWhite = 0, differs = 0;
            for (size_t i = 0; i < size_t(kMapPixels); ++i) {
                const int32_t face = worn.surface.face[i];
                if (face < 0 || worn.surface.border[i]) continue;
                double at[2] = {0, 0};
                for (int corner = 0; corner < 3; ++corner) {
                    const MeshVertex& v = worn.vertices[worn.faces[size_t(face) * 6 + corner]];
                    for (int axis = 0; axis < 2; ++axis) at[axis] += worn.surface.weights[i * 3 + corner] * (&v.x)[axis];
                }
                const double x = (at[0] - low[0]) / (high[0] - low[0]), y = (at[1] - low[1]) / (high[1] - low[1]);
                // Strands rooted across the edge reach a little over it.
                const bool black = c.overBlack(x, y);
                if (c.overBlack(x + 0.03, y + 0.03) != c.overBlack(x - 0.03, y - 0.03)) continue;
                if (black) {
                    ++overBlack;
                    stray += a[i] != (k == 1 ? undercoat : 0);
                } else {
                    ++overWhite;
                    differs += a[i] != full[i];
                }
            }
            EXPECT_GT(overBlack, 10000u) << c.what;
            EXPECT_GT(overWhite, 10000u) << c.what;
            EXPECT_EQ(stray, 0u) << c.what << ", layer " << k << ": texels over the black half with strands";
            EXPECT_EQ(differs, 0u) << c.what << ", layer " << k << ": texels over the white half unlike a white map's";
        }
    }
}

// A closed slab 4 units thick, its faces in a grid: the thickness is about
// 4 at the middle of either broad face, measured at every vertex or at a
// ninth of them with the rest taken from their nearest measured neighbour.
TEST(Grooming, ThicknessOfASlabMeasuredWhollyOrAtAFewVertices) {
    const int n = 30;
    std::vector<float> vertices;  // x, y, z, nx, ny, nz
    std::vector<uint32_t> triangles;
    // The two broad faces (z = +-2), wound outward; the slab's rim closed by
    // four side walls between their borders.
    for (int side = 0; side < 2; ++side)
        for (int i = 0; i <= n; ++i)
            for (int j = 0; j <= n; ++j) {
                const float z = side == 0 ? 2.0f : -2.0f;
                vertices.insert(vertices.end(), {float(i) * 2, float(j) * 2, z, 0, 0, side == 0 ? 1.0f : -1.0f});
            }
    auto at = [&](int side, int i, int j) { return uint32_t(side * (n + 1) * (n + 1) + i * (n + 1) + j); };
    for (int i = 0; i < n; ++i)
        for (int j = 0; j < n; ++j) {
            triangles.insert(triangles.end(), {at(0, i, j), at(0, i + 1, j), at(0, i + 1, j + 1)});
            triangles.insert(triangles.end(), {at(0, i, j), at(0, i + 1, j + 1), at(0, i, j + 1)});
            triangles.insert(triangles.end(), {at(1, i, j), at(1, i + 1, j + 1), at(1, i + 1, j)});
            triangles.insert(triangles.end(), {at(1, i, j), at(1, i, j + 1), at(1, i + 1, j + 1)});
        }
    for (int k = 0; k < n; ++k) {
        const uint32_t rim[4][2] = {{at(0, k, 0), at(0, k + 1, 0)}, {at(0, n, k), at(0, n, k + 1)},
                                    {at(0, k + 1, n), at(0, k, n)}, {at(0, 0, k + 1), at(0, 0, k)}};
        for (const auto& e : rim) {
            const uint32_t a = e[0], b = e[1], c = b + (n + 1) * (n + 1), d = a + (n + 1) * (n + 1);
            triangles.insert(triangles.end(), {a, d, c, a, c, b});
        }
    }
    std::vector<float> positions;
    for (size_t v = 0; v < vertices.size(); v += 6) positions.insert(positions.end(), {vertices[v], vertices[v + 1], vertices[v + 2]});
    const RayTree tree = buildRayTree(positions, triangles);
    const size_t count = positions.size() / 3;
    const std::vector<float> whole = vertexThickness(tree, vertices.data(), count, 6, triangles, count);
    const std::vector<float> few = vertexThickness(tree, vertices.data(), count, 6, triangles, count / 9);
    for (int side = 0; side < 2; ++side)
        for (int i = n / 4; i <= 3 * n / 4; ++i)
            for (int j = n / 4; j <= 3 * n / 4; ++j) {
                EXPECT_NEAR(whole[at(side, i, j)], 4.0, 0.05) << side << " " << i << " " << j;
                EXPECT_NEAR(few[at(side, i, j)], 4.0, 0.05) << side << " " << i << " " << j;
            }
}

// What a layout cannot carry is refused in one line naming the option,
// status 1, and the folder keeps its maps.
TEST(Grooming, LayoutsRefuseWhatTheyCannotCarryInOneLine) {
    testsupport::TempDir dir;
    const fs::path torus = fs::path(dir.path) / "torus", sheet = fs::path(dir.path) / "sheet";
    ASSERT_EQ(runTool({"samples", torus.string(), "--quiet"}).code, 0);
    fs::create_directories(sheet);
    writeText(sheet / kMeshFile, kSheet);
    const std::string duck = std::string(VELUNDA_ASSIMP_MODELS) + "/Collada/duck.dae";
    const fs::path fifo = fs::path(dir.path) / "fifo";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        const char* what;
        std::vector<std::string> args;
        const char* says;
    } cases[] = {
        {"a model direction on the tiling torus", {"fur", torus.string(), "--comb", "down"}, "is a direction of the model"},
        {"thickness on the tiling torus", {"fur", torus.string(), "--length-by", "thickness"}, "--length-by thickness"},
        {"a map direction on a body", {"fur", sheet.string(), "--comb", "-v"}, "is a direction along the map"},
        {"a model direction on a box layout", {"import", duck, (fs::path(dir.path) / "d1").string(), "--uv", "box", "--comb", "0,-1,-1"},
         "is a direction of the model"},
        {"a length map on a box layout", {"import", duck, (fs::path(dir.path) / "d2").string(), "--uv", "box", "--length-map", duck},
         "--length-map"},
        {"a length map that is no image", {"fur", sheet.string(), "--length-map", duck}, "is not a PNG, JPEG or BMP image"},
        {"a length map that is a FIFO (never waited on)", {"fur", sheet.string(), "--length-map", fifo.string()},
         "is not a plain file"},
        {"a length map that is a folder", {"fur", sheet.string(), "--length-map", dir.path}, "is not a plain file"},
        {"a length map that is not there", {"fur", sheet.string(), "--length-map", dir.path + "/none.png"},
         "cannot be opened"},
    };
    const std::vector<unsigned char> before = fileBytes(torus / "maps" / "fur03.bmp");
    const std::vector<unsigned char> sheetBefore = fileBytes(sheet / kMeshFile);
    for (const Case& c : cases) {
        const ToolRun run = runTool(c.args);
        EXPECT_EQ(run.code, 1) << c.what;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(c.says), std::string::npos) << c.what << ": " << run.err;
    }
    EXPECT_EQ(fileBytes(torus / "maps" / "fur03.bmp"), before);
    EXPECT_EQ(fileBytes(sheet / kMeshFile), sheetBefore);
    EXPECT_FALSE(fs::exists(sheet / "maps")) << "nothing written beside the sheet";
    EXPECT_FALSE(fs::exists(fs::path(dir.path) / "d1"));
    // A preset's comb on the torus leaves the fur straight, and says so.
    const ToolRun tiger = runTool({"fur", torus.string(), "--preset", "tiger"});
    EXPECT_EQ(tiger.code, 0) << tiger.err;
    EXPECT_NE(tiger.out.find("the preset's comb (0,-1,-1) left out, as the texture layout"), std::string::npos)
        << tiger.out;
    EXPECT_EQ(std::count(tiger.out.begin(), tiger.out.end(), '\n'), 1) << tiger.out;
    // Along the map it combs.
    const ToolRun along = runTool({"fur", torus.string(), "--comb", "v", "--comb-angle", "30"});
    EXPECT_EQ(along.code, 0) << along.err;
    EXPECT_NE(along.out.find("combed v at 30 degrees"), std::string::npos) << along.out;
}

}  // namespace
