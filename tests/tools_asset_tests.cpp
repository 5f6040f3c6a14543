// Checks the sample asset generator: the torus is the smooth, seamed, outward
// mesh the viewer's start view was sized for and reads back through the real
// mesh reader; the bitmaps carry the exact header fields; the output is the
// same on every run.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include "mesh.h"
#include "temp_dir.h"
#include "assets.h"
#include "bitmap_shapes.h"
#include "bmp_file.h"
#include "noise.h"
#include "torus.h"
#include "torus_files.h"

namespace fs = std::filesystem;

namespace {

using testsupport::TempDir;

std::vector<unsigned char> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

AssetOptions optionsFor(const fs::path& dir) {
    AssetOptions options;
    options.outDir = dir.string();
    return options;
}

// The untilted position of a torus vertex (inverse of the tilt about X).
void untilt(const TorusShape& shape, double y, double z, double* uy, double* uz) {
    double t = shape.tiltDegrees * 3.14159265358979323846 / 180.0;
    *uy = y * std::cos(t) + z * std::sin(t);
    *uz = -y * std::sin(t) + z * std::cos(t);
}

TEST(TorusMesh, SurfaceNormalsAndSize) {
    TorusShape shape = defaultTorusShape();
    TorusMesh mesh = buildTorus(shape);
    const int major = shape.majorSegments, minor = shape.minorSegments;
    ASSERT_EQ(mesh.vertices.size(), size_t(major) * minor);
    ASSERT_EQ(mesh.uvs.size(), size_t(major + 1) * (minor + 1));
    ASSERT_EQ(mesh.faces.size(), size_t(2) * major * minor);
    double outer = 0, lo[3] = {1e9, 1e9, 1e9}, hi[3] = {-1e9, -1e9, -1e9};
    int bad = 0;
    for (const TorusVertex& v : mesh.vertices) {
        double y, z;
        untilt(shape, v.y, v.z, &y, &z);
        // Nearest point of the ring through the tube's centre, and the
        // analytic normal pointing from it to the vertex.
        double ring = std::hypot(v.x, y);
        double cx = v.x / ring * shape.majorRadius, cy = y / ring * shape.majorRadius;
        double dx = v.x - cx, dy = y - cy, dz = z;
        double dist = std::sqrt(dx * dx + dy * dy + dz * dz);
        double ny, nz;
        untilt(shape, v.ny, v.nz, &ny, &nz);
        double normalLength = std::sqrt(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz);
        if (std::fabs(dist - shape.minorRadius) > 1e-9 || std::fabs(normalLength - 1) > 1e-12 ||
            std::fabs(v.nx - dx / dist) > 1e-9 || std::fabs(ny - dy / dist) > 1e-9 ||
            std::fabs(nz - dz / dist) > 1e-9)
            ++bad;
        outer = std::max(outer, std::sqrt(v.x * v.x + v.y * v.y + v.z * v.z));
        const double p[3] = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
    }
    EXPECT_EQ(bad, 0) << "vertices off the torus or with a normal that is not the unit surface normal";
    EXPECT_NEAR(outer, 70.0, 1e-9);
    // The viewer turns about the bounding box's midpoint: the torus centre.
    for (int a = 0; a < 3; ++a) EXPECT_NEAR((lo[a] + hi[a]) / 2, 0.0, 0.5) << "axis " << a;
}

// Each corner's texture coordinate belongs to its vertex's grid point, with
// the seam's own coordinates (u = uRange, v = vRange) where a face crosses
// it, so no face stretches over the whole texture; triangles face outwards.
TEST(TorusMesh, SeamCoordinatesAndWinding) {
    TorusShape shape = defaultTorusShape();
    TorusMesh mesh = buildTorus(shape);
    const int major = shape.majorSegments, minor = shape.minorSegments;
    int wrongUv = 0, inward = 0;
    for (const TorusFace& f : mesh.faces) {
        for (int k = 0; k < 3; ++k) {
            int gi = f.uv[k] / (minor + 1), gj = f.uv[k] % (minor + 1);
            if (f.vertex[k] != (gi % major) * minor + gj % minor) ++wrongUv;
            const TorusUv& t = mesh.uvs[f.uv[k]];
            if (std::fabs(t.u - shape.uRange * gi / major) > 1e-12 ||
                std::fabs(t.v - shape.vRange * gj / minor) > 1e-12)
                ++wrongUv;
            for (int n = 0; n < 3; ++n) {
                const TorusUv& o = mesh.uvs[f.uv[n]];
                if (std::fabs(t.u - o.u) > 1.5 * shape.uRange / major ||
                    std::fabs(t.v - o.v) > 1.5 * shape.vRange / minor)
                    ++wrongUv;
            }
        }
        const TorusVertex &a = mesh.vertices[f.vertex[0]], &b = mesh.vertices[f.vertex[1]],
                          &c = mesh.vertices[f.vertex[2]];
        double e1[3] = {b.x - a.x, b.y - a.y, b.z - a.z}, e2[3] = {c.x - a.x, c.y - a.y, c.z - a.z};
        double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                       e1[0] * e2[1] - e1[1] * e2[0]};
        if (n[0] * (a.nx + b.nx + c.nx) + n[1] * (a.ny + b.ny + c.ny) + n[2] * (a.nz + b.nz + c.nz) <= 0)
            ++inward;
    }
    EXPECT_EQ(wrongUv, 0);
    EXPECT_EQ(inward, 0);
}

