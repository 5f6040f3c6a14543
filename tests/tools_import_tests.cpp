// Checks the import's steps on real model files of Debian's assimp-testmodels
// and on shapes built here: what each format gives, that the written mesh
// reads back through the viewer's own reader as exactly the arrays written,
// that welded shells do not crack at hard edges, the fit to the view and
// the evenness of the box projection.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/filter.h>
#include <linux/seccomp.h>
#include <sys/prctl.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <csignal>
#include <cmath>
#include <cstdlib>
#include <cstddef>
#include <cstring>
#include <fstream>
#include <iterator>
#include <map>
#include <string>
#include <vector>

#include "mesh.h"
#include "asset_fixtures.h"
#include "temp_dir.h"
#include "atlas.h"
#include "coat_map.h"
#include "fur_mesh.h"
#include "mesh_writer.h"
#include "placement.h"
#include "reader_child.h"
#include "scene_mesh.h"
#include "scene_reader.h"
#include "simplify.h"
#include "surface.h"
#include "texture_layout.h"

namespace {

const std::string kModels = VELUNDA_ASSIMP_MODELS;

// Runs every step but the folder staging, as the import command does, and
// writes the mesh text to path.
bool importTo(const std::string& model, const std::string& path, FurMesh* mesh, std::string* error,
              UvMode uv = UvMode::Auto, Placement placement = {}, PlacementResult* placed = nullptr) {
    SceneMesh scene;
    if (!readScene(model, &scene, error)) return false;
    const PlacementResult p = placeModel(&scene, placement);
    if (placed != nullptr) *placed = p;
    Surface surface = weldSurface(scene);
    orientSurface(&surface);
    if (!buildFurMesh(surface, scene, uv, false, mesh, error)) return false;
    leanTowardsView(mesh, p.lean);
    return writeFurMesh(*mesh, "model", path, error);
}

bool sameBits(float a, float b) { return std::memcmp(&a, &b, sizeof a) == 0; }

// Every array of the loaded mesh holds exactly what was written.
void expectSameArrays(const FurMesh& written, Mesh& loaded) {
    ASSERT_EQ(loaded.vertexCount, static_cast<int32_t>(written.vertices.size()));
    ASSERT_EQ(loaded.texCoordCount, static_cast<int32_t>(written.texCoords.size()));
    ASSERT_EQ(loaded.faceCount, static_cast<int32_t>(written.faces.size() / 6));
    size_t differ = 0;
    for (size_t i = 0; i < written.vertices.size(); ++i) {
        const MeshVertex &w = written.vertices[i], &r = loaded.vertices[i];
        differ += !sameBits(w.x, r.x) || !sameBits(w.y, r.y) || !sameBits(w.z, r.z) || !sameBits(w.nx, r.nx) ||
                  !sameBits(w.ny, r.ny) || !sameBits(w.nz, r.nz);
    }
    for (size_t i = 0; i < written.texCoords.size(); ++i)
        differ += !sameBits(written.texCoords[i].u, loaded.texCoords[i].u) ||
                  !sameBits(written.texCoords[i].v, loaded.texCoords[i].v);
    for (size_t f = 0; f < written.faces.size() / 6; ++f)
        for (int k = 0; k < 3; ++k)
            differ += loaded.faces[f].vertexRef[k] != loaded.vertices + written.faces[f * 6 + k] ||
                      loaded.faces[f].texCoordRef[k] != loaded.texCoords + written.faces[f * 6 + 3 + k];
    EXPECT_EQ(differ, 0u) << "elements that read back differently";
}

// Longest line of a text file, without its line feed.
size_t longestLine(const std::string& path) {
    std::ifstream in(path);
    size_t longest = 0;
    for (std::string line; std::getline(in, line);) longest = std::max(longest, line.size());
    return longest;
}

// Largest distance of a vertex from the centre of the mesh's bounding box.
double boundingRadius(const Mesh& mesh) {
    double r = 0;
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        const MeshVertex& v = mesh.vertices[i];
        r = std::max(r, std::sqrt(std::pow(double(v.x) - mesh.centre[0], 2) + std::pow(double(v.y) - mesh.centre[1], 2) +
                                  std::pow(double(v.z) - mesh.centre[2], 2)));
    }
    return r;
}

struct FormatCase {
    const char* what;
    const char* file;  // under the models folder
    size_t triangles;  // after welding, degenerate faces left out
    size_t vertices;
};

const FormatCase kFormats[] = {
    {"Wavefront OBJ (the Wuson)", "OBJ/WusonOBJ.obj", 3732, 2068},
    {"binary PLY cube", "PLY/cube_binary.ply", 12, 8},
    {"binary STL spider", "STL/Spider_binary.stl", 1312, 722},
    {"glTF 2 box, split at every edge", "glTF2/BoxTextured-glTF/BoxTextured.gltf", 12, 8},
    {"binary glTF 2 (.glb) engine of many nodes", "glTF2/2CylinderEngine-glTF-Binary/2CylinderEngine.glb", 0, 0},
    {"OFF cube", "OFF/Cube.off", 12, 8},
    {"COLLADA duck", "Collada/duck.dae", 4212, 2108},
    {"3DS", "3DS/fels.3ds", 0, 0},
    {"FBX box", "FBX/box.fbx", 12, 8},
};

