// The real error dialog on Xvfb, met as a user would: it is shown by a child
// process, found on screen by its title, and dismissed through XTest key
// presses and clicks; the child's call must then return. Every wait has a
// timeout, and a child still running at the end is killed.
// GoogleTest comes before Xlib, whose macros (None, Bool) would clash with it.
#include <gtest/gtest.h>

#include "platform/dialog_layout.h"
#include "platform/message_box.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sys/prctl.h>

#include <chrono>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

// Starts a child that shows the box and exits 0 once the call has returned.
pid_t startDialog() {
    const pid_t pid = fork();
    if (pid == 0) {
        // Never outlive the test: an orphaned dialog would hold the test's
        // output pipe open and keep the whole run waiting.
        prctl(PR_SET_PDEATHSIG, SIGKILL);
        showMessageBox("Could not load bmp file.", "Error");
        _exit(0);
    }
    return pid;
}

// Waits up to seconds for the child to end; true with its status when it did.
bool waitForExit(pid_t pid, double seconds, int* status) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void killChild(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

// A window property as raw items, empty when absent.
std::vector<unsigned long> propertyItems(Display* d, Window w, const char* name, Atom type,
                                         int format) {
    Atom actualType = None;
    int actualFormat = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    std::vector<unsigned long> items;
    if (XGetWindowProperty(d, w, XInternAtom(d, name, False), 0, 1024, False, type, &actualType,
                           &actualFormat, &count, &after, &data) == Success &&
        actualType == type && actualFormat == format && data != nullptr) {
        for (unsigned long i = 0; i < count; ++i) {
            items.push_back(format == 32 ? reinterpret_cast<unsigned long*>(data)[i] : data[i]);
        }
    }
    if (data != nullptr) XFree(data);
    return items;
}

std::string utf8Property(Display* d, Window w, const char* name) {
    std::string s;
    for (unsigned long c : propertyItems(d, w, name, XInternAtom(d, "UTF8_STRING", False), 8)) {
        s.push_back(static_cast<char>(c));
    }
    return s;
}

// The viewable top-level window titled "Error" that belongs to process pid,
// waited for up to seconds; None when it does not appear.
Window findDialog(Display* d, pid_t pid, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        Window root = 0, parent = 0, *children = nullptr;
        unsigned int count = 0;
        Window found = None;
        if (XQueryTree(d, DefaultRootWindow(d), &root, &parent, &children, &count)) {
            for (unsigned int i = 0; i < count && found == None; ++i) {
                char* title = nullptr;
                XWindowAttributes attributes;
                const bool named = XFetchName(d, children[i], &title) && std::string(title) == "Error";
                if (title != nullptr) XFree(title);
                const std::vector<unsigned long> owner =
                    propertyItems(d, children[i], "_NET_WM_PID", XA_CARDINAL, 32);
                if (named && owner.size() == 1 && owner[0] == static_cast<unsigned long>(pid) &&
                    XGetWindowAttributes(d, children[i], &attributes) &&
                    attributes.map_state == IsViewable) {
                    found = children[i];
                }
            }
            if (children != nullptr) XFree(children);
        }
        if (found != None) return found;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return None;
}

bool waitForFocus(Display* d, Window w, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    while (Clock::now() < deadline) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        if (focus == w) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

void pressKey(Display* d, KeySym sym) {
    const KeyCode code = XKeysymToKeycode(d, sym);
    XTestFakeKeyEvent(d, code, True, 0);
    XTestFakeKeyEvent(d, code, False, 0);
    XFlush(d);
}

// Clicks button 1 at window pixel (x, y) of w.
void clickAt(Display* d, Window w, int x, int y) {
    int rootX = 0, rootY = 0;
    Window child = None;
    XTranslateCoordinates(d, w, DefaultRootWindow(d), x, y, &rootX, &rootY, &child);
    XTestFakeMotionEvent(d, DefaultScreen(d), rootX, rootY, 0);
    XTestFakeButtonEvent(d, 1, True, 0);
    XTestFakeButtonEvent(d, 1, False, 0);
    XFlush(d);
}

// Centre of the OK button of dialog w, in its window pixels.
void okButtonCentre(Display* d, Window w, int* x, int* y) {
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    const DialogRect b = dialogButtonRect(a.width, a.height);
    *x = b.x + b.width / 2;
    *y = b.y + b.height / 2;
}

void sendClose(Display* d, Window w) {
    XEvent e = {};
    e.xclient.type = ClientMessage;
    e.xclient.window = w;
    e.xclient.message_type = XInternAtom(d, "WM_PROTOCOLS", False);
    e.xclient.format = 32;
    e.xclient.data.l[0] = static_cast<long>(XInternAtom(d, "WM_DELETE_WINDOW", False));
    e.xclient.data.l[1] = CurrentTime;
    XSendEvent(d, w, False, NoEventMask, &e);
    XFlush(d);
}

// Other test programs share the display, and their windows can vanish while
// the window tree is being searched: such an error is ignored rather than
// ending the test (Xlib's default handler exits the process).
int ignoreXError(Display*, XErrorEvent*) { return 0; }

class RealDialog : public ::testing::Test {
protected:
    void SetUp() override {
        XSetErrorHandler(ignoreXError);
        display = XOpenDisplay(nullptr);
        ASSERT_NE(display, nullptr) << "no X display";
        int event = 0, error = 0, major = 0, minor = 0;
        ASSERT_TRUE(XTestQueryExtension(display, &event, &error, &major, &minor));
    }
    void TearDown() override {
        if (display != nullptr) XCloseDisplay(display);
    }
    Display* display = nullptr;
};

TEST_F(RealDialog, AppearsAsATitledCentredDialogWithTheFocus) {
    const pid_t child = startDialog();
    ASSERT_GT(child, 0);
    const Window w = findDialog(display, child, 10);
    if (w == None) {
        killChild(child);
        FAIL() << "no viewable window titled Error within 10 s";
    }
    EXPECT_EQ(utf8Property(display, w, "_NET_WM_NAME"), "Error");
    const Atom dialogType = XInternAtom(display, "_NET_WM_WINDOW_TYPE_DIALOG", False);
    const std::vector<unsigned long> types =
        propertyItems(display, w, "_NET_WM_WINDOW_TYPE", XA_ATOM, 32);
    EXPECT_EQ(types, std::vector<unsigned long>{dialogType});
    XWMHints* hints = XGetWMHints(display, w);
    ASSERT_NE(hints, nullptr);
    EXPECT_TRUE((hints->flags & InputHint) && hints->input) << "asks for keyboard input";
    XFree(hints);

    XWindowAttributes a;
    XGetWindowAttributes(display, w, &a);
    const int screenWidth = DisplayWidth(display, DefaultScreen(display));
    const int screenHeight = DisplayHeight(display, DefaultScreen(display));
    EXPECT_NEAR(a.x, (screenWidth - a.width) / 2, 2) << "centred horizontally";
    EXPECT_NEAR(a.y, (screenHeight - a.height) / 2, 2) << "centred vertically";
    const DialogRect b = dialogButtonRect(a.width, a.height);
    EXPECT_TRUE(b.x >= 0 && b.y >= 0 && b.x + b.width <= a.width && b.y + b.height <= a.height)
        << "OK button inside the window";

    EXPECT_TRUE(waitForFocus(display, w, 5)) << "dialog did not take the keyboard focus";
    int status = 0;
    EXPECT_TRUE(waitpid(child, &status, WNOHANG) == 0) << "returned before it was dismissed";
    pressKey(display, XK_Return);
    EXPECT_TRUE(waitForExit(child, 5, &status)) << "Return did not dismiss the dialog";
    killChild(child);
}

// Each way a user closes the dialog; the child's call must return and exit 0.
TEST_F(RealDialog, EachDismissalReturns) {
    const struct {
        const char* what;
        std::function<void(Display*, Window)> act;
    } dismissals[] = {
        {"Return", [](Display* d, Window) { pressKey(d, XK_Return); }},
        {"keypad Enter", [](Display* d, Window) { pressKey(d, XK_KP_Enter); }},
        {"Escape", [](Display* d, Window) { pressKey(d, XK_Escape); }},
        {"space", [](Display* d, Window) { pressKey(d, XK_space); }},
        {"click on OK",
         [](Display* d, Window w) {
             int x = 0, y = 0;
             okButtonCentre(d, w, &x, &y);
             clickAt(d, w, x, y);
         }},
        {"window manager close", [](Display* d, Window w) { sendClose(d, w); }},
    };
    for (const auto& dismissal : dismissals) {
        SCOPED_TRACE(dismissal.what);
        const pid_t child = startDialog();
        ASSERT_GT(child, 0);
        const Window w = findDialog(display, child, 10);
        if (w == None || !waitForFocus(display, w, 5)) {
            killChild(child);
            ADD_FAILURE() << "dialog did not appear with the focus";
            continue;
        }
        dismissal.act(display, w);
        int status = -1;
        EXPECT_TRUE(waitForExit(child, 5, &status)) << "not dismissed";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        killChild(child);
    }
}

// A click on the text, another key or another button leaves the dialog up.
TEST_F(RealDialog, OtherInputLeavesItOpen) {
    const pid_t child = startDialog();
    ASSERT_GT(child, 0);
    const Window w = findDialog(display, child, 10);
    if (w == None || !waitForFocus(display, w, 5)) {
        killChild(child);
        FAIL() << "dialog did not appear with the focus";
    }
    clickAt(display, w, 4, 4);
    pressKey(display, XK_a);
    int x = 0, y = 0;
    okButtonCentre(display, w, &x, &y);
    XTestFakeMotionEvent(display, DefaultScreen(display), 0, 0, 0);
    int rootX = 0, rootY = 0;
    Window unused = None;
    XTranslateCoordinates(display, w, DefaultRootWindow(display), x, y, &rootX, &rootY, &unused);
    XTestFakeMotionEvent(display, DefaultScreen(display), rootX, rootY, 0);
    XTestFakeButtonEvent(display, 3, True, 0);
    XTestFakeButtonEvent(display, 3, False, 0);
    XFlush(display);
    int status = 0;
    EXPECT_FALSE(waitForExit(child, 0.5, &status)) << "dismissed by input that is not a dismissal";
    pressKey(display, XK_Return);
    EXPECT_TRUE(waitForExit(child, 5, &status));
    killChild(child);
}

}  // namespace
