// Start-up and peak memory of the real viewer, measured from outside: each
// repetition launches the program in an assets folder, waits until its
// window is mapped and the pixel at its centre is no longer the black of a
// window that has not been painted, then reads the process's peak resident
// size and stops it. The goal is held against a program with the viewer's
// start-up, render state and textures that draws six triangles instead of
// the six meshes (bench/six_triangles.cpp): what is left is the meshes'
// own cost. A minimal GLUT program that opens the same window and swaps once
// gives the runtime's fixed cost, for information.
// velunda-tool snapshot is timed from its launch to its exit with the PNG
// (or the 36-frame GIF) written, against the viewer's start-up; the frame it
// draws offscreen is timed in this process on the same EGL context the tool
// uses.
#include "figures.h"
#include "mesh.h"
#include "message_box_hook.h"
#include "layer_texture.h"
#include "offscreen.h"
#include "viewer.h"

#include <GL/gl.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <benchmark/benchmark.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// The programs and folders under test (from the command line) and the
// connection to the X display the programs open their windows on.
const char* viewerPath = nullptr;
const char* minimalPath = nullptr;
const char* sixTrianglesPath = nullptr;
const char* assetsDir = nullptr;
const char* largeAssetsDir = nullptr;
const char* toolPath = nullptr;
Display* display = nullptr;

constexpr const char* kWindowTitle = "Velunda";
constexpr double kFirstFrameTimeout = 120.0;  // seconds; the large mesh takes a while
constexpr int kSettleMilliseconds = 300;      // idle time before the peak is read

// Ignores X errors: a window can vanish between finding it and reading it.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

// The mapped top-level window with the viewer's title, or 0.
Window findViewerWindow() {
    Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
    unsigned int count = 0;
    Window found = 0;
    if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return 0;
    for (unsigned int i = 0; i < count && found == 0; ++i) {
        char* name = nullptr;
        if (XFetchName(display, children[i], &name) != 0 && name != nullptr) {
            XWindowAttributes attributes;
            if (std::strcmp(name, kWindowTitle) == 0 &&
                XGetWindowAttributes(display, children[i], &attributes) != 0 &&
                attributes.map_state == IsViewable) {
                found = children[i];
            }
            XFree(name);
        }
    }
    if (children != nullptr) XFree(children);
    return found;
}

// The pixel at the centre of the window, 0 (black) when it cannot be read.
unsigned long centrePixel(Window window) {
    XWindowAttributes attributes;
    if (XGetWindowAttributes(display, window, &attributes) == 0) return 0;
    XImage* image = XGetImage(display, window, attributes.width / 2, attributes.height / 2, 1, 1,
                              AllPlanes, ZPixmap);
    if (image == nullptr) return 0;
    const unsigned long pixel = XGetPixel(image, 0, 0);
    XDestroyImage(image);
    return pixel;
}

// path made absolute against the working directory (unchanged when it
// cannot be resolved, so the launch reports the failure).
std::string absolutePath(const char* path) {
    char* resolved = realpath(path, nullptr);
    if (resolved == nullptr) return path;
    std::string absolute = resolved;
    std::free(resolved);
    return absolute;
}

// Starts program with dir as its working directory; returns its pid.
pid_t launch(const char* program, const char* dir) {
    const pid_t pid = fork();
    if (pid == 0) {
        if (chdir(dir) != 0) _exit(127);
        execl(program, program, static_cast<char*>(nullptr));
        _exit(127);
    }
    return pid;
}

// Starts velunda-tool with the arguments after its name, DISPLAY unset (it
// needs no X server), and waits for it; its exit status, or -1.
int runTool(const std::vector<std::string>& args) {
    std::vector<char*> argv = {const_cast<char*>(toolPath)};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) != 0) env.push_back(*e);
    }
    env.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        execve(toolPath, argv.data(), env.data());
        _exit(127);
    }
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
    return WEXITSTATUS(status);
}

// Seconds from start until the child's window shows a painted centre, or a
// negative number when the child exits or the timeout passes first.
double waitForFirstFrame(pid_t pid, Clock::time_point start) {
    for (;;) {
        const double elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        if (elapsed > kFirstFrameTimeout) return -1.0;
        int status = 0;
        if (waitpid(pid, &status, WNOHANG) == pid) return -2.0;
        const Window window = findViewerWindow();
        if (window != 0 && centrePixel(window) != 0) {
            return std::chrono::duration<double>(Clock::now() - start).count();
        }
        std::this_thread::sleep_for(std::chrono::microseconds(500));
    }
}

// The process's peak resident set (VmHWM) in bytes, or -1.
double peakResidentBytes(pid_t pid) {
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmHWM:") == 0) return 1024.0 * std::atof(line.c_str() + 6);
    }
    return -1.0;
}

