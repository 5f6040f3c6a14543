// velunda-tool snapshot as a user meets it, with DISPLAY unset: the built
// tool run on folders of hand-worked fixture files, its PNG and GIF files
// read back with libpng and giflib and probed at pixels whose colours
// follow from the scene; bad files, bad values and outputs it cannot write;
// and a model file in place of the folder, the import's warnings shown.
#include "asset_fixtures.h"
#include "temp_dir.h"
#include "tool_run.h"

#include <gif_lib.h>
#include <gtest/gtest.h>

#include <png.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;
using testsupport::Probe;
using testsupport::Rgb;

// The slack handed to checkProbesInImage for the probes that go through Snapshot::probe. Colours
// compared without it, such as the byte-for-byte check of the default background, have to match
// exactly.
constexpr int kTolerance = 3;
// The six alpha values that writeAssets hands to the fixture writer. Zeros leave the bare lit mesh
// showing, while 255s hide it under the colour map, so the same square is expected as kLitFront
// with one set and as kLitBrown with the other.
const std::array<unsigned char, 6> kNoFur = {0, 0, 0, 0, 0, 0};
const std::array<unsigned char, 6> kOpaqueFur = {255, 255, 255, 255, 255, 255};
const Rgb kLitBrown = {168, 84, 42};  // colour map (200, 100, 50) modulated by the lit 0.84
const char* const kBoxLine = "Error: Could not load bmp file.";

// A folder of fixture files, a folder for the tool's output, and the runs.
class Snapshot : public ::testing::Test {
protected:
    // Writes a whole set of asset files into the assets folder. The colour map is fixed at (200,
    // 100, 50), and kLitBrown is worked out from it, so the two must change together. Tests that
    // loop call this once per case to put back files the case before changed or removed.
    void writeAssets(const std::string& mesh, const std::array<unsigned char, 6>& alphas) {
        fixtures::writeAssets(assets.path, mesh, alphas, fixtures::colourMap(200, 100, 50));
    }

    // Runs "velunda-tool snapshot ASSETS OUT extra...", DISPLAY unset.
    appdriver::ExitResult snapshot(const std::string& out, const std::vector<std::string>& extra = {},
                                   const char* display = nullptr) {
        // The two positional arguments come first and the options after them. Passing work.path to
        // runTool makes it the tool's working folder, which
        // RelativePathsAreTakenFromTheWorkingFolder depends on.
        std::vector<std::string> args = {"snapshot", assets.path, out};
        args.insert(args.end(), extra.begin(), extra.end());
        return toolrun::runTool(args, work.path, display);
    }

