// Small models written here, each imported by the built velunda-tool and
// drawn with its snapshot command as the viewer shows it: wound inward, with
// a face reversed, open, in two pieces, Z-up and a Y-up glTF. Probes read
// back where the model's faces are must show fur, lit (the default colour
// map's browns, bright), and tall models must stand tall. Rows that keep a
// fault (--keep-winding, the wrong up) show the probes catch it.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <filesystem>
#include <string>
#include <vector>

#include "app_driver.h"
#include "child_process.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace {

// Outward quads of a box's corners (corner i has x, y, z from bits 0, 1, 2):
// bottom z, top z (the side facing the view), -y, +y, -x, +x.
const int kQuads[6][4] = {{0, 2, 3, 1}, {4, 5, 7, 6}, {0, 1, 5, 4}, {2, 6, 7, 3}, {0, 4, 6, 2}, {1, 3, 7, 5}};
constexpr int kFrontQuad = 1;

struct Box {
    float centre[3];
    float size[3];
    std::vector<int> reversed;  // quads wound the other way
};

// The boxes as OBJ text, one quad per face.
std::string boxesObj(const std::vector<Box>& boxes) {
    std::string text;
    int base = 1;
    for (const Box& b : boxes) {
        for (int i = 0; i < 8; ++i) {
            text += "v";
            for (int a = 0; a < 3; ++a)
                text += " " + std::to_string(b.centre[a] + (i >> a & 1 ? 0.5f : -0.5f) * b.size[a]);
            text += "\n";
        }
        for (int q = 0; q < 6; ++q) {
            int c[4];
            for (int k = 0; k < 4; ++k) c[k] = kQuads[q][k] + base;
            bool back = false;
            for (int r : b.reversed) back = back || r == q;
            text += back ? "f " + std::to_string(c[0]) + " " + std::to_string(c[3]) + " " + std::to_string(c[2]) +
                               " " + std::to_string(c[1]) + "\n"
                         : "f " + std::to_string(c[0]) + " " + std::to_string(c[1]) + " " + std::to_string(c[2]) +
                               " " + std::to_string(c[3]) + "\n";
        }
        base += 8;
    }
    return text;
}

// The boxes as ASCII STL text, two triangles per face (STL gives no normals
// the import reads; facet normal 0 0 0 is allowed).
std::string boxesStl(const std::vector<Box>& boxes) {
    std::string text = "solid boxes\n";
    for (const Box& b : boxes)
        for (const auto& q : kQuads) {
            const int corners[2][3] = {{q[0], q[1], q[2]}, {q[0], q[2], q[3]}};
            for (const auto& tri : corners) {
                text += "facet normal 0 0 0\nouter loop\n";
                for (int i : tri) {
                    text += "vertex";
                    for (int a = 0; a < 3; ++a)
                        text += " " + std::to_string(b.centre[a] + (i >> a & 1 ? 0.5f : -0.5f) * b.size[a]);
                    text += "\n";
                }
                text += "endloop\nendfacet\n";
            }
        }
    return text + "endsolid boxes\n";
}

// A square sheet in z = 0 facing the view, as four triangles around its
// centre (below, right, above, left), the one below reversed.
const std::string kSheetObj =
    "v -1 -1 0\nv 1 -1 0\nv 1 1 0\nv -1 1 0\nv 0 0 0\n"
    "f 1 5 2\nf 2 3 5\nf 3 4 5\nf 4 1 5\n";

std::string base64(const std::vector<unsigned char>& bytes) {
    static const char* kDigits = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    std::string out;
    for (size_t i = 0; i < bytes.size(); i += 3) {
        const unsigned v = bytes[i] << 16 | (i + 1 < bytes.size() ? bytes[i + 1] << 8 : 0) |
                           (i + 2 < bytes.size() ? bytes[i + 2] : 0);
        for (int k = 0; k < 4; ++k)
            out += i * 4 / 3 + k < (bytes.size() * 4 + 2) / 3 ? kDigits[v >> (18 - 6 * k) & 63] : '=';
    }
    return out;
}

