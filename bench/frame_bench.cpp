// The cost of a frame on Mesa's software renderer: the viewer's displayFrame
// with the default scene against a frame that only clears and swaps, and the
// frame rate with the default mesh and with a large one. The scene is set up
// as the viewer's main sets it up, in a 512 x 512 window of this process, and
// the time and memory of each set-up step are printed with the comparisons.
#include "bench/figures.h"
#include "platform/message_box.h"
#include "viewer/viewer.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

namespace {

// One step of the set-up: its name, the seconds since the start, the peak
// resident size and the heap in use after it.
struct Phase {
    const char* what;
    double seconds;
    double peakMiB;
    double heapMiB;
};
constexpr int kMaxPhases = 5;

// What the benchmarks draw and what the set-up recorded: the assets folder,
// the large mesh file (optional) and whether the large scene has replaced the
// default one; how many bitmap error boxes the set-up raised (each one means
// the scene is incomplete) and whether the window has been painted; the time
// and memory of each set-up step, recorded once.
const char* assetsDir = nullptr;
const char* largeMeshPath = nullptr;
bool largeSceneLoaded = false;
int boxCount = 0;
bool firstFramePainted = false;
Phase phases[kMaxPhases];
int phaseCount = 0;
std::chrono::steady_clock::time_point setUpStart;

double peakResidentMiB() {
    std::ifstream status("/proc/self/status");
    std::string line;
    while (std::getline(status, line)) {
        if (line.compare(0, 6, "VmHWM:") == 0) return std::atof(line.c_str() + 6) / 1024.0;
    }
    return -1.0;
}

// Records the time and memory after one set-up step.
void notePhase(const char* what) {
    const double seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - setUpStart).count();
    const struct mallinfo2 heap = mallinfo2();
    const double heapMiB = static_cast<double>(heap.uordblks + heap.hblkhd) / (1024.0 * 1024.0);
    if (phaseCount < kMaxPhases) phases[phaseCount++] = {what, seconds, peakResidentMiB(), heapMiB};
}

// Reports a bitmap error box on standard error instead of waiting for a click.
void countBox(const char* text, const char* title) {
    ++boxCount;
    std::fprintf(stderr, "%s: %s\n", title, text);
}

// The viewer's display callback, noting that the window has been painted.
void displayAndNote() {
    displayFrame();
    firstFramePainted = true;
}

// Loads the six meshes and extrudes the shells exactly as main does.
void loadMeshes(const char* meshFile) {
    scene.baseMesh = new Mesh(meshFile);
    for (Mesh*& shell : scene.shellMeshes) shell = new Mesh(meshFile);
    for (int k = 0; k < kShellCount; ++k) scene.shellMeshes[k]->extrude(scene.shellOffsets[k]);
}

void releaseMeshes() {
    delete scene.baseMesh;
    scene.baseMesh = nullptr;
    for (Mesh*& shell : scene.shellMeshes) {
        delete shell;
        shell = nullptr;
    }
}

// Opens the viewer's window, builds the render state and the default scene,
// and runs the GLUT loop until the first frame (which records the display
// lists) has been painted. Returns false when something is missing.
bool setUpViewer(int* argc, char** argv) {
    setUpStart = std::chrono::steady_clock::now();
    glutInit(argc, argv);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(512, 512);
    glutInitWindowPosition(20, 20);
    glutCreateWindow("Velunda frame benchmark");
    glutDisplayFunc(displayAndNote);
    glutReshapeFunc(reshapeWindow);
    notePhase("window created");
    initRenderState();
    notePhase("render state and six layer textures");
    loadMeshes("testobj.msh");
    notePhase("six meshes loaded and extruded");
    for (int i = 0; i < 1000 && !firstFramePainted; ++i) {
        glutMainLoopEvent();
        if (!firstFramePainted) usleep(200);
    }
    glFinish();
    notePhase("first frame painted (records the lists)");
    displayFrame();
    glFinish();
    notePhase("second frame");
    return firstFramePainted && boxCount == 0 && scene.baseMesh->faceCount > 0;
}

// Swaps in the large mesh on the first call; its first frame records the
// six large display lists, outside any timing.
bool useLargeScene() {
    if (largeSceneLoaded) return true;
    if (largeMeshPath == nullptr) return false;
    releaseMeshes();
    loadMeshes(largeMeshPath);
    displayFrame();
    glFinish();
    largeSceneLoaded = true;
    return scene.baseMesh->faceCount > 0;
}

