// Velunda: one triangle mesh covered in fur, drawn as stacked textured shells.
#include "viewer/viewer.h"

#include <GL/freeglut.h>

#include <cstdio>
#include <cstdlib>

namespace {
constexpr int kWindowPosition = 20;
}  // namespace

int main(int argc, char** argv) {
    // freeglut needs glutInit before any window exists; without an X display
    // it would abort with its own message, so say it plainly instead.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        std::fprintf(stderr, "velunda: no X display (DISPLAY is not set)\n");
        return 1;
    }
    // Before the GL library allocates: its frames then reuse the heap's pages.
    keepFreedMemory();
    glutInit(&argc, argv);

    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(kWindowSize, kWindowSize);
    glutInitWindowPosition(kWindowPosition, kWindowPosition);
    glutCreateWindow("Velunda");

    glutDisplayFunc(displayFrame);
    glutReshapeFunc(reshapeWindow);
    glutMotionFunc(onMouseDrag);
    glutMouseFunc(onMouseButton);
    glutWindowStatusFunc(onWindowStatus);

    viewState.angleX = 0.0;
    viewState.angleY = 0.0;

    initRenderState();

    loadScene(kMeshFile);

    glutMainLoop();
    return 0;
}