// A glTF 2 column of 1 x 4 x 1 along Y (glTF's up), its buffer in the file
// as base64: eight float positions, then 36 16-bit indices.
std::string columnGltf() {
    std::vector<unsigned char> buffer;
    auto put = [&buffer](const void* p, size_t n) {
        buffer.insert(buffer.end(), static_cast<const unsigned char*>(p), static_cast<const unsigned char*>(p) + n);
    };
    for (int i = 0; i < 8; ++i) {
        const float p[3] = {i & 1 ? 0.5f : -0.5f, i & 2 ? 2.f : -2.f, i & 4 ? 0.5f : -0.5f};
        put(p, sizeof p);
    }
    for (const auto& q : kQuads)
        for (int k : {0, 1, 2, 0, 2, 3}) {
            const uint16_t index = static_cast<uint16_t>(q[k]);
            put(&index, sizeof index);
        }
    return R"({"asset": {"version": "2.0"}, "scene": 0, "scenes": [{"nodes": [0]}], "nodes": [{"mesh": 0}],
  "meshes": [{"primitives": [{"attributes": {"POSITION": 0}, "indices": 1}]}],
  "buffers": [{"byteLength": 168, "uri": "data:application/octet-stream;base64,)" +
           base64(buffer) + R"("}],
  "bufferViews": [{"buffer": 0, "byteOffset": 0, "byteLength": 96, "target": 34962},
                  {"buffer": 0, "byteOffset": 96, "byteLength": 72, "target": 34963}],
  "accessors": [{"bufferView": 0, "componentType": 5126, "count": 8, "type": "VEC3",
                 "min": [-0.5, -2, -0.5], "max": [0.5, 2, 0.5]},
                {"bufferView": 1, "componentType": 5123, "count": 36, "type": "SCALAR"}]})";
}

// A point of the 256 x 256 picture, in pixels from its centre (up is +y).
struct Probe {
    int dx, dy;
};
enum class Look { Lit, Dark };
enum class Shape { Any, Tall, Wide };

struct ModelCase {
    const char* what;
    std::string fileName;
    std::string text;
    std::vector<std::string> options;
    std::vector<Probe> probes;  // where the model's faces show
    Look look;
    Shape shape;
    std::string summary;  // a line the import's summary must hold
};

constexpr int kSize = 256;

// The default colour map is brown: red above green above blue; the
// background (51, 128, 255) is the other way round.
bool isFur(const unsigned char* p) { return p[0] > p[1] && p[1] > p[2]; }

// Every pixel 2 around the probe fur-coloured, and their mean red: above
// 30 lit (about 110 measured, 50 on a dark stripe), under 20 dark (the grey
// 10 of ambient light alone, where the fur grows inside).
void expectLook(const appdriver::Image& image, const Probe& probe, Look look) {
    int fur = 0, red = 0, n = 0;
    for (int y = kSize / 2 + probe.dy - 2; y <= kSize / 2 + probe.dy + 2; ++y)
        for (int x = kSize / 2 + probe.dx - 2; x <= kSize / 2 + probe.dx + 2; ++x, ++n) {
            const unsigned char* p = &image.rgb[(size_t(y) * kSize + x) * 3];
            fur += isFur(p);
            red += p[0];
        }
    if (look == Look::Lit) {
        EXPECT_EQ(fur, n) << "at (" << probe.dx << ", " << probe.dy << "): pixels of fur colour";
        EXPECT_GT(red / n, 30) << "at (" << probe.dx << ", " << probe.dy << "): mean red";
    } else {
        EXPECT_LT(red / n, 20) << "at (" << probe.dx << ", " << probe.dy << "): mean red";
    }
}

// The extent in pixels of the fur-coloured part of the picture.
void furExtent(const appdriver::Image& image, int* width, int* height) {
    int left = kSize, right = -1, bottom = kSize, top = -1;
    for (int y = 0; y < kSize; ++y)
        for (int x = 0; x < kSize; ++x)
            if (isFur(&image.rgb[(size_t(y) * kSize + x) * 3]))
                left = std::min(left, x), right = std::max(right, x), bottom = std::min(bottom, y),
                top = std::max(top, y);
    *width = right - left + 1;
    *height = top - bottom + 1;
}