void BM_EmptyFrame(benchmark::State& state) {
    for (auto _ : state) {
        glClear(GL_DEPTH_BUFFER_BIT);
        glClear(GL_COLOR_BUFFER_BIT);
        glutSwapBuffers();
        glFinish();
    }
}

void BM_DefaultFrame(benchmark::State& state) {
    if (largeSceneLoaded) {
        state.SkipWithError("the large scene has replaced the default one");
        return;
    }
    for (auto _ : state) {
        displayFrame();
        glFinish();
    }
}

// The default frame with a one-pixel viewport: the same vertex work and the
// same swap, almost no pixels, so the difference to the full frame is the
// cost of filling the window.
void BM_DefaultFrameOnePixelViewport(benchmark::State& state) {
    if (largeSceneLoaded) {
        state.SkipWithError("the large scene has replaced the default one");
        return;
    }
    reshapeWindow(1, 1);
    for (auto _ : state) {
        displayFrame();
        glFinish();
    }
    reshapeWindow(512, 512);
}

void BM_LargeFrame(benchmark::State& state) {
    if (!useLargeScene()) {
        state.SkipWithError("no large mesh given (--large-mesh=FILE) or it did not load");
        return;
    }
    for (auto _ : state) {
        displayFrame();
        glFinish();
    }
}

void printFrameComparisons(const Figures& figures) {
    const double empty = medianSeconds(figures, "BM_EmptyFrame");
    const double full = medianSeconds(figures, "BM_DefaultFrame");
    const double large = medianSeconds(figures, "BM_LargeFrame");
    const double onePixel = medianSeconds(figures, "BM_DefaultFrameOnePixelViewport");
    printComparisonHeader("Frames at 512 x 512 on the software renderer (medians, milliseconds)");
    printRatio("default frame / clear-and-swap frame", 1e3 * full, 1e3 * empty, "ms", 2.0);
    printRatio("default frame, 1-pixel viewport / clear-and-swap", 1e3 * onePixel, 1e3 * empty, "ms",
               0.0);
    std::printf("set-up in this process, assets in %s (one run):\n", assetsDir);
    double previous = 0.0;
    for (int i = 0; i < phaseCount; ++i) {
        std::printf("    %-40s +%7.1f ms (at %7.1f ms)  peak resident %6.1f MiB  heap in use %6.1f MiB\n",
                    phases[i].what, 1e3 * (phases[i].seconds - previous), 1e3 * phases[i].seconds,
                    phases[i].peakMiB, phases[i].heapMiB);
        previous = phases[i].seconds;
    }
    std::printf("frames per second: clear-and-swap %.1f, default scene %.1f, large scene %s\n",
                empty > 0 ? 1.0 / empty : 0.0, full > 0 ? 1.0 / full : 0.0,
                large > 0 ? std::to_string(1.0 / large).c_str() : "not measured");
}

}  // namespace

// The default frames run before the large scene replaces the default one.
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DefaultFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DefaultFrameOnePixelViewport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

int main(int argc, char** argv) {
    assetsDir = takeOption(argc, argv, "assets");
    largeMeshPath = takeOption(argc, argv, "large-mesh");
    if (assetsDir == nullptr) {
        std::fprintf(stderr, "usage: %s --assets=DIR [--large-mesh=FILE] [benchmark flags]\n", argv[0]);
        return 2;
    }
    // The large mesh path is taken as given, so make it absolute first.
    static std::string largeMesh;
    if (largeMeshPath != nullptr && largeMeshPath[0] != '/') {
        char* here = getcwd(nullptr, 0);
        largeMesh = std::string(here) + "/" + largeMeshPath;
        std::free(here);
        largeMeshPath = largeMesh.c_str();
    }
    if (chdir(assetsDir) != 0) {
        std::fprintf(stderr, "cannot enter the assets folder %s\n", assetsDir);
        return 2;
    }
    setMessageBoxHook(countBox);
    if (!setUpViewer(&argc, argv)) {
        std::fprintf(stderr, "the default scene did not load completely from %s\n", assetsDir);
        return 1;
    }
    return runBenchmarks(argc, argv, printFrameComparisons);
}