// At the start view (centre 240 units ahead, 45 degree field of view, 512
// pixels, texture coordinates doubled over 512 texels) the faces turned to
// the eye are sampled at one to two texels per pixel: the median of
// sqrt(texel area / pixel area) is about 2.1 with the tilt's foreshortening;
// a range or radius gone wrong by a factor of two leaves the band.
TEST(TorusMesh, TexelsPerPixelAtStartView) {
    TorusMesh mesh = buildTorus(defaultTorusShape());
    const double focal = 256.0 / std::tan(22.5 * 3.14159265358979323846 / 180.0);
    std::vector<double> ratios;
    for (const TorusFace& f : mesh.faces) {
        double sx[3], sy[3], facing = 0;
        for (int k = 0; k < 3; ++k) {
            const TorusVertex& v = mesh.vertices[f.vertex[k]];
            double depth = 240.0 - v.z;
            sx[k] = focal * v.x / depth;
            sy[k] = focal * v.y / depth;
            // Normal against the direction from the vertex to the eye.
            facing += v.nx * -v.x + v.ny * -v.y + v.nz * (240.0 - v.z);
        }
        if (facing <= 0) continue;  // turned away from the eye
        const TorusUv &a = mesh.uvs[f.uv[0]], &b = mesh.uvs[f.uv[1]], &c = mesh.uvs[f.uv[2]];
        double texels = std::fabs((b.u - a.u) * (c.v - a.v) - (c.u - a.u) * (b.v - a.v)) / 2 * 1024 * 1024;
        double pixels = std::fabs((sx[1] - sx[0]) * (sy[2] - sy[0]) - (sx[2] - sx[0]) * (sy[1] - sy[0])) / 2;
        if (pixels > 0) ratios.push_back(std::sqrt(texels / pixels));
    }
    ASSERT_FALSE(ratios.empty());
    std::nth_element(ratios.begin(), ratios.begin() + ratios.size() / 2, ratios.end());
    double median = ratios[ratios.size() / 2];
    EXPECT_GT(median, 1.2);
    EXPECT_LT(median, 2.6);
}

TEST(TorusMesh, SizeForTriangleCount) {
    struct Case {
        const char* what;
        long asked;
        long triangles;
        long vertices;
    };
    const Case cases[] = {
        {"one million: 1000 x 500 segments", 1000000, 1000000, 500000},
        {"ten thousand: 100 x 50", 10000, 10000, 5000},
        {"tiny request: the 6 x 3 minimum", 1, 36, 18},
    };
    for (const Case& c : cases) {
        TorusMesh mesh = buildTorus(torusShapeForTriangles(c.asked));
        EXPECT_EQ(long(mesh.faces.size()), c.triangles) << c.what;
        EXPECT_EQ(long(mesh.vertices.size()), c.vertices) << c.what;
    }
}