TEST(ImportFormats, EachReadsFitsAndReadsBackExactly) {
    testsupport::TempDir dir;
    for (const FormatCase& c : kFormats) {
        SCOPED_TRACE(c.what);
        const std::string path = dir.path + "/testobj.msh";
        FurMesh mesh;
        std::string error;
        ASSERT_TRUE(importTo(kModels + "/" + c.file, path, &mesh, &error)) << error;
        if (c.triangles > 0) {
            EXPECT_EQ(mesh.faces.size() / 6, c.triangles);
            EXPECT_EQ(mesh.vertices.size(), c.vertices);
        }
        EXPECT_LE(longestLine(path), 228u);
        Mesh loaded("");
        ASSERT_EQ(loaded.load(path.c_str()), 0);
        expectSameArrays(mesh, loaded);
        EXPECT_NEAR(boundingRadius(loaded), kFitRadius, 1e-3);
        for (int k = 0; k < 3; ++k) EXPECT_NEAR(loaded.centre[k], 0.0, 1e-4);
    }
}

// Floats at the edges of what text can carry, and face numbers from 1.
TEST(ImportWriter, TrickyFloatsAndLongNamesReadBackExactly) {
    FurMesh mesh;
    const float tricky[] = {0.1f, -0.0f, 1e-38f, 1.17549435e-38f, 1.4e-45f, 3.4028235e38f, -123456.789f,
                            16777217.0f, 0.333333343f, 7.0e-10f, 2.5f, 1.0f / 3.0f};
    const size_t n = sizeof tricky / sizeof tricky[0];
    for (size_t i = 0; i < n; ++i) {
        float normal[3] = {tricky[i], 1, tricky[(i + 1) % n]};
        settleNormal(normal);
        mesh.vertices.push_back({tricky[i], tricky[(i + 3) % n], -tricky[(i + 5) % n], normal[0], normal[1], normal[2]});
        mesh.texCoords.push_back({tricky[(i + 7) % n], tricky[i]});
    }
    for (uint32_t f = 0; f + 2 < n; ++f) mesh.faces.insert(mesh.faces.end(), {f, f + 1, f + 2, f + 2, f, f + 1});
    testsupport::TempDir dir;
    const std::string path = dir.path + "/testobj.msh";
    std::string error;
    ASSERT_TRUE(writeFurMesh(mesh, std::string(kMeshNameLength, 'n'), path, &error)) << error;
    EXPECT_LE(longestLine(path), 228u);
    Mesh loaded("");
    ASSERT_EQ(loaded.load(path.c_str()), 0);
    expectSameArrays(mesh, loaded);
    EXPECT_EQ(std::string(loaded.name), std::string(kMeshNameLength, 'n'));
}

// A mesh of many parts (formatted on several threads, put in the file in
// whole steps) is the same in the file as in the text, and reads back as
// the arrays written; so is one with sections of a single element or none.
TEST(ImportWriter, ManyPartsInTheFileAsInTheText) {
    struct Case {
        const char* what;
        size_t vertices, texCoords, faces;
    };
    const Case cases[] = {
        {"a hundred thousand vertices, one texture coordinate", 100000, 1, 200000},
        {"more texture coordinates than vertices", 3, 70000, 5},
        {"no faces", 3, 1, 0},
    };
    uint32_t random = 12345;
    const auto next = [&random] { return random = random * 1664525u + 1013904223u; };
    for (const Case& c : cases) {
        FurMesh mesh;
        for (size_t i = 0; i < c.vertices; ++i) {
            float normal[3] = {float(next() % 2001) - 1000, 1000, float(next() % 7)};
            settleNormal(normal);
            mesh.vertices.push_back({float(next() % 100000) / 997.0f - 50, float(int32_t(next())) * 1e-8f,
                                     float(next() % 3) - 1, normal[0], normal[1], normal[2]});
        }
        for (size_t i = 0; i < c.texCoords; ++i) mesh.texCoords.push_back({float(next() % 4096) / 4095.0f, 0.5f});
        for (size_t f = 0; f < c.faces; ++f)
            for (int k = 0; k < 6; ++k)
                mesh.faces.push_back(uint32_t(next() % (k < 3 ? c.vertices : c.texCoords)));
        testsupport::TempDir dir;
        const std::string path = dir.path + "/testobj.msh";
        std::string error;
        ASSERT_TRUE(writeFurMesh(mesh, "many", path, &error)) << c.what << ": " << error;
        const auto face = [&mesh](size_t i, uint64_t numbers[6]) { std::copy_n(&mesh.faces[i * 6], 6, numbers); };
        MeshElements elements =
            meshElementsOf(mesh.vertices, mesh.texCoords, mesh.faces.size() / 6, face, MeshDigits::exact);
        elements.up = mesh.up;
        std::ifstream in(path, std::ios::binary);
        const std::string file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(file == meshText(elements, "many")) << c.what << ": the file differs from the text";
        if (c.faces == 0) continue;  // the viewer's reader wants faces
        Mesh loaded("");
        ASSERT_EQ(loaded.load(path.c_str()), 0) << c.what;
        expectSameArrays(mesh, loaded);
    }
}

TEST(ImportWriter, NameTokenFromTheModelFile) {
    EXPECT_EQ(meshNameFor("/models/Wuson.obj"), "Wuson");
    EXPECT_EQ(meshNameFor("my model (final).v2.ply"), "my_model__final_.v2");
    EXPECT_EQ(meshNameFor(".hidden"), ".hidden");
    EXPECT_EQ(meshNameFor(std::string(300, 'a') + ".stl").size(), size_t(kMeshNameLength));
    EXPECT_EQ(meshNameFor("/x/"), "model");
}

