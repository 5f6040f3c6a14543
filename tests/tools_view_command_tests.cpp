// velunda-tool view as a user meets it: started on a model file, its window
// shows the model in fur; when another client destroys the window (as
// `xdotool windowclose` does) or the tool is ended by SIGINT, SIGTERM or
// SIGHUP, the viewer is gone and so is the temporary folder it was shown
// from. Without a viewer to find, or with a file that is no model, nothing
// is left behind either. The import's warnings are the view's own lines
// on standard error, apart from its summary on standard output.
#include <gtest/gtest.h>

#include <X11/Xlib.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "app_driver.h"
#include "child_process.h"
#include "temp_dir.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

// A cube wound inward, so that only the import's turn makes it furry.
const char* const kInwardCube =
    "v -1 -1 -1\nv 1 -1 -1\nv -1 1 -1\nv 1 1 -1\nv -1 -1 1\nv 1 -1 1\nv -1 1 1\nv 1 1 1\n"
    "f 1 2 4 3\nf 5 7 8 6\nf 1 5 6 2\nf 3 4 8 7\nf 1 3 7 5\nf 2 6 8 4\n";

const testsupport::Rgb kBackground = {51, 128, 255};
constexpr int kWindowLimitMs = 60000;
constexpr auto kSettleTime = std::chrono::milliseconds(1200);  // the first frames drawn
constexpr int kExitLimitMs = 30000;  // under the sanitizers the leak checks at exit take seconds

std::vector<std::string> environmentFor(const std::string& tmp) {
    std::vector<std::string> env = {"TMPDIR=" + tmp};
    // Under the sanitizers the viewer needs the runtime and the GL driver preloaded.
    if (VELUNDA_VIEWER_PRELOAD[0] != '\0') env.push_back("LD_PRELOAD=" VELUNDA_VIEWER_PRELOAD);
    return env;
}

class ViewCommand : public ::testing::Test {
protected:
    void SetUp() override {
        dpy = appdriver::openDisplay();
        if (dpy == nullptr) GTEST_SKIP() << "no X display";
        model = dir.path + "/cube.obj";
        FILE* f = std::fopen(model.c_str(), "w");
        ASSERT_NE(f, nullptr);
        std::fputs(kInwardCube, f);
        std::fclose(f);
    }
    void TearDown() override {
        appdriver::stopViewer(tool);
        if (dpy != nullptr) appdriver::closeDisplay(dpy);
        dir.keep = tmp.keep = HasFailure();
    }

    // Starts `velunda-tool view MODEL --preset tiger` (or the view with
    // args) and waits for its window.
    appdriver::Window start(std::vector<std::string> args = {}) {
        if (args.empty()) args = {"view", model, "--preset", "tiger"};
        tool = appdriver::startProgram(toolrun::toolPath(), args, dir.path, environmentFor(tmp.path));
        bool box = false;
        const appdriver::Window w = appdriver::waitForWindow(dpy, "Velunda", kWindowLimitMs, &box);
        EXPECT_FALSE(box) << "an error box";
        return w;
    }

    // Waits for the tool to end; its exit status or 128 + signal.
    int toolEnds() {
        int status = 0;
        if (!childprocess::waitForExit(tool.pid, kExitLimitMs, &status)) return -1;
        tool.pid = -1;
        return childprocess::exitCode(status);
    }

    appdriver::Display* dpy = nullptr;
    testsupport::TempDir dir, tmp;
    std::string model;
    appdriver::Viewer tool;
};

