// The cost of a frame on Mesa's software renderer: the viewer's displayFrame
// against the cheapest GL path for the same picture (bench/cheapest_frame.h),
// with the default mesh and with a large one, and the minor page faults of a
// steady frame; a frame that only clears and swaps, for information. The
// scene is set up by the viewer's own start-up code (its allocator policy,
// initRenderState, loadScene) in a 512 x 512 window of this process, and the
// time and memory of each set-up step are printed with the comparisons.
#include "cheapest_frame.h"
#include "figures.h"
#include "message_box_hook.h"
#include "viewer_platform.h"
#include "viewer.h"
#include "viewer_window.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <malloc.h>
#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <vector>

namespace {

// One step of the set-up: its name, the seconds since the start, the peak
// resident size, the heap in use and the free memory the heap keeps after it.
struct Phase {
    const char* what;
    double seconds;
    double peakMiB;
    double heapMiB;
    double keptFreeMiB;
};
constexpr int kMaxPhases = 8;

// What the benchmarks draw and what the set-up recorded: the assets folder,
// the large mesh file (optional) and whether the large scene has replaced the
// default one; how many bitmap error boxes the set-up raised (each one means
// the scene is incomplete) and whether the window has been painted; the time
// and memory of each set-up step, recorded once; the bytes of the meshes'
// arrays and the heap growth while they were loaded, default and large; the
// pixels in which the cheapest path's picture differs from the viewer's.
const char* assetsDir = nullptr;
const char* largeMeshPath = nullptr;
bool largeSceneLoaded = false;
int boxCount = 0;
bool firstFramePainted = false;
Phase phases[kMaxPhases];
int phaseCount = 0;
std::chrono::steady_clock::time_point setUpStart;
double meshBytes[2] = {-1, -1};
double meshHeapGrowth[2] = {-1, -1};
double firstFrameHeapGrowth[2] = {-1, -1};  // the display lists (and, by default, shader code)
double keptFreeAfterFrames[2] = {-1, -1};   // the heap's free blocks after steady frames
long pixelsDiffering[2][2] = {{-1, -1}, {-1, -1}};  // [scene][path]

constexpr double kMiB = 1024.0 * 1024.0;

// Heap in use in bytes: small blocks and mapped large ones.
double heapInUse() {
    const struct mallinfo2 heap = mallinfo2();
    return static_cast<double>(heap.uordblks + heap.hblkhd);
}

long minorFaults() {
    struct rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    return usage.ru_minflt;
}

// The bytes of the six meshes' arrays.
double sceneArrayBytes() {
    double bytes = 0.0;
    const Mesh* meshes[1 + kShellCount] = {scene.baseMesh};
    for (int k = 0; k < kShellCount; ++k) meshes[1 + k] = scene.shellMeshes[k];
    for (const Mesh* mesh : meshes) {
        if (mesh == nullptr) continue;
        bytes += static_cast<double>(mesh->vertexCount) * sizeof(MeshVertex) +
                 static_cast<double>(mesh->texCoordCount) * sizeof(TexCoord) +
                 static_cast<double>(mesh->faceCount) * sizeof(MeshFace);
    }
    return bytes;
}

double heapKeptFree() { return static_cast<double>(mallinfo2().fordblks); }

// Draws the first frame of a freshly loaded scene (which records its lists)
// and 20 more, noting the heap the first one took and what the heap keeps
// free after the others.
void drawFirstFrames(int slot) {
    const double before = heapInUse();
    displayFrame();
    glFinish();
    firstFrameHeapGrowth[slot] = heapInUse() - before;
    for (int i = 0; i < 20; ++i) displayFrame();
    glFinish();
    keptFreeAfterFrames[slot] = heapKeptFree();
}

// Loads the scene through the viewer's loadScene, noting the heap it takes
// against its arrays' bytes (slot 0 default, 1 large).
void loadAndMeasureScene(const char* meshFile, int slot) {
    const double before = heapInUse();
    loadScene(meshFile);
    meshHeapGrowth[slot] = heapInUse() - before;
    meshBytes[slot] = sceneArrayBytes();
}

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
    const double keptFreeMiB = static_cast<double>(heap.fordblks) / kMiB;
    if (phaseCount < kMaxPhases) phases[phaseCount++] = {what, seconds, peakResidentMiB(), heapInUse() / kMiB, keptFreeMiB};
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

// Compares both cheap paths' pictures with the viewer's (slot 0 default, 1 large).
void comparePictures(int slot) {
    pixelsDiffering[slot][0] = cheapestFramePixelsDiffering(CheapPath::BufferObjects, kWindowSize, kWindowSize);
    pixelsDiffering[slot][1] = cheapestFramePixelsDiffering(CheapPath::OneList, kWindowSize, kWindowSize);
}

// Opens the viewer's window, builds the render state and the default scene,
// and runs the GLUT loop until the first frame (which records the display
// lists) has been painted. Returns false when something is missing.
bool setUpViewer(int* argc, char** argv) {
    setUpStart = std::chrono::steady_clock::now();
    keepFreedMemory();
    glutInit(argc, argv);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    openViewerWindow("Velunda frame benchmark", kWindowSize, kWindowSize);
    glutDisplayFunc(displayAndNote);
    glutReshapeFunc(reshapeWindow);
    notePhase("window created");
    initRenderState(showBitmapError);
    notePhase("render state and six layer textures");
    loadAndMeasureScene(kMeshFile, 0);
    notePhase("six meshes loaded and extruded");
    const double heapBeforeFirstFrame = heapInUse();
    for (int i = 0; i < 1000 && !firstFramePainted; ++i) {
        glutMainLoopEvent();
        if (!firstFramePainted) usleep(200);
    }
    glFinish();
    notePhase("first frame painted (records the lists)");
    firstFrameHeapGrowth[0] = heapInUse() - heapBeforeFirstFrame;
    displayFrame();
    glFinish();
    notePhase("second frame");
    for (int i = 0; i < 20; ++i) displayFrame();
    glFinish();
    notePhase("20 steady frames");
    keptFreeAfterFrames[0] = heapKeptFree();
    const bool cheapest = buildCheapestScene();
    comparePictures(0);
    return cheapest && firstFramePainted && boxCount == 0 && scene.baseMesh->faceCount > 0;
}

// Swaps in the large mesh on the first call; its first frame records the
// six large display lists, outside any timing.
bool useLargeScene() {
    if (largeSceneLoaded) return true;
    if (largeMeshPath == nullptr) return false;
    releaseCheapestScene();
    releaseScene();
    loadAndMeasureScene(largeMeshPath, 1);
    drawFirstFrames(1);
    largeSceneLoaded = true;
    if (!buildCheapestScene()) return false;
    comparePictures(1);
    return scene.baseMesh->faceCount > 0;
}

void clearAndSwap() {
    glClear(GL_DEPTH_BUFFER_BIT);
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
}

void displayFromBuffers() {
    drawCheapestFrame(CheapPath::BufferObjects);
    glutSwapBuffers();
}

void displayFromOneList() {
    drawCheapestFrame(CheapPath::OneList);
    glutSwapBuffers();
}

// Times frame, each finished, with the minor page faults per frame as the
// counter faults.
void timeFrames(benchmark::State& state, void (*frame)()) {
    const long before = minorFaults();
    for (auto _ : state) {
        frame();
        glFinish();
    }
    state.counters["faults"] =
        benchmark::Counter(static_cast<double>(minorFaults() - before), benchmark::Counter::kAvgIterations);
}

void BM_EmptyFrame(benchmark::State& state) { timeFrames(state, clearAndSwap); }

void BM_DefaultFrame(benchmark::State& state) {
    if (largeSceneLoaded) {
        state.SkipWithError("the large scene has replaced the default one");
        return;
    }
    timeFrames(state, displayFrame);
}

void BM_DefaultFrameBuffers(benchmark::State& state) {
    if (largeSceneLoaded) {
        state.SkipWithError("the large scene has replaced the default one");
        return;
    }
    timeFrames(state, displayFromBuffers);
}

void BM_DefaultFrameOneList(benchmark::State& state) {
    if (largeSceneLoaded) {
        state.SkipWithError("the large scene has replaced the default one");
        return;
    }
    timeFrames(state, displayFromOneList);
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
    timeFrames(state, displayFrame);
    reshapeWindow(kWindowSize, kWindowSize);
}

// The 1M-triangle frame and its two cheap paths, timed side by side: in
// each of kLargeRounds rounds every path draws kLargeFramesPerRound frames,
// the paths in an order that turns round each round, so that the machine's
// drift over the run (the software renderer's threads on a busy or
// throttled machine) falls on all three alike rather than on whichever ran
// last. Counters: each path's median frame (seconds) and the viewer's minor
// page faults per frame.
constexpr int kLargeRounds = 9;
constexpr int kLargeFramesPerRound = 2;

void BM_LargeFramesSideBySide(benchmark::State& state) {
    if (!useLargeScene()) {
        state.SkipWithError("no large mesh given (--large-mesh=FILE) or it did not load");
        return;
    }
    void (*const paths[3])() = {displayFrame, displayFromBuffers, displayFromOneList};
    std::vector<double> seconds[3];
    long faults = 0;
    for (auto _ : state) {
        for (int round = 0; round < kLargeRounds; ++round)
            for (int k = 0; k < 3; ++k) {
                const int path = (round + k) % 3;
                for (int frame = 0; frame < kLargeFramesPerRound; ++frame) {
                    const long before = minorFaults();
                    const auto started = std::chrono::steady_clock::now();
                    paths[path]();
                    glFinish();
                    seconds[path].push_back(
                        std::chrono::duration<double>(std::chrono::steady_clock::now() - started).count());
                    if (path == 0) faults += minorFaults() - before;
                }
            }
    }
    auto median = [](std::vector<double> v) {
        std::sort(v.begin(), v.end());
        return v.empty() ? -1.0 : v.size() % 2 ? v[v.size() / 2] : 0.5 * (v[v.size() / 2 - 1] + v[v.size() / 2]);
    };
    state.counters["viewer"] = median(seconds[0]);
    state.counters["buffers"] = median(seconds[1]);
    state.counters["one_list"] = median(seconds[2]);
    state.counters["faults"] = seconds[0].empty() ? 0.0 : double(faults) / double(seconds[0].size());
}

// The picture check of one scene and path: a cheap path must draw the same
// pixels, or its time says nothing.
void printPictureCheck(const char* what, long differing) {
    if (differing < 0) {
        std::printf("    picture, %s: not compared\n", what);
    } else {
        std::printf("    picture, %s: %s the viewer's (%ld of %d x %d pixels differ)\n", what,
                    differing == 0 ? "equal to" : "DIFFERS FROM", differing, kWindowSize, kWindowSize);
    }
}

// The faster of the two cheap paths' medians (seconds), or -1.
double cheapest(const Figures& figures, const char* buffers, const char* oneList) {
    const double a = medianSeconds(figures, buffers), b = medianSeconds(figures, oneList);
    if (a < 0.0 || b < 0.0) return a < 0.0 ? b : a;
    return a < b ? a : b;
}

void printFrameComparisons(const Figures& figures) {
    const double empty = medianSeconds(figures, "BM_EmptyFrame");
    const double full = medianSeconds(figures, "BM_DefaultFrame");
    const double fullCheapest = cheapest(figures, "BM_DefaultFrameBuffers", "BM_DefaultFrameOneList");
    const double large = medianCounter(figures, "BM_LargeFramesSideBySide", "viewer");
    const double largeBuffers = medianCounter(figures, "BM_LargeFramesSideBySide", "buffers");
    const double largeOneList = medianCounter(figures, "BM_LargeFramesSideBySide", "one_list");
    const double largeCheapest = largeBuffers < 0 || largeOneList < 0 ? std::max(largeBuffers, largeOneList)
                                                                      : std::min(largeBuffers, largeOneList);
    const double onePixel = medianSeconds(figures, "BM_DefaultFrameOnePixelViewport");
    const std::string header = "Frames at " + std::to_string(kWindowSize) + " x " + std::to_string(kWindowSize) +
                               " on the software renderer (medians, milliseconds)";
    printComparisonHeader(header.c_str());
    printRatio("default frame / cheapest GL path, same picture", 1e3 * full, 1e3 * fullCheapest, "ms", 1.05);
    printRatio("1M-triangle frame / cheapest GL path, same picture (side by side)", 1e3 * large,
               1e3 * largeCheapest, "ms", 1.05);
    printRatio("default frame / clear-and-swap frame", 1e3 * full, 1e3 * empty, "ms", 0.0);
    printRatio("default frame, 1-pixel viewport / clear-and-swap", 1e3 * onePixel, 1e3 * empty, "ms",
               0.0);
    printValue("minor page faults per steady frame, default scene",
               medianCounter(figures, "BM_DefaultFrame", "faults"), "", 0.5);
    printValue("minor page faults per steady frame, 1M triangles",
               medianCounter(figures, "BM_LargeFramesSideBySide", "faults"), "", 0.5);
    printPictureCheck("default scene from buffer objects", pixelsDiffering[0][0]);
    printPictureCheck("default scene from one list", pixelsDiffering[0][1]);
    printPictureCheck("1M triangles from buffer objects", pixelsDiffering[1][0]);
    printPictureCheck("1M triangles from one list", pixelsDiffering[1][1]);
    std::printf("    cheapest path medians: default scene buffer objects %.3f ms, one list %.3f ms; "
                "1M triangles buffer objects %.3f ms, one list %.3f ms\n",
                1e3 * medianSeconds(figures, "BM_DefaultFrameBuffers"), 1e3 * medianSeconds(figures, "BM_DefaultFrameOneList"),
                1e3 * largeBuffers, 1e3 * largeOneList);

    printComparisonHeader("The project's own heap: heap taken by loadScene / its six meshes' arrays");
    printRatio("default scene", meshHeapGrowth[0] / kMiB, meshBytes[0] / kMiB, "MiB", 1.01);
    printRatio("1M triangles", meshHeapGrowth[1] / kMiB, meshBytes[1] / kMiB, "MiB", 1.01);
    std::printf("the GL library's heap (where the rest of the peak goes):\n");
    printValue("display lists (and shader code): first frame, default", firstFrameHeapGrowth[0] / kMiB, "MiB", -1);
    printValue("display lists: first frame, 1M triangles", firstFrameHeapGrowth[1] / kMiB, "MiB", -1);
    printValue("frame memory kept in the heap, default", keptFreeAfterFrames[0] / kMiB, "MiB", -1);
    printValue("frame memory kept in the heap, 1M triangles", keptFreeAfterFrames[1] / kMiB, "MiB", -1);

    std::printf("\nset-up in this process, assets in %s (one run):\n", assetsDir);
    double previous = 0.0;
    for (int i = 0; i < phaseCount; ++i) {
        std::printf("    %-40s +%7.1f ms (at %7.1f ms)  peak resident %6.1f MiB  heap in use %6.1f MiB"
                    "  kept free %5.1f MiB\n",
                    phases[i].what, 1e3 * (phases[i].seconds - previous), 1e3 * phases[i].seconds,
                    phases[i].peakMiB, phases[i].heapMiB, phases[i].keptFreeMiB);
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
BENCHMARK(BM_DefaultFrameBuffers)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DefaultFrameOneList)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DefaultFrameOnePixelViewport)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeFramesSideBySide)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1);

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