std::vector<ModelCase> modelCases() {
    const Box cube = {{0, 0, 0}, {2, 2, 2}, {}};
    Box inward = cube, oneReversed = cube;
    inward.reversed = {0, 1, 2, 3, 4, 5};
    oneReversed.reversed = {kFrontQuad};
    const Box left = {{-2, 0, 0}, {2, 2, 2}, {}}, rightInward = {{2, 0, 0}, {2, 2, 2}, {0, 1, 2, 3, 4, 5}};
    const Box columnZ = {{0, 0, 0}, {1, 1, 4}, {}};
    // The cube's front below the centre and its top above it (leaned
    // towards the view by 30 degrees); the sheet's four triangles; the
    // two cubes' fronts.
    const std::vector<Probe> cubeProbes = {{0, -10}, {0, 45}};
    const std::vector<Probe> sheetProbes = {{0, -25}, {30, 0}, {0, 30}, {-30, 0}};
    const std::vector<Probe> pairProbes = {{-54, -5}, {54, -5}};
    return {
        {"a cube wound inward is turned outward", "cube.obj", boxesObj({inward}), {}, cubeProbes, Look::Lit,
         Shape::Any, "  orientation          turned 12 of 12 faces outward"},
        {"the same kept with --keep-winding shows dark", "cube.obj", boxesObj({inward}), {"--keep-winding"},
         {{0, -10}}, Look::Dark, Shape::Any, "warning: 12 of 12 faces are wound inward"},
        {"a cube with its front face reversed", "cube.obj", boxesObj({oneReversed}), {}, cubeProbes, Look::Lit,
         Shape::Any, "  orientation          turned 2 of 12 faces outward"},
        {"an open sheet with one of four triangles reversed", "sheet.obj", kSheetObj, {}, sheetProbes, Look::Lit,
         Shape::Wide, "  orientation          turned 1 of 4 faces outward"},
        {"two cubes, the second wound inward", "pair.obj", boxesObj({left, rightInward}), {}, pairProbes,
         Look::Lit, Shape::Wide, "  orientation          turned 12 of 24 faces outward"},
        {"a Z-up column stands with --up z", "column.obj", boxesObj({columnZ}), {"--up", "z"}, {{0, -20}, {0, 40}},
         Look::Lit, Shape::Tall, "  up                   z (from --up)"},
        {"the same read as Y-up lies on its side", "column.obj", boxesObj({columnZ}), {}, {{0, 0}}, Look::Lit,
         Shape::Wide, "  up                   y (the default"},
        {"a Z-up STL column stands as STL files are Z-up by habit", "column.stl", boxesStl({columnZ}), {},
         {{0, -20}, {0, 40}}, Look::Lit, Shape::Tall,
         "  up                   z (STL, 3MF and AMF files are Z-up by habit"},
        {"the same STL with --up y lies on its side", "column.stl", boxesStl({columnZ}), {"--up", "y"}, {{0, 0}},
         Look::Lit, Shape::Wide, "  up                   y (from --up)"},
        {"a Y-up glTF column stands", "column.gltf", columnGltf(), {}, {{0, -20}, {0, 40}}, Look::Lit, Shape::Tall,
         "  up                   y (glTF models are Y-up"},
    };
}

