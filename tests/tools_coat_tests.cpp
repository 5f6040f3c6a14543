// Checks the coat laid on the body, on the files velunda-tool import
// writes: that the charts of the layout share one map without overlapping,
// that the colour map shows no cut at their borders (the seam measure: the
// colour on the two sides of every seam edge against the colour of
// neighbouring texels inside charts), and that --coat model takes the
// colours of a model's own texture or vertex colours.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "asset_fixtures.h"
#include "child_process.h"
#include "mesh.h"
#include "sample_facts.h"
#include "temp_dir.h"
#include "tool_run.h"
#include "bmp_file.h"
#include "fur_look.h"
#include "fur_maps.h"

namespace {

namespace fs = std::filesystem;
const std::string kModels = VELUNDA_ASSIMP_MODELS;

// Runs velunda-tool in dir; its standard output, or a failure.
std::string importModel(const std::string& dir, std::vector<std::string> args) {
    args.insert(args.begin(), "import");
    const appdriver::ExitResult r = toolrun::runTool(args, dir);
    EXPECT_TRUE(r.exited && r.exitCode == 0) << r.stderrText;
    return r.stdoutText;
}

// The written colour map as red, green, blue per texel in stored order
// (texel row r is the texture's row t = r), from the 24-bit BMP.
struct ColourMap {
    std::vector<std::array<double, 3>> texels;
    bool read(const std::string& path) {
        const std::string b = childprocess::readText(path);
        if (b.size() < 54) return false;
        const uint32_t offset = uint8_t(b[10]) | uint8_t(b[11]) << 8 | uint8_t(b[12]) << 16 | uint32_t(uint8_t(b[13])) << 24;
        if (b.size() < offset + size_t(kMapSize) * kMapSize * 3) return false;
        texels.resize(size_t(kMapSize) * kMapSize);
        for (size_t i = 0; i < texels.size(); ++i)
            for (int c = 0; c < 3; ++c) texels[i][c] = uint8_t(b[offset + i * 3 + 2 - c]);
        return true;
    }
    const std::array<double, 3>& at(int x, int y) const {
        x = ((x % kMapSize) + kMapSize) % kMapSize, y = ((y % kMapSize) + kMapSize) % kMapSize;
        return texels[size_t(y) * kMapSize + x];
    }
    // Filtered linearly and repeating, as the viewer samples it.
    std::array<double, 3> sample(double u, double v) const {
        const double x = u * kTexelsPerUv - 0.5, y = v * kTexelsPerUv - 0.5;
        const int ix = static_cast<int>(std::floor(x)), iy = static_cast<int>(std::floor(y));
        const double tx = x - ix, ty = y - iy;
        std::array<double, 3> c{};
        for (int k = 0; k < 3; ++k)
            c[k] = (at(ix, iy)[k] * (1 - tx) + at(ix + 1, iy)[k] * tx) * (1 - ty) +
                   (at(ix, iy + 1)[k] * (1 - tx) + at(ix + 1, iy + 1)[k] * tx) * ty;
        return c;
    }
};

double difference(const std::array<double, 3>& a, const std::array<double, 3>& b) {
    return (std::fabs(a[0] - b[0]) + std::fabs(a[1] - b[1]) + std::fabs(a[2] - b[2])) / 3;
}

struct Uv {
    double u, v;
    bool operator==(const Uv& o) const { return u == o.u && v == o.v; }
};

// The written mesh's faces as vertex numbers and uvs, and its charts:
// faces joined across every edge whose two sides carry the same uvs.
struct Layout {
    std::vector<std::array<int, 3>> vertices;
    std::vector<std::array<Uv, 3>> uvs;
    std::vector<int> chart;
    // Per shared edge: its two faces and corners (k, k + 1) in each.
    struct Edge {
        int face[2], corner[2];
        bool seam;
    };
    std::vector<Edge> edges;
};

int findRoot(std::vector<int>& parent, int x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
}

Layout readLayout(const std::string& path) {
    Mesh mesh(path.c_str());
    Layout l;
    for (int f = 0; f < mesh.faceCount; ++f) {
        std::array<int, 3> v;
        std::array<Uv, 3> t;
        for (int k = 0; k < 3; ++k) {
            v[k] = static_cast<int>(mesh.faces[f].vertexRef[k] - mesh.vertices);
            t[k] = {mesh.faces[f].texCoordRef[k]->u, mesh.faces[f].texCoordRef[k]->v};
        }
        l.vertices.push_back(v);
        l.uvs.push_back(t);
    }
    std::map<std::pair<int, int>, std::vector<std::pair<int, int>>> byEdge;
    for (size_t f = 0; f < l.vertices.size(); ++f)
        for (int k = 0; k < 3; ++k) {
            const int a = l.vertices[f][k], b = l.vertices[f][(k + 1) % 3];
            byEdge[{std::min(a, b), std::max(a, b)}].push_back({int(f), k});
        }
    std::vector<int> parent(l.vertices.size());
    for (size_t f = 0; f < parent.size(); ++f) parent[f] = int(f);
    for (const auto& [key, sides] : byEdge) {
        if (sides.size() != 2) continue;
        Layout::Edge e{{sides[0].first, sides[1].first}, {sides[0].second, sides[1].second}, false};
        // The uvs at the edge's two vertices, seen from each face.
        auto uvAt = [&](int side, int vertex) {
            const int f = e.face[side], k = e.corner[side];
            return l.vertices[f][k] == vertex ? l.uvs[f][k] : l.uvs[f][(k + 1) % 3];
        };
        e.seam = !(uvAt(0, key.first) == uvAt(1, key.first)) || !(uvAt(0, key.second) == uvAt(1, key.second));
        if (!e.seam) parent[findRoot(parent, e.face[0])] = findRoot(parent, e.face[1]);
        l.edges.push_back(e);
    }
    for (size_t f = 0; f < parent.size(); ++f) l.chart.push_back(findRoot(parent, int(f)));
    return l;
}

// Per texel, the chart whose face holds its centre (wrapped into the map);
// -1 for none; texels two charts claim are counted in *overlaps.
std::vector<int> chartTexels(const Layout& l, size_t* overlaps) {
    std::vector<int> owner(size_t(kMapSize) * kMapSize, -1);
    *overlaps = 0;
    for (size_t f = 0; f < l.uvs.size(); ++f) {
        double x[3], y[3];
        for (int k = 0; k < 3; ++k) x[k] = l.uvs[f][k].u * kTexelsPerUv, y[k] = l.uvs[f][k].v * kTexelsPerUv;
        const double area = (x[1] - x[0]) * (y[2] - y[0]) - (x[2] - x[0]) * (y[1] - y[0]);
        if (area == 0) continue;
        const int x0 = int(std::floor(*std::min_element(x, x + 3))), x1 = int(std::ceil(*std::max_element(x, x + 3)));
        const int y0 = int(std::floor(*std::min_element(y, y + 3))), y1 = int(std::ceil(*std::max_element(y, y + 3)));
        for (int ty = y0; ty <= y1; ++ty)
            for (int tx = x0; tx <= x1; ++tx) {
                const double px = tx + 0.5, py = ty + 0.5;
                bool inside = true;
                for (int k = 0; k < 3 && inside; ++k) {
                    const int a = k, b = (k + 1) % 3;
                    const double e = ((x[b] - x[a]) * (py - y[a]) - (y[b] - y[a]) * (px - x[a])) * (area > 0 ? 1 : -1);
                    inside = e > 0;
                }
                if (!inside) continue;
                int& o = owner[size_t(((ty % kMapSize) + kMapSize) % kMapSize) * kMapSize + ((tx % kMapSize) + kMapSize) % kMapSize];
                if (o >= 0 && o != l.chart[f]) ++*overlaps;
                o = l.chart[f];
            }
    }
    return owner;
}

// The seam measure of an imported folder: the mean colour difference
// (0..255, averaged over red, green and blue) between the two sides of the
// seam edges, sampled every texel along each edge in both its charts, and
// between neighbouring texels inside one chart.
struct SeamMeasure {
    double seam = 0, interior = 0;
    size_t seamEdges = 0, overlaps = 0;
};

SeamMeasure measureSeams(const std::string& folder) {
    SeamMeasure m;
    const Layout l = readLayout(folder + "/testobj.msh");
    ColourMap map;
    EXPECT_TRUE(map.read(folder + "/maps/torus.bmp"));
    if (map.texels.empty()) return m;
    double sum = 0;
    size_t samples = 0;
    for (const Layout::Edge& e : l.edges) {
        if (!e.seam) continue;
        ++m.seamEdges;
        const int f0 = e.face[0], k0 = e.corner[0], f1 = e.face[1], k1 = e.corner[1];
        // The edge runs from a to b in face 0, and from b to a in face 1.
        const Uv a0 = l.uvs[f0][k0], b0 = l.uvs[f0][(k0 + 1) % 3];
        const bool same = l.vertices[f1][k1] == l.vertices[f0][k0];
        const Uv a1 = same ? l.uvs[f1][k1] : l.uvs[f1][(k1 + 1) % 3], b1 = same ? l.uvs[f1][(k1 + 1) % 3] : l.uvs[f1][k1];
        const double texels = std::max(std::hypot(b0.u - a0.u, b0.v - a0.v), std::hypot(b1.u - a1.u, b1.v - a1.v)) *
                              kTexelsPerUv;
        const int n = std::max(1, static_cast<int>(std::ceil(texels)));
        for (int i = 0; i < n; ++i) {
            const double t = (i + 0.5) / n;
            sum += difference(map.sample(a0.u + (b0.u - a0.u) * t, a0.v + (b0.v - a0.v) * t),
                              map.sample(a1.u + (b1.u - a1.u) * t, a1.v + (b1.v - a1.v) * t));
            ++samples;
        }
    }
    m.seam = samples ? sum / samples : 0;
    const std::vector<int> owner = chartTexels(l, &m.overlaps);
    sum = 0, samples = 0;
    for (int y = 0; y < kMapSize; ++y)
        for (int x = 0; x < kMapSize; ++x) {
            const int c = owner[size_t(y) * kMapSize + x];
            if (c < 0) continue;
            if (x + 1 < kMapSize && owner[size_t(y) * kMapSize + x + 1] == c) sum += difference(map.at(x, y), map.at(x + 1, y)), ++samples;
            if (y + 1 < kMapSize && owner[size_t(y + 1) * kMapSize + x] == c) sum += difference(map.at(x, y), map.at(x, y + 1)), ++samples;
        }
    m.interior = samples ? sum / samples : 0;
    return m;
}

// The charts of the body: on every model the seams show no more contrast
// than the inside of the charts, no two charts share a texel and all lie in
// one map; the tiling coat of the box projection, measured alike, shows
// its cuts.
TEST(BodyCoat, SeamsShowNoMoreContrastThanTheChartsInside) {
    struct Case {
        const char* what;
        std::string model;
        std::vector<std::string> options;
        bool seamless;
    };
    const std::vector<Case> cases = {
        {"sphere", kModels + "/Collada/sphere.dae", {}, true},
        {"duck", kModels + "/Collada/duck.dae", {}, true},
        {"Wuson", kModels + "/OBJ/WusonOBJ.obj", {}, true},
        {"cube", kModels + "/PLY/cube_binary.ply", {}, true},
        {"sphere, spots", kModels + "/Collada/sphere.dae", {"--preset", "leopard"}, true},
        {"sphere, box projection", kModels + "/Collada/sphere.dae", {"--uv", "box"}, false},
        {"Wuson, box projection", kModels + "/OBJ/WusonOBJ.obj", {"--uv", "box"}, false},
    };
    testsupport::TempDir dir;
    int n = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = "out" + std::to_string(n++);
        std::vector<std::string> args = {c.model, out};
        args.insert(args.end(), c.options.begin(), c.options.end());
        importModel(dir.path, args);
        const SeamMeasure m = measureSeams(dir.path + "/" + out);
        std::printf("seam measure, %-24s seam %6.2f  interior %6.2f  (%zu seam edges)\n", c.what, m.seam, m.interior,
                    m.seamEdges);
        EXPECT_GT(m.seamEdges, 0u);
        if (c.seamless) {
            EXPECT_LE(m.seam, m.interior);
            EXPECT_EQ(m.overlaps, 0u) << "texels two charts claim";
            const Layout l = readLayout(dir.path + "/" + out + "/testobj.msh");
            for (const auto& face : l.uvs)
                for (const Uv& t : face)
                    ASSERT_TRUE(t.u >= 0 && t.v >= 0 && t.u * kTexelsPerUv <= kMapSize && t.v * kTexelsPerUv <= kMapSize)
                        << "a texture coordinate outside the map: " << t.u << ", " << t.v;
        } else {
            EXPECT_GT(m.seam, 1.5 * m.interior) << "the measure does not see the box projection's cuts";
        }
    }
}

