// Small Xlib and XTest helpers shared by the tests that meet real windows on
// the test run's X display: window titles and properties, key presses,
// clicks, the window manager's close request, single pixels read back and
// an X error handler that tolerates windows vanishing mid-request. The caller owns the display.
#pragma once

#include <string>
#include <vector>

// Xlib's display connection; the header stays free of Xlib's macros.
struct _XDisplay;

namespace xsession {

using Display = ::_XDisplay;
using Window = unsigned long;  // an X window id
using Atom = unsigned long;
using KeySym = unsigned long;

// Makes X errors harmless for the whole process. Windows come and go while
// they are looked at; a request about one that has just gone is no fault of
// the test, and Xlib's default handler would end the process.
void tolerateXErrors();

// The window's WM_NAME, empty when it has none.
std::string windowTitle(Display* dpy, Window w);
// Whether the window and all its ancestors are mapped.
bool isViewable(Display* dpy, Window w);
// Children of the root window (the top-level windows when no window manager
// runs) whose WM_NAME is title.
std::vector<Window> topLevelWindows(Display* dpy, const char* title);

// A window property of the given type and format (8 or 32) as raw items,
// empty when absent or of another type.
std::vector<unsigned long> propertyItems(Display* dpy, Window w, const char* name, Atom type, int format);
// A UTF8_STRING property as text, empty when absent.
std::string utf8Property(Display* dpy, Window w, const char* name);

// Presses and releases the key through XTest; nothing when no key has the symbol.
void pressKey(Display* dpy, KeySym sym);
// Moves the pointer to window pixel (x, y) of w and clicks button there (XTest).
void clickAt(Display* dpy, Window w, int x, int y, unsigned button = 1);
// Asks the window to close (WM_DELETE_WINDOW), as a window manager's close button does.
void closeWindow(Display* dpy, Window w);

// One colour channel of a pixel value, given the visual's mask for it, scaled to 0..255.
int colourChannel(unsigned long pixel, unsigned long mask);
// Reads pixel (x, y) of w, counted from its top-left corner, into rgb as
// 8-bit red, green and blue; false when it cannot be read (the window is
// gone or the point lies outside it).
bool windowPixel(Display* dpy, Window w, int x, int y, int rgb[3]);

}  // namespace xsession