TEST(ImportedModels, ShowFurredLitAndUpright) {
    for (const ModelCase& c : modelCases()) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir dir;
        const std::string model = dir.path + "/" + c.fileName;
        {
            FILE* f = std::fopen(model.c_str(), "w");
            ASSERT_NE(f, nullptr);
            std::fputs(c.text.c_str(), f);
            std::fclose(f);
        }
        std::vector<std::string> args = {"import", model, dir.path + "/fur"};
        args.insert(args.end(), c.options.begin(), c.options.end());
        const appdriver::ExitResult imported = toolrun::runTool(args, dir.path);
        ASSERT_EQ(imported.exitCode, 0);
        EXPECT_NE(imported.stdoutText.find(c.summary), std::string::npos) << imported.stdoutText;
        const std::string png = dir.path + "/picture.png";
        ASSERT_EQ(toolrun::runTool({"snapshot", dir.path + "/fur", png, "--size", "256x256"}, dir.path).exitCode, 0);
        const appdriver::Image image = toolrun::readPng(png);
        ASSERT_EQ(image.width, kSize);
        for (const Probe& p : c.probes) expectLook(image, p, c.look);
        int width = 0, height = 0;
        furExtent(image, &width, &height);
        if (c.shape == Shape::Tall) {
            EXPECT_GT(height, 2 * width) << width << " x " << height << " pixels";
        }
        if (c.shape == Shape::Wide) {
            EXPECT_GT(width, height) << width << " x " << height << " pixels";
        }
        dir.keep = HasFailure();
    }
}

// A model file in place of DIR is imported into a temporary folder (under
// $TMPDIR), drawn as its import would show it, and the folder removed.
TEST(ImportedModels, SnapshotTakesAModelFile) {
    testsupport::TempDir dir, tmp;
    const std::string model = dir.path + "/cube.obj";
    FILE* f = std::fopen(model.c_str(), "w");
    ASSERT_NE(f, nullptr);
    const Box inward = {{0, 0, 0}, {2, 2, 2}, {0, 1, 2, 3, 4, 5}};
    std::fputs(boxesObj({inward}).c_str(), f);
    std::fclose(f);
    setenv("TMPDIR", tmp.path.c_str(), 1);
    const appdriver::ExitResult r = toolrun::runTool({"snapshot", model, dir.path + "/cube.png", "--size", "256x256"},
                                                     dir.path);
    unsetenv("TMPDIR");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.stdoutText, "") << "the import's summary is not shown";
    const appdriver::Image image = toolrun::readPng(dir.path + "/cube.png");
    ASSERT_EQ(image.width, kSize);
    expectLook(image, {0, -10}, Look::Lit);
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << "the temporary folder is left in " << tmp.path;
    // A file that is no model: the import's reason, nothing written, nothing left.
    const std::string text = dir.path + "/notes.txt";
    f = std::fopen(text.c_str(), "w");
    std::fputs("not a model\n", f);
    std::fclose(f);
    setenv("TMPDIR", tmp.path.c_str(), 1);
    const appdriver::ExitResult bad = toolrun::runTool({"snapshot", text, dir.path + "/notes.png"}, dir.path);
    unsetenv("TMPDIR");
    EXPECT_EQ(bad.exitCode, 1);
    EXPECT_NE(bad.stderrText.find("velunda-tool snapshot: " + text + ": "), std::string::npos) << bad.stderrText;
    EXPECT_FALSE(std::filesystem::exists(dir.path + "/notes.png"));
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path));
}

// The tilt from vertical, in degrees, of the long axis of the fur-coloured
// part of a picture (from its second moments).
double furTilt(const appdriver::Image& image) {
    double n = 0, sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
    for (int y = 0; y < image.height; ++y)
        for (int x = 0; x < image.width; ++x)
            if (isFur(&image.rgb[(size_t(y) * image.width + x) * 3]))
                n += 1, sx += x, sy += y, sxx += double(x) * x, syy += double(y) * y, sxy += double(x) * y;
    if (n == 0) return 90;
    const double cxx = sxx / n - (sx / n) * (sx / n), cyy = syy / n - (sy / n) * (sy / n);
    const double cxy = sxy / n - (sx / n) * (sy / n);
    // The long axis's angle from the x axis, then from the vertical.
    const double angle = 0.5 * std::atan2(2 * cxy, cxx - cyy) * 180 / 3.14159265358979;
    return std::fabs(std::fabs(angle) - 90);
}