// The written file as the viewer reads it: every section complete, the name,
// positions and face references as built.
TEST(TorusMesh, ReadsBackThroughMeshReader) {
    TempDir dir;
    TorusMesh built = buildTorus(defaultTorusShape());
    std::string path = dir.path + "/testobj.msh";
    ASSERT_TRUE(writeMeshText(built, "torus", path));
    Mesh mesh(path.c_str());
    EXPECT_EQ(mesh.load(path.c_str()), 0);
    EXPECT_STREQ(mesh.name, "torus");
    ASSERT_EQ(mesh.vertexCount, int(built.vertices.size()));
    ASSERT_EQ(mesh.texCoordCount, int(built.uvs.size()));
    ASSERT_EQ(mesh.faceCount, int(built.faces.size()));
    int mismatches = 0;
    for (int i = 0; i < mesh.vertexCount; ++i) {
        const MeshVertex& v = mesh.vertices[i];
        const TorusVertex& b = built.vertices[i];
        if (std::fabs(v.x - b.x) > 1e-5 || std::fabs(v.y - b.y) > 1e-5 || std::fabs(v.z - b.z) > 1e-5 ||
            std::fabs(v.nx - b.nx) > 1e-5 || std::fabs(v.ny - b.ny) > 1e-5 || std::fabs(v.nz - b.nz) > 1e-5)
            ++mismatches;
    }
    for (int i = 0; i < mesh.faceCount; ++i)
        for (int k = 0; k < 3; ++k)
            if (mesh.faces[i].vertexRef[k] != &mesh.vertices[built.faces[i].vertex[k]] ||
                mesh.faces[i].texCoordRef[k] != &mesh.texCoords[built.faces[i].uv[k]])
                ++mismatches;
    EXPECT_EQ(mismatches, 0);
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(mesh.centre[a], 0.0f, 0.5f);
}

// The OBJ copy holds the same geometry: one v, vt and vn line per element and
// faces naming vertex/texcoord/normal with the normal indexed like the vertex.
TEST(TorusMesh, ObjCopy) {
    TempDir dir;
    TorusShape shape = torusShapeForTriangles(1);
    TorusMesh mesh = buildTorus(shape);
    std::string path = dir.path + "/torus.obj";
    ASSERT_TRUE(writeObj(mesh, path));
    std::ifstream in(path);
    std::string line;
    size_t v = 0, vt = 0, vn = 0, f = 0;
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string key;
        words >> key;
        if (key == "v") ++v;
        if (key == "vt") ++vt;
        if (key == "vn") ++vn;
        if (key != "f") continue;
        const TorusFace& face = mesh.faces[f++];
        for (int k = 0; k < 3; ++k) {
            std::string corner;
            words >> corner;
            char expected[64];
            std::snprintf(expected, sizeof expected, "%d/%d/%d", face.vertex[k] + 1, face.uv[k] + 1,
                          face.vertex[k] + 1);
            EXPECT_EQ(corner, expected) << "face " << f;
        }
    }
    EXPECT_EQ(v, mesh.vertices.size());
    EXPECT_EQ(vt, mesh.uvs.size());
    EXPECT_EQ(vn, mesh.vertices.size());
    EXPECT_EQ(f, mesh.faces.size());
}

// Header fields of both kinds of bitmap, the grey palette, and the first
// stored row (the bottom one) right after the header.
TEST(BitmapFile, HeaderFields) {
    std::vector<unsigned char> grey(kMapPixels), bgr(kMapPixels * 3);
    for (size_t i = 0; i < grey.size(); ++i) grey[i] = static_cast<unsigned char>(i * 7);
    for (size_t i = 0; i < bgr.size(); ++i) bgr[i] = static_cast<unsigned char>(i * 13);
    std::vector<unsigned char> g = greyBitmapFile(grey.data(), kMapSize, kMapSize);
    std::vector<unsigned char> c = colourBitmapFile(bgr.data(), kMapSize, kMapSize);
    struct Field {
        const char* what;
        const std::vector<unsigned char>* file;
        size_t offset;
        int bytes;
        unsigned expected;
    };
    const Field fields[] = {
        {"8-bit type BM", &g, 0, 2, 0x4D42},
        {"8-bit file size 14 + 40 + 1024 + 262144", &g, 2, 4, 263222},
        {"8-bit pixel offset 14 + 40 + 1024", &g, 10, 4, 1078},
        {"8-bit info header size", &g, 14, 4, 40},
        {"8-bit width", &g, 18, 4, 512},
        {"8-bit height positive: bottom-up", &g, 22, 4, 512},
        {"8-bit planes", &g, 26, 2, 1},
        {"8-bit bits per pixel", &g, 28, 2, 8},
        {"8-bit no compression", &g, 30, 4, 0},
        {"8-bit image size 512 x 512", &g, 34, 4, 262144},
        {"8-bit colours used", &g, 46, 4, 256},
        {"24-bit type BM", &c, 0, 2, 0x4D42},
        {"24-bit file size 54 + 786432", &c, 2, 4, 786486},
        {"24-bit pixel offset 14 + 40", &c, 10, 4, 54},
        {"24-bit bits per pixel", &c, 28, 2, 24},
        {"24-bit image size 512 x 512 x 3", &c, 34, 4, 786432},
        {"24-bit no palette", &c, 46, 4, 0},
    };
    ASSERT_EQ(g.size(), 263222u);
    ASSERT_EQ(c.size(), 786486u);
    for (const Field& f : fields) {
        EXPECT_EQ(littleEndianAt(f.file->data() + f.offset, f.bytes), f.expected) << f.what;
    }
    for (int i = 0; i < 256; ++i) {
        EXPECT_EQ(littleEndianAt(g.data() + 54 + 4 * i, 4), unsigned(i) * 0x010101u) << "palette entry " << i;
    }
    EXPECT_TRUE(std::equal(grey.begin(), grey.end(), g.begin() + 1078));
    EXPECT_TRUE(std::equal(bgr.begin(), bgr.end(), c.begin() + 54));
}