// Stops the child and waits until its window has left the display, so the
// next repetition cannot find it.
void stop(pid_t pid) {
    kill(pid, SIGTERM);
    int status = 0;
    waitpid(pid, &status, 0);
    for (int i = 0; i < 5000 && findViewerWindow() != 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
}

// One launch per iteration: the manual time is the time to the first frame,
// the counter peak_MiB the peak resident size once the program is idle.
void measureStartUp(benchmark::State& state, const char* program, const char* dir) {
    if (dir == nullptr) {
        state.SkipWithError("no folder given for this program");
        return;
    }
    double peak = 0.0;
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const pid_t pid = launch(program, dir);
        const double seconds = pid > 0 ? waitForFirstFrame(pid, start) : -1.0;
        if (seconds < 0.0) {
            if (pid > 0) stop(pid);
            state.SkipWithError(seconds == -2.0 ? "the program exited before its first frame"
                                                : "no painted window before the timeout");
            return;
        }
        state.SetIterationTime(seconds);
        std::this_thread::sleep_for(std::chrono::milliseconds(kSettleMilliseconds));
        peak = peakResidentBytes(pid);
        stop(pid);
    }
    state.counters["peak_MiB"] = peak / (1024.0 * 1024.0);
}

// The bytes of the six meshes' arrays the viewer holds for a folder (the
// textures are in the six-triangle program too).
double meshDataBytes(const char* dir) {
    if (dir == nullptr) return -1.0;
    const Mesh mesh((std::string(dir) + kPathSeparator + kMeshFile).c_str());
    const double perMesh = static_cast<double>(mesh.vertexCount) * sizeof(MeshVertex) +
                           static_cast<double>(mesh.texCoordCount) * sizeof(TexCoord) +
                           static_cast<double>(mesh.faceCount) * sizeof(MeshFace);
    return 6.0 * perMesh;
}

void BM_StartUpMinimalGlut(benchmark::State& state) { measureStartUp(state, minimalPath, assetsDir); }
void BM_StartUpSixTriangles(benchmark::State& state) { measureStartUp(state, sixTrianglesPath, assetsDir); }
void BM_StartUpViewer(benchmark::State& state) { measureStartUp(state, viewerPath, assetsDir); }
void BM_StartUpViewerLargeMesh(benchmark::State& state) {
    measureStartUp(state, viewerPath, largeAssetsDir);
}

// One snapshot run per iteration, from its launch until it has exited with
// its file written; the arguments follow "snapshot ASSETS OUT".
void measureSnapshot(benchmark::State& state, const char* outName, const std::vector<std::string>& extra) {
    if (toolPath == nullptr) {
        state.SkipWithError("no --tool given");
        return;
    }
    std::vector<std::string> args = {"snapshot", assetsDir, std::string(P_tmpdir) + "/" + outName};
    args.insert(args.end(), extra.begin(), extra.end());
    for (auto _ : state) {
        const Clock::time_point start = Clock::now();
        const int status = runTool(args);
        state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
        if (status != 0) {
            state.SkipWithError("velunda-tool snapshot failed");
            return;
        }
    }
}

void BM_SnapshotDefault(benchmark::State& state) { measureSnapshot(state, "velunda-bench-snapshot.png", {}); }
void BM_SnapshotTurntable36(benchmark::State& state) {
    measureSnapshot(state, "velunda-bench-turntable.gif", {"--turntable", "36"});
}

// Counts bitmap error boxes instead of showing them.
int offscreenBoxes = 0;
void countOffscreenBox(const char*, const char*) { ++offscreenBoxes; }

// The default scene's frame drawn offscreen at the window's size as the snapshot
// draws it (after a first, untimed frame that records the display lists).
void BM_OffscreenFrame(benchmark::State& state) {
    std::string error;
    if (!openOffscreenContext(kWindowSize, kWindowSize, &error)) {
        state.SkipWithError(error.c_str());
        return;
    }
    char home[4096];
    if (getcwd(home, sizeof home) == nullptr || chdir(assetsDir) != 0) {
        closeOffscreenContext();
        state.SkipWithError("cannot enter the assets folder");
        return;
    }
    setMessageBoxHook(countOffscreenBox);
    viewState = ViewState();
    initRenderState(showBitmapError);
    loadScene(kMeshFile);
    setMessageBoxHook(nullptr);
    if (chdir(home) != 0 || offscreenBoxes != 0) state.SkipWithError("the default maps did not load");
    fitProjection(kWindowSize, kWindowSize);
    drawFrame();
    glFinish();
    for (auto _ : state) {
        drawFrame();
        glFinish();
    }
    releaseScene();
    glDeleteTextures(kLayerCount, scene.layerTextures);
    closeOffscreenContext();
}

// Peak memory above the six-triangle program's against the meshes' arrays.
void printMemory(const char* what, double peakMiB, double baseMiB, const char* dir) {
    const double dataMiB = meshDataBytes(dir) / (1024.0 * 1024.0);
    if (peakMiB < 0.0 || baseMiB < 0.0 || dataMiB <= 0.0) {
        printRatio(what, -1.0, -1.0, "MiB", 0.0);
        return;
    }
    printRatio(what, peakMiB - baseMiB, dataMiB, "MiB", 0.0);
    std::printf("    peak %.1f MiB = six-triangle program %.1f MiB + %.1f MiB; six meshes' arrays %.1f MiB\n",
                peakMiB, baseMiB, peakMiB - baseMiB, dataMiB);
}