    // Probes a picture; on a miss it is kept as <test name>-<tag>.ppm.
    std::string probe(const appdriver::Image& image, const std::vector<Probe>& probes, const std::string& tag) {
        // The result is text describing the misses, empty when all probes match. Tests compare it
        // with "" so that a failure prints which probe missed instead of a bare false.
        const std::string misses =
            testsupport::checkProbesInImage(probes, kTolerance, image.rgb, image.width, image.height);
        if (!misses.empty()) {
            // The tag keeps pictures of one test apart. Cases in a loop share the test name, so
            // each has to pass a tag of its own or a later miss would overwrite an earlier
            // picture.
            appdriver::saveImage(image,
                                 std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" + tag);
        }
        return misses;
    }

    std::string out(const std::string& name) const { return work.path + "/" + name; }

    // gtest builds a new fixture object for each test, so each one starts with its own pair of
    // folders. Input and output are kept apart so that a test can look for stray files in the
    // output folder without meeting the assets.
    testsupport::TempDir assets;
    testsupport::TempDir work;
};

// Counts occurrences of the text anywhere, not whole lines: a caller that wants the line to end
// there adds "\n" to it. The search resumes one character after each hit, so overlapping hits
// would count too. The text must not be empty, since an empty one matches at each position.
int countLines(const std::string& text, const std::string& line) {
    int n = 0;
    for (std::size_t at = text.find(line); at != std::string::npos; at = text.find(line, at + 1)) ++n;
    return n;
}

// One picture size with the fur alphas to write and the colour the square should then have, both
// at its centre and in the edge probes.
struct SizeCase {
    const char* what;
    int width, height;
    std::array<unsigned char, 6> alphas;
    Rgb square;
};

// The cases write to the same square.png and still expect exit 0, so an existing picture file is
// replaced without --force, unlike the folder of frames further down. Neighbouring cases differ in
// size, so a picture left over from the case before would fail the size check.
TEST_F(Snapshot, LitSquareAtThePivotAtEachSize) {
    const SizeCase cases[] = {
        {"the window's size, no fur: the lit square", 512, 512, kNoFur, fixtures::kLitFront},
        {"half the size", 256, 256, kNoFur, fixtures::kLitFront},
        {"wide: the height sets the scale", 640, 360, kNoFur, fixtures::kLitFront},
        {"tall", 400, 700, kNoFur, fixtures::kLitFront},
        {"opaque one-colour layers over it", 512, 512, kOpaqueFur, kLitBrown},
        {"the same, wide", 640, 360, kOpaqueFur, kLitBrown},
    };
    for (const SizeCase& c : cases) {
        SCOPED_TRACE(c.what);
        // The extra 40, -30 and 5 are given only here; other tests pass just the 50. The probes
        // take no account of them and still expect the square in the middle of the picture.
        writeAssets(fixtures::squareMesh(50, 40, -30, 5), c.alphas);
        const std::string size = std::to_string(c.width) + "x" + std::to_string(c.height);
        const appdriver::ExitResult r = snapshot(out("square.png"), {"--size", size});
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(r.stderrText, "");
        const appdriver::Image image = toolrun::readPng(out("square.png"));
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        // The 50 is the same number squareMesh was given and 240 is the viewing distance without
        // zoom. Edge probes catch a wrong scale, which a probe at the centre alone would let
        // through.
        std::vector<Probe> probes =
            fixtures::squareEdgeProbes(c.width, c.height, 50, 240, c.square, fixtures::kClear);
        probes.push_back({"square centre at the picture centre", c.width / 2, c.height / 2, c.square});
        // Probe coordinates count from the bottom-left corner, so y grows upwards. The corner
        // probes sit one pixel inside the border: at 640x360 they are (1, 1) and (638, 358).
        probes.push_back({"bottom-left corner", 1, 1, fixtures::kClear});
        probes.push_back({"top-right corner", c.width - 2, c.height - 2, fixtures::kClear});
        EXPECT_EQ(probe(image, probes, size), "");
    }
}

// The options must hold the flag and then its value, because the test uses options[1] as the tag
// of a kept picture. The distance goes to the edge probes and is 240 less twice the zoom.
struct ViewCase {
    const char* what;
    std::vector<std::string> options;
    double distance;
    Rgb square;
};

TEST_F(Snapshot, TurnAndZoomAreTheViewersDrags) {
    writeAssets(fixtures::squareMesh(50), kNoFur);
    // Each zoom step moves the eye by 2 units: --zoom 30 gives 240 - 60 = 180, and --zoom -60
    // gives 240 + 120 = 360. Turns leave the distance at 240 and change only which face is seen,
    // so those cases differ by colour.
    const ViewCase cases[] = {
        {"--turn 180,0: the back face, ambient only", {"--turn", "180,0"}, 240, fixtures::kLitBack},
        {"--turn 0,180: over the top to the back face", {"--turn", "0,180"}, 240, fixtures::kLitBack},
        {"--turn -360,720: whole turns, the front again", {"--turn", "-360,720"}, 240, fixtures::kLitFront},
        {"--zoom 30: 60 units nearer", {"--zoom", "30"}, 180, fixtures::kLitFront},
        {"--zoom -60: 120 units farther", {"--zoom", "-60"}, 360, fixtures::kLitFront},
    };
    for (const ViewCase& c : cases) {
        SCOPED_TRACE(c.what);
        const appdriver::ExitResult r = snapshot(out("view.png"), c.options);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 0) << r.stderrText;
        // The expected edges follow from the case's distance, so a zoom that was accepted but had
        // no effect would miss here even though the centre keeps its colour.
        std::vector<Probe> probes = fixtures::squareEdgeProbes(512, 512, 50, c.distance, c.square, fixtures::kClear);
        probes.push_back({"square centre", 256, 256, c.square});
        EXPECT_EQ(probe(toolrun::readPng(out("view.png")), probes, c.options[1]), "");
    }
}

TEST_F(Snapshot, MissingColourMapPrintsTheSixBoxesDrawsTheBareMeshAndExits3) {
    // The fur is opaque on purpose. Had any of it been drawn, the square would not show kLitFront,
    // so the colour below proves that the fur is left out when its colour map is missing.
    writeAssets(fixtures::squareMesh(50), kOpaqueFur);
    fs::remove(assets.path + "/maps/torus.bmp");
    // With a display named that has no server: nothing in the tool reaches for X.
    const appdriver::ExitResult r = snapshot(out("bare.png"), {}, ":4093");
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 3);
    // The added newline makes the match reach the end of the line, so a box line with more text
    // after it would not be counted.
    EXPECT_EQ(countLines(r.stderrText, std::string(kBoxLine) + "\n"), 6) << r.stderrText;
    EXPECT_NE(r.stderrText.find("maps/torus.bmp: missing"), std::string::npos) << "names the file and why";
    std::vector<Probe> probes = fixtures::squareEdgeProbes(512, 512, 50, 240, fixtures::kLitFront, fixtures::kClear);
    probes.push_back({"square centre: lit, no fur", 256, 256, fixtures::kLitFront});
    EXPECT_EQ(probe(toolrun::readPng(out("bare.png")), probes, "bare"), "");
}

