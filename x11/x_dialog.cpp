// The error dialog, written with plain Xlib on a connection of its own: a
// fixed-size top-level window marked as a dialog, centred on the screen,
// with one line of text and an OK button. It works with no window manager:
// once mapped it takes the keyboard focus itself.
#include "x_dialog.h"

#include "dialog_layout.h"
#include "x_errors.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/keysym.h>

#include <unistd.h>

#include <cstring>

namespace {

// Everything one open dialog uses while its event loop runs.
struct Dialog {
    Display* display;
    Window window;
    GC gc;
    XFontStruct* font;  // null: the GC's default font draws the text
    unsigned long background, foreground, buttonFace, buttonShadow;
    DialogLayout layout;
    const char* text;
    Atom protocols, deleteWindow;
    bool buttonHeld;  // OK pressed with the pointer and not yet released
    bool focused;
    bool destroyed;  // someone else destroyed the window
};

// A readable core font, falling back to the server's "fixed".
XFontStruct* loadDialogFont(Display* display) {
    const char* const names[] = {
        "-*-helvetica-medium-r-normal--12-*-*-*-*-*-iso8859-1",
        "-misc-fixed-medium-r-normal--13-*-*-*-*-*-iso8859-1",
        "fixed",
    };
    for (const char* name : names) {
        if (XFontStruct* font = XLoadQueryFont(display, name)) return font;
    }
    return nullptr;
}

int textWidth(const Dialog& dialog, const char* s) {
    const int length = static_cast<int>(std::strlen(s));
    return dialog.font != nullptr ? XTextWidth(dialog.font, s, length) : 6 * length;
}

unsigned long namedColour(Display* display, const char* name, unsigned long fallback) {
    XColor exact, screen;
    Colormap map = DefaultColormap(display, DefaultScreen(display));
    return XAllocNamedColor(display, map, name, &screen, &exact) ? screen.pixel : fallback;
}

Atom atom(Display* display, const char* name) { return XInternAtom(display, name, False); }

// Title (WM_NAME and _NET_WM_NAME), dialog type, fixed size, focus and close
// protocol, so that window managers treat the window as a small dialog.
void setWindowProperties(Dialog& dialog, const char* title, int x, int y) {
    Display* d = dialog.display;
    XStoreName(d, dialog.window, title);
    XChangeProperty(d, dialog.window, atom(d, "_NET_WM_NAME"), atom(d, "UTF8_STRING"), 8,
                    PropModeReplace, reinterpret_cast<const unsigned char*>(title),
                    static_cast<int>(std::strlen(title)));
    Atom type = atom(d, "_NET_WM_WINDOW_TYPE_DIALOG");
    XChangeProperty(d, dialog.window, atom(d, "_NET_WM_WINDOW_TYPE"), XA_ATOM, 32,
                    PropModeReplace, reinterpret_cast<unsigned char*>(&type), 1);
    Atom above = atom(d, "_NET_WM_STATE_ABOVE");
    XChangeProperty(d, dialog.window, atom(d, "_NET_WM_STATE"), XA_ATOM, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&above), 1);

    XWMHints hints = {};
    hints.flags = InputHint | StateHint;
    hints.input = True;
    hints.initial_state = NormalState;
    XSetWMHints(d, dialog.window, &hints);

    XSizeHints size = {};
    size.flags = PPosition | PSize | PMinSize | PMaxSize;
    size.x = x;
    size.y = y;
    size.width = size.min_width = size.max_width = dialog.layout.width;
    size.height = size.min_height = size.max_height = dialog.layout.height;
    XSetWMNormalHints(d, dialog.window, &size);

    // The owning process, so that window managers (and tests) can tell whose dialog it is.
    long pid = static_cast<long>(getpid());
    XChangeProperty(d, dialog.window, atom(d, "_NET_WM_PID"), XA_CARDINAL, 32, PropModeReplace,
                    reinterpret_cast<unsigned char*>(&pid), 1);
    char host[256] = {};
    if (gethostname(host, sizeof host - 1) == 0) {
        XTextProperty machine;
        char* hostList[] = {host};
        if (XStringListToTextProperty(hostList, 1, &machine)) {
            XSetWMClientMachine(d, dialog.window, &machine);
            XFree(machine.value);
        }
    }

    char resName[] = "velunda-error";
    char resClass[] = "Velunda";
    XClassHint classHint = {resName, resClass};
    XSetClassHint(d, dialog.window, &classHint);

    dialog.protocols = atom(d, "WM_PROTOCOLS");
    dialog.deleteWindow = atom(d, "WM_DELETE_WINDOW");
    XSetWMProtocols(d, dialog.window, &dialog.deleteWindow, 1);
}

