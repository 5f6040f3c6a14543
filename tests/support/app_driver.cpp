// The X side of the driver: windows, pictures, pointer and keys.
#include "app_driver.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <chrono>
#include <cstdlib>
#include <thread>

namespace appdriver {

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

// Uses the steady clock, so a change of the system time during a wait neither shortens nor
// lengthens it.
long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// A faked key press names no window: the server sends it to whatever has the focus. The pointer is
// put in the middle of the box first, so that Return reaches the box where the focus follows the
// pointer.
void dismissErrorBox(Display* dpy, Window box) {
    const Geometry g = windowGeometry(dpy, box);
    movePointer(dpy, box, g.width / 2, g.height / 2);
    tapKey(dpy, XK_Return);
}

}  // namespace

Display* openDisplay() {
    // Comes before the open so that the error handling is in place from the first request on.
    xsession::tolerateXErrors();
    return XOpenDisplay(nullptr);
}

void closeDisplay(Display* dpy) {
    if (dpy != nullptr) XCloseDisplay(dpy);
}

void resizeWindow(Display* dpy, Window w, int width, int height) {
    XResizeWindow(dpy, w, static_cast<unsigned>(width), static_cast<unsigned>(height));
    XSync(dpy, False);
}

// Looks for error boxes before the title on each pass, so a box wins even when the wanted window
// is up as well. With a timeout of zero or less it returns 0 without looking.
Window waitForWindow(Display* dpy, const char* title, int timeoutMs, bool* errorBox) {
    *errorBox = false;
    const long long end = nowMs() + timeoutMs;
    while (nowMs() < end) {
        if (dismissErrorBoxes(dpy)) {
            *errorBox = true;
            return 0;
        }
        for (Window w : topLevelWindows(dpy, title)) {
            if (xsession::isViewable(dpy, w)) return w;
        }
        sleepMs(50);
    }
    return 0;
}

// Does not wait for a box to close, so a second call made at once may find the same box again.
bool dismissErrorBoxes(Display* dpy) {
    bool seen = false;
    for (Window box : topLevelWindows(dpy, "Error")) {
        if (!xsession::isViewable(dpy, box)) continue;
        seen = true;
        dismissErrorBox(dpy, box);
    }
    return seen;
}

// A window that cannot be read gives all zeros, and callers take the zero size as the sign of
// failure.
Geometry windowGeometry(Display* dpy, Window w) {
    XWindowAttributes a;
    Geometry g = {0, 0, 0, 0};
    if (XGetWindowAttributes(dpy, w, &a) == 0) return g;
    Window child = 0;
    // The attributes hold a position relative to the parent, which may be a window manager's
    // frame, so the window's own origin is translated to root coordinates instead.
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), 0, 0, &g.x, &g.y, &child);
    g.width = a.width;
    g.height = a.height;
    return g;
}

// Returns an empty image when the window cannot be read, including when it goes away between the
// size query and the read. Two empty images compare equal.
Image grabWindow(Display* dpy, Window w) {
    Image img;
    const Geometry g = windowGeometry(dpy, w);
    if (g.width <= 0 || g.height <= 0) return img;
    XImage* x = XGetImage(dpy, w, 0, 0, static_cast<unsigned>(g.width), static_cast<unsigned>(g.height),
                          AllPlanes, ZPixmap);
    if (x == nullptr) return img;
    img.width = g.width;
    img.height = g.height;
    img.rgb.resize(static_cast<size_t>(g.width) * g.height * 3);
    for (int row = 0; row < g.height; ++row) {
        // X rows run top-down and Image rows bottom-up: at height 480, X row 0 is written to row
        // 479.
        unsigned char* out = img.rgb.data() + static_cast<size_t>(g.height - 1 - row) * g.width * 3;
        for (int col = 0; col < g.width; ++col) {
            const unsigned long p = XGetPixel(x, col, row);
            out[3 * col] = static_cast<unsigned char>(xsession::colourChannel(p, x->red_mask));
            out[3 * col + 1] = static_cast<unsigned char>(xsession::colourChannel(p, x->green_mask));
            out[3 * col + 2] = static_cast<unsigned char>(xsession::colourChannel(p, x->blue_mask));
        }
    }
    XDestroyImage(x);
    return img;
}