// The fur command on an imported folder paints the coat on the body as the
// import does: `import M d; fur d --preset P` writes the colour map that
// `import M d --preset P` writes, byte for byte, and it shows no cut at the
// seams. On the sample torus, whose map repeats round it, the coat tiles as
// before: the colour map the look makes on its own.
TEST(BodyCoat, FurOnAnImportedFolderPaintsTheImportsColourMap) {
    struct Case {
        const char* what;
        std::string model;  // empty: the sample torus
        const char* preset;
    };
    const Case cases[] = {
        {"duck, tiger", kModels + "/Collada/duck.dae", "tiger"},
        {"duck, leopard", kModels + "/Collada/duck.dae", "leopard"},
        {"Wuson, tiger", kModels + "/OBJ/WusonOBJ.obj", "tiger"},
        {"Wuson, leopard", kModels + "/OBJ/WusonOBJ.obj", "leopard"},
        {"sphere, calico", kModels + "/Collada/sphere.dae", "calico"},
        {"sample torus, tiger", "", "tiger"},
    };
    testsupport::TempDir dir;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        std::string expected;
        const char* says = "the coat painted on the body of d/testobj.msh";
        if (c.model.empty()) {
            fs::remove_all(dir.path + "/d");
            ASSERT_EQ(toolrun::runTool({"samples", "d", "-q"}, dir.path).exitCode, 0);
            const FurLook look = findFurPreset(c.preset)->make();
            const std::vector<MapFile> files = furMapFiles(look);
            expected.assign(files.back().bytes.begin(), files.back().bytes.end());
            says = "the coat tiling across the map (the texture layout of d/testobj.msh repeats: 100% of its texels "
                   "lie at several places of the body)";
        } else {
            importModel(dir.path, {c.model, "d", "--force", "--preset", c.preset, "-q"});
            expected = childprocess::readText(dir.path + "/d/maps/torus.bmp");
            importModel(dir.path, {c.model, "d", "--force", "-q"});
        }
        const appdriver::ExitResult fur = toolrun::runTool({"fur", "d", "--preset", c.preset}, dir.path);
        ASSERT_EQ(fur.exitCode, 0) << fur.stderrText;
        EXPECT_NE(fur.stdoutText.find(says), std::string::npos) << fur.stdoutText;
        EXPECT_TRUE(childprocess::readText(dir.path + "/d/maps/torus.bmp") == expected) << "not the same colour map";
        if (!c.model.empty()) {
            const SeamMeasure m = measureSeams(dir.path + "/d");
            EXPECT_LE(m.seam, m.interior);
        }
    }
}

