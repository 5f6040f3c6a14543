// Starts the built (sanitized) velunda with each of its eight files missing,
// empty, truncated, replaced by random bytes, by a FIFO that nobody writes
// or by a link to /dev/zero (neither may hold the start-up up or fill the
// memory: each is a file that cannot be read), and once with all of them
// intact: it shows one error box per unusable bitmap read (dismissed with
// Return, as a user would), opens its window, keeps running, and exits
// cleanly when its window is closed, with no sanitizer or leak report.
// velunda-tool check, run on the same folder first, must have foretold
// those boxes and whether everything is as meant. Once more, intact, it
// also ends cleanly when another client destroys its window.
// GoogleTest comes before Xlib, whose macros (None, Bool) would clash with it.
#include <gtest/gtest.h>

#include "app_driver.h"
#include "asset_fixtures.h"
#include "child_process.h"
#include "temp_dir.h"
#include "x_session.h"

#include <nlohmann/json.hpp>

#include <X11/Xlib.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Damage { Intact, Missing, Empty, Truncated, Random, Fifo, DevZero, HugeWrongFirstLine };

struct StartupCase {
    const char* file;  // under the working folder; nullptr: all files intact
    Damage damage;
};

// Boxes a damaged file brings up: each of the six layer builds reads the
// colour map, so a broken torus.bmp is reported six times; a broken layer
// map once; the mesh reader shows nothing.
int expectedBoxes(const StartupCase& c) {
    if (c.damage == Damage::Intact) return 0;
    std::string file = c.file;
    if (file == "testobj.msh") return 0;
    if (file == "maps/torus.bmp") return 6;
    return 1;
}

const char* damageName(Damage d) {
    switch (d) {
        case Damage::Intact: return "intact";
        case Damage::Missing: return "missing";
        case Damage::Empty: return "empty";
        case Damage::Truncated: return "truncated";
        case Damage::Random: return "random";
        case Damage::Fifo: return "fifo";
        case Damage::DevZero: return "dev_zero";
        case Damage::HugeWrongFirstLine: return "huge_wrong_first_line";
    }
    return "?";
}

// Time limits: start-up under the sanitizers with the software renderer is
// slow, and a clean exit runs the leak check. Under memcheck on two cores,
// with the nine start-ups side by side, the first picture takes minutes;
// the wait ends as soon as it is shown, so the long limit costs nothing.
constexpr auto kStartLimit = std::chrono::seconds(420);
constexpr auto kExitLimit = std::chrono::seconds(60);

// Copies the sample assets into the folder and damages the one file.
void prepareFolder(const StartupCase& c, const fs::path& folder) {
    fs::copy(VELUNDA_ASSET_DIR, folder, fs::copy_options::recursive);
    if (c.damage == Damage::Intact) return;
    fs::path target = folder / c.file;
    std::uintmax_t size = fs::file_size(target);
    switch (c.damage) {
        case Damage::Missing: fs::remove(target); break;
        case Damage::Empty: fs::resize_file(target, 0); break;
        case Damage::Truncated: fs::resize_file(target, size / 2); break;
        case Damage::Random: {
            std::mt19937 random(20261222u);
            std::string bytes(size, '\0');
            for (char& b : bytes) b = static_cast<char>(random() & 0xFF);
            if (bytes.size() >= 2 && bytes[0] == 'B' && bytes[1] == 'M') bytes[0] = 'X';
            std::ofstream(target, std::ios::binary | std::ios::trunc) << bytes;
            break;
        }
        case Damage::Fifo:
            fs::remove(target);
            if (mkfifo(target.c_str(), 0600) != 0) ADD_FAILURE() << "mkfifo " << target;
            break;
        case Damage::DevZero:
            fs::remove(target);
            fs::create_symlink("/dev/zero", target);
            break;
        case Damage::HugeWrongFirstLine:
            // 16 GiB that take no disk: read through, they would take 16 GB.
            std::ofstream(target, std::ios::binary | std::ios::trunc) << "NAMX wrong\n";
            fs::resize_file(target, std::uintmax_t(16) << 30);
            break;
        case Damage::Intact: break;
    }
}

// The viewer's environment on top of this process's, whose sanitizer
// options (set by the test) it inherits. The GL driver is unloaded when
// freeglut closes the display at exit, before the leak check runs;
// preloaded, it stays mapped, so its own allocations are still attributed
// to it and suppressed as a system library's rather than reported from an
// unknown module.
std::vector<std::string> preloadEnvironment() {
    std::vector<std::string> env;
    if (VELUNDA_VIEWER_PRELOAD[0] != '\0') env.push_back("LD_PRELOAD=" VELUNDA_VIEWER_PRELOAD);
    return env;
}

