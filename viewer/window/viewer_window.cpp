// The viewer's window, opened the one way every program here opens it.
#include "viewer_window.h"

#include <GL/freeglut.h>

#include "viewer_facts.h"

int openViewerWindow(const char* title, int width, int height) {
    const WindowPixels& pixels = kWindowPixels;
    glutInitDisplayMode(GLUT_RGBA | (pixels.doubleBuffered ? GLUT_DOUBLE : GLUT_SINGLE) |
                        (pixels.destinationAlpha ? GLUT_ALPHA : 0) | (pixels.depthBuffer ? GLUT_DEPTH : 0));
    glutInitWindowSize(width, height);
    glutInitWindowPosition(kWindowPosition, kWindowPosition);
    return glutCreateWindow(title);
}
