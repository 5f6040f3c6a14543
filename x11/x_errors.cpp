// The error trap around X requests that may be refused (x_errors.h).
#include "x_errors.h"

namespace {
// Set by noteRefusal when a request made under it was refused.
bool requestRefused = false;

int noteRefusal(Display*, XErrorEvent*) {
    requestRefused = true;
    return 0;
}
}  // namespace

bool xRequestsAccepted(Display* display, const std::function<void()>& request) {
    requestRefused = false;
    const XErrorHandler previous = XSetErrorHandler(noteRefusal);
    request();
    XSync(display, False);
    XSetErrorHandler(previous);
    return !requestRefused;
}
