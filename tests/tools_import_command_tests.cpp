// Checks `velunda-tool import` as a user meets it: the built program run on
// real model files and on broken ones. Bad input gives one line on stderr
// naming the file and the reason, exit status 1 and nothing written; a
// good model gives the folder the viewer reads and a summary; an existing
// folder is only replaced with --force.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "mesh.h"
#include "asset_fixtures.h"
#include "child_process.h"
#include "temp_dir.h"

namespace fs = std::filesystem;

namespace {

const std::string kModels = VELUNDA_ASSIMP_MODELS;

struct ToolRun {
    int status = -1;
    std::string out, err;
};

// Runs velunda-tool (or tool) with the arguments (each one quoted), in dir,
// after the shell command before (a ulimit, say).
ToolRun runTool(const std::string& dir, const std::vector<std::string>& args, const std::string& before = "",
                const std::string& tool = VELUNDA_TOOL) {
    std::string command = "cd '" + dir + "' && " + before + "'" + tool + "'";
    for (const std::string& a : args) command += " '" + a + "'";
    command += " >'" + dir + "/.out' 2>'" + dir + "/.err'";
    ToolRun r;
    const int status = std::system(command.c_str());
    r.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    r.out = childprocess::readText(dir + "/.out");
    r.err = childprocess::readText(dir + "/.err");
    fs::remove(dir + "/.out");
    fs::remove(dir + "/.err");
    return r;
}

// Names in dir, hidden temporaries included.
std::vector<std::string> entries(const std::string& dir) {
    std::vector<std::string> names;
    for (const auto& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

struct BadCase {
    const char* what;
    std::string model;   // path given to the command
    const char* reason;  // part of the one line on stderr
};

TEST(ImportCommand, BadInputFailsInOneLineAndWritesNothing) {
    testsupport::TempDir dir;
    fixtures::writeFile(dir.path + "/notes.xyz", std::string("these are not the vertices you are looking for\n"));
    fixtures::writeFile(dir.path + "/point.obj", std::string("v 1 2 3\nv 1 2 3\nv 1 2 3\nf 1 2 3\nf 3 2 1\n"));
    fixtures::writeFile(dir.path + "/locked.obj", std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 3\n"));
    fs::permissions(dir.path + "/locked.obj", fs::perms::none);
    const bool root = std::ifstream(dir.path + "/locked.obj").good();  // root reads it anyway
    fs::create_directory(dir.path + "/folder.obj");
    // A binary PLY header that Assimp's reader follows past the end of its
    // file and crashes on: the tool says so instead of ending without a word.
    fixtures::writeFile(dir.path + "/crasher.ply",
                        std::string("ply\nformat binary_big_endian 1.0\nelement vertex 5\nproperty doublelibassimp x\n"
                                    "property double y\nproperty doubl? z\nelement face 5\n") +
                            std::string(8, '\0'));
    const std::string plyHeader = "ply\nformat ascii 1.0\nelement vertex 100000000\nproperty float x\n"
                                  "property float y\nproperty float z\nelement face 1\n"
                                  "property list uchar int vertex_indices\nend_header\n";
    fixtures::writeFile(dir.path + "/claims-ascii.ply", plyHeader + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n");
    std::string binary = plyHeader;
    binary.replace(binary.find("ascii"), 5, "binary_little_endian");
    binary.replace(binary.find("100000000"), 9, "1000000000");
    fixtures::writeFile(dir.path + "/claims-binary.ply", binary + std::string(36, '\0'));
    ASSERT_EQ(mkfifo((dir.path + "/fifo.obj").c_str(), 0600), 0);
    // An OBJ whose material library is 2 GiB (sparse: it takes no disk).
    fixtures::writeFile(dir.path + "/huge.mtl", "");
    fs::resize_file(dir.path + "/huge.mtl", std::uintmax_t(2) << 30);
    fixtures::writeFile(dir.path + "/huge-mtl.obj", "mtllib huge.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\nusemtl a\nf 1 2 3\n");
    const BadCase cases[] = {
        {"missing file", dir.path + "/nothere.obj", "No such file"},
        {"a folder", dir.path + "/folder.obj", "is a folder"},
        {"unreadable file", dir.path + "/locked.obj", root ? nullptr : "Permission denied"},
        {"unknown format", dir.path + "/notes.xyz", "cannot be read"},
        {"points only", kModels + "/OBJ/testpoints.obj", "no triangles"},
        {"lines only", kModels + "/OBJ/testline.obj", "no triangles"},
        {"point cloud PLY", kModels + "/PLY/points.ply", "no triangles"},
        {"infinite coordinates", kModels + "/glTF2/BoxWithInfinites-glTF-Binary/BoxWithInfinites.glb", "not finite"},
        {"every point equal", dir.path + "/point.obj", "degenerate"},
        {"empty OBJ (invalid set)", kModels + "/invalid/empty.obj", "cannot be read"},
        {"empty PLY (invalid set)", kModels + "/invalid/empty.ply", "cannot be read"},
        {"empty OFF (invalid set)", kModels + "/invalid/empty.off", "cannot be read"},
        {"OBJ naming vertices it lacks (invalid set)", kModels + "/invalid/malformed.obj", "Invalid face index"},
        {"OFF whose points are all one", kModels + "/OFF/invalid.off", "degenerate"},
        {"PLY that crashes the model reader", dir.path + "/crasher.ply", "the reader crashed on this file"},
        // The reader's memory budget (64 times the file and 256 MB) makes
        // the claimed counts fail at once, not after minutes and gigabytes.
        {"OFF claiming billions of vertices (invalid set)", kModels + "/invalid/OutOfMemory.off",
         "the file claims more than it holds"},
        {"300-byte ASCII PLY claiming 10^8 vertices", dir.path + "/claims-ascii.ply", "the file claims more than it holds"},
        {"binary PLY claiming 10^9 vertices", dir.path + "/claims-binary.ply", "the file claims more than it holds"},
        // A file the model names is read up to 1 GiB: one line, not 2 GB of memory.
        {"OBJ naming a 2 GiB material library", dir.path + "/huge-mtl.obj",
         "huge.mtl, of 2048 MB: a file a model names is read up to 1024 MB"},
        // Not regular files: refused before anything waits on them.
        {"a FIFO with no writer", dir.path + "/fifo.obj", "is a FIFO (named pipe), not a model file"},
        {"/dev/zero", "/dev/zero", "is a character device, not a model file"},
    };
    const std::vector<std::string> before = entries(dir.path);
    for (const BadCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.reason == nullptr) continue;
        const ToolRun r = runTool(dir.path, {"import", c.model, "out"});
        EXPECT_EQ(r.status, 1);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_EQ(r.err.rfind("velunda-tool import: " + c.model + ": ", 0), 0u) << r.err;
        EXPECT_NE(r.err.find(c.reason), std::string::npos) << r.err;
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(entries(dir.path), before) << "something was written";
    }
}

// Under the user's own address-space limit (ulimit -v), tighter than the
// reader's budget, the line names that limit instead of blaming the file.
// The sanitizers' shadow memory cannot live under such a limit: test.sh
// runs this test with the tool built without them (VELUNDA_TOOL_EXE).
TEST(ImportCommand, UnderTheUsersOwnMemoryLimitThatLimitIsNamed) {
    const char* plain = std::getenv("VELUNDA_TOOL_EXE");
#if defined(__SANITIZE_ADDRESS__)
    if (plain == nullptr || plain[0] == '\0') GTEST_SKIP() << "needs a tool built without the sanitizers";
#endif
    const std::string tool = plain != nullptr && plain[0] != '\0' ? plain : VELUNDA_TOOL;
    testsupport::TempDir dir;
    // A 300-byte PLY claiming 10^9 vertices: its reading runs into the
    // 195 MB limit before the reader's own budget of 256 MB.
    std::string ply = "ply\nformat binary_little_endian 1.0\nelement vertex 1000000000\nproperty float x\n"
                      "property float y\nproperty float z\nelement face 1\n"
                      "property list uchar int vertex_indices\nend_header\n";
    fixtures::writeFile(dir.path + "/claims.ply", ply + std::string(36, '\0'));
    const ToolRun r = runTool(dir.path, {"import", "claims.ply", "out"}, "ulimit -v 200000 && ", tool);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.err,
              "velunda-tool import: claims.ply: is too large to read within your own memory limit (ulimit -v 200000, "
              "196 MB); raise it to read this model\n");
    EXPECT_FALSE(fs::exists(dir.path + "/out"));
    // A model that reads within the limit and whose import is near it (the
    // steps after the read take their memory and threads under it): it is
    // imported, or the one line names that limit, and nothing is left.
    ASSERT_EQ(runTool(dir.path, {"samples", "s", "--torus-triangles", "300000", "--obj", "torus.obj", "--quiet"}).status,
              0);
    const ToolRun near = runTool(dir.path, {"import", "torus.obj", "out"}, "ulimit -v 200000 && ", tool);
    if (near.status == 0) {
        EXPECT_TRUE(fs::exists(dir.path + "/out/testobj.msh"));
    } else {
        EXPECT_EQ(near.status, 1);
        EXPECT_EQ(std::count(near.err.begin(), near.err.end(), '\n'), 1) << near.err;
        EXPECT_NE(near.err.find("within your own memory limit (ulimit -v 200000"), std::string::npos) << near.err;
        EXPECT_FALSE(fs::exists(dir.path + "/out"));
    }
}

TEST(ImportCommand, WritesTheFolderAndSummary) {
    testsupport::TempDir dir;
    const ToolRun r = runTool(dir.path, {"import", kModels + "/PLY/cube_binary.ply", "cube"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.err, "") << "no progress line when stderr is not a terminal";
    for (const char* line : {"triangles            12\n", "vertices             8 ", "texture coordinates  24 (charts of the body: 6,",
                             "scale                80.829", "density              strands about 1.7\u00d7 wider than on the sample torus: the whole body "
                             "shares one 512 \u00d7 512 map (texels per unit area: median 4.16,",
                             "coat                 the preset's pattern laid on the body", "View it with: cd cube && velunda"})
        EXPECT_NE(r.out.find(line), std::string::npos) << "summary lacks \"" << line << "\":\n" << r.out;
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"cube"});
    EXPECT_EQ(entries(dir.path + "/cube"), (std::vector<std::string>{"maps", "testobj.msh"}));
    EXPECT_EQ(entries(dir.path + "/cube/maps"),
              (std::vector<std::string>{"fur01.bmp", "fur02.bmp", "fur03.bmp", "fur04.bmp", "fur05.bmp", "fur06.bmp",
                                        "torus.bmp"}));
    Mesh mesh((dir.path + "/cube/testobj.msh").c_str());
    EXPECT_EQ(mesh.load((dir.path + "/cube/testobj.msh").c_str()), 0);
    EXPECT_EQ(mesh.faceCount, 12);
    EXPECT_STREQ(mesh.name, "cube_binary");
}

TEST(ImportCommand, AFolderIsReplacedOnlyWithForceAndOnlyWhenItIsAViewerFolder) {
    testsupport::TempDir dir;
    const std::string model = kModels + "/OFF/Cube.off";
    ASSERT_EQ(runTool(dir.path, {"import", model, "out"}).status, 0);
    ToolRun r = runTool(dir.path, {"import", model, "out"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("out: exists and is not empty (use --force"), std::string::npos) << r.err;
    r = runTool(dir.path, {"import", kModels + "/PLY/cube_binary.ply", "out", "--force"});
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(entries(dir.path + "/out"), (std::vector<std::string>{"maps", "testobj.msh"}));
    EXPECT_EQ(entries(dir.path), std::vector<std::string>{"out"}) << "the old folder is gone";
    EXPECT_STREQ(Mesh((dir.path + "/out/testobj.msh").c_str()).name, "cube_binary");
    // A folder with anything else in it is the user's, --force or not.
    fixtures::writeFile(dir.path + "/out/notes.txt", std::string("mine\n"));
    r = runTool(dir.path, {"import", model, "out", "--force"});
    EXPECT_EQ(r.status, 1);
    EXPECT_NE(r.err.find("out: holds more than a viewer folder"), std::string::npos) << r.err;
    EXPECT_EQ(entries(dir.path + "/out"), (std::vector<std::string>{"maps", "notes.txt", "testobj.msh"}));
}

// The look options are the fur designer's own: the maps of an import with
// a preset are the ones `velunda-tool fur` makes for it.
// With the coat tiling (box projection) all seven maps are the fur
// designer's; with charts of the body the strand maps still are, and only
// the colour map is painted from the body.
TEST(ImportCommand, TakesTheFurDesignersLook) {
    testsupport::TempDir dir;
    // Straight, so that the body's strands lie as the map's (a comb moves
    // them on the body only).
    const std::vector<std::string> look = {"--preset", "tiger", "--seed", "3", "--comb", "none"};
    auto run = [&](std::vector<std::string> args) {
        args.insert(args.end(), look.begin(), look.end());
        return runTool(dir.path, args).status;
    };
    ASSERT_EQ(run({"import", kModels + "/OFF/Cube.off", "boxed", "--uv", "box"}), 0);
    ASSERT_EQ(run({"import", kModels + "/OFF/Cube.off", "body"}), 0);
    ASSERT_EQ(run({"fur", "look"}), 0);
    for (const char* map : {"fur01.bmp", "fur06.bmp", "torus.bmp"}) {
        SCOPED_TRACE(map);
        const std::string boxed = childprocess::readText(dir.path + "/boxed/maps/" + map), body = childprocess::readText(dir.path + "/body/maps/" + map);
        EXPECT_FALSE(boxed.empty());
        EXPECT_TRUE(boxed == childprocess::readText(dir.path + "/look/maps/" + map)) << "the maps differ";
        EXPECT_EQ(body == boxed, std::string(map) != "torus.bmp") << "the body's maps";
    }
    EXPECT_FALSE(childprocess::readText(dir.path + "/boxed/maps/torus.bmp") ==
                 childprocess::readText(std::string(VELUNDA_SAMPLE_MAPS) + "/torus.bmp"))
        << "the tiger's colour map is the sample's";
}

struct UsageCase {
    const char* what;
    std::vector<std::string> args;
    const char* named;  // the option the line names
};

TEST(ImportCommand, BadOptionsAreUsageErrors) {
    testsupport::TempDir dir;
    const std::string model = kModels + "/OFF/Cube.off";
    const UsageCase cases[] = {
        {"no folder", {"import", model}, "OUTDIR"},
        {"unknown uv mode", {"import", model, "out", "--uv", "planar"}, "--uv"},
        {"scale not positive", {"import", model, "out", "--scale", "-2"}, "--scale"},
        {"scale and no fit", {"import", model, "out", "--scale", "2", "--no-fit"}, "--no-fit"},
        {"no triangles to keep", {"import", model, "out", "--max-triangles", "0"}, "--max-triangles"},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.what);
        const ToolRun r = runTool(dir.path, c.args);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1) << r.err;
        EXPECT_NE(r.err.find(c.named), std::string::npos) << r.err;
        EXPECT_FALSE(fs::exists(dir.path + "/out"));
    }
}

TEST(ImportCommand, LargeModelsWarnUnlessSimplified) {
    testsupport::TempDir dir;
    ASSERT_EQ(runTool(dir.path, {"samples", "torus", "--torus-triangles", "210000", "--obj", "torus.obj"}).status, 0);
    ToolRun r = runTool(dir.path, {"import", "torus.obj", "big"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_NE(r.out.find("--max-triangles"), std::string::npos) << r.out;
    r = runTool(dir.path, {"import", "torus.obj", "small", "--max-triangles", "20000"});
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.find("warning"), std::string::npos) << r.out;
    Mesh mesh((dir.path + "/small/testobj.msh").c_str());
    EXPECT_LE(mesh.faceCount, 20000);
    EXPECT_GE(mesh.faceCount, 15000);
}

}  // namespace

namespace {
// The mesh file at path: its name, its bounds and its face count.
struct MeshShape {
    float lo[3], hi[3];
    int faces;
};
MeshShape meshShape(const std::string& path) {
    Mesh mesh(path.c_str());
    MeshShape s{};
    for (int a = 0; a < 3; ++a) s.lo[a] = mesh.boundsMin[a], s.hi[a] = mesh.boundsMax[a];
    s.faces = mesh.faceCount;
    return s;
}
}  // namespace

// The viewer's own mesh text is a model too: a folder's testobj.msh that
// the import wrote stands as it stood (its noted up turned back before the
// import leans it again), with its markings laid out afresh; a small one of
// the user's is scaled to the view by the import check advises, run as
// check prints it. A broken one says where its reading stops.
TEST(ImportCommand, ReadsTheViewersOwnMesh) {
    testsupport::TempDir dir;
    ASSERT_EQ(runTool(dir.path, {"import", kModels + "/Collada/duck.dae", "duck", "-q"}).status, 0);
    const ToolRun again = runTool(dir.path, {"import", "duck/testobj.msh", "again", "--preset", "tiger"});
    ASSERT_EQ(again.status, 0) << again.err;
    EXPECT_NE(again.out.find("  up                   y (as the mesh notes it"), std::string::npos) << again.out;
    EXPECT_NE(again.out.find("(charts of the body: "), std::string::npos) << again.out;
    const MeshShape before = meshShape(dir.path + "/duck/testobj.msh"), after = meshShape(dir.path + "/again/testobj.msh");
    EXPECT_EQ(after.faces, before.faces);
    for (int a = 0; a < 3; ++a) {
        EXPECT_NEAR(after.lo[a], before.lo[a], 0.5) << "axis " << a;
        EXPECT_NEAR(after.hi[a], before.hi[a], 0.5) << "axis " << a;
    }

    // The import check advises, run as printed (velunda-tool on the PATH)
    // from where check ran: on the folder named, on the working folder, and
    // on a folder whose name starts with a dash.
    const struct {
        const char* where;  // check's working folder, under dir
        std::vector<std::string> check;
        const char* advised;  // what check prints for the import
        const char* made;     // the folder it makes, under dir
    } advice[] = {
        {"", {"check", "small"}, "velunda-tool import small/testobj.msh small-imported", "small-imported"},
        {"small", {"check"}, "velunda-tool import testobj.msh imported", "small/imported"},
        {"", {"check", "--", "-small"}, "velunda-tool import ./-small/testobj.msh ./-small-imported",
         "-small-imported"},
    };
    fs::create_directories(dir.path + "/small");
    std::ofstream(dir.path + "/small/testobj.msh")
        << "NAME small\nVERTICES 4\nx y z nx ny nz\nVERTEX 0 0 0 0 0 1\nVERTEX 1 0 0 0 0 1\nVERTEX 1 1 0 0 0 1\n"
           "VERTEX 0 1 0 0 0 1\nUVCOORDS 1\nu v\nUV 0 0\nFACES 2\nvertex vertex vertex uv uv uv\nFACE 1 2 3 1 1 1\n"
           "FACE 1 3 4 1 1 1\n";
    fs::create_directories(dir.path + "/-small");
    fs::copy_file(dir.path + "/small/testobj.msh", dir.path + "/-small/testobj.msh");
    for (const auto& a : advice) {
        SCOPED_TRACE(a.advised);
        const std::string where = dir.path + "/" + a.where;
        const ToolRun check = runTool(where, a.check);
        const std::string said = "the import scales it by 98.9949 (radius 70 units) into a new folder: " +
                                 std::string(a.advised) + "\n";
        ASSERT_NE(check.out.find(said), std::string::npos) << check.out;
        const std::string onPath = "PATH='" + fs::path(VELUNDA_TOOL).parent_path().string() + "':\"$PATH\" ";
        const std::string command = "cd '" + where + "' && " + onPath + a.advised + " >/dev/null";
        ASSERT_EQ(std::system(command.c_str()), 0) << command;
        const ToolRun checkBig = runTool(dir.path, {"check", "./" + std::string(a.made)});
        EXPECT_EQ(checkBig.status, 0) << checkBig.out;
        EXPECT_EQ(checkBig.out.find("scales it"), std::string::npos) << checkBig.out;
        EXPECT_NE(checkBig.out.find("(bounding sphere radius 70 units)"), std::string::npos) << checkBig.out;
    }

    std::ofstream(dir.path + "/broken.msh") << "NAME broken\nVERTICES 3\nx\nVERTEX 0 0 0 0 0 1\n";
    const ToolRun broken = runTool(dir.path, {"import", "broken.msh", "none"});
    EXPECT_EQ(broken.status, 1);
    EXPECT_NE(broken.err.find("velunda-tool import: broken.msh: is not a whole mesh text: its reading stops at line "),
              std::string::npos)
        << broken.err;
    EXPECT_FALSE(fs::exists(dir.path + "/none"));
    // A folder's broken testobj.msh: the check of that folder, as typed, says why,
    // at the line where the import stopped.
    fs::create_directories(dir.path + "/bad");
    fs::copy_file(dir.path + "/broken.msh", dir.path + "/bad/testobj.msh");
    const ToolRun bad = runTool(dir.path, {"import", "bad/testobj.msh", "none"});
    EXPECT_EQ(bad.status, 1);
    EXPECT_NE(bad.err.find("velunda-tool import: bad/testobj.msh: is not a whole mesh text: its reading stops at "
                           "line 5 (velunda-tool check bad says why)\n"),
              std::string::npos)
        << bad.err;
    const ToolRun why = runTool(dir.path, {"check", "bad"});
    EXPECT_NE(why.out.find("testobj.msh:5: error: "), std::string::npos) << why.out;
}