// Two runs give the same bytes; the default run writes all seven maps,
// --mesh-only the mesh alone; an unwritable folder is reported.
TEST(Assets, DeterministicOutputAndOptions) {
    TempDir first, second, meshOnly;
    std::string error;
    ASSERT_TRUE(writeAssets(optionsFor(first.path), &error)) << error;
    ASSERT_TRUE(writeAssets(optionsFor(second.path), &error)) << error;
    const char* files[] = {"testobj.msh",     "maps/fur01.bmp", "maps/fur02.bmp", "maps/fur03.bmp",
                           "maps/fur04.bmp",  "maps/fur05.bmp", "maps/fur06.bmp", "maps/torus.bmp"};
    for (const char* name : files) {
        std::vector<unsigned char> a = fileBytes(fs::path(first.path) / name);
        EXPECT_FALSE(a.empty()) << name;
        EXPECT_TRUE(a == fileBytes(fs::path(second.path) / name)) << name << " differs between runs";
    }
    AssetOptions options = optionsFor(meshOnly.path);
    options.meshOnly = true;
    options.objPath = meshOnly.path + "/torus.obj";
    ASSERT_TRUE(writeAssets(options, &error)) << error;
    EXPECT_TRUE(fs::exists(meshOnly.path + "/testobj.msh"));
    EXPECT_TRUE(fs::exists(meshOnly.path + "/torus.obj"));
    EXPECT_FALSE(fs::exists(meshOnly.path + "/maps/fur01.bmp"));
    EXPECT_FALSE(writeAssets(optionsFor(first.path + "/testobj.msh/sub"), &error));
    EXPECT_NE(error.find("testobj.msh"), std::string::npos);
}

// A folder that did not exist appears with all the samples and no
// temporaries beside it; in an existing folder the user's own files stay.
TEST(Assets, NewFolderWholeExistingFolderKeepsOtherFiles) {
    TempDir parent;
    std::string error;
    const fs::path fresh = fs::path(parent.path) / "new" / "fur";
    ASSERT_TRUE(writeAssets(optionsFor(fresh), &error)) << error;
    std::vector<std::string> beside;
    for (const auto& e : fs::directory_iterator(fresh.parent_path())) beside.push_back(e.path().filename().string());
    EXPECT_EQ(beside, std::vector<std::string>{"fur"}) << "a temporary was left beside the new folder";
    EXPECT_TRUE(fs::exists(fresh / "maps/torus.bmp"));

    const fs::path own = fresh / "notes.txt";
    std::ofstream(own) << "mine";
    fs::remove(fresh / "maps/fur03.bmp");
    ASSERT_TRUE(writeAssets(optionsFor(fresh), &error)) << error;
    EXPECT_TRUE(fs::exists(own)) << "the user's file went";
    EXPECT_TRUE(fs::exists(fresh / "maps/fur03.bmp"));
    long entries = std::distance(fs::recursive_directory_iterator(fresh), fs::recursive_directory_iterator());
    EXPECT_EQ(entries, 1 + 1 + 7 + 1) << "testobj.msh, maps/, seven maps, notes.txt and nothing else";

    EXPECT_FALSE(writeAssets(optionsFor(own), &error));
    EXPECT_NE(error.find("not a folder"), std::string::npos) << error;
}

}  // namespace