// A turntable turns an imported column about its own up, leaned towards
// the view as the import leans it: it stands as upright in every frame as
// at the start. A folder whose mesh notes no up (one the tools did not
// write) turns about the view's vertical, as the viewer's drag does, and
// its leaned column tips to the side.
TEST(ImportedModels, TurntablesKeepAColumnUpright) {
    testsupport::TempDir dir;
    const std::string model = dir.path + "/column.gltf";
    FILE* f = std::fopen(model.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs(columnGltf().c_str(), f);
    std::fclose(f);
    ASSERT_EQ(toolrun::runTool({"import", model, dir.path + "/noted", "-q"}, dir.path).exitCode, 0);
    // The same folder with its mesh's note of the up taken out.
    std::filesystem::create_directories(dir.path + "/plain");
    std::filesystem::copy(dir.path + "/noted/maps", dir.path + "/plain/maps");
    {
        std::ifstream in(dir.path + "/noted/testobj.msh");
        std::ofstream out(dir.path + "/plain/testobj.msh");
        std::string line;
        for (int n = 1; std::getline(in, line); ++n) {
            if (n == 3) {
                EXPECT_EQ(line.rfind("x y z nx ny nz up 0 0.8660254 0.5", 0), 0u) << line;
                line = "x y z nx ny nz";
            }
            out << line << "\n";
        }
    }
    struct Case {
        const char* what;
        std::string folder;
        bool upright;
    };
    const Case cases[] = {{"the import's folder", "noted", true}, {"a folder without the note", "plain", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string frames = dir.path + "/frames-" + c.folder;
        const appdriver::ExitResult r = toolrun::runTool(
            {"snapshot", dir.path + "/" + c.folder, frames, "--size", "256x256", "--turntable", "8", "--frames-png"},
            dir.path);
        ASSERT_EQ(r.exitCode, 0) << r.stderrText;
        std::string tilts;
        double most = 0;
        for (int frame = 0; frame < 8; ++frame) {
            char name[32];
            std::snprintf(name, sizeof name, "/frame-%03d.png", frame);
            const double tilt = furTilt(toolrun::readPng(frames + name));
            tilts += " " + std::to_string(static_cast<int>(std::lround(tilt)));
            most = std::max(most, tilt);
            if (frame == 0) {
                EXPECT_LT(tilt, 2) << "the start view";
            }
        }
        std::printf("column tilt over 8 turntable frames, %s:%s degrees\n", c.what, tilts.c_str());
        if (c.upright) EXPECT_LT(most, 2) << tilts;
        else EXPECT_GT(most, 15) << tilts;
    }
}

// Every command that takes a model takes the model options (the import's
// and the look's) before or after the names, as import does: the same
// folder, the same picture, the same summary either way, and not those of
// the defaults. view runs here with a stand-in viewer beside a copy of the
// tool, which ends at once. Errors name the command typed and the paths as
// typed; view without a display says so before it imports anything.
TEST(ModelCommands, TakeTheModelOptionsBeforeOrAfterTheNames) {
    testsupport::TempDir dir, tmp;
    std::filesystem::create_directories(dir.path + "/bin");
    std::filesystem::copy_file(toolrun::toolPath(), dir.path + "/bin/velunda-tool");
    {
        std::ofstream viewer(dir.path + "/bin/velunda");
        viewer << "#!/bin/sh\nexit 0\n";
    }
    std::filesystem::permissions(dir.path + "/bin/velunda", std::filesystem::perms::owner_all);
    std::ofstream(dir.path + "/column.obj") << boxesObj({Box{{0, 0, 0}, {1, 1, 4}, {}}});
    const std::vector<std::string> given = {"--up", "z", "--preset", "tiger"};
    // The command's words with the options before the names, after them, or left out.
    enum class Place { Before, After, None };
    auto words = [&given](std::vector<std::string> command, size_t names, Place place) {
        std::vector<std::string> all(command.begin(), command.begin() + 1);
        if (place == Place::Before) all.insert(all.end(), given.begin(), given.end());
        all.insert(all.end(), command.begin() + 1, command.begin() + 1 + static_cast<long>(names));
        if (place == Place::After) all.insert(all.end(), given.begin(), given.end());
        all.insert(all.end(), command.begin() + 1 + static_cast<long>(names), command.end());
        return all;
    };
    setenv("TMPDIR", tmp.path.c_str(), 1);
    struct Made {
        std::string out, what;
    };
    for (const char* command : {"import", "snapshot", "view"}) {
        SCOPED_TRACE(command);
        std::vector<Made> made;
        for (Place place : {Place::Before, Place::After, Place::None}) {
            const std::string name = std::string(command) + std::to_string(static_cast<int>(place));
            appdriver::ExitResult r;
            Made m;
            if (std::string(command) == "import") {
                r = toolrun::runTool(words({"import", "column.obj", name}, 2, place), dir.path);
                m = {r.stdoutText, childprocess::readText(dir.path + "/" + name + "/maps/torus.bmp")};
            } else if (std::string(command) == "snapshot") {
                r = toolrun::runTool(words({"snapshot", "column.obj", name + ".png", "--size", "64x64"}, 2, place),
                                     dir.path);
                m = {r.stdoutText, childprocess::readText(dir.path + "/" + name + ".png")};
            } else {
                r = appdriver::runProgramToExit(dir.path + "/bin/velunda-tool", words({"view", "column.obj"}, 1, place),
                                                dir.path, dir.path + "/stderr.txt", ":9", 120000);
                m = {r.stdoutText, ""};
            }
            EXPECT_EQ(r.exitCode, 0) << r.stderrText;
            made.push_back(m);
        }
        // The summaries, the lines that name the folder aside.
        for (Made& m : made) {
            std::string kept;
            std::istringstream lines(m.out);
            for (std::string line; std::getline(lines, line);)
                if (line.rfind("Imported ", 0) != 0 && line.rfind("View it with: ", 0) != 0) kept += line + "\n";
            m.out = kept;
        }
        EXPECT_EQ(made[0].out, made[1].out);
        EXPECT_TRUE(made[0].what == made[1].what) << "not the same output";
        if (std::string(command) != "snapshot") {
            EXPECT_NE(made[0].out.find("  up                   z (from --up)"), std::string::npos) << made[0].out;
            EXPECT_NE(made[0].out, made[2].out);
        }
        if (std::string(command) != "view") {
            EXPECT_FALSE(made[0].what == made[2].what) << "the options changed nothing";
        }
    }
    unsetenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << "left in " << tmp.path;

    struct Refusal {
        const char* what;
        std::vector<std::string> args;
        const char* display;
        int status;
        std::string line;
    };
    std::filesystem::create_directories(dir.path + "/folder");
    const Refusal refusals[] = {
        {"a model that is not there", {"snapshot", "missing.obj", "o.png", "--preset", "tiger"}, nullptr, 1,
         "velunda-tool snapshot: missing.obj: "},
        {"a folder with model options", {"snapshot", "--preset", "tiger", "folder", "o.png"}, nullptr, 2,
         "velunda-tool snapshot: --preset is for a model file, and folder is a folder: velunda-tool fur folder "
         "changes its maps"},
        {"a bad model option", {"view", "column.obj", "--uv", "flat"}, ":9", 2,
         "velunda-tool view: --uv takes auto, atlas, keep, box, sphere or cylinder, not 'flat'"},
        {"view without a display", {"view", "--preset", "tiger", "column.obj"}, nullptr, 1,
         "velunda-tool view: no display to show the viewer's window on (DISPLAY is not set); velunda-tool snapshot "
         "column.obj picture.png --preset tiger draws the picture without one"},
        {"view without a display, of a model named with a dash", {"view", "--", "-column.obj"}, nullptr, 1,
         "velunda-tool view: no display to show the viewer's window on (DISPLAY is not set); velunda-tool snapshot "
         "./-column.obj picture.png draws the picture without one"},
    };
    setenv("TMPDIR", tmp.path.c_str(), 1);
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        const appdriver::ExitResult run = toolrun::runTool(r.args, dir.path, r.display);
        EXPECT_EQ(run.exitCode, r.status);
        EXPECT_EQ(run.stderrText.rfind(r.line, 0), 0u) << run.stderrText;
        EXPECT_FALSE(std::filesystem::exists(dir.path + "/o.png"));
    }
    unsetenv("TMPDIR");
    EXPECT_TRUE(std::filesystem::is_empty(tmp.path)) << "a temporary folder made: " << tmp.path;
}

}  // namespace