TEST_F(Snapshot, MeshCutShortIsDrawnAsFarAsReadAndExits3) {
    // The second of the square's two faces (line 17) is missing: the reader
    // keeps the first, the triangle below the diagonal from bottom left to
    // top right.
    std::string mesh = fixtures::squareMesh(50);
    // Erases from the last face to the end of the text, so this face has to be the last thing
    // squareMesh writes. If the text were not found, erase would throw std::out_of_range and the
    // test would fail rather than run on an uncut mesh.
    mesh.erase(mesh.rfind("FACE 1 3 4"));
    writeAssets(mesh, kNoFur);
    const appdriver::ExitResult r = snapshot(out("cut.png"));
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.stderrText.find("testobj.msh:17: "), std::string::npos) << "names the file and the line: " << r.stderrText;
    // A mesh cut short is reported with its file and line but must not bring up the message used
    // for bitmaps that fail to load.
    EXPECT_EQ(countLines(r.stderrText, kBoxLine), 0);
    // With y counted upwards, (296, 216) lies to the right of and below the diagonal x = y, and
    // (216, 296) is its mirror image. The first belongs to the face that was kept and the second
    // to the one removed.
    EXPECT_EQ(probe(toolrun::readPng(out("cut.png")),
                    {{"below the diagonal", 256 + 40, 256 - 40, fixtures::kLitFront},
                     {"above the diagonal", 256 - 40, 256 + 40, fixtures::kClear}},
                    "cut"),
              "");
}

// A GIF file read whole by giflib; null when it cannot be.
GifFileType* readGif(const std::string& path) {
    int code = 0;
    GifFileType* gif = DGifOpenFileName(path.c_str(), &code);
    // DGifOpenFileName reads only the start of the file; DGifSlurp then loads all frames into
    // SavedImages. If that fails, the handle is closed here, so a null result leaves the caller
    // nothing to free.
    if (gif != nullptr && DGifSlurp(gif) != GIF_OK) {
        DGifCloseFile(gif, &code);
        return nullptr;
    }
    // The caller owns a non-null result and must end it with DGifCloseFile. Frames taken from it
    // have to be converted before that, as gifFrame reads the handle's memory.
    return gif;
}

// Frame f of a slurped GIF as RGB rows bottom-up, for the probes.
appdriver::Image gifFrame(const GifFileType* gif, int f) {
    // The index is not checked, so callers must know the frame exists. The image takes the frame's
    // own width and height, not those of the whole GIF.
    const SavedImage& frame = gif->SavedImages[f];
    // A frame's own colour table takes precedence over the one shared by the file, as the GIF
    // format lays down.
    const ColorMapObject* map = frame.ImageDesc.ColorMap != nullptr ? frame.ImageDesc.ColorMap : gif->SColorMap;
    appdriver::Image image;
    image.width = frame.ImageDesc.Width;
    image.height = frame.ImageDesc.Height;
    // giflib stores the top row first while probes count from the bottom, so the rows are copied
    // last to first. In a frame 120 high, raster row 119 becomes row 0 of the image.
    for (int row = image.height - 1; row >= 0; --row) {
        for (int col = 0; col < image.width; ++col) {
            const GifColorType c = map->Colors[frame.RasterBits[row * image.width + col]];
            image.rgb.insert(image.rgb.end(), {c.Red, c.Green, c.Blue});
        }
    }
    return image;
}

// Loads that fail for lack of memory stop the snapshot with "out of memory"
// and exit 1, writing nothing, instead of drawing on in a renderer that has
// no memory left either. Under the sanitizers a block larger than 4 MB is
// refused for the run, so the mesh's 7 MB vertex array cannot be had.
TEST_F(Snapshot, LoadsThatRunOutOfMemoryStopTheSnapshot) {
#if !defined(__SANITIZE_ADDRESS__)
    GTEST_SKIP() << "the allocation limit is set through the sanitizer's options";
#else
    std::string mesh = "NAME big\nVERTICES 300000\n-\n";
    for (int i = 0; i < 300000; ++i) mesh += "VERTEX " + std::to_string(i % 100) + " 1 1 0 0 1\n";
    mesh += "UVCOORDS 1\n-\nUV 0 0\nFACES 1\n-\nFACE 1 2 3 1 1 1\n";
    writeAssets(mesh, kNoFur);
    const char* options = std::getenv("ASAN_OPTIONS");
    // Copied into a string because the setenv below may invalidate the pointer that getenv
    // returned.
    const std::string saved = options != nullptr ? options : "";
    // Options are separated by colons and a later one wins, so the limit is appended to whatever
    // was set. The sanitizer reads them when a process starts, so this reaches the tool started
    // next and not the test itself.
    setenv("ASAN_OPTIONS", (saved + ":max_allocation_size_mb=4").c_str(), 1);
    const appdriver::ExitResult r = snapshot(out("oom.png"));
    // Restored before the first ASSERT, which returns from the test on failure and would otherwise
    // leave the limit in place for tests that run later in this process.
    setenv("ASAN_OPTIONS", saved.c_str(), 1);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stderrText.find("testobj.msh:4: the count gives 300000 vertices, more than fit in memory"),
              std::string::npos)
        << r.stderrText;
    EXPECT_NE(r.stderrText.find(": out of memory: its files could not all be read, so nothing is drawn\n"),
              std::string::npos)
        << r.stderrText;
    EXPECT_FALSE(fs::exists(out("oom.png")));
#endif
}

