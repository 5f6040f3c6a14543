// Frame drawing and projection: the base mesh untextured, then the five fur
// shells from the innermost out, each with its own layer texture.
#include "viewer.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <GL/glu.h>

#include <cmath>

// The scene and the view state, one instance each for the life of the
// program; loadScene (scene.cpp) fills the meshes and initRenderState the
// textures, the mouse callbacks change the view.
Scene scene;
ViewState viewState;

namespace {
constexpr double kNearPlane = 1.0;
constexpr double kFarPlane = 500.0;
}  // namespace

void beginFrame() {
    glClear(GL_DEPTH_BUFFER_BIT);
    glClear(GL_COLOR_BUFFER_BIT);

    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glTranslatef(0.0f, 0.0f, static_cast<float>(viewState.zoom - kEyeDistance));
    glRotatef(static_cast<float>(viewState.angleX), 1.0f, 0.0f, 0.0f);
    glRotatef(static_cast<float>(viewState.angleY), 0.0f, 1.0f, 0.0f);
    if (scene.baseMesh != nullptr) {
        const float* c = scene.baseMesh->centre;
        glTranslatef(-c[0], -c[1], -c[2]);
    }

    // With lighting on and colour material off, the current colour is not
    // used, so this call changes no pixel; it stays as the frame has it.
    glColor3f(0.9f, 0.4f, 0.3f);

    glMatrixMode(GL_TEXTURE);
    glLoadIdentity();
    glScalef(kTexCoordScale, kTexCoordScale, kTexCoordScale);
}

void drawMeshes() {
    glDisable(GL_TEXTURE_2D);
    if (scene.baseMesh != nullptr) scene.baseMesh->draw();

    glEnable(GL_TEXTURE_2D);
    for (int k = 0; k < kShellCount; ++k) {
        glBindTexture(GL_TEXTURE_2D, scene.layerTextures[k]);
        if (scene.shellMeshes[k] != nullptr) scene.shellMeshes[k]->draw();
    }
}

// Draw one frame from the current view state into the back buffer.
void drawFrame() {
    beginFrame();
    drawMeshes();
}

// Paint one frame and show it.
void displayFrame() {
    drawFrame();
    glutSwapBuffers();
}

void fitProjection(int width, int height) {
    glViewport(0, 0, width, height);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // A window without height (or width) has no finite, positive aspect
    // ratio; project as for a square one until it has both again.
    double aspect = static_cast<double>(width) / static_cast<double>(height);
    if (height <= 0 || !std::isfinite(aspect) || aspect <= 0.0) aspect = 1.0;
    gluPerspective(kFieldOfView, aspect, kNearPlane, kFarPlane);
}

// Fit the viewport and the perspective projection to the window.
void reshapeWindow(int width, int height) {
    fitProjection(width, height);
    glutPostRedisplay();
}