// A cube whose sides are split apart (its own normals and uvs per side):
// after the import every shell vertex at a corner moves to one point.
TEST(ImportWeld, CubeCornersMoveTogetherInEveryShell) {
    testsupport::TempDir dir;
    const std::string path = dir.path + "/testobj.msh";
    FurMesh mesh;
    std::string error;
    // Upright, so that each corner's diagonal stays on the axes' diagonals.
    ASSERT_TRUE(importTo(kModels + "/OBJ/box.obj", path, &mesh, &error, UvMode::Auto, {true, 0, false})) << error;
    Mesh shell(path.c_str());
    ASSERT_EQ(shell.vertexCount, 8);
    const std::vector<MeshVertex> base(shell.vertices, shell.vertices + shell.vertexCount);
    shell.extrude(2.5f);
    // Corners by their position before extrusion: all shell points of one
    // corner must coincide, at 2.5 units along the corner's diagonal.
    std::map<std::vector<float>, std::vector<std::vector<float>>> moved;
    for (int32_t f = 0; f < shell.faceCount; ++f)
        for (int k = 0; k < 3; ++k) {
            const size_t v = shell.faces[f].vertexRef[k] - shell.vertices;
            moved[{base[v].x, base[v].y, base[v].z}].push_back({shell.vertices[v].x, shell.vertices[v].y, shell.vertices[v].z});
        }
    ASSERT_EQ(moved.size(), 8u);
    for (const auto& [corner, points] : moved) {
        for (const auto& p : points) EXPECT_EQ(p, points.front()) << "a corner cracks";
        const double d = std::sqrt(std::pow(points[0][0] - corner[0], 2) + std::pow(points[0][1] - corner[1], 2) +
                                   std::pow(points[0][2] - corner[2], 2));
        EXPECT_NEAR(d, 2.5, 1e-4);
        for (int a = 0; a < 3; ++a) EXPECT_NEAR(std::fabs(points[0][a] - corner[a]), 2.5 / std::sqrt(3.0), 1e-4);
    }
}

// Two triangles meeting at an edge whose copies differ by less than the
// weld distance share the edge's vertices once welded; a sliver of no area
// is left out.
TEST(ImportWeld, NearCopiesWeldAndSliversGo) {
    SceneMesh scene;
    const float e = 1e-7f;
    scene.positions = {0, 0, 0, 10, 0, 0, 0, 10, 0,    // first triangle
                       10 + e, 0, 0, 10, 10, 0, 0, 10 - e, 0,  // second, its edge copied a hair away
                       0, 0, 0, 5, 0, 0, 10, 0, 0};    // a sliver along an edge
    scene.triangles = {0, 1, 2, 3, 4, 5, 6, 7, 8};
    const Surface s = weldSurface(scene);
    EXPECT_EQ(s.positions.size() / 3, 5u);  // 4 corners of the square, the sliver's midpoint
    EXPECT_EQ(s.corners.size(), 6u);
    EXPECT_EQ(s.degenerateDropped, 1u);
    EXPECT_EQ(s.corners[1], s.corners[3]);
    EXPECT_EQ(s.corners[2], s.corners[5]);
}

// The weld runs in slabs of space side by side and gives what one weld of
// the whole gives: here a cloud of points, each with an exact copy and a copy
// a hair away, where most planes between grid columns have a pair within the
// weld distance across them (so a slab's edge must go elsewhere), and the
// copies come in a shuffled order.
TEST(ImportWeld, SideBySideInSlabsAsOneWeld) {
    SceneMesh scene;
    const double diagonal = std::sqrt(3.0), eps = weldEpsilon(diagonal), cell = 16 * eps;
    std::vector<std::array<float, 3>> points = {{0, 0, 0}, {1, 1, 1}};
    uint64_t random = 12345;
    auto next = [&random] {
        random = random * 6364136223846793005u + 1442695040888963407u;
        return double(random >> 11) / double(uint64_t(1) << 53);
    };
    for (int i = 0; i < 60000; ++i) {
        const float p[3] = {float(next()), float(next()), float(next())};
        for (int copy = 0; copy < 3; ++copy)
            points.push_back({p[0] + (copy == 2 ? float(0.4 * eps) : 0.0f), p[1], p[2]});
    }
    // A pair a third of the weld distance apart across the plane between
    // columns, at all but every seventh plane.
    for (int column = 1; column * cell < 1; ++column) {
        if (column % 7 == 0) continue;
        const double x = column * cell;
        const float y = float(next()), z = float(next());
        points.push_back({float(x - eps / 6), y, z});
        points.push_back({float(x + eps / 6), y, z});
    }
    for (size_t i = points.size() - 1; i > 2; --i) std::swap(points[i], points[2 + size_t(next() * double(i - 1))]);
    for (const auto& p : points) scene.positions.insert(scene.positions.end(), p.begin(), p.end());
    for (uint32_t v = 0; v + 2 < points.size(); v += 3) scene.triangles.insert(scene.triangles.end(), {v, v + 1, v + 2});
    const Surface whole = weldSurface(scene, 1);
    const Surface slabs = weldSurface(scene, 16);
    EXPECT_EQ(whole.weldSlabs, 1u);
    EXPECT_GT(slabs.weldSlabs, 8u) << "the slabs found too few edges that no pair crosses";
    EXPECT_LT(whole.positions.size() / 3, points.size() * 3 / 4) << "the copies did not weld";
    EXPECT_EQ(slabs.positions, whole.positions);
    EXPECT_EQ(slabs.corners, whole.corners);
    EXPECT_EQ(slabs.sources, whole.sources);
    EXPECT_EQ(slabs.degenerateDropped, whole.degenerateDropped);
}