// --coat keep: the strands change and the folder's colour map stays as it
// is, byte for byte (one the model's own colours made, say); a folder
// without a colour map of the viewer's kind is refused and left alone.
TEST(BodyCoat, FurKeepsTheColourMapWhenAsked) {
    testsupport::TempDir dir;
    importModel(dir.path, {kModels + "/Collada/duck.dae", "d", "--coat", "model", "-q"});
    const std::string colour = childprocess::readText(dir.path + "/d/maps/torus.bmp");
    const std::string layer = childprocess::readText(dir.path + "/d/maps/fur03.bmp");
    const appdriver::ExitResult kept = toolrun::runTool({"fur", "d", "--coat", "keep", "--preset", "arctic-fox"}, dir.path);
    ASSERT_EQ(kept.exitCode, 0) << kept.stderrText;
    EXPECT_NE(kept.stdoutText.find("the strands new and the colour map d/maps/torus.bmp kept"), std::string::npos)
        << kept.stdoutText;
    EXPECT_TRUE(childprocess::readText(dir.path + "/d/maps/torus.bmp") == colour);
    EXPECT_FALSE(childprocess::readText(dir.path + "/d/maps/fur03.bmp") == layer) << "the strands did not change";

    fs::create_directories(dir.path + "/bare");
    const appdriver::ExitResult bare = toolrun::runTool({"fur", "bare", "--coat", "keep"}, dir.path);
    EXPECT_EQ(bare.exitCode, 1);
    EXPECT_NE(bare.stderrText.find("bare/maps/torus.bmp cannot be read as a colour map"), std::string::npos)
        << bare.stderrText;
    EXPECT_FALSE(fs::exists(dir.path + "/bare/maps"));
}