void printStartUpComparisons(const Figures& figures) {
    const double minimal = medianSeconds(figures, "BM_StartUpMinimalGlut");
    const double six = medianSeconds(figures, "BM_StartUpSixTriangles");
    const double viewer = medianSeconds(figures, "BM_StartUpViewer");
    const double large = medianSeconds(figures, "BM_StartUpViewerLargeMesh");
    printComparisonHeader("Start-up to the first frame on Xvfb (medians, milliseconds)");
    printRatio("viewer / same start-up drawing six triangles", 1e3 * viewer, 1e3 * six, "ms", 1.5);
    printRatio("viewer / clear-and-swap GLUT program", 1e3 * viewer, 1e3 * minimal, "ms", 0.0);
    printRatio("six triangles / clear-and-swap GLUT program", 1e3 * six, 1e3 * minimal, "ms", 0.0);
    printRatio("viewer with the 1M-triangle mesh / six triangles", 1e3 * large, 1e3 * six, "ms", 0.0);

    const double snapshot = medianSeconds(figures, "BM_SnapshotDefault");
    const double turntable = medianSeconds(figures, "BM_SnapshotTurntable36");
    const double frame = medianSeconds(figures, "BM_OffscreenFrame");
    printComparisonHeader("velunda-tool snapshot, default scene, at the window's size (medians, milliseconds)");
    printRatio("snapshot, PNG written / viewer start-up to first frame", 1e3 * snapshot, 1e3 * viewer, "ms", 1.0);
    printRatio("36-frame turntable GIF / (viewer start-up + 36 frames)", 1e3 * turntable,
               viewer > 0.0 && frame > 0.0 ? 1e3 * (viewer + 36.0 * frame) : -1.0, "ms", 1.2);
    if (frame > 0.0) std::printf("    one frame drawn offscreen: %.2f ms\n", 1e3 * frame);

    const double base = medianCounter(figures, "BM_StartUpSixTriangles", "peak_MiB");
    printComparisonHeader("Peak resident memory (medians, MiB): (peak - six-triangle program's) / meshes");
    printMemory("viewer, default assets", medianCounter(figures, "BM_StartUpViewer", "peak_MiB"), base,
                assetsDir);
    printMemory("viewer, 1M-triangle mesh", medianCounter(figures, "BM_StartUpViewerLargeMesh", "peak_MiB"),
                base, largeAssetsDir);
    std::printf("    clear-and-swap GLUT program: peak %.1f MiB; where the rest goes: bench_frame's memory table\n",
                medianCounter(figures, "BM_StartUpMinimalGlut", "peak_MiB"));
}

}  // namespace

BENCHMARK(BM_StartUpMinimalGlut)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StartUpSixTriangles)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StartUpViewer)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_StartUpViewerLargeMesh)
    ->Unit(benchmark::kMillisecond)
    ->UseManualTime()
    ->Iterations(1)
    ->Repetitions(3);

BENCHMARK(BM_SnapshotDefault)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_SnapshotTurntable36)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(1);
BENCHMARK(BM_OffscreenFrame)->Unit(benchmark::kMillisecond)->MinTime(0.3);

int main(int argc, char** argv) {
    viewerPath = takeOption(argc, argv, "viewer");
    toolPath = takeOption(argc, argv, "tool");
    minimalPath = takeOption(argc, argv, "minimal");
    sixTrianglesPath = takeOption(argc, argv, "six-triangles");
    assetsDir = takeOption(argc, argv, "assets");
    largeAssetsDir = takeOption(argc, argv, "large-assets");
    if (viewerPath == nullptr || minimalPath == nullptr || sixTrianglesPath == nullptr || assetsDir == nullptr) {
        std::fprintf(stderr,
                     "usage: %s --viewer=PATH --six-triangles=PATH --minimal=PATH --assets=DIR "
                     "[--large-assets=DIR] [--tool=PATH] [benchmark flags]\n",
                     argv[0]);
        return 2;
    }
    // The programs start in their assets folder, so name them absolutely.
    static std::string viewer, minimal, sixTriangles, tool, assets;
    viewer = absolutePath(viewerPath);
    minimal = absolutePath(minimalPath);
    sixTriangles = absolutePath(sixTrianglesPath);
    viewerPath = viewer.c_str();
    minimalPath = minimal.c_str();
    sixTrianglesPath = sixTriangles.c_str();
    if (toolPath != nullptr) {
        tool = absolutePath(toolPath);
        toolPath = tool.c_str();
    }
    assets = absolutePath(assetsDir);
    assetsDir = assets.c_str();
    display = XOpenDisplay(nullptr);
    if (display == nullptr) {
        std::fprintf(stderr, "no X display (DISPLAY is not set or unreachable)\n");
        return 2;
    }
    XSetErrorHandler(ignoreXError);
    const int status = runBenchmarks(argc, argv, printStartUpComparisons);
    XCloseDisplay(display);
    return status;
}