// What counts as a face without area, for the import and the check alike:
// twice its area at most 1e-14 of the square of the model's diagonal.
TEST(ImportWeld, FacesWithoutArea) {
    struct Case {
        const char* what;
        Vec3 a, b, c;
        double diagonal;
        bool none;
    };
    const Case cases[] = {
        {"a right triangle", {0, 0, 0}, {1, 0, 0}, {0, 1, 0}, 2, false},
        {"two corners at one point", {0, 0, 0}, {1, 0, 0}, {1, 0, 0}, 2, true},
        {"three corners on a line", {0, 0, 0}, {1, 0, 0}, {3, 0, 0}, 2, true},
        {"all corners at one point in a model of no size", {1, 2, 3}, {1, 2, 3}, {1, 2, 3}, 0, true},
        {"a sliver whose area is rounding (twice its area 2e-15, at most 1e-12)", {0, 0, 0}, {2, 0, 0},
         {1, 1e-15, 0}, 10, true},
        {"a sliver above it (twice its area 2e-12)", {0, 0, 0}, {2, 0, 0}, {1, 1e-12, 0}, 10, false},
        {"a corner that is not a number", {0, 0, 0}, {1, 0, 0}, {NAN, 1, 0}, 2, true},
    };
    for (const Case& c : cases) EXPECT_EQ(hasNoArea(c.a, c.b, c.c, c.diagonal), c.none) << c.what;
}

TEST(ImportFit, ScaleAndNoFit) {
    SceneMesh scene;
    scene.positions = {10, 20, 30, 12, 20, 30, 10, 24, 30, 10, 20, 34};
    scene.triangles = {0, 1, 2, 0, 2, 3};
    SceneMesh fitted = scene, scaled = scene, kept = scene;
    const PlacementResult f = placeModel(&fitted, {true, 0, false});
    // The box centre is (11, 22, 32); the farthest corner used is (10, 20, 34).
    EXPECT_NEAR(f.radius, kFitRadius, 1e-9);
    EXPECT_NEAR(f.scale, kFitRadius / 3.0, 1e-9);
    EXPECT_FLOAT_EQ(fitted.positions[0], -1.0f * static_cast<float>(f.scale));
    const PlacementResult s = placeModel(&scaled, {true, 2.0, false});
    EXPECT_DOUBLE_EQ(s.scale, 2.0);
    EXPECT_NEAR(s.radius, 6.0, 1e-9);
    EXPECT_FLOAT_EQ(scaled.positions[1], -4.0f);
    const PlacementResult k = placeModel(&kept, {false, 0, false});
    EXPECT_DOUBLE_EQ(k.scale, 1.0);
    EXPECT_EQ(kept.positions, scene.positions);
}

struct TurnCase {
    const char* what;
    float size[3];  // extents of a box-shaped model along x, y, z
    UpAxis up;
    Turn turn;
    int facing;     // the file's axis that faces the view afterwards (its extent is along z)
    int rising;     // the file's axis that points up afterwards (its extent is along y)
};

TEST(ImportFit, UprightWithTheBroadSideToTheStartView) {
    const TurnCase cases[] = {
        {"facing already", {4, 3, 1}, UpAxis::PlusY, Turn::None, 2, 1},
        {"a little deeper than wide: left alone", {4, 4, 5}, UpAxis::PlusY, Turn::None, 2, 1},
        {"long along the view: turned about the vertical", {1, 3, 8}, UpAxis::PlusY, Turn::AboutVertical, 0, 1},
        {"flat on the ground: stays lying, seen from above at the lean", {6, 0.5, 6}, UpAxis::PlusY, Turn::None, 2, 1},
        {"Z up: stood up, its -Y side to the view", {4, 1, 3}, UpAxis::PlusZ, Turn::None, 1, 2},
        {"Z up and long along Y: stood up and turned", {1, 8, 3}, UpAxis::PlusZ, Turn::AboutVertical, 0, 2},
        {"X up", {5, 4, 1}, UpAxis::PlusX, Turn::None, 2, 0},
    };
    for (const TurnCase& c : cases) {
        SCOPED_TRACE(c.what);
        SceneMesh scene;
        scene.positions = {0, 0, 0, c.size[0], 0, 0, 0, c.size[1], 0, 0, 0, c.size[2]};
        scene.normals = {0, 0, 0, 1, 0, 0, 0, 1, 0, 0, 0, 1};
        scene.triangles = {0, 1, 2, 0, 2, 3, 0, 3, 1};
        const PlacementResult placed = placeModel(&scene, {false, 0, true, c.up});
        EXPECT_EQ(placed.turn, c.turn);
        EXPECT_EQ(placed.lean, 30.0);
        // The vertex that held the facing axis's extent now holds it along
        // z, the rising one along y, and their normals turned with them.
        for (auto [axis, along] : {std::pair{c.facing, 2}, std::pair{c.rising, 1}}) {
            const int v = axis + 1;
            EXPECT_FLOAT_EQ(std::fabs(scene.positions[v * 3 + along]), c.size[axis]) << "axis " << axis;
            EXPECT_FLOAT_EQ(std::fabs(scene.normals[v * 3 + along]), 1.0f) << "axis " << axis;
        }
    }
}