// A cube of side 2 whose faces are listed by the axis they face (+X, -X,
// +Y, -Y, +Z, -Z), each as four corners counter-clockwise from outside.
const int kCubeFaces[6][4][3] = {
    {{1, -1, -1}, {1, 1, -1}, {1, 1, 1}, {1, -1, 1}},     {{-1, -1, -1}, {-1, -1, 1}, {-1, 1, 1}, {-1, 1, -1}},
    {{-1, 1, -1}, {-1, 1, 1}, {1, 1, 1}, {1, 1, -1}},     {{-1, -1, -1}, {1, -1, -1}, {1, -1, 1}, {-1, -1, 1}},
    {{-1, -1, 1}, {1, -1, 1}, {1, 1, 1}, {-1, 1, 1}},     {{-1, -1, -1}, {-1, 1, -1}, {1, 1, -1}, {1, -1, -1}},
};

// The cube as OBJ text: with uvs, the first three faces on the left half of
// the texture and the other three on its right half, and the material
// library mtl when it is not empty.
std::string cubeObj(const std::string& mtl) {
    std::ostringstream obj;
    if (!mtl.empty()) obj << "mtllib " << mtl << "\nusemtl coat\n";
    for (const auto& face : kCubeFaces)
        for (const auto& p : face) obj << "v " << p[0] << " " << p[1] << " " << p[2] << "\n";
    for (int f = 0; f < 6; ++f) {
        const double u0 = f < 3 ? 0.05 : 0.55;
        obj << "vt " << u0 << " 0.1\nvt " << u0 + 0.4 << " 0.1\nvt " << u0 + 0.4 << " 0.9\nvt " << u0 << " 0.9\n";
    }
    for (int f = 0; f < 6; ++f) {
        obj << "f";
        for (int k = 1; k <= 4; ++k) obj << " " << f * 4 + k << "/" << f * 4 + k;
        obj << "\n";
    }
    return obj.str();
}