// A FIFO that nobody writes or a device among the files is a file that
// cannot be read, at once: the snapshot draws what it has and exits 3.
TEST_F(Snapshot, FifosAndDevicesAmongItsFilesAreNotWaitedOn) {
    const struct {
        const char* file;
        bool fifo;  // else a link to /dev/zero
        const char* named;
    } cases[] = {
        {"testobj.msh", true, "testobj.msh: cannot be read: it is a FIFO (named pipe)"},
        {"maps/fur01.bmp", true, "maps/fur01.bmp: cannot be read: it is a FIFO (named pipe)"},
        {"maps/torus.bmp", false, "maps/torus.bmp: cannot be read: it is a character device"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.file);
        // Writes the full set again for each case, so that exactly one file is odd at a time and
        // the message can only be about that one.
        writeAssets(fixtures::squareMesh(50), kOpaqueFur);
        const std::string path = assets.path + "/" + c.file;
        // The regular file has to go first: mkfifo and create_symlink both fail when the name is
        // already taken.
        fs::remove(path);
        if (c.fifo)
            ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
        else
            fs::create_symlink("/dev/zero", path);
        // Opening a FIFO for reading normally blocks until somebody writes, and /dev/zero never
        // reaches an end. The time is compared once the run has returned, with a bound wide enough
        // for a slow machine.
        const auto started = std::chrono::steady_clock::now();
        const appdriver::ExitResult r = snapshot(out("odd.png"));
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(30));
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 3);
        EXPECT_NE(r.stderrText.find(c.named), std::string::npos) << r.stderrText;
        // Needed before the next writeAssets, which would otherwise open the FIFO for writing and
        // block, or write through the link into /dev/zero. For a link, remove takes away the link
        // and not its target.
        fs::remove(path);
    }
}

// A huge mesh file whose first line is wrong (sparse: 16 GiB that take no
// disk) is read as far as that line: the check and the snapshot end at
// once, and their peak memory is that of a small run, not of the file.
// Under the user's `ulimit -v` the file cannot be mapped and is read in
// blocks, again only as far as that line (not "cannot be read: out of
// memory"); the sanitizers cannot run under such a limit, so that row runs
// only with the tool built without them (VELUNDA_TOOL_EXE, as test.sh
// gives it).
TEST_F(Snapshot, AHugeMeshWrongAtLineOneIsReadNoFurtherThanThatLine) {
    writeAssets(fixtures::squareMesh(50), kNoFur);
    const std::string mesh = assets.path + "/testobj.msh";
    {
        std::ofstream(mesh, std::ios::binary | std::ios::trunc) << "NAMX wrong\n";
    }
    fs::resize_file(mesh, std::uintmax_t(16) << 30);
    const struct {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* line;
        bool limited;  // under ulimit -v 2000000: the file cannot be mapped
    } runs[] = {
        {"check", {"check", assets.path}, 1, "testobj.msh:1: error: expected \"NAME\", found \"NAMX wrong\"", false},
        {"snapshot", {"snapshot", assets.path, out("huge.png")}, 3, "testobj.msh:1: expected \"NAME\"", false},
        {"check under a memory limit", {"check", assets.path}, 1,
         "testobj.msh:1: error: expected \"NAME\", found \"NAMX wrong\"", true},
    };
    for (const auto& run : runs) {
        SCOPED_TRACE(run.what);
        std::string tool = toolrun::toolPath();
#if defined(__SANITIZE_ADDRESS__)
        if (run.limited) {
            const char* plain = std::getenv("VELUNDA_TOOL_EXE");
            if (plain == nullptr || plain[0] == '\0') continue;
            tool = plain;
        }
#endif
        const auto started = std::chrono::steady_clock::now();
        std::vector<std::string> shellArgs = {"-c", "ulimit -v 2000000 && exec \"$0\" \"$@\"", tool};
        shellArgs.insert(shellArgs.end(), run.args.begin(), run.args.end());
        const appdriver::ExitResult r =
            run.limited ? appdriver::runProgramToExit("/bin/sh", shellArgs, work.path, work.path + "/limited-stderr.txt",
                                                      nullptr, 60000)
                        : toolrun::runTool(run.args, work.path);
        EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(20));
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, run.status);
        const std::string said = r.stdoutText + r.stderrText;
        EXPECT_NE(said.find(run.line), std::string::npos) << said;
        // Under the sanitizers a small run peaks near 100 MB; reading the
        // file through would take 16 GB.
        EXPECT_LT(r.peakKilobytes, 400 * 1024) << "peak resident memory, in KB";
        fs::remove(work.path + "/limited-stderr.txt");
        fs::remove(work.path + "/limited-stderr.txt.stdout");
    }
    fs::remove(mesh);
}