// Gives the box the keyboard focus and presses Return in it.
void pressReturnIn(Display* display, Window box) {
    XSetInputFocus(display, box, RevertToPointerRoot, CurrentTime);
    xsession::pressKey(display, XK_Return);
}

// Exit status of the viewer once it ends within limit; -1 if it is still
// running (then it is killed).
int exitStatusWithin(pid_t pid, std::chrono::seconds limit) {
    int status = 0;
    const bool ended =
        childprocess::waitForExit(pid, static_cast<int>(std::chrono::milliseconds(limit).count()), &status);
    childprocess::killChild(pid);
    return ended ? childprocess::exitCode(status) : -1;
}

// velunda-tool check's JSON report on the folder (null when it gives none).
nlohmann::json checkReport(const std::string& folder) {
    const std::string command = std::string("'") + VELUNDA_TOOL + "' check '" + folder + "' --json";
    FILE* pipe = popen(command.c_str(), "r");
    if (pipe == nullptr) return nullptr;
    std::string out;
    char buffer[4096];
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) out.append(buffer, got);
    pclose(pipe);
    return nlohmann::json::parse(out, nullptr, false);
}

// A running process's peak resident memory in KB (VmHWM); 0 when unknown.
long peakKilobytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string field;
    while (status >> field) {
        if (field == "VmHWM:") {
            long kilobytes = 0;
            status >> kilobytes;
            return kilobytes;
        }
    }
    return 0;
}

class Startup : public ::testing::TestWithParam<StartupCase> {};

TEST_P(Startup, ShowsItsBoxesOpensItsWindowAndExitsCleanly) {
    const StartupCase c = GetParam();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) GTEST_SKIP() << "no X display";
    xsession::tolerateXErrors();
    int eventBase, errorBase, major, minor;
    ASSERT_TRUE(XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor));
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    testsupport::TempDir folder;
    prepareFolder(c, folder.path);
    const nlohmann::json foretold = checkReport(folder.path);
    ASSERT_TRUE(foretold.is_object()) << "velunda-tool check gave no JSON report";
    const appdriver::Viewer viewer = appdriver::startViewer(folder.path, preloadEnvironment());
    const pid_t pid = viewer.pid;
    ASSERT_GT(pid, 0);

    // Every window mapped on the display is reported here, so each box is
    // counted at its own mapping even when it reuses the id of the one
    // before it. Each box is dismissed with Return (again each second until
    // it goes). The viewer shows its boxes while it builds its textures,
    // before its first frame; so once its window shows the clear colour no
    // box can follow, and the maps of all that came before are in the event
    // queue (they reach this client ahead of the reply to the pixel read).
    int boxesShown = 0;
    Window openBox = 0;
    Window viewerWindow = 0;
    bool exitedEarly = false;
    bool started = false;  // its first picture shown, no box open
    auto nextPress = Clock::now();
    const auto deadline = Clock::now() + kStartLimit;
    while (Clock::now() < deadline) {
        int status = 0;
        if (childprocess::waitForExit(pid, 0, &status)) {
            exitedEarly = true;
            break;
        }
        const bool painted =
            viewerWindow != 0 && appdriver::showsColourAt(display, viewerWindow, 2, 2, fixtures::kClear, 3);
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify) continue;
            std::string title = xsession::windowTitle(display, event.xmap.window);
            if (title == "Error") {
                ++boxesShown;
                openBox = event.xmap.window;
                nextPress = Clock::now();
            } else if (title == "Velunda" && viewerWindow == 0) {
                viewerWindow = event.xmap.window;
            }
        }
        if (openBox != 0 && !xsession::isViewable(display, openBox)) openBox = 0;
        if (openBox != 0 && Clock::now() >= nextPress) {
            pressReturnIn(display, openBox);
            nextPress = Clock::now() + std::chrono::seconds(1);
        }
        if (painted && openBox == 0) {
            started = true;
            break;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    EXPECT_FALSE(exitedEarly) << "velunda ended during start-up; its standard error:\n"
                              << childprocess::readText(viewer.stderrPath);
    EXPECT_NE(viewerWindow, 0u) << "no window titled Velunda";
    EXPECT_TRUE(exitedEarly || started) << "no first picture with every box gone within the start-up limit";
    EXPECT_EQ(boxesShown, expectedBoxes(c)) << "error boxes shown";
    EXPECT_EQ(foretold["boxes"], boxesShown) << "boxes velunda-tool check foretold";
    EXPECT_EQ(foretold["ok"], c.damage == Damage::Intact) << "velunda-tool check's verdict";
    // Whatever the damage, the start-up reads no more than it uses: its
    // peak memory is that of a small start-up (under the sanitizers and the
    // software renderer, a few hundred MB).
    const long peak = peakKilobytes(pid);
    EXPECT_LT(peak, 1024 * 1024) << "the viewer's peak resident memory, in KB";
    int exitStatus = -1;
    if (!exitedEarly) {
        if (viewerWindow != 0) xsession::closeWindow(display, viewerWindow);
        exitStatus = exitStatusWithin(pid, kExitLimit);
        EXPECT_EQ(exitStatus, 0) << "exit status after closing the window (-1: did not end, killed)";
    }
    const std::string errors = childprocess::readText(viewer.stderrPath);
    for (const char* report : {"ERROR: LeakSanitizer", "ERROR: AddressSanitizer", "runtime error"}) {
        EXPECT_EQ(errors.find(report), std::string::npos) << "sanitizer report on standard error:\n" << errors;
    }
    XCloseDisplay(display);
    folder.keep = HasFailure();
}