// The up axis each format carries, as the reader reports it: FBX by its
// UpAxis setting (Z in a file from 3ds Max), COLLADA's already applied by
// Assimp, glTF's by definition; OBJ carries none.
TEST(ImportFit, TheFilesOwnUpAxis) {
    const struct {
        const char* file;
        UpSource source;
        UpAxis up;
    } cases[] = {
        {"FBX/embedded_ascii/box.FBX", UpSource::Setting, UpAxis::PlusZ},
        {"FBX/box.fbx", UpSource::Setting, UpAxis::PlusY},
        {"Collada/teapots.DAE", UpSource::Collada, UpAxis::PlusY},
        {"glTF2/BoxTextured-glTF/BoxTextured.gltf", UpSource::Gltf, UpAxis::PlusY},
        {"OBJ/WusonOBJ.obj", UpSource::None, UpAxis::PlusY},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        SceneMesh scene;
        std::string error;
        ASSERT_TRUE(readScene(kModels + "/" + c.file, &scene, &error)) << error;
        EXPECT_EQ(scene.upSource, c.source);
        EXPECT_EQ(scene.fileUp, c.up);
    }
}

// Leaned by 30 degrees as the sample is, a fitted model's box is centred
// on the pivot and its sphere has the radius the start view frames.
TEST(ImportFit, FramedAsItStandsOnceLeaned) {
    SceneMesh scene;
    scene.positions = {0, 0, 0, 40, 0, 0, 0, 10, 0, 0, 0, 20, 40, 10, 20};
    scene.triangles = {0, 1, 2, 0, 2, 3, 1, 4, 2};
    const PlacementResult placed = placeModel(&scene, {});
    ASSERT_EQ(placed.lean, 30.0);
    FurMesh mesh;
    for (size_t v = 0; v < 5; ++v) {
        const float* p = &scene.positions[v * 3];
        mesh.vertices.push_back({p[0], p[1], p[2], 0, 1, 0});
    }
    leanTowardsView(&mesh, placed.lean);
    float lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    double radius = 0;
    for (const MeshVertex& m : mesh.vertices) {
        const float p[3] = {m.x, m.y, m.z};
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
    }
    for (const MeshVertex& m : mesh.vertices) {
        const double d[3] = {m.x - (lo[0] + hi[0]) / 2.0, m.y - (lo[1] + hi[1]) / 2.0, m.z - (lo[2] + hi[2]) / 2.0};
        radius = std::max(radius, std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]));
    }
    for (int a = 0; a < 3; ++a) EXPECT_NEAR(lo[a] + hi[a], 0, 1e-4) << "axis " << a;
    EXPECT_NEAR(radius, kFitRadius, 1e-4);
    // The up normal leans towards the eye: (0, cos 30, sin 30).
    EXPECT_NEAR(mesh.vertices[0].ny, std::sqrt(3.0) / 2, 1e-6);
    EXPECT_NEAR(mesh.vertices[0].nz, 0.5, 1e-6);
}

// A closed surface built here, for the projections.
SceneMesh uvSphere(int stacks, int slices, double radius) {
    SceneMesh s;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i <= stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const double t = pi * i / stacks, p = 2 * pi * j / slices;
            s.positions.insert(s.positions.end(), {float(radius * std::sin(t) * std::cos(p)), float(radius * std::cos(t)),
                                                   float(radius * std::sin(t) * std::sin(p))});
        }
    for (int i = 0; i < stacks; ++i)
        for (int j = 0; j < slices; ++j) {
            const uint32_t a = i * slices + j, b = i * slices + (j + 1) % slices, c = a + slices, d = b + slices;
            s.triangles.insert(s.triangles.end(), {a, c, b, b, c, d});
        }
    return s;
}

// An open tube around the Y axis.
SceneMesh cylinder(int rings, int slices, double radius, double height) {
    SceneMesh s;
    const double pi = 3.14159265358979323846;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j < slices; ++j) {
            const double p = 2 * pi * j / slices;
            s.positions.insert(s.positions.end(), {float(radius * std::cos(p)), float(height * i / rings),
                                                   float(radius * std::sin(p))});
        }
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < slices; ++j) {
            const uint32_t a = i * slices + j, b = i * slices + (j + 1) % slices, c = a + slices, d = b + slices;
            s.triangles.insert(s.triangles.end(), {a, c, b, b, c, d});
        }
    return s;
}

struct EvennessCase {
    const char* what;
    SceneMesh scene;
    UvMode mode;
    double most;  // 95th over 5th percentile at most
};

TEST(ImportUvs, ProjectionsSpreadTheMapEvenly) {
    SceneMesh cube;
    std::string error;
    ASSERT_TRUE(readScene(kModels + "/OFF/Cube.off", &cube, &error)) << error;
    const EvennessCase cases[] = {
        {"box on a cube: every face lies in its plane", cube, UvMode::Box, 1.0001},
        {"box on a sphere: faces slant at most 55 degrees to their plane", uvSphere(48, 96, 1), UvMode::Box, 1.75},
        {"sphere on a sphere: denser towards the poles (the 5% of its area nearest them)", uvSphere(48, 96, 1),
         UvMode::Sphere, 3.3},
        {"cylinder on a cylinder", cylinder(24, 96, 1, 4), UvMode::Cylinder, 1.01},
        // The charts of the body project each face onto the plane of the
        // axis it faces, as the box does.
        {"atlas on a cube", cube, UvMode::Atlas, 1.0001},
        {"atlas on a sphere", uvSphere(48, 96, 1), UvMode::Atlas, 1.75},
        {"atlas on a cylinder", cylinder(24, 96, 1, 4), UvMode::Atlas, 1.75},
    };
    for (EvennessCase c : cases) {
        SCOPED_TRACE(c.what);
        placeModel(&c.scene, {});
        FurMesh mesh;
        ASSERT_TRUE(buildFurMesh(weldSurface(c.scene), c.scene, c.mode, false, &mesh, &error)) << error;
        const DensityReport r = densityReport(mesh);
        EXPECT_LE(r.evenness, c.most);
        EXPECT_GE(r.evenness, 1.0);
        // A projection spreads the map at the sample torus's density; the
        // atlas as finely as one map allows, never coarser than auto takes.
        if (c.mode == UvMode::Atlas) EXPECT_GE(r.median, kTorusTexelDensity / 8);
        else EXPECT_NEAR(r.median / kTorusTexelDensity, 1.0, 0.35);
    }
}