// Under an address-space limit (`ulimit -v`) the memory runs out somewhere
// between the tool, the viewer's files and the GL driver; where depends on
// the limit, and Mesa crashes (SIGSEGV) at several of them. At every limit
// of a sweep the snapshot ends in lines of its own with status 0, 1 or 3,
// never by a signal; a failure leaves no picture, no temporary beside it
// and, for a model file, no import folder; and the driver's crash, where it
// comes, is the one line "the GL driver failed: ...". The sanitizers'
// shadow memory cannot live under such a limit: test.sh runs this test
// with the tool built without them (VELUNDA_TOOL_EXE). The software
// renderer's address space grows with its threads, one a processor by
// default: the run asks for 16 (LP_NUM_THREADS), so the driver meets the
// limits of the sweep on a two-processor machine as on a large one.
TEST_F(Snapshot, UnderAMemoryLimitTheGlDriverFailingIsOneLine) {
#if defined(__SANITIZE_ADDRESS__)
    const char* tool = std::getenv("VELUNDA_TOOL_EXE");
    if (tool == nullptr || tool[0] == '\0') GTEST_SKIP() << "needs a tool built without the sanitizers";
#endif
    writeAssets(fixtures::squareMesh(50), kOpaqueFur);
    const std::string model = work.path + "/cube.obj";
    std::ofstream(model) << "v -1 -1 0\nv 1 -1 0\nv 0 1 0\nf 1 2 3\n";
    testsupport::TempDir tmp;
    int driverFailures = 0;
    for (const std::string& input : {assets.path, model}) {
        for (int limit = 1600000; limit >= 600000; limit -= 100000) {
            SCOPED_TRACE(input + " under ulimit -v " + std::to_string(limit));
            const appdriver::ExitResult r = appdriver::runProgramToExit(
                "/bin/sh",
                {"-c", "ulimit -v " + std::to_string(limit) +
                           " && LP_NUM_THREADS=16 TMPDIR=\"$1\" exec \"$0\" snapshot \"$2\" limited.png -q",
                 toolrun::toolPath(), tmp.path, input},
                work.path, work.path + "/limited-stderr.txt", nullptr, 120000);
            ASSERT_TRUE(r.exited);
            EXPECT_TRUE(r.exitCode == 0 || r.exitCode == 1 || r.exitCode == 3) << r.exitCode << ": " << r.stderrText;
            std::istringstream lines(r.stderrText);
            for (std::string line; std::getline(lines, line);)
                EXPECT_EQ(line.rfind("velunda-tool snapshot: ", 0), 0u) << line;
            const bool driverFailed = r.stderrText.find("velunda-tool snapshot: the GL driver failed: ") != std::string::npos;
            if (driverFailed) {
                ++driverFailures;
                EXPECT_EQ(r.exitCode, 1);
                EXPECT_EQ(countLines(r.stderrText, "\n"), 1) << r.stderrText;
            }
            std::vector<std::string> left;
            for (const fs::directory_entry& e : fs::directory_iterator(work.path)) left.push_back(e.path().filename());
            std::sort(left.begin(), left.end());
            std::vector<std::string> expected = {"cube.obj", "limited-stderr.txt", "limited-stderr.txt.stdout"};
            if (r.exitCode != 1) expected.push_back("limited.png");
            EXPECT_EQ(left, expected);
            EXPECT_TRUE(fs::is_empty(tmp.path)) << "the import folder is left in " << tmp.path;
            fs::remove(work.path + "/limited.png");
        }
    }
    EXPECT_GT(driverFailures, 0) << "the GL driver never failed over the sweep";
}

TEST_F(Snapshot, TurntableGifTurnsOnceInNFramesOfTheGivenSize) {
    writeAssets(fixtures::squareMesh(50), kNoFur);
    const appdriver::ExitResult r = snapshot(out("turn.gif"), {"--turntable", "4", "--size", "160x120"});
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    GifFileType* gif = readGif(out("turn.gif"));
    ASSERT_NE(gif, nullptr);
    EXPECT_EQ(gif->SWidth, 160);
    EXPECT_EQ(gif->SHeight, 120);
    ASSERT_EQ(gif->ImageCount, 4);
    // Four frames make steps of 90 degrees: front at 0, edge on at 90, back at 180 and edge on
    // again at 270. A fifth frame at 360 would only repeat the first.
    const Rgb expected[4] = {fixtures::kLitFront, fixtures::kClear, fixtures::kLitBack, fixtures::kClear};
    for (int f = 0; f < 4; ++f) {
        SCOPED_TRACE("frame " + std::to_string(f));
        EXPECT_EQ(gif->SavedImages[f].ImageDesc.Width, 160);
        EXPECT_EQ(gif->SavedImages[f].ImageDesc.Height, 120);
        GraphicsControlBlock control;
        // Fails for a frame that has no graphics control block, so each frame must carry its own
        // delay. The unit is a hundredth of a second: 90 is 0.9 s, and four frames make 3.6 s.
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, f, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, 90) << "a turn in 3.6 s";
        // Frames 1 and 3 show the square edge on: clear beside the centre line.
        EXPECT_EQ(probe(gifFrame(gif, f), {{"beside the centre", 80 - 15, 60, expected[f]}},
                        "frame" + std::to_string(f)),
                  "");
    }
    int code = 0;
    DGifCloseFile(gif, &code);
}

