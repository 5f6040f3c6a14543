// The end of the window when another client destroys it (XDestroyWindow,
// as `xdotool windowclose` does, rather than a window manager's close
// request). freeglut reports the unmapping that comes first as the window
// being hidden, then ignores the destruction, which would leave the
// process running with no window; the viewer ends instead, with status 0,
// as it does when its window is closed.
#include "viewer_platform.h"

#include "x_errors.h"

#include <GL/freeglut.h>
#include <GL/glx.h>
#include <X11/Xlib.h>

#include <cstdlib>

namespace {
// Once the window is gone: the window, and the handler that errors about
// anything else go to.
XID goneWindow = 0;
XErrorHandler otherErrors = nullptr;

// freeglut's teardown at exit still destroys the window it knows: that
// request, and any other about the window that is gone, fails harmlessly.
int ignoreErrorsAboutGoneWindow(Display* display, XErrorEvent* error) {
    if (error->resourceid == goneWindow) return 0;
    return otherErrors != nullptr ? otherErrors(display, error) : 0;
}

// Whether the window still exists, asked with one round trip. A destroyed
// window's error is noted here rather than by Xlib's default handler,
// which would end the process with status 1.
bool windowExists(Display* display, Window window) {
    XSync(display, False);  // earlier errors still go to the usual handler
    XWindowAttributes attributes;
    Status answered = 0;
    const bool accepted =
        xRequestsAccepted(display, [&] { answered = XGetWindowAttributes(display, window, &attributes); });
    return accepted && answered != 0;
}

// End the viewer when its window was hidden because it no longer exists.
void onWindowStatus(int state) {
    if (state != GLUT_HIDDEN) return;
    // freeglut makes the window's context current for its callbacks.
    Display* display = glXGetCurrentDisplay();
    const GLXDrawable window = glXGetCurrentDrawable();
    if (display == nullptr || window == 0) return;
    if (windowExists(display, window)) return;
    goneWindow = window;
    otherErrors = XSetErrorHandler(ignoreErrorsAboutGoneWindow);
    std::exit(0);
}
}  // namespace

void watchWindow() { glutWindowStatusFunc(onWindowStatus); }
