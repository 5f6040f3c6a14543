// The scene set-up the viewer runs at start-up, shared with the tools and
// tests that draw the same frame: six meshes read from one file, the five
// shells pushed out by their offsets.
#include "viewer.h"

#include <new>

void loadScene(const char* meshFile) {
    // Each mesh reads the file on its own; a failed allocation leaves its
    // slot null, and the frame skips a null mesh.
    scene.baseMesh = new (std::nothrow) Mesh(meshFile);
    for (Mesh*& shell : scene.shellMeshes) shell = new (std::nothrow) Mesh(meshFile);
    for (int k = 0; k < kShellCount; ++k) {
        if (scene.shellMeshes[k] != nullptr) scene.shellMeshes[k]->extrude(kShellOffsets[k]);
    }
}

void releaseScene() {
    delete scene.baseMesh;
    scene.baseMesh = nullptr;
    for (Mesh*& shell : scene.shellMeshes) {
        delete shell;
        shell = nullptr;
    }
}
