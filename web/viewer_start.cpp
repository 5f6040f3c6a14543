// The viewer's start in a page: the canvas gets an opaque WebGL context and
// the GLUT of the browser the mouse handling of freeglut's (browser_glut.js).
#include "viewer_platform.h"

#include <cstdio>

extern "C" int webPrepareCanvas();

bool prepareWindowSystem() {
    if (webPrepareCanvas() != 0) return true;
    std::fprintf(stderr, "velunda: this browser gives the page no WebGL\n");
    return false;
}

// Nothing but the page holds the canvas, so nothing else can end it.
void watchWindow() {}

// The browser's memory only grows; there is nothing to keep.
void keepFreedMemory() {}
