// Velunda: one triangle mesh covered in fur, drawn as stacked textured shells.
#include "viewer_platform.h"
#include "viewer.h"
#include "viewer_window.h"

#include <GL/freeglut.h>

int main(int argc, char** argv) {
    if (!prepareWindowSystem()) return 1;
    glutInit(&argc, argv);

    openViewerWindow(kWindowTitle, kWindowSize, kWindowSize);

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