// The box projection's density is the sample torus's mean density.
TEST(ImportUvs, BoxDensityMatchesTheTorus) {
    // Torus: u over 0..1 and v over 0..0.5 on 4 pi^2 x 47 x 23 square units,
    // 1024 texels per unit of u or v.
    const double torus = 1024.0 * 1024.0 * 0.5 / (4 * 3.14159265358979323846 * 3.14159265358979323846 * 47 * 23);
    EXPECT_NEAR(kTorusTexelDensity, torus, 1e-9);
    EXPECT_NEAR(boxUvPerUnit(), std::sqrt(torus) / 1024.0, 1e-12);
}

// A surface in too many pieces to give each its place in one map: auto
// falls back to the box projection and says why, atlas refuses. Charts
// that would fit only as points (five texels each with their gutters, six
// at any size at all) are as many too many: the search for their scale
// once halved it for ever.
TEST(ImportUvs, TooManyPiecesForOneMapBox) {
    const float corners[4][3] = {{0, 0, 0}, {0.5f, 0, 0}, {0, 0.5f, 0}, {0, 0, 0.5f}};
    const struct {
        const char* name;
        uint32_t tetrahedra;  // small ones on a grid, each four charts of its own
    } cases[] = {{"80000 charts: not even as points", 20000}, {"8800 charts: only as points", 2200}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        SceneMesh dust;
        for (uint32_t k = 0; k < c.tetrahedra; ++k) {
            const float x = float(k % 40) * 3, y = float(k / 40 % 25) * 3, z = float(k / 1000) * 3;
            for (const auto& p : corners) dust.positions.insert(dust.positions.end(), {x + p[0], y + p[1], z + p[2]});
            const uint32_t b = k * 4;
            dust.triangles.insert(dust.triangles.end(),
                                  {b, b + 2, b + 1, b, b + 1, b + 3, b, b + 3, b + 2, b + 1, b + 2, b + 3});
        }
        placeModel(&dust, {});
        const Surface surface = weldSurface(dust);
        FurMesh mesh;
        std::string error;
        ASSERT_TRUE(buildFurMesh(surface, dust, UvMode::Auto, false, &mesh, &error)) << error;
        EXPECT_EQ(mesh.uvMode, UvMode::Box);
        EXPECT_TRUE(mesh.atlasTooBroken);
        EXPECT_FALSE(buildFurMesh(surface, dust, UvMode::Atlas, false, &mesh, &error));
        EXPECT_NE(error.find("too many for one map (try --uv box)"), std::string::npos) << error;
    }
}

TEST(ImportUvs, KeepNeedsTheModelsOwn) {
    SceneMesh scene;
    std::string error;
    ASSERT_TRUE(readScene(kModels + "/OFF/Cube.off", &scene, &error));
    FurMesh mesh;
    EXPECT_FALSE(buildFurMesh(weldSurface(scene), scene, UvMode::Keep, false, &mesh, &error));
    EXPECT_NE(error.find("no texture coordinates"), std::string::npos) << error;
    ASSERT_TRUE(readScene(kModels + "/glTF2/BoxTextured-glTF/BoxTextured.gltf", &scene, &error)) << error;
    ASSERT_TRUE(buildFurMesh(weldSurface(scene), scene, UvMode::Keep, false, &mesh, &error)) << error;
    EXPECT_EQ(mesh.uvMode, UvMode::Keep);
    for (const TexCoord& t : mesh.texCoords) {
        bool found = false;
        for (size_t i = 0; i < scene.uvs.size(); i += 2) found = found || (scene.uvs[i] == t.u && scene.uvs[i + 1] == t.v);
        EXPECT_TRUE(found) << "uv (" << t.u << ", " << t.v << ") is not the file's";
    }
}

TEST(ImportSimplify, MeetsTheTargetAndKeepsTheSize) {
    SceneMesh scene;
    std::string error;
    ASSERT_TRUE(readScene(kModels + "/OBJ/WusonOBJ.obj", &scene, &error)) << error;
    placeModel(&scene, {});
    Surface surface = weldSurface(scene);
    simplifySurface(&surface, scene, false, 1000);
    EXPECT_LE(surface.corners.size() / 3, 1000u);
    EXPECT_GE(surface.corners.size() / 3, 500u);
    FurMesh mesh;
    ASSERT_TRUE(buildFurMesh(surface, scene, UvMode::Box, false, &mesh, &error));
    testsupport::TempDir dir;
    const std::string path = dir.path + "/testobj.msh";
    ASSERT_TRUE(writeFurMesh(mesh, "wuson", path, &error)) << error;
    Mesh loaded(path.c_str());
    EXPECT_EQ(loaded.faceCount, static_cast<int32_t>(mesh.faces.size() / 6));
    EXPECT_NEAR(boundingRadius(loaded), kFitRadius, 3.0);
}