TEST_F(ViewCommand, ShowsTheModelAndRemovesItsFolderWhenTheWindowCloses) {
    const appdriver::Window window = start();
    ASSERT_NE(window, 0u) << childprocess::readText(tool.stderrPath);
    EXPECT_FALSE(fs::is_empty(tmp.path)) << "the model is imported under $TMPDIR";
    const appdriver::Image picture = appdriver::waitForPicture(dpy, window, kBackground, kWindowLimitMs);
    // The 9 x 9 pixels around the centre: fur-coloured (red above green
    // above blue), not the grey of a cube lit from behind.
    int fur = 0;
    for (int y = picture.height / 2 - 4; y <= picture.height / 2 + 4; ++y)
        for (int x = picture.width / 2 - 4; x <= picture.width / 2 + 4; ++x) {
            const unsigned char* p = &picture.rgb[(size_t(y) * picture.width + x) * 3];
            fur += p[0] > p[1] && p[1] > p[2];
        }
    if (fur < 81) appdriver::saveImage(picture, "ViewCommandShowsTheModel");
    EXPECT_EQ(fur, 81) << "pixels of fur colour around the centre";
    std::this_thread::sleep_for(kSettleTime);
    XDestroyWindow(dpy, window);
    XSync(dpy, False);
    EXPECT_EQ(toolEnds(), 0) << childprocess::readText(tool.stderrPath);
    EXPECT_TRUE(fs::is_empty(tmp.path)) << "left in " << tmp.path;
    const std::string summary = childprocess::readText(dir.path + "/program-stdout.txt");
    EXPECT_NE(summary.find("orientation          turned 12 of 12 faces outward"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("View it with"), std::string::npos) << summary;
}

// Debian's spider, copied without the five textures its material names.
TEST_F(ViewCommand, TheImportsWarningsAreItsLinesApartFromTheSummary) {
    for (const char* file : {"spider.obj", "spider.mtl"})
        fs::copy_file(std::string(VELUNDA_ASSIMP_MODELS) + "/OBJ/" + file, dir.path + "/" + file);
    const appdriver::Window window = start({"view", "--coat", "model", "spider.obj"});
    ASSERT_NE(window, 0u) << childprocess::readText(tool.stderrPath);
    std::this_thread::sleep_for(kSettleTime);
    XDestroyWindow(dpy, window);
    XSync(dpy, False);
    EXPECT_EQ(toolEnds(), 0) << childprocess::readText(tool.stderrPath);
    const std::string said = childprocess::readText(tool.stderrPath);
    EXPECT_NE(said.find("velunda-tool view: warning: texture .\\SpiderTex.jpg: cannot be opened\n"), std::string::npos)
        << said;
    EXPECT_NE(said.find("velunda-tool view: warning: none of the textures of spider.obj could be used (above)"),
              std::string::npos)
        << said;
    const std::string summary = childprocess::readText(dir.path + "/program-stdout.txt");
    EXPECT_NE(summary.find("Imported spider.obj\n"), std::string::npos) << summary;
    EXPECT_EQ(summary.find("warning"), std::string::npos) << summary;
    EXPECT_TRUE(fs::is_empty(tmp.path)) << "left in " << tmp.path;
}

TEST_F(ViewCommand, AnEndSignalEndsTheViewerAndRemovesTheFolder) {
    for (int s : {SIGINT, SIGTERM, SIGHUP}) {
        SCOPED_TRACE(strsignal(s));
        const appdriver::Window window = start();
        ASSERT_NE(window, 0u) << childprocess::readText(tool.stderrPath);
        std::this_thread::sleep_for(kSettleTime);
        kill(tool.pid, s);
        EXPECT_EQ(toolEnds(), 128 + s) << "the tool ends by the signal";
        EXPECT_TRUE(appdriver::topLevelWindows(dpy, "Velunda").empty()) << "the viewer's window is still there";
        EXPECT_TRUE(fs::is_empty(tmp.path)) << "left in " << tmp.path;
        for (const fs::directory_entry& e : fs::directory_iterator(tmp.path)) fs::remove_all(e.path());
    }
}

// A process id that no process has: a child that has ended and been reaped.
pid_t deadProcess() {
    const pid_t pid = fork();
    if (pid == 0) _exit(0);
    int status = 0;
    waitpid(pid, &status, 0);
    return pid;
}

// SIGKILL leaves the tool no chance to clean up: the viewer still ends with
// it, and the next run removes the folder it left. A folder of a dead run
// that holds a file of the user's is kept and named; one of a live run, or
// one without a process id in its name, is left alone.
TEST_F(ViewCommand, AfterSigkillTheViewerEndsAndTheNextRunSweepsTheFolder) {
    const appdriver::Window window = start();
    ASSERT_NE(window, 0u) << childprocess::readText(tool.stderrPath);
    std::this_thread::sleep_for(kSettleTime);
    kill(tool.pid, SIGKILL);
    EXPECT_EQ(toolEnds(), 128 + SIGKILL);
    bool gone = false;
    for (int i = 0; i < 500 && !gone; ++i) {
        gone = appdriver::topLevelWindows(dpy, "Velunda").empty();
        if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    EXPECT_TRUE(gone) << "the viewer outlived the tool killed by SIGKILL";
    EXPECT_FALSE(fs::is_empty(tmp.path)) << "a tool killed by SIGKILL removes nothing";

    const fs::path kept = fs::path(tmp.path) / ("velunda-view-" + std::to_string(deadProcess()) + "-kept01");
    fs::create_directories(kept / "fur");
    std::FILE* note = std::fopen((kept / "notes.txt").c_str(), "w");
    std::fputs("mine\n", note);
    std::fclose(note);
    const fs::path live = fs::path(tmp.path) / ("velunda-view-" + std::to_string(getpid()) + "-live01");
    const fs::path unnamed = fs::path(tmp.path) / "velunda-view-old001";
    fs::create_directories(live);
    fs::create_directories(unnamed);

    // The next run: a file that is no model, so it ends after its import.
    const std::string notes = dir.path + "/notes.txt";
    note = std::fopen(notes.c_str(), "w");
    std::fputs("not a model\n", note);
    std::fclose(note);
    tool = appdriver::startProgram(toolrun::toolPath(), {"view", notes}, dir.path, environmentFor(tmp.path));
    EXPECT_EQ(toolEnds(), 1);
    const std::string said = childprocess::readText(tool.stderrPath);
    EXPECT_NE(said.find(kept.string() + ": left in place, as it holds files velunda-tool did not write: notes.txt"),
              std::string::npos)
        << said;
    std::vector<std::string> left;
    for (const fs::directory_entry& e : fs::directory_iterator(tmp.path)) left.push_back(e.path().string());
    std::sort(left.begin(), left.end());
    std::vector<std::string> expected = {kept.string(), live.string(), unnamed.string()};
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(left, expected) << "the killed run's folder is swept, the others stay";
    EXPECT_EQ(childprocess::readText((kept / "notes.txt").string()), "mine\n");
}

// The viewer is looked for on the PATH before the folder changes, so a
// relative entry works; a viewer that dies of a signal is said so.
TEST_F(ViewCommand, ARelativePathEntryFindsTheViewerAndItsSignalIsNamed) {
    const fs::path lone = dir.path + "/lone/velunda-tool";
    fs::create_directories(lone.parent_path());
    fs::copy_file(toolrun::toolPath(), lone);
    fs::create_directories(dir.path + "/bin");
    const std::string crashing = dir.path + "/bin/velunda";
    std::FILE* script = std::fopen(crashing.c_str(), "w");
    std::fputs("#!/bin/sh\nkill -SEGV $$\n", script);
    std::fclose(script);
    fs::permissions(crashing, fs::perms::owner_all);
    tool = appdriver::startProgram(lone.string(), {"view", model}, dir.path,
                                   {"TMPDIR=" + tmp.path, "PATH=bin:/usr/bin:/bin"});
    EXPECT_EQ(toolEnds(), 1);
    const std::string said = childprocess::readText(tool.stderrPath);
    EXPECT_NE(said.find(crashing + " ended by signal 11 (Segmentation fault)"), std::string::npos) << said;
    EXPECT_TRUE(fs::is_empty(tmp.path)) << "left in " << tmp.path;
}

// No viewer beside the tool and none on the PATH: one line, before anything
// is imported. A file that is no model: the import's reason and status.
TEST_F(ViewCommand, WithoutAViewerOrAModelNothingIsLeft) {
    const fs::path lone = dir.path + "/bin/velunda-tool";
    fs::create_directories(lone.parent_path());
    fs::copy_file(toolrun::toolPath(), lone);
    tool = appdriver::startProgram(lone.string(), {"view", model}, dir.path, {"TMPDIR=" + tmp.path, "PATH=/nonexistent"});
    EXPECT_EQ(toolEnds(), 1);
    EXPECT_NE(childprocess::readText(tool.stderrPath).find("velunda-tool view: cannot find the viewer: no velunda beside "),
              std::string::npos)
        << childprocess::readText(tool.stderrPath);
    const std::string notes = dir.path + "/notes.txt";
    FILE* f = std::fopen(notes.c_str(), "w");
    std::fputs("not a model\n", f);
    std::fclose(f);
    tool = appdriver::startProgram(toolrun::toolPath(), {"view", notes}, dir.path, environmentFor(tmp.path));
    EXPECT_EQ(toolEnds(), 1);
    EXPECT_NE(childprocess::readText(tool.stderrPath).find("velunda-tool view: " + notes + ": "), std::string::npos)
        << childprocess::readText(tool.stderrPath);
    EXPECT_TRUE(fs::is_empty(tmp.path)) << "left in " << tmp.path;
    EXPECT_TRUE(appdriver::topLevelWindows(dpy, "Velunda").empty());
    // A TMPDIR that is not there is named as TMPDIR.
    const std::string missing = tmp.path + "/missing";
    tool = appdriver::startProgram(toolrun::toolPath(), {"view", model}, dir.path, environmentFor(missing));
    EXPECT_EQ(toolEnds(), 1);
    EXPECT_EQ(childprocess::readText(tool.stderrPath),
              "velunda-tool view: " + missing + " (TMPDIR): cannot make a temporary folder there (No such file or directory)\n");
    EXPECT_FALSE(fs::exists(missing));
}

}  // namespace

namespace {

// The children of process parent, from each process's stat line (its
// fourth field is the parent's id).
std::vector<pid_t> childrenOf(pid_t parent) {
    std::vector<pid_t> found;
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator("/proc", ec)) {
        const std::string name = e.path().filename();
        if (name.empty() || name.find_first_not_of("0123456789") != std::string::npos) continue;
        const std::string stat = childprocess::readText(e.path() / "stat");
        const size_t close = stat.rfind(')');
        if (close == std::string::npos) continue;
        int ppid = 0;
        if (std::sscanf(stat.c_str() + close + 1, " %*c %d", &ppid) == 1 && ppid == parent)
            found.push_back(static_cast<pid_t>(std::stoi(name)));
    }
    return found;
}

}  // namespace