// The cube as PLY text with vertex colours: its top corners green, its
// bottom ones blue.
std::string colouredCubePly() {
    std::ostringstream ply;
    ply << "ply\nformat ascii 1.0\nelement vertex 24\nproperty float x\nproperty float y\nproperty float z\n"
           "property uchar red\nproperty uchar green\nproperty uchar blue\nelement face 6\n"
           "property list uchar int vertex_indices\nend_header\n";
    for (const auto& face : kCubeFaces)
        for (const auto& p : face) ply << p[0] << " " << p[1] << " " << p[2] << (p[1] > 0 ? " 0 255 0\n" : " 0 0 255\n");
    for (int f = 0; f < 6; ++f) ply << "4 " << f * 4 << " " << f * 4 + 1 << " " << f * 4 + 2 << " " << f * 4 + 3 << "\n";
    return ply.str();
}

// The colour (0..255) the written colour map gives the middle of each face
// that faces along axis (0 x, 1 y, 2 z) to the side sign (of a model
// imported upright, --no-turn, so that its faces stay on the axes).
std::vector<std::array<double, 3>> faceColours(const std::string& folder, int axis, int sign) {
    Mesh mesh((folder + "/testobj.msh").c_str());
    ColourMap map;
    EXPECT_TRUE(map.read(folder + "/maps/torus.bmp"));
    std::vector<std::array<double, 3>> colours;
    for (int f = 0; f < mesh.faceCount && !map.texels.empty(); ++f) {
        const MeshVertex* v[3];
        double u = 0, t = 0;
        for (int k = 0; k < 3; ++k) {
            v[k] = mesh.faces[f].vertexRef[k];
            u += mesh.faces[f].texCoordRef[k]->u / 3, t += mesh.faces[f].texCoordRef[k]->v / 3;
        }
        const double e1[3] = {v[1]->x - v[0]->x, v[1]->y - v[0]->y, v[1]->z - v[0]->z};
        const double e2[3] = {v[2]->x - v[0]->x, v[2]->y - v[0]->y, v[2]->z - v[0]->z};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0]};
        if (n[axis] * sign <= 0 || std::fabs(n[axis]) < 0.99 * std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]))
            continue;
        colours.push_back(map.at(int(u * kTexelsPerUv), int(t * kTexelsPerUv)));
    }
    return colours;
}