TEST(ImportScene, MoreElementsThanTheCountsHoldIsRefused) {
    SceneMesh scene;
    std::string error;
    EXPECT_FALSE(readScene(kModels + "/OBJ/WusonOBJ.obj", &scene, &error, 1000));
    EXPECT_NE(error.find("more than the mesh file's counts hold"), std::string::npos) << error;
}

}  // namespace

namespace {

// readScene in a child process, started and finished at once.
bool readSceneInChild(const std::string& path, SceneMesh* scene, std::string* error) {
    ReadInChild child;
    return startSceneReadInChild(path, ReadBudget(), &child, error) && finishReadInChild(&child, scene, error);
}

// The child process that reads a model hands back every field of the
// scene exactly as reading it here gives it: a glTF with its buffer file,
// an OBJ with normals and texture coordinates, a PLY with points left out,
// an FBX whose up axis is Z.
TEST(ImportChild, HandsBackTheSceneAsReadInProcess) {
    for (const char* model : {"/glTF2/BoxTextured-glTF/BoxTextured.gltf", "/OBJ/WusonOBJ.obj", "/PLY/cube.ply",
                              "/FBX/embedded_ascii/box.FBX"}) {
        SCOPED_TRACE(model);
        SceneMesh here, there;
        std::string error;
        ASSERT_TRUE(readScene(kModels + model, &here, &error)) << error;
        ASSERT_TRUE(readSceneInChild(kModels + model, &there, &error)) << error;
        EXPECT_EQ(there.positions, here.positions);
        EXPECT_EQ(there.normals, here.normals);
        EXPECT_EQ(there.uvs, here.uvs);
        EXPECT_EQ(there.triangles, here.triangles);
        EXPECT_EQ(there.droppedPrimitives, here.droppedPrimitives);
        EXPECT_EQ(there.fileUp, here.fileUp);
        EXPECT_EQ(there.upSource, here.upSource);
        EXPECT_FALSE(there.positions.empty());
    }
}

bool crashes(void*, SceneMesh*, std::string*) {
    raise(SIGSEGV);
    return true;
}
bool aborts(void*, SceneMesh*, std::string*) { std::abort(); }
bool neverEnds(void*, SceneMesh*, std::string*) {
    for (;;) pause();
}
bool takesAGigabyte(void*, SceneMesh* scene, std::string*) {
    // Quiet, as readScene keeps the model reader: under AddressSanitizer
    // the refused allocation is reported on standard error.
    const int quiet = open("/dev/null", O_WRONLY);
    dup2(quiet, STDERR_FILENO);
    scene->positions.assign(size_t(1) << 28, 1.0f);
    return true;
}
// A scene whose up is none of the six axes, which the import refuses to take.
bool handsOverABrokenScene(void*, SceneMesh* scene, std::string*) {
    scene->fileUp = static_cast<UpAxis>(99);
    return true;
}
bool failsOnItsOwn(void*, SceneMesh*, std::string* error) {
    *error = "holds no triangles (only points, lines or nothing)";
    return false;
}

// Whatever the reader in the child does, the import gets one reason back,
// soon: a crash, an abort, a read that never ends (a budget of half a
// second here), memory beyond the budget (64 MB here), its own failure, or
// a scene handed over that the import refuses (no crash, then).
// Each comes back well within a minute.
TEST(ImportChild, AReaderThatFailsCostsOnlyTheChild) {
    const struct {
        const char* what;
        SceneRead read;
        double seconds;  // the time budget
        const char* reason;
    } cases[] = {
        {"a crash", crashes, 60, "the reader crashed on this file ("},
        {"an abort", aborts, 60, "the reader crashed on this file ("},
        {"a read that never ends", neverEnds, 0.5, "the reader took more than 1 s on this file"},
        {"a gigabyte against a 64 MB budget", takesAGigabyte, 60,
         "the file claims more than it holds: reading it took more than its memory budget of 64 MB"},
        {"the reader's own failure", failsOnItsOwn, 60, "holds no triangles (only points, lines or nothing)"},
        {"a hand-over refused", handsOverABrokenScene, 60,
         "the reader read this file, but the scene it handed over was refused: it is broken or too large to take in"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ReadBudget tight;
        tight.baseBytes = uint64_t(64) << 20;
        tight.baseSeconds = c.seconds;
        tight.secondsPerMegabyte = 0;
        SceneMesh scene;
        scene.positions = {1, 2, 3};
        std::string error;
        const auto started = std::chrono::steady_clock::now();
        ReadInChild child;
        ASSERT_TRUE(startReadInChild(c.read, nullptr, 0, tight, &child, &error)) << error;
        EXPECT_FALSE(finishReadInChild(&child, &scene, &error));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        EXPECT_EQ(error.rfind(c.reason, 0), 0u) << error;
        EXPECT_TRUE(scene.positions.empty());
    }
}

// A scene of a few million elements, each list tens of megabytes, every
// value different, made alike in the child and here.
bool makesALargeScene(void*, SceneMesh* scene, std::string*) {
    constexpr size_t kVertices = 3000000;
    scene->positions.resize(kVertices * 3);
    scene->normals.resize(kVertices * 3);
    scene->uvs.resize(kVertices * 2);
    scene->triangles.resize(kVertices);
    for (size_t i = 0; i < scene->positions.size(); ++i)
        scene->positions[i] = float(i) * 0.5f, scene->normals[i] = -float(i);
    for (size_t i = 0; i < scene->uvs.size(); ++i) scene->uvs[i] = float(i) / 7.0f;
    for (size_t i = 0; i < kVertices; ++i) scene->triangles[i] = uint32_t(kVertices - 1 - i);
    scene->materials.resize(1);
    scene->materials[0].embedded.resize(size_t(9) << 20);
    for (size_t i = 0; i < scene->materials[0].embedded.size(); ++i)
        scene->materials[0].embedded[i] = static_cast<unsigned char>(i * 31 + 7);
    scene->materialStarts = {0, 0};
    return true;
}

// Takes a large scene from a reading child, runs in a process of its own;
// the status it ends with: 0 when the scene came back whole and the same.
int takeTheLargeScene(bool withoutReadingItsMemory) {
    if (withoutReadingItsMemory) {
        // As in a container whose seccomp profile forbids reading another
        // process's memory: the system call fails with EPERM.
        struct sock_filter deny[] = {
            BPF_STMT(BPF_LD | BPF_W | BPF_ABS, offsetof(struct seccomp_data, nr)),
            BPF_JUMP(BPF_JMP | BPF_JEQ | BPF_K, __NR_process_vm_readv, 0, 1),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ERRNO | (EPERM & SECCOMP_RET_DATA)),
            BPF_STMT(BPF_RET | BPF_K, SECCOMP_RET_ALLOW),
        };
        struct sock_fprog program = {static_cast<unsigned short>(sizeof deny / sizeof deny[0]), deny};
        if (prctl(PR_SET_NO_NEW_PRIVS, 1, 0, 0, 0) != 0 || prctl(PR_SET_SECCOMP, SECCOMP_MODE_FILTER, &program) != 0)
            return 3;
    }
    SceneMesh here, there;
    std::string error;
    makesALargeScene(nullptr, &here, &error);
    ReadInChild child;
    if (!startReadInChild(makesALargeScene, nullptr, 0, ReadBudget(), &child, &error)) return 4;
    if (!finishReadInChild(&child, &there, &error)) return 5;
    const bool same = there.positions == here.positions && there.normals == here.normals && there.uvs == here.uvs &&
                      there.triangles == here.triangles && there.materials.size() == 1 &&
                      there.materials[0].embedded == here.materials[0].embedded &&
                      there.materialStarts == here.materialStarts;
    return same ? 0 : 1;
}

// A large scene comes back the same whether it is copied straight out of
// the child's memory or, where this process may not read that memory, the
// child writes it out.
TEST(ImportChild, ALargeSceneComesBackWholeEitherWay) {
    for (const bool denied : {false, true}) {
        SCOPED_TRACE(denied ? "reading the child's memory forbidden" : "read from the child's memory");
        const pid_t run = fork();
        ASSERT_GE(run, 0);
        if (run == 0) _exit(takeTheLargeScene(denied));
        int status = 0;
        ASSERT_EQ(waitpid(run, &status, 0), run);
        ASSERT_TRUE(WIFEXITED(status)) << "ended by signal " << WTERMSIG(status);
        EXPECT_NE(WEXITSTATUS(status), 3) << "the system call could not be forbidden";
        EXPECT_NE(WEXITSTATUS(status), 5) << "the scene was not handed over";
        EXPECT_EQ(WEXITSTATUS(status), 0);
    }
}

// A FIFO or a device named by an OBJ's mtllib is refused like a missing
// material file: the model is read without it, at once.
TEST(ImportChild, MaterialFilesThatAreNotRegularAreNotWaitedOn) {
    testsupport::TempDir dir;
    ASSERT_EQ(mkfifo((dir.path + "/pipe.mtl").c_str(), 0600), 0);
    for (const char* library : {"pipe.mtl", "/dev/zero"}) {
        SCOPED_TRACE(library);
        fixtures::writeFile(dir.path + "/model.obj",
                            "mtllib " + std::string(library) + "\nv 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n");
        SceneMesh scene;
        std::string error;
        const auto started = std::chrono::steady_clock::now();
        EXPECT_TRUE(readSceneInChild(dir.path + "/model.obj", &scene, &error)) << error;
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(10));
        EXPECT_EQ(scene.triangles.size(), 3u);
    }
}

}  // namespace

