// Starts the built (sanitized) velunda with each of its eight files missing,
// empty, truncated or replaced by random bytes, and once with all of them
// intact: it shows one error box per unusable bitmap read (dismissed with
// Return, as a user would), opens its window, keeps running, and exits
// cleanly when its window is closed, with no sanitizer or leak report.
// GoogleTest comes before Xlib, whose macros (None, Bool) would clash with it.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>
#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

enum class Damage { Intact, Missing, Empty, Truncated, Random };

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
    }
    return "?";
}

// Time limits: start-up under the sanitizers with the software renderer is
// slow, and a clean exit runs the leak check.
constexpr auto kStartLimit = std::chrono::seconds(90);
constexpr auto kSettleTime = std::chrono::milliseconds(1200);
constexpr auto kExitLimit = std::chrono::seconds(60);

// Copies the sample assets into a fresh folder and damages the one file.
std::string prepareFolder(const StartupCase& c) {
    std::string pattern = (fs::temp_directory_path() / "velunda-startup-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return "";
    fs::path folder = pattern;
    fs::copy(VELUNDA_ASSET_DIR, folder, fs::copy_options::recursive);
    if (c.damage == Damage::Intact) return folder.string();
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
        case Damage::Intact: break;
    }
    return folder.string();
}

// Starts velunda in folder with its standard error in folder/stderr.txt and
// the sanitizers set to report every fault and every leak.
pid_t startViewer(const std::string& folder) {
    pid_t pid = fork();
    if (pid != 0) return pid;
    int err = open((folder + "/stderr.txt").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    int out = open("/dev/null", O_WRONLY);
    if (err < 0 || out < 0 || chdir(folder.c_str()) != 0) _exit(126);
    dup2(err, 2);
    dup2(out, 1);
    setenv("ASAN_OPTIONS", "detect_leaks=1:abort_on_error=0:halt_on_error=1", 1);
    setenv("LSAN_OPTIONS", "suppressions=" VELUNDA_LSAN_SUPPRESSIONS ":print_suppressions=0", 1);
    setenv("UBSAN_OPTIONS", "print_stacktrace=1:halt_on_error=1", 1);
    // The GL driver is unloaded when freeglut closes the display at exit,
    // before the leak check runs; preloaded, it stays mapped, so its own
    // allocations are still attributed to it and suppressed as a system
    // library's rather than reported from an unknown module.
    if (VELUNDA_VIEWER_PRELOAD[0] != '\0') setenv("LD_PRELOAD", VELUNDA_VIEWER_PRELOAD, 1);
    execl(VELUNDA_EXE, VELUNDA_EXE, static_cast<char*>(nullptr));
    _exit(127);
}

std::string windowTitle(Display* display, Window window) {
    char* name = nullptr;
    std::string title;
    if (XFetchName(display, window, &name) != 0 && name != nullptr) title = name;
    if (name != nullptr) XFree(name);
    return title;
}

bool isViewable(Display* display, Window window) {
    XWindowAttributes attributes;
    return XGetWindowAttributes(display, window, &attributes) != 0 && attributes.map_state == IsViewable;
}

// Gives the box the keyboard focus and presses Return in it.
void pressReturnIn(Display* display, Window box) {
    XSetInputFocus(display, box, RevertToPointerRoot, CurrentTime);
    KeyCode key = XKeysymToKeycode(display, XK_Return);
    XTestFakeKeyEvent(display, key, True, CurrentTime);
    XTestFakeKeyEvent(display, key, False, CurrentTime);
    XSync(display, False);
}

// Asks the window to close, as a window manager does for its close button.
void closeWindow(Display* display, Window window) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = window;
    event.xclient.message_type = XInternAtom(display, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(display, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    XSendEvent(display, window, False, NoEventMask, &event);
    XSync(display, False);
}

// Exit status of pid once it ends within limit; -1 if it is still running
// (then it is killed).
int waitForExit(pid_t pid, std::chrono::seconds limit) {
    const auto deadline = Clock::now() + limit;
    int status = 0;
    while (Clock::now() < deadline) {
        if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -1;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// Windows come and go while they are looked at; a request about one that
// has just gone is no fault of the test.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

class Startup : public ::testing::TestWithParam<StartupCase> {};

TEST_P(Startup, ShowsItsBoxesOpensItsWindowAndExitsCleanly) {
    const StartupCase c = GetParam();
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) GTEST_SKIP() << "no X display";
    XSetErrorHandler(ignoreXError);
    int eventBase, errorBase, major, minor;
    ASSERT_TRUE(XTestQueryExtension(display, &eventBase, &errorBase, &major, &minor));
    XSelectInput(display, DefaultRootWindow(display), SubstructureNotifyMask);
    const std::string folder = prepareFolder(c);
    ASSERT_FALSE(folder.empty());
    const pid_t pid = startViewer(folder);
    ASSERT_GT(pid, 0);

    // Every window mapped on the display is reported here, so each box is
    // counted at its own mapping even when it reuses the id of the one
    // before it. Each box is dismissed with Return (again each second until
    // it goes). Done once the window is up, the boxes expected have come
    // and nothing has changed for a while.
    int boxesShown = 0;
    Window openBox = 0;
    Window viewerWindow = 0;
    bool exitedEarly = false;
    auto lastChange = Clock::now();
    auto nextPress = Clock::now();
    const auto deadline = Clock::now() + kStartLimit;
    while (Clock::now() < deadline) {
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) {
            exitedEarly = true;
            break;
        }
        while (XPending(display) > 0) {
            XEvent event;
            XNextEvent(display, &event);
            if (event.type != MapNotify) continue;
            std::string title = windowTitle(display, event.xmap.window);
            if (title == "Error") {
                ++boxesShown;
                openBox = event.xmap.window;
                nextPress = Clock::now();
                lastChange = Clock::now();
            } else if (title == "Velunda" && viewerWindow == 0) {
                viewerWindow = event.xmap.window;
                lastChange = Clock::now();
            }
        }
        if (openBox != 0 && !isViewable(display, openBox)) openBox = 0;
        if (openBox != 0 && Clock::now() >= nextPress) {
            pressReturnIn(display, openBox);
            nextPress = Clock::now() + std::chrono::seconds(1);
            lastChange = Clock::now();
        }
        bool settled = Clock::now() - lastChange > kSettleTime;
        if (viewerWindow != 0 && openBox == 0 && boxesShown >= expectedBoxes(c) && settled) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }

    EXPECT_FALSE(exitedEarly) << "velunda ended during start-up; its standard error:\n"
                              << readText(folder + "/stderr.txt");
    EXPECT_NE(viewerWindow, 0u) << "no window titled Velunda";
    EXPECT_EQ(boxesShown, expectedBoxes(c)) << "error boxes shown";
    int exitStatus = -1;
    if (!exitedEarly) {
        if (viewerWindow != 0) closeWindow(display, viewerWindow);
        exitStatus = waitForExit(pid, kExitLimit);
        EXPECT_EQ(exitStatus, 0) << "exit status after closing the window (-1: did not end, killed)";
    }
    const std::string errors = readText(folder + "/stderr.txt");
    for (const char* report : {"ERROR: LeakSanitizer", "ERROR: AddressSanitizer", "runtime error"}) {
        EXPECT_EQ(errors.find(report), std::string::npos) << "sanitizer report on standard error:\n" << errors;
    }
    XCloseDisplay(display);
    if (!HasFailure()) fs::remove_all(folder);
}

const char* const kFiles[] = {"testobj.msh",    "maps/fur01.bmp", "maps/fur02.bmp", "maps/fur03.bmp",
                              "maps/fur04.bmp", "maps/fur05.bmp", "maps/fur06.bmp", "maps/torus.bmp"};

std::vector<StartupCase> allCases() {
    std::vector<StartupCase> cases = {{nullptr, Damage::Intact}};
    for (const char* file : kFiles) {
        for (Damage d : {Damage::Missing, Damage::Empty, Damage::Truncated, Damage::Random}) cases.push_back({file, d});
    }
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

}  // namespace
