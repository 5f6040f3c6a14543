// The viewer's start on an X display.
#include "viewer_platform.h"

#include <cstdio>
#include <cstdlib>

bool prepareWindowSystem() {
    // freeglut needs glutInit before any window exists; without an X display
    // it would abort with its own message, so say it plainly instead.
    const char* display = std::getenv("DISPLAY");
    if (display == nullptr || display[0] == '\0') {
        std::fprintf(stderr, "velunda: no X display (DISPLAY is not set)\n");
        return false;
    }
    // Before the GL library allocates: its frames then reuse the heap's pages.
    keepFreedMemory();
    return true;
}
