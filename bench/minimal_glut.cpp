// The runtime's fixed cost: a GLUT program that opens the viewer's window
// (same display mode, size, position and title), clears it to the viewer's
// clear colour, swaps once and then idles in the GLUT loop like the viewer.
#include <GL/freeglut.h>
#include <GL/gl.h>

#include "viewer_facts.h"
#include "viewer_window.h"

// Clear and swap, once per expose; there is nothing else to draw.
static void displayCleared() {
    glClear(GL_DEPTH_BUFFER_BIT);
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
}

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    openViewerWindow(kWindowTitle, kWindowSize, kWindowSize);
    glutDisplayFunc(displayCleared);
    glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
    glutMainLoop();
    return 0;
}
