// The runtime's fixed cost: a GLUT program that opens the viewer's window
// (same display mode, size, position and title), clears it to the viewer's
// clear colour, swaps once and then idles in the GLUT loop like the viewer.
#include <GL/freeglut.h>
#include <GL/gl.h>

// Clear and swap, once per expose; there is nothing else to draw.
static void displayCleared() {
    glClear(GL_DEPTH_BUFFER_BIT);
    glClear(GL_COLOR_BUFFER_BIT);
    glutSwapBuffers();
}

int main(int argc, char** argv) {
    glutInit(&argc, argv);
    glutInitDisplayMode(GLUT_RGBA | GLUT_DOUBLE | GLUT_ALPHA | GLUT_DEPTH);
    glutInitWindowSize(512, 512);
    glutInitWindowPosition(20, 20);
    glutCreateWindow("Velunda");
    glutDisplayFunc(displayCleared);
    glClearColor(0.2f, 0.5f, 1.0f, 1.0f);
    glutMainLoop();
    return 0;
}
