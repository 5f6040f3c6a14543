// Window reads, XTest input, the close request and pixels, on the caller's display.
#include "x_session.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>

namespace xsession {

namespace {

// Xlib ignores the returned value; returning at all is what keeps the process running. The failed
// call then reports through its own result.
int ignoreXError(Display*, XErrorEvent*) { return 0; }

}  // namespace

void tolerateXErrors() { XSetErrorHandler(ignoreXError); }

std::string windowTitle(Display* dpy, Window w) {
    char* name = nullptr;
    std::string title;
    // XFetchName allocates the name, so it is copied into title before XFree releases it.
    if (XFetchName(dpy, w, &name) != 0 && name != nullptr) title = name;
    if (name != nullptr) XFree(name);
    return title;
}

bool isViewable(Display* dpy, Window w) {
    XWindowAttributes attributes;
    // A window that has gone makes the query return 0, which counts as not viewable.
    return XGetWindowAttributes(dpy, w, &attributes) != 0 && attributes.map_state == IsViewable;
}

std::vector<Window> topLevelWindows(Display* dpy, const char* title) {
    std::vector<Window> found;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned int count = 0;
    // XQueryTree lists children from the bottom of the stacking order to the top, so the last
    // match is the uppermost one.
    if (XQueryTree(dpy, DefaultRootWindow(dpy), &root, &parent, &children, &count) == 0) return found;
    for (unsigned int i = 0; i < count; ++i) {
        if (windowTitle(dpy, children[i]) == title) found.push_back(children[i]);
    }
    if (children != nullptr) XFree(children);
    return found;
}

std::vector<unsigned long> propertyItems(Display* dpy, Window w, const char* name, Atom type, int format) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    // The length 1024 counts 32-bit units, so one read gives at most 1024 items of format 32 or
    // 4096 of format 8. The call also succeeds for an absent property or another type, hence the
    // checks on type and format.
    if (XGetWindowProperty(dpy, w, XInternAtom(dpy, name, False), 0, 1024, False, type, &actualType,
                           &actualFormat, &count, &after, &data) == Success &&
        actualType == type && actualFormat == format && data != nullptr) {
        for (unsigned long i = 0; i < count; ++i) {
            // Xlib hands out format 32 items as C longs, even where a long has 64 bits, so they
            // must be read as such.
            items.push_back(format == 32 ? reinterpret_cast<unsigned long*>(data)[i] : data[i]);
        }
    }
    if (data != nullptr) XFree(data);
    return items;
}

std::string utf8Property(Display* dpy, Window w, const char* name) {
    std::string text;
    for (unsigned long c : propertyItems(dpy, w, name, XInternAtom(dpy, "UTF8_STRING", False), 8)) {
        text.push_back(static_cast<char>(c));
    }
    return text;
}

// Only the key itself is sent, without modifiers: the symbol for A presses the same key as the one
// for a. XSync waits until the server has handled the events, not until the application has.
void pressKey(Display* dpy, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(dpy, sym);
    if (code == 0) return;
    XTestFakeKeyEvent(dpy, code, True, CurrentTime);
    XTestFakeKeyEvent(dpy, code, False, CurrentTime);
    XSync(dpy, False);
}

void clickAt(Display* dpy, Window w, int x, int y, unsigned button) {
    int rootX = 0, rootY = 0;
    Window child = None;
    // XTest moves the pointer in root coordinates: with w at (100, 50), its pixel (10, 20) becomes
    // (110, 70). The motion must come first, since the button events carry no position and act
    // where the pointer is.
    XTranslateCoordinates(dpy, w, DefaultRootWindow(dpy), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(dpy, DefaultScreen(dpy), rootX, rootY, CurrentTime);
    XTestFakeButtonEvent(dpy, button, True, CurrentTime);
    XTestFakeButtonEvent(dpy, button, False, CurrentTime);
    XSync(dpy, False);
}

void closeWindow(Display* dpy, Window w) {
    XEvent event = {};
    event.xclient.type = ClientMessage;
    event.xclient.window = w;
    event.xclient.message_type = XInternAtom(dpy, "WM_PROTOCOLS", False);
    event.xclient.format = 32;
    event.xclient.data.l[0] = static_cast<long>(XInternAtom(dpy, "WM_DELETE_WINDOW", False));
    event.xclient.data.l[1] = CurrentTime;
    // With an empty event mask the server sends the event to the client that created w, whatever
    // events that client selected.
    XSendEvent(dpy, w, False, NoEventMask, &event);
    XSync(dpy, False);
}

int colourChannel(unsigned long pixel, unsigned long mask) {
    // Without this the loop below would look for a set bit that is not there.
    if (mask == 0) return 0;
    int shift = 0;
    while (((mask >> shift) & 1) == 0) ++shift;
    const unsigned long max = mask >> shift;
    // Multiplying before dividing keeps the precision. Mask 0xF800 with pixel 0x8000 gives shift
    // 11, max 31 and 16 * 255 / 31 = 131.
    return static_cast<int>(((pixel & mask) >> shift) * 255 / max);
}

bool windowPixel(Display* dpy, Window w, int x, int y, int rgb[3]) {
    XImage* image = XGetImage(dpy, w, x, y, 1, 1, AllPlanes, ZPixmap);
    if (image == nullptr) return false;
    // The image holds just the one pixel asked for, so it is at (0, 0) whatever x and y were.
    const unsigned long p = XGetPixel(image, 0, 0);
    rgb[0] = colourChannel(p, image->red_mask);
    rgb[1] = colourChannel(p, image->green_mask);
    rgb[2] = colourChannel(p, image->blue_mask);
    // Frees the pixel data together with the image, so the masks must be used before this.
    XDestroyImage(image);
    return true;
}

}  // namespace xsession
