// Velunda: one triangle mesh covered in fur, drawn as stacked textured shells.
#include "viewer_platform.h"
#include "viewer.h"

#include <GL/freeglut.h>

namespace {
constexpr int kWindowPosition = 20;
}  // namespace

int main(int argc, char** argv) {
    if (!prepareWindowSystem()) return 1;
    glutInit(&argc, argv);

    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(kWindowSize, kWindowSize);
    glutInitWindowPosition(kWindowPosition, kWindowPosition);
    glutCreateWindow("Velunda");

    glutDisplayFunc(displayFrame);
    glutReshapeFunc(reshapeWindow);
    glutMotionFunc(onMouseDrag);
    glutMouseFunc(onMouseButton);
    watchWindow();

    viewState.angleX = 0.0;
    viewState.angleY = 0.0;

    initRenderState(showBitmapError);

    loadScene(kMeshFile);

    glutMainLoop();
    return 0;
}