// view MODEL and snapshot MODEL run the import as a process of its own; one
// that dies of a signal (SIGKILL, as the kernel's out-of-memory killer
// sends it, or SIGTERM from a user's kill) ends the command in the one line
// that says so, status 1, with its temporary folder gone and no picture.
TEST_F(ViewCommand, AnImportEndedBySignalIsOneLineAndLeavesNothing) {
    const std::string big = dir.path + "/torus.obj";
    const appdriver::ExitResult made = toolrun::runTool(
        {"samples", dir.path + "/samples", "--torus-triangles", "100000", "--obj", big, "--quiet"}, dir.path);
    ASSERT_TRUE(made.exited && made.exitCode == 0) << made.stderrText;
    const struct {
        const char* command;
        int signal;
    } rows[] = {{"view", SIGKILL}, {"view", SIGTERM}, {"snapshot", SIGKILL}, {"snapshot", SIGTERM}};
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.command) + ", the import ended by " + strsignal(row.signal));
        std::vector<std::string> args = {row.command, "torus.obj"};
        if (std::string(row.command) == "snapshot") args.push_back("picture.png");
        tool = appdriver::startProgram(toolrun::toolPath(), args, dir.path, environmentFor(tmp.path));
        bool killed = false;
        for (int i = 0; i < 20000 && !killed; ++i) {
            for (pid_t child : childrenOf(tool.pid)) {
                std::string words = childprocess::readText("/proc/" + std::to_string(child) + "/cmdline");
                std::replace(words.begin(), words.end(), '\0', ' ');
                if (words.find(" import ") == std::string::npos) continue;  // not yet the import's exec
                killed = kill(child, row.signal) == 0;
            }
            if (!killed) std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(killed) << "the import was not seen running";
        EXPECT_EQ(toolEnds(), 1);
        const std::string said = childprocess::readText(tool.stderrPath);
        EXPECT_EQ(said, "velunda-tool " + std::string(row.command) + ": the import of torus.obj ended by signal " +
                            std::to_string(row.signal) + " (" + strsignal(row.signal) + ")\n");
        EXPECT_TRUE(fs::is_empty(tmp.path)) << "left in " << tmp.path;
        EXPECT_FALSE(fs::exists(dir.path + "/picture.png"));
        EXPECT_TRUE(appdriver::topLevelWindows(dpy, "Velunda").empty());
    }
}