// --coat model: the texture's colours through the model's own uvs, or the
// vertex colours, land on the faces they belong to in the written layout,
// shaded by the strands; a model with neither (or whose texture cannot be
// read) says so in one line and gets the preset's coat.
TEST(BodyCoat, TheModelsOwnColours) {
    testsupport::TempDir dir;
    // A texture whose left half is red and right half blue.
    std::vector<unsigned char> bgr(64 * 64 * 3, 0);
    for (int i = 0; i < 64 * 64; ++i) bgr[i * 3 + (i % 64 < 32 ? 2 : 0)] = 255;
    const std::vector<unsigned char> bmp = colourBitmapFile(bgr.data(), 64, 64);
    fixtures::writeFile(dir.path + "/halves.bmp", std::string(bmp.begin(), bmp.end()));
    fixtures::writeFile(dir.path + "/textured.mtl", "newmtl coat\nKd 1 1 1\nmap_Kd halves.bmp\n");
    fixtures::writeFile(dir.path + "/textured.obj", cubeObj("textured.mtl"));
    fixtures::writeFile(dir.path + "/lost.mtl", "newmtl coat\nKd 1 1 1\nmap_Kd missing.png\n");
    fixtures::writeFile(dir.path + "/lost.obj", cubeObj("lost.mtl"));
    fixtures::writeFile(dir.path + "/plain.obj", cubeObj(""));
    fixtures::writeFile(dir.path + "/shiny.mtl", "newmtl coat\nKd 1 1 1\nmap_Ks shine.png\n");
    fixtures::writeFile(dir.path + "/shiny.obj", cubeObj("shiny.mtl"));
    fixtures::writeFile(dir.path + "/coloured.ply", colouredCubePly());

    const std::string textured = importModel(dir.path, {"textured.obj", "textured", "--coat", "model", "--no-turn"});
    EXPECT_NE(textured.find("coat                 the model's own texture (halves.bmp)"), std::string::npos) << textured;
    // Red faces: +X, -X, +Y; blue: -Y, +Z, -Z. A strand's shade or the
    // undercoat's (0.68) scales the colour, so the other channels stay 0.
    struct Side {
        int axis, sign;
        int bright;  // the channel that is lit
    };
    // Both faces of each side of the import in folder show only the side's channel.
    auto expectLit = [&dir](const std::string& folder, std::initializer_list<Side> sides) {
        for (const Side& side : sides) {
            SCOPED_TRACE(folder + " face along axis " + std::to_string(side.axis) + (side.sign > 0 ? "+" : "-"));
            const auto colours = faceColours(dir.path + "/" + folder, side.axis, side.sign);
            EXPECT_EQ(colours.size(), 2u);
            for (const auto& c : colours)
                for (int k = 0; k < 3; ++k)
                    if (k == side.bright) EXPECT_GE(c[k], 0.6 * 255) << "channel " << k;
                    else EXPECT_LE(c[k], 2) << "channel " << k;
        }
    };
    expectLit("textured", {Side{0, 1, 0}, Side{0, -1, 0}, Side{1, 1, 0}, Side{1, -1, 2}, Side{2, 1, 2}, Side{2, -1, 2}});

    const std::string coloured = importModel(dir.path, {"coloured.ply", "coloured", "--coat", "model", "--no-turn"});
    EXPECT_NE(coloured.find("coat                 the model's own vertex colours"), std::string::npos) << coloured;
    expectLit("coloured", {Side{1, 1, 1}, Side{1, -1, 2}});  // the green top, the blue bottom

    // Without colours of its own: one line, and the coat the preset gives.
    importModel(dir.path, {"plain.obj", "preset"});
    const std::string preset = childprocess::readText(dir.path + "/preset/maps/torus.bmp");
    struct Without {
        const char* model;
        std::vector<const char*> lines;
    };
    const char* const noColours = "has neither a colour texture (a diffuse or base colour map) nor vertex colours";
    for (const Without& w : {Without{"plain.obj", {noColours}}, Without{"shiny.obj", {noColours}},
                             Without{"lost.obj", {"warning: texture missing.png: cannot be opened\n",
                                                  "warning: the texture of lost.obj could not be used (above), and "
                                                  "it has no vertex colours"}}}) {
        SCOPED_TRACE(w.model);
        const std::string out = importModel(dir.path, {w.model, std::string("own-") + w.model, "--coat", "model"});
        for (const char* line : w.lines) {
            EXPECT_NE(out.find(line), std::string::npos) << out;
        }
        EXPECT_EQ(std::count(out.begin(), out.end(), '\n'), 10 + static_cast<long>(w.lines.size())) << out;
        EXPECT_TRUE(childprocess::readText(dir.path + "/own-" + w.model + "/maps/torus.bmp") == preset) << "not the preset's coat";
    }
}