TEST_F(Snapshot, TurntablePngFramesFillAFolderWhole) {
    writeAssets(fixtures::squareMesh(50), kNoFur);
    const std::string frames = out("frames");
    // With two frames the turn is made in steps of 180 degrees, so the pictures show the front and
    // then the back. OUT names a folder here and carries no extension.
    const std::vector<std::string> options = {"--turntable", "2", "--frames-png", "--size", "64x48"};
    appdriver::ExitResult r = snapshot(frames, options);
    ASSERT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    const Rgb centre[2] = {fixtures::kLitFront, fixtures::kLitBack};
    for (int f = 0; f < 2; ++f) {
        const appdriver::Image image = toolrun::readPng(frames + "/frame-00" + std::to_string(f) + ".png");
        EXPECT_EQ(image.width, 64);
        EXPECT_EQ(probe(image, {{"centre", 32, 24, centre[f]}}, "frame" + std::to_string(f)), "");
    }
    // Exactly the two frames and nothing else, so no temporary or partly written file may stay
    // behind in the folder.
    EXPECT_EQ(std::distance(fs::directory_iterator(frames), fs::directory_iterator()), 2);

    // A second run does not replace the folder unless told to.
    r = snapshot(frames, options);
    // An existing folder is a failure to write, exit 1, and not a usage error, exit 2. The message
    // has to name the option that would allow it.
    EXPECT_EQ(r.exitCode, 1);
    EXPECT_NE(r.stderrText.find("--force"), std::string::npos) << r.stderrText;
    std::vector<std::string> forced = options;
    forced.push_back("--force");
    r = snapshot(frames, forced);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    // The count is still two after the forced run, so the frames were replaced and not added
    // beside the old ones.
    EXPECT_EQ(std::distance(fs::directory_iterator(frames), fs::directory_iterator()), 2);
}

// The first option must be the one the message is expected to name, because the test searches
// stderr for options[0]. This is why --delay stands before --turntable in its cases.
struct UsageCase {
    const char* what;
    std::vector<std::string> options;
};

TEST_F(Snapshot, BadValuesAreOneLineAndExit2WritingNothing) {
    writeAssets(fixtures::squareMesh(50), kNoFur);
    // OUT is never.png in all cases, which by itself rules out an animated GIF. The delay of 10
    // with a turntable must therefore be reported as a bad --delay, not as a wrong extension.
    // Likewise --format is refused because OUT is a file and not "-".
    const UsageCase cases[] = {
        {"size without height", {"--size", "512"}},
        {"size zero", {"--size", "0x512"}},
        {"size beyond 4096", {"--size", "4097x512"}},
        {"size not a number", {"--size", "bigxsmall"}},
        {"turn with one number", {"--turn", "90"}},
        {"turn not numbers", {"--turn", "left,up"}},
        {"zoom not a number", {"--zoom", "near"}},
        {"turntable of one frame", {"--turntable", "1"}},
        {"turntable beyond 360 frames", {"--turntable", "361"}},
        {"frames as PNG without a turntable", {"--frames-png"}},
        {"delay without a turntable", {"--delay", "100"}},
        {"delay for PNG frames, which have none", {"--delay", "100", "--turntable", "4", "--frames-png"}},
        {"an option the command does not have", {"--colour", "red"}},
        {"zoom of a fraction of a pixel", {"--zoom", "1.5"}},
        {"zoom in hexadecimal", {"--zoom", "0x10"}},
        {"delay below what browsers show", {"--delay", "10", "--turntable", "4"}},
        {"background not a colour", {"--background", "blue"}},
        {"format of a file", {"--format", "gif"}},
        {"format neither png nor gif", {"--format", "jpeg"}},
    };
    for (const UsageCase& c : cases) {
        SCOPED_TRACE(c.what);
        const appdriver::ExitResult r = snapshot(out("never.png"), c.options);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 2);
        // Counting newlines checks that the message is one complete line: a missing newline at the
        // end fails as much as a second line does.
        EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << r.stderrText;
        EXPECT_NE(r.stderrText.find(c.options[0]), std::string::npos) << "names the option: " << r.stderrText;
        EXPECT_FALSE(fs::exists(out("never.png")));
    }
}

TEST_F(Snapshot, OutputsThatCannotBeWrittenFailWithOneLine) {
    writeAssets(fixtures::squareMesh(50), kNoFur);
    struct Case {
        const char* what;
        std::string dir, out;
    };
    const Case cases[] = {
        {"no such assets folder", work.path + "/absent", out("a.png")},
        // (A mesh text is a model the import reads: a file of words is none.)
        {"the assets folder names a file that is no model", work.path + "/notes.txt", out("a.png")},
        {"output in a folder that does not exist", assets.path, work.path + "/absent/a.png"},
        {"output names a folder", assets.path, out("shots.png")},
    };
    fs::create_directory(out("shots.png"));
    std::ofstream(work.path + "/notes.txt") << "these are words, not a model\n";
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const appdriver::ExitResult r = toolrun::runTool({"snapshot", c.dir, c.out}, work.path);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 1);
        EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << r.stderrText;
    }
    EXPECT_FALSE(fs::exists(out("a.png")));
}

