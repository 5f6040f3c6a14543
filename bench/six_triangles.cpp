// The least a program with the viewer's picture set-up can start in: the
// viewer's start-up (allocator policy, window, render state and the six
// layer textures, through the viewer's own code) with one triangle in place
// of each of the six meshes, drawn under the same state changes as the
// viewer's frame. The start-up benchmark holds the viewer against it.
#include "viewer_platform.h"
#include "viewer.h"
#include "viewer_window.h"

#include <GL/freeglut.h>
#include <GL/gl.h>

namespace {

// One triangle in front of the eye, where a pass of the viewer's frame
// draws a mesh.
void drawTriangle() {
    glBegin(GL_TRIANGLES);
    glNormal3f(0.0f, 0.0f, 1.0f);
    glTexCoord2f(0.0f, 0.0f);
    glVertex3f(-40.0f, -30.0f, 0.0f);
    glTexCoord2f(1.0f, 0.0f);
    glVertex3f(40.0f, -30.0f, 0.0f);
    glTexCoord2f(0.5f, 1.0f);
    glVertex3f(0.0f, 40.0f, 0.0f);
    glEnd();
}

// The viewer's frame with a triangle for each mesh.
void displaySixTriangles() {
    beginFrame();
    glDisable(GL_TEXTURE_2D);
    drawTriangle();
    glEnable(GL_TEXTURE_2D);
    for (int k = 0; k < kShellCount; ++k) {
        glBindTexture(GL_TEXTURE_2D, scene.layerTextures[k]);
        drawTriangle();
    }
    glutSwapBuffers();
}

}  // namespace

int main(int argc, char** argv) {
    keepFreedMemory();
    glutInit(&argc, argv);
    openViewerWindow(kWindowTitle, kWindowSize, kWindowSize);
    glutDisplayFunc(displaySixTriangles);
    glutReshapeFunc(reshapeWindow);
    initRenderState(showBitmapError);
    glutMainLoop();
    return 0;
}