// Many materials naming one texture (in three spellings of its path) read
// and decode it once: the import's peak memory is about that of one
// material on it, not six times the texture's 48 MB, and the summary names
// it once.
TEST(BodyCoat, ATextureManyMaterialsNameIsDecodedOnce) {
    testsupport::TempDir dir;
    const int side = 4096;
    const std::vector<unsigned char> bgr(size_t(side) * side * 3, 200);
    const std::vector<unsigned char> bmp = colourBitmapFile(bgr.data(), side, side);
    fixtures::writeFile(dir.path + "/big.bmp", std::string(bmp.begin(), bmp.end()));
    fs::create_directory(dir.path + "/sub");
    std::string mtl;
    const char* const spellings[] = {"big.bmp", "./big.bmp", "sub/../big.bmp"};
    for (int m = 0; m < 6; ++m)
        mtl += "newmtl m" + std::to_string(m) + "\nKd 1 1 1\nmap_Kd " + spellings[m % 3] + "\n";
    fixtures::writeFile(dir.path + "/many.mtl", mtl);
    std::string obj = cubeObj("many.mtl");
    // One material per face: "usemtl mF" before each face line.
    std::string faces;
    std::istringstream lines(obj);
    int face = 0;
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind("usemtl", 0) == 0) continue;
        if (line.rfind("f ", 0) == 0) faces += "usemtl m" + std::to_string(face++) + "\n";
        faces += line + "\n";
    }
    fixtures::writeFile(dir.path + "/many.obj", faces);
    fixtures::writeFile(dir.path + "/one.mtl", "newmtl coat\nKd 1 1 1\nmap_Kd big.bmp\n");
    fixtures::writeFile(dir.path + "/one.obj", cubeObj("one.mtl"));
    long peak[2] = {0, 0};
    const char* const models[] = {"one.obj", "many.obj"};
    for (int i = 0; i < 2; ++i) {
        const appdriver::ExitResult r =
            toolrun::runTool({"import", models[i], std::string("out-") + models[i], "--coat", "model"}, dir.path);
        ASSERT_TRUE(r.exited && r.exitCode == 0) << r.stderrText;
        EXPECT_NE(r.stdoutText.find("the model's own texture (big.bmp)\n"), std::string::npos) << r.stdoutText;
        peak[i] = r.peakKilobytes;
    }
    EXPECT_LT(peak[1], peak[0] + 48 * 1024) << "peak KB with six materials on the texture, against one";
}