// OUT's extension gives the format, in either case; a GIF without a
// turntable is one frame; any other name is refused before anything is
// drawn. The bytes' signature says what was written.
TEST_F(Snapshot, OutputFormatFollowsTheExtension) {
    writeAssets(fixtures::squareMesh(50), kNoFur);
    const std::string png("\x89PNG\r\n\x1a\n", 8), gif("GIF89a");
    // A row either succeeds, with a signature and an empty message, or is refused with status 2,
    // an empty signature and part of the message. The frame count is 0 for anything that is not a
    // GIF, which skips the check of its frames.
    const struct {
        const char* name;
        std::vector<std::string> options;
        int status;
        std::string signature;  // of the file written; empty: nothing written
        const char* message;    // a part of the one line on stderr
        int frames;             // of a GIF
    } cases[] = {
        {"p.png", {}, 0, png, "", 0},
        {"P.PNG", {}, 0, png, "", 0},
        {"one.gif", {}, 0, gif, "", 1},
        {"turn.GIF", {"--turntable", "3"}, 0, gif, "", 3},
        {"photo.jpg", {}, 2, "", "/photo.jpg' ends in .jpg: snapshot writes .png and .gif pictures", 0},
        {"picture", {}, 2, "", "/picture' has no extension", 0},
        {"turn.png", {"--turntable", "3"}, 2, "", "a turntable is an animated GIF: name OUT with .gif", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const appdriver::ExitResult r = snapshot(out(c.name), c.options);
        ASSERT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, c.status) << r.stderrText;
        // An empty message is found at position 0, so the rows that succeed pass this check
        // without a branch of their own.
        EXPECT_NE(r.stderrText.find(c.message), std::string::npos) << r.stderrText;
        if (c.signature.empty()) {
            EXPECT_FALSE(fs::exists(out(c.name)));
            EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << r.stderrText;
            continue;
        }
        std::ifstream file(out(c.name), std::ios::binary);
        // Filled with zero bytes first, so a file shorter than the signature leaves some of them
        // in place and fails the comparison.
        std::string start(c.signature.size(), '\0');
        file.read(&start[0], static_cast<std::streamsize>(start.size()));
        EXPECT_EQ(start, c.signature);
        if (c.frames > 0) {
            GifFileType* read = readGif(out(c.name));
            ASSERT_NE(read, nullptr);
            EXPECT_EQ(read->ImageCount, c.frames);
            EXPECT_EQ(probe(gifFrame(read, 0), {{"centre", 256, 256, fixtures::kLitFront}}, "gif"), "");
            int code = 0;
            DGifCloseFile(read, &code);
        }
    }
}

// OUT "-" writes the picture to standard output: read from a pipe it is a
// PNG of the scene, or with --format gif a GIF.
TEST_F(Snapshot, DashWritesThePictureToAPipe) {
    writeAssets(fixtures::squareMesh(50), kNoFur);
    // Uses popen instead of runTool because the picture's bytes come from standard output. The
    // single quotes keep the shell from splitting paths with spaces; the options stay unquoted so
    // that it does split them.
    auto piped = [this](const std::string& options) {
        const std::string command = "'" + toolrun::toolPath() + "' snapshot '" + assets.path + "' - " + options;
        std::string bytes;
        std::FILE* pipe = popen(command.c_str(), "r");
        if (pipe == nullptr) return bytes;
        char block[65536];
        // Appends by the count read and not as a C string, because picture data contains zero
        // bytes. A count of 0 ends the loop at the end of the output.
        for (size_t n; (n = std::fread(block, 1, sizeof block, pipe)) > 0;) bytes.append(block, n);
        // pclose waits for the command and returns its wait status, which is 0 only for a normal
        // exit with code 0.
        EXPECT_EQ(pclose(pipe), 0) << command;
        return bytes;
    };
    const std::string png = piped("--size 64x48");
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, png.data(), png.size())) << png.size() << " bytes";
    // Has to be set before PNG_IMAGE_SIZE and PNG_IMAGE_ROW_STRIDE, which work from the format.
    // RGB takes 3 bytes a pixel, so 64x48 needs rows of 192 bytes and 9216 in all.
    image.format = PNG_FORMAT_RGB;
    appdriver::Image picture;
    picture.width = static_cast<int>(image.width);
    picture.height = static_cast<int>(image.height);
    picture.rgb.resize(PNG_IMAGE_SIZE(image));
    // The negative stride makes libpng store the rows bottom-up, the order the probes expect. The
    // pointer passed is still the start of the buffer.
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, picture.rgb.data(),
                                      -static_cast<int>(PNG_IMAGE_ROW_STRIDE(image)), nullptr));
    EXPECT_EQ(picture.width, 64);
    EXPECT_EQ(picture.height, 48);
    EXPECT_EQ(probe(picture, {{"centre", 32, 24, fixtures::kLitFront}, {"corner", 1, 1, fixtures::kClear}}, "pipe"),
              "");
    // rfind with position 0 tries only the very start, so a result of 0 means that the output
    // begins with the signature.
    EXPECT_EQ(piped("--size 64x48 --format gif --turntable 2").rfind("GIF89a", 0), 0u);
    EXPECT_TRUE(fs::is_empty(work.path + "/") || !fs::exists(work.path + "/-")) << "no file named '-'";
}