const char* const kFiles[] = {"testobj.msh",    "maps/fur01.bmp", "maps/fur02.bmp", "maps/fur03.bmp",
                              "maps/fur04.bmp", "maps/fur05.bmp", "maps/fur06.bmp", "maps/torus.bmp"};

std::vector<StartupCase> allCases() {
    std::vector<StartupCase> cases = {{nullptr, Damage::Intact}};
    for (const char* file : kFiles) {
        for (Damage d : {Damage::Missing, Damage::Empty, Damage::Truncated, Damage::Random, Damage::Fifo,
                         Damage::DevZero})
            cases.push_back({file, d});
    }
    cases.push_back({"testobj.msh", Damage::HugeWrongFirstLine});
    return cases;
}

// Test names such as fur01_bmp_truncated, for filtering by file.
std::string caseName(const ::testing::TestParamInfo<StartupCase>& info) {
    if (info.param.file == nullptr) return "all_files_intact";
    std::string name = fs::path(info.param.file).filename().string() + "_" + damageName(info.param.damage);
    for (char& ch : name) {
        if (ch == '.') ch = '_';
    }
    return name;
}

INSTANTIATE_TEST_SUITE_P(EachFile, Startup, ::testing::ValuesIn(allCases()), caseName);

// Another client destroying the window (XDestroyWindow, as `xdotool
// windowclose` does; no window manager asks first) ends the viewer as a
// close does: status 0, with no sanitizer or leak report.
TEST(WindowDestroyed, ByAnotherClientTheViewerEndsWithStatus0) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) GTEST_SKIP() << "no X display";
    xsession::tolerateXErrors();
    testsupport::TempDir folder;
    fs::copy(VELUNDA_ASSET_DIR, folder.path, fs::copy_options::recursive);
    const appdriver::Viewer viewer = appdriver::startViewer(folder.path, preloadEnvironment());
    ASSERT_GT(viewer.pid, 0);
    bool errorBox = false;
    const Window window = appdriver::waitForWindow(
        display, "Velunda", static_cast<int>(std::chrono::milliseconds(kStartLimit).count()), &errorBox);
    EXPECT_FALSE(errorBox) << "the sample maps showed an error box";
    if (window != 0) {
        // Destroyed once it shows its first picture: the viewer is in its main loop.
        appdriver::waitForPicture(display, window, fixtures::kClear,
                                  static_cast<int>(std::chrono::milliseconds(kStartLimit).count()));
        XDestroyWindow(display, window);
        XSync(display, False);
    }
    EXPECT_NE(window, 0u) << "no window titled Velunda appeared";
    // Under the sanitizers the exit's leak check takes a few seconds of its own.
    EXPECT_EQ(exitStatusWithin(viewer.pid, std::chrono::seconds(30)), 0)
        << "exit status after its window was destroyed (-1: still running after 30 s, killed)";
    const std::string errors = childprocess::readText(viewer.stderrPath);
    EXPECT_EQ(errors, "") << "the viewer wrote to standard error";
    XCloseDisplay(display);
    folder.keep = HasFailure();
}

}  // namespace