// Textures that are not images to read are named in a warning, each in one
// line, and leave the preset's coat; none is waited on (a FIFO), none is
// decoded beyond a sane size, and the files stay as they were.
TEST(BodyCoat, TexturesThatCannotBeReadAreNamed) {
    testsupport::TempDir dir;
    fixtures::writeFile(dir.path + "/plain.obj", cubeObj(""));
    fixtures::writeFile(dir.path + "/shiny.mtl", "newmtl coat\nKd 1 1 1\nmap_Ks shine.png\n");
    fixtures::writeFile(dir.path + "/shiny.obj", cubeObj("shiny.mtl"));
    importModel(dir.path, {"plain.obj", "preset"});
    const std::string preset = childprocess::readText(dir.path + "/preset/maps/torus.bmp");
    ASSERT_FALSE(preset.empty());
    // A PNG header claiming 9000 x 9000 texels (81 million, more than the
    // 64 million decoded at most), and nothing after it.
    const unsigned char huge[] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a, 0, 0, 0, 13, 'I', 'H', 'D', 'R',
                                  0, 0, 0x23, 0x28, 0, 0, 0x23, 0x28, 8, 2, 0, 0, 0, 0, 0, 0, 0};
    fixtures::writeFile(dir.path + "/huge.png", std::string(reinterpret_cast<const char*>(huge), sizeof huge));
    // One claiming 60000 x 60000, more than stb_image looks at before it
    // gives up naming no format.
    std::string vast(reinterpret_cast<const char*>(huge), sizeof huge);
    vast[16] = vast[20] = 0, vast[17] = vast[21] = 0, vast[18] = vast[22] = char(0xEA), vast[19] = vast[23] = 0x60;
    fixtures::writeFile(dir.path + "/vast.png", vast);
    fixtures::writeFile(dir.path + "/words.png", "these are words, not an image\n");
    ASSERT_EQ(mkfifo((dir.path + "/pipe.png").c_str(), 0600), 0);
    fs::create_directory(dir.path + "/folder.png");
    struct Case {
        const char* texture;
        const char* why;
    };
    const Case cases[] = {
        {"pipe.png", "is not a plain file"},
        {"folder.png", "is not a plain file"},
        {"words.png", "is not an image this tool reads (unknown image type)"},
        {"huge.png", "is too large an image: more than 64 million texels (192 MB) for all the model's textures"},
        {"vast.png", "is too large an image: more than 64 million texels (192 MB) for all the model's textures"},
        {"missing.png", "cannot be opened"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.texture);
        const std::string before = childprocess::readText(dir.path + "/words.png");
        fixtures::writeFile(dir.path + "/bad.mtl", std::string("newmtl coat\nKd 1 1 1\nmap_Kd ") + c.texture + "\n");
        fixtures::writeFile(dir.path + "/bad.obj", cubeObj("bad.mtl"));
        const std::string out = importModel(dir.path, {"bad.obj", "out", "--force", "--coat", "model"});
        EXPECT_NE(out.find(std::string("warning: texture ") + c.texture + ": " + c.why + "\n"), std::string::npos)
            << out;
        EXPECT_NE(out.find("warning: the texture of bad.obj could not be used (above)"), std::string::npos) << out;
        EXPECT_EQ(out.find("has neither a colour texture"), std::string::npos) << "contradicts the line above: " << out;
        EXPECT_TRUE(childprocess::readText(dir.path + "/out/maps/torus.bmp") == preset) << "not the preset's coat";
        EXPECT_EQ(childprocess::readText(dir.path + "/words.png"), before);
    }
}

// A texture is looked for as the model names it first, then under the
// same name in another case in the same folder: the 3DS test cube names
// TEST.PNG beside its test.png; of two files whose names differ in case,
// the one named exactly is taken, and for a name in a third case the first
// in byte order (PAINT.BMP before paint.bmp).
TEST(BodyCoat, TexturesAreFoundAsTheFolderHoldsThem) {
    testsupport::TempDir dir;
    const std::string cube3ds = importModel(
        dir.path, {kModels + "/3DS/cube_with_diffuse_texture.3DS", "cube3ds", "--coat", "model", "--no-turn"});
    EXPECT_NE(cube3ds.find("coat                 the model's own texture (TEST.PNG)"), std::string::npos) << cube3ds;
    EXPECT_EQ(cube3ds.find("warning"), std::string::npos) << cube3ds;
    // paint.bmp all red, PAINT.BMP all blue.
    for (const auto& [name, channel] : {std::pair<const char*, int>{"paint.bmp", 2}, {"PAINT.BMP", 0}}) {
        std::vector<unsigned char> bgr(16 * 16 * 3, 0);
        for (int i = 0; i < 16 * 16; ++i) bgr[i * 3 + channel] = 255;
        const std::vector<unsigned char> bmp = colourBitmapFile(bgr.data(), 16, 16);
        fixtures::writeFile(dir.path + "/" + name, std::string(bmp.begin(), bmp.end()));
    }
    struct Case {
        const char* named;
        bool exactThere;
        int lit;  // the channel the faces show
    };
    for (const Case& c : {Case{"paint.bmp", true, 0}, Case{"PAINT.BMP", true, 2}, Case{"Paint.Bmp", false, 2}}) {
        SCOPED_TRACE(c.named);
        fixtures::writeFile(dir.path + "/cube.mtl", std::string("newmtl coat\nKd 1 1 1\nmap_Kd ") + c.named + "\n");
        fixtures::writeFile(dir.path + "/cube.obj", cubeObj("cube.mtl"));
        const std::string out = importModel(dir.path, {"cube.obj", "out", "--force", "--coat", "model", "--no-turn"});
        EXPECT_NE(out.find(std::string("the model's own texture (") + c.named + ")"), std::string::npos) << out;
        for (const auto& colour : faceColours(dir.path + "/out", 2, 1))
            EXPECT_GE(colour[c.lit], 0.6 * 255) << (c.exactThere ? "not the file named exactly" : "not found");
    }
}

}  // namespace