// --background colours what the object leaves bare, exactly; the viewer's
// own colour given as --background is the default picture to the byte.
TEST_F(Snapshot, BackgroundColoursWhatTheObjectLeavesBare) {
    writeAssets(fixtures::squareMesh(50), kNoFur);
    EXPECT_EQ(snapshot(out("dark.png"), {"--background", "#102030"}).exitCode, 0);
    // #102030 is 16, 32, 48 in decimal. The centre probe shows that the background does not tint
    // the lit square.
    EXPECT_EQ(probe(toolrun::readPng(out("dark.png")),
                    {{"corner", 1, 1, {16, 32, 48}}, {"centre", 256, 256, fixtures::kLitFront}}, "dark"),
              "");
    EXPECT_EQ(snapshot(out("default.png")).exitCode, 0);
    EXPECT_EQ(snapshot(out("viewer-blue.png"), {"--background", "#3380FF"}).exitCode, 0);
    std::ifstream a(out("default.png"), std::ios::binary), b(out("viewer-blue.png"), std::ios::binary);
    const std::string defaultBytes((std::istreambuf_iterator<char>(a)), std::istreambuf_iterator<char>());
    const std::string blueBytes((std::istreambuf_iterator<char>(b)), std::istreambuf_iterator<char>());
    // Two files that could not be read would both give empty strings and compare equal, so this
    // check keeps the next one meaningful.
    EXPECT_FALSE(defaultBytes.empty());
    EXPECT_TRUE(defaultBytes == blueBytes) << "the default is the viewer's clear colour";
}

TEST_F(Snapshot, RelativePathsAreTakenFromTheWorkingFolder) {
    writeAssets(fixtures::squareMesh(50), kNoFur);
    // Moves the assets under the working folder so that "scene" can only be found from there.
    // Renaming a folder does not cross file systems, so both temporary folders must be on the same
    // one.
    fs::rename(assets.path, work.path + "/scene");
    fs::create_directory(work.path + "/pictures");
    const appdriver::ExitResult r = toolrun::runTool({"snapshot", "scene", "pictures/s.png"}, work.path);
    // Moved back before anything is checked, so that the fixture's TempDir finds its folder where
    // it made it, whatever the run's result.
    fs::rename(work.path + "/scene", assets.path);
    EXPECT_EQ(r.exitCode, 0) << r.stderrText;
    EXPECT_EQ(probe(toolrun::readPng(work.path + "/pictures/s.png"), {{"centre", 256, 256, fixtures::kLitFront}}, "rel"),
              "");
}

// A model drawn for snapshot is imported into a temporary folder; its
// import's warnings (here Debian's spider, copied without the five
// textures its material names) are the snapshot's own lines on standard
// error, while the import's summary is shown nowhere.
TEST_F(Snapshot, AModelsImportWarningsAreItsLinesAndItsSummaryIsNot) {
    for (const char* file : {"spider.obj", "spider.mtl"})
        fs::copy_file(std::string(VELUNDA_ASSIMP_MODELS) + "/OBJ/" + file, work.path + "/" + file);
    for (const std::vector<std::string>& order :
         {std::vector<std::string>{"snapshot", "spider.obj", "s.png", "--coat", "model", "--size", "64x64"},
          std::vector<std::string>{"snapshot", "--coat", "model", "spider.obj", "s.png", "--size", "64x64"}}) {
        fs::remove(out("s.png"));
        const appdriver::ExitResult r = toolrun::runTool(order, work.path);
        EXPECT_EQ(r.exitCode, 0) << r.stderrText;
        EXPECT_EQ(r.stdoutText, "");
        EXPECT_EQ(countLines(r.stderrText, "velunda-tool snapshot: warning: texture "), 5) << r.stderrText;
        EXPECT_NE(r.stderrText.find("velunda-tool snapshot: warning: texture .\\SpiderTex.jpg: cannot be opened\n"),
                  std::string::npos)
            << r.stderrText;
        EXPECT_NE(r.stderrText.find("velunda-tool snapshot: warning: none of the textures of spider.obj could be "
                                    "used (above), and it has no vertex colours to take the coat from; the coat is "
                                    "the preset's\n"),
                  std::string::npos)
            << r.stderrText;
        EXPECT_EQ(countLines(r.stderrText, "\n"), 6) << "each line a warning: " << r.stderrText;
        EXPECT_EQ(toolrun::readPng(out("s.png")).width, 64);
    }
}

// On a terminal (here script(1)'s) the import's progress line names the
// command typed, as every other line of it does.
TEST_F(Snapshot, OnATerminalTheImportsProgressNamesTheSnapshot) {
    fs::copy_file(std::string(VELUNDA_ASSIMP_MODELS) + "/Collada/duck.dae", work.path + "/duck.dae");
    const std::string seen = out("terminal.txt");
    const std::string command = "cd '" + work.path + "' && script -qec \"'" + toolrun::toolPath() +
                                "' snapshot duck.dae duck.png --size 64x64\" /dev/null >'" + seen + "'";
    ASSERT_EQ(std::system(command.c_str()), 0) << command;
    std::ifstream in(seen, std::ios::binary);
    const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(text.find("\rvelunda-tool snapshot: reading "), std::string::npos) << text;
    EXPECT_EQ(text.find("velunda-tool import"), std::string::npos) << text;
    EXPECT_EQ(toolrun::readPng(out("duck.png")).width, 64);
}

}  // namespace