namespace {

// An open that fails says why: with the process out of file descriptors,
// the model reader's "Failed to open file" comes with "Too many open files".
// Each row leaves that many descriptors free: none fails at the model file
// itself, one lets it be looked at and then fails inside the reader. The
// second row needs a build without the sanitizers, whose type checks on
// Assimp's objects cannot run without a descriptor of their own.
TEST(ImportScene, AnOpenThatFailsSaysWhy) {
    testsupport::TempDir dir;
    const std::string model = dir.path + "/model.obj";
    fixtures::writeFile(model, std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
#if defined(__SANITIZE_ADDRESS__)
    const int rows[] = {0};
#else
    const int rows[] = {0, 1};
#endif
    for (int free : rows) {
        SCOPED_TRACE(free);
        std::vector<int> taken;
        for (int fd; (fd = open("/dev/null", O_RDONLY | O_CLOEXEC)) >= 0;) taken.push_back(fd);
        for (int k = 0; k < free && !taken.empty(); ++k) {
            close(taken.back());
            taken.pop_back();
        }
        SceneMesh scene;
        std::string error;
        const bool read = readScene(model, &scene, &error);
        for (int fd : taken) close(fd);
        EXPECT_FALSE(read);
        EXPECT_NE(error.find("(Too many open files)"), std::string::npos) << error;
    }
}

}  // namespace
