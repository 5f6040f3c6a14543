// The viewer's start-up on a folder for a snapshot (viewer_files.h): its
// files read as the viewer reads them, the error boxes' text on standard
// error, and the reasons for each file that failed.
#include "viewer_files.h"

#include "colour.h"
#include "mesh_reader.h"

#include <GL/gl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

namespace fs = std::filesystem;

namespace {
// While the files are read: whether the boxes' text is left out
// (--quiet), and the maps the layer builds could not use.
bool quiet = false;
int unusableMaps = 0;

// Stands in for the viewer's error box: its text goes to standard error, as
// the viewer prints it without a display (unless --quiet: the reasons that
// follow say it all).
void printBox() {
    if (!quiet) {
        std::fprintf(stderr, "%s\n", boxLine().c_str());
        std::fflush(stderr);
    }
    ++unusableMaps;
}

// --background as the clear colour of every frame; without it the viewer's
// own stays, so the picture is the viewer's to the byte.
void setBackground(const std::string& background) {
    Colour colour{};
    if (background.empty() || !parseColour(background, &colour)) return;
    GLfloat clear[4] = {0, 0, 0, 1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glClearColor(static_cast<GLfloat>(colour.red), static_cast<GLfloat>(colour.green),
                 static_cast<GLfloat>(colour.blue), clear[3]);
}

// Whether a mesh of the scene could not even be made (its allocation failed).
bool sceneIncomplete() {
    if (scene.baseMesh == nullptr) return true;
    for (const Mesh* shell : scene.shellMeshes)
        if (shell == nullptr) return true;
    return false;
}

}  // namespace

std::string boxLine() { return std::string(kBitmapErrorTitle) + ": " + kBitmapErrorText; }

bool loadViewerFiles(const fs::path& dir, const SnapshotOptions& options, ExplainFailures explainFailures,
                     bool* allLoaded, std::string* error) {
    if (::chdir(dir.c_str()) != 0) {
        *error = "cannot enter " + dir.string() + " (" + std::strerror(errno) + ")";
        return false;
    }
    unusableMaps = 0;
    quiet = options.quiet;
    initRenderState(printBox);
    setBackground(options.background);
    loadScene(kMeshFile);
    // The viewer draws what a mesh read before it broke off, silently; a
    // plain read once more tells (the check's fuller reading only follows a
    // failure).
    Mesh reread(nullptr);
    MeshReport report;
    *allLoaded = unusableMaps == 0 && readMeshFile(reread, kMeshFile, &report) == 0 && !sceneIncomplete();
    if (*allLoaded) return true;
    const bool meshOutOfMemory = report.stop == MeshStop::outOfMemory ||
                                 (report.stop == MeshStop::cannotRead && report.openError == ENOMEM);
    if (explainFailures(dir) || meshOutOfMemory || sceneIncomplete()) {
        *error = options.dir + ": out of memory: its files could not all be read, so nothing is drawn";
        return false;
    }
    return true;
}