bool showsColourAt(Display* dpy, Window w, int x, int y, testsupport::Rgb colour, int tolerance) {
    const Geometry g = windowGeometry(dpy, w);
    int rgb[3] = {0, 0, 0};
    // The bounds test comes first, and it also rejects an unreadable window, whose size is 0 x 0.
    // The row is flipped because y counts from the bottom.
    if (x < 0 || y < 0 || x >= g.width || y >= g.height || !xsession::windowPixel(dpy, w, x, g.height - 1 - y, rgb)) {
        return false;
    }
    return std::abs(rgb[0] - colour.r) <= tolerance && std::abs(rgb[1] - colour.g) <= tolerance &&
           std::abs(rgb[2] - colour.b) <= tolerance;
}

// On timeout the last picture read is returned, painted or not, so the caller has to check what it
// shows.
Image waitForPicture(Display* dpy, Window w, testsupport::Rgb corner, int timeoutMs) {
    const long long end = nowMs() + timeoutMs;
    Image last = grabWindow(dpy, w);
    while (nowMs() < end) {
        sleepMs(150);
        Image now = grabWindow(dpy, w);
        const bool painted = now.width > 2 && now.height > 2 &&
                             testsupport::checkProbesInImage({{"corner", 2, 2, corner}}, 3, now.rgb, now.width,
                                                             now.height)
                                 .empty();
        if (painted && now == last) return now;
        last = std::move(now);
    }
    return last;
}

// Both loops share one deadline. If nothing changes in time, the second loop is skipped and the
// result equals before.
Image waitForChange(Display* dpy, Window w, const Image& before, int timeoutMs) {
    const long long end = nowMs() + timeoutMs;
    Image now = grabWindow(dpy, w);
    while (now == before && nowMs() < end) {
        sleepMs(50);
        now = grabWindow(dpy, w);
    }
    while (nowMs() < end) {
        sleepMs(150);
        Image next = grabWindow(dpy, w);
        if (next == now) break;
        now = std::move(next);
    }
    return now;
}

// The window's position is read anew on each call, so a window that has moved is still hit. Screen
// -1 means the one the pointer is on.
void movePointer(Display* dpy, Window w, int x, int y) {
    const Geometry g = windowGeometry(dpy, w);
    XTestFakeMotionEvent(dpy, -1, g.x + x, g.y + y, CurrentTime);
    XSync(dpy, False);
    sleepMs(20);
}

void drag(Display* dpy, Window w, unsigned button, int x0, int y0, int x1, int y1) {
    movePointer(dpy, w, x0, y0);
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XSync(dpy, False);
    sleepMs(20);
    constexpr int kSteps = 10;
    for (int i = 1; i <= kSteps; ++i) {
        // Multiplies before dividing so that the last step lands exactly on the end point: from
        // 100 to 125 the first step is 100 + 25 / 10 = 102 and the tenth is 125.
        movePointer(dpy, w, x0 + (x1 - x0) * i / kSteps, y0 + (y1 - y0) * i / kSteps);
    }
    XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    XSync(dpy, False);
    sleepMs(20);
}

void click(Display* dpy, Window w, unsigned button, int x, int y) {
    // Button events carry no position and act where the pointer is, so it has to be moved first.
    movePointer(dpy, w, x, y);
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XSync(dpy, False);
    sleepMs(20);
    XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    XSync(dpy, False);
    sleepMs(20);
}

void tapKey(Display* dpy, unsigned long keysym) {
    xsession::pressKey(dpy, keysym);
    sleepMs(20);
}

void saveImage(const Image& image, const std::string& name) {
    if (image.width > 0) testsupport::writePpm(name + ".ppm", image.rgb, image.width, image.height);
}

}  // namespace appdriver