void drawDialog(const Dialog& dialog) {
    Display* d = dialog.display;
    const DialogRect& b = dialog.layout.button;
    XClearWindow(d, dialog.window);
    XSetForeground(d, dialog.gc, dialog.foreground);
    XDrawString(d, dialog.window, dialog.gc, dialog.layout.textX, dialog.layout.textBaseline,
                dialog.text, static_cast<int>(std::strlen(dialog.text)));

    XSetForeground(d, dialog.gc, dialog.buttonHeld ? dialog.buttonShadow : dialog.buttonFace);
    XFillRectangle(d, dialog.window, dialog.gc, b.x, b.y, b.width, b.height);
    XSetForeground(d, dialog.gc, dialog.foreground);
    XDrawRectangle(d, dialog.window, dialog.gc, b.x, b.y, b.width - 1, b.height - 1);
    const int ascent = dialog.font != nullptr ? dialog.font->ascent : 10;
    const int descent = dialog.font != nullptr ? dialog.font->descent : 3;
    const int labelX = b.x + (b.width - textWidth(dialog, "OK")) / 2;
    const int labelY = b.y + (b.height + ascent - descent) / 2;
    XDrawString(d, dialog.window, dialog.gc, labelX, labelY, "OK", 2);
    XFlush(d);
}

// Gives the dialog the keyboard focus. Without a window manager nobody else
// will; with one, the window may not be viewable yet, so a refused request
// is ignored and tried again at the next map or expose.
void takeFocus(Dialog& dialog) {
    dialog.focused = xRequestsAccepted(dialog.display, [&dialog] {
        XSetInputFocus(dialog.display, dialog.window, RevertToPointerRoot, CurrentTime);
    });
}

bool insideButton(const Dialog& dialog, int x, int y) {
    const DialogRect& b = dialog.layout.button;
    return x >= b.x && x < b.x + b.width && y >= b.y && y < b.y + b.height;
}

// Handles one event; true once the dialog is dismissed.
bool handleEvent(Dialog& dialog, const XEvent& event) {
    switch (event.type) {
    case MapNotify:
        if (!dialog.focused) takeFocus(dialog);
        return false;
    case Expose:
        if (event.xexpose.count == 0) drawDialog(dialog);
        if (!dialog.focused) takeFocus(dialog);
        return false;
    case KeyPress: {
        XKeyEvent key = event.xkey;
        const KeySym sym = XLookupKeysym(&key, 0);
        return sym == XK_Return || sym == XK_KP_Enter || sym == XK_Escape || sym == XK_space;
    }
    case ButtonPress:
        if (event.xbutton.button == Button1 && insideButton(dialog, event.xbutton.x, event.xbutton.y)) {
            dialog.buttonHeld = true;
            drawDialog(dialog);
        }
        return false;
    case ButtonRelease: {
        if (event.xbutton.button != Button1 || !dialog.buttonHeld) return false;
        dialog.buttonHeld = false;
        drawDialog(dialog);
        return insideButton(dialog, event.xbutton.x, event.xbutton.y);
    }
    case ClientMessage:
        return event.xclient.message_type == dialog.protocols &&
               static_cast<Atom>(event.xclient.data.l[0]) == dialog.deleteWindow;
    case DestroyNotify:
        dialog.destroyed = true;
        return true;
    default:
        return false;
    }
}

}  // namespace

bool runXDialog(const char* text, const char* title) {
    Display* display = XOpenDisplay(nullptr);
    if (display == nullptr) return false;
    const int screen = DefaultScreen(display);

    Dialog dialog = {};
    dialog.display = display;
    dialog.text = text;
    dialog.font = loadDialogFont(display);
    dialog.foreground = BlackPixel(display, screen);
    dialog.background = namedColour(display, "gray92", WhitePixel(display, screen));
    dialog.buttonFace = namedColour(display, "gray82", WhitePixel(display, screen));
    dialog.buttonShadow = namedColour(display, "gray66", WhitePixel(display, screen));
    const int ascent = dialog.font != nullptr ? dialog.font->ascent : 10;
    const int descent = dialog.font != nullptr ? dialog.font->descent : 3;
    dialog.layout = layoutDialog(textWidth(dialog, text), ascent, descent);

    const int x = (DisplayWidth(display, screen) - dialog.layout.width) / 2;
    const int y = (DisplayHeight(display, screen) - dialog.layout.height) / 2;
    dialog.window = XCreateSimpleWindow(display, RootWindow(display, screen), x, y,
                                        static_cast<unsigned>(dialog.layout.width),
                                        static_cast<unsigned>(dialog.layout.height), 1,
                                        dialog.foreground, dialog.background);
    setWindowProperties(dialog, title, x, y);
    XSelectInput(display, dialog.window,
                 ExposureMask | KeyPressMask | ButtonPressMask | ButtonReleaseMask |
                     StructureNotifyMask);
    dialog.gc = XCreateGC(display, dialog.window, 0, nullptr);
    if (dialog.font != nullptr) XSetFont(display, dialog.gc, dialog.font->fid);
    XMapRaised(display, dialog.window);

    XEvent event;
    do {
        XNextEvent(display, &event);
    } while (!handleEvent(dialog, event));

    XFreeGC(display, dialog.gc);
    if (dialog.font != nullptr) XFreeFont(display, dialog.font);
    if (!dialog.destroyed) XDestroyWindow(display, dialog.window);
    XCloseDisplay(display);
    return true;
}
