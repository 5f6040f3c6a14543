// The cost of a frame on Mesa's software renderer: the viewer's displayFrame
// with the default scene against a frame that only clears and swaps, and the
// frame rate with the default mesh and with a large one. The scene is set up
// as the viewer's main sets it up, in a 512 x 512 window of this process.
#include "bench/figures.h"
#include "platform/message_box.h"
#include "viewer/viewer.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

// What the benchmarks draw: the large mesh file (optional), whether the
// large scene has replaced the default one, and how many bitmap error boxes
// the set-up raised (each one means the scene is incomplete).
const char* largeMeshPath = nullptr;
bool largeSceneLoaded = false;
int boxCount = 0;
bool firstFramePainted = false;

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
    glutInit(argc, argv);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(512, 512);
    glutInitWindowPosition(20, 20);
    glutCreateWindow("Velunda frame benchmark");
    glutDisplayFunc(displayAndNote);
    glutReshapeFunc(reshapeWindow);
    initRenderState();
    loadMeshes("testobj.msh");
    for (int i = 0; i < 1000 && !firstFramePainted; ++i) {
        glutMainLoopEvent();
        usleep(1000);
    }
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
    printComparisonHeader("Frames at 512 x 512 on the software renderer (medians, milliseconds)");
    printRatio("default frame / clear-and-swap frame", 1e3 * full, 1e3 * empty, "ms", 2.0);
    std::printf("frames per second: clear-and-swap %.1f, default scene %.1f, large scene %s\n",
                empty > 0 ? 1.0 / empty : 0.0, full > 0 ? 1.0 / full : 0.0,
                large > 0 ? std::to_string(1.0 / large).c_str() : "not measured");
}

}  // namespace

// The default frames run before the large scene replaces the default one.
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_DefaultFrame)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LargeFrame)->Unit(benchmark::kMillisecond)->UseRealTime()->Repetitions(5);

int main(int argc, char** argv) {
    const char* assets = takeOption(argc, argv, "assets");
    largeMeshPath = takeOption(argc, argv, "large-mesh");
    if (assets == nullptr) {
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
    if (chdir(assets) != 0) {
        std::fprintf(stderr, "cannot enter the assets folder %s\n", assets);
        return 2;
    }
    setMessageBoxHook(countBox);
    if (!setUpViewer(&argc, argv)) {
        std::fprintf(stderr, "the default scene did not load completely from %s\n", assets);
        return 1;
    }
    return runBenchmarks(argc, argv, printFrameComparisons);
}
