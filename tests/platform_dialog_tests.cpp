// The real error dialog on Xvfb, met as a user would: it is shown by a child
// process, found on screen by its title, and dismissed through XTest key
// presses and clicks; the child's call must then return. Every wait has a
// timeout, and a child still running at the end is killed.
// GoogleTest comes before Xlib, whose macros (None, Bool) would clash with it.
#include <gtest/gtest.h>

#include "dialog_layout.h"
#include "message_box.h"
#include "child_process.h"
#include "x_session.h"

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>
#include <X11/extensions/XTest.h>
#include <X11/keysym.h>

#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using childprocess::killChild;
using childprocess::waitForExit;
using xsession::clickAt;
using xsession::pressKey;
using xsession::propertyItems;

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

// The viewable top-level window titled "Error" that belongs to process pid,
// waited for up to timeoutMs; None when it does not appear.
Window findDialog(Display* d, pid_t pid, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        for (Window w : xsession::topLevelWindows(d, "Error")) {
            const std::vector<unsigned long> owner = propertyItems(d, w, "_NET_WM_PID", XA_CARDINAL, 32);
            if (owner.size() == 1 && owner[0] == static_cast<unsigned long>(pid) && xsession::isViewable(d, w)) {
                return w;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return None;
}

// Waits up to timeoutMs for w to hold the keyboard focus.
bool waitForFocus(Display* d, Window w, int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        Window focus = None;
        int revert = 0;
        XGetInputFocus(d, &focus, &revert);
        if (focus == w) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// Centre of the OK button of dialog w, in its window pixels.
void okButtonCentre(Display* d, Window w, int* x, int* y) {
    XWindowAttributes a;
    XGetWindowAttributes(d, w, &a);
    const DialogRect b = dialogButtonRect(a.width, a.height);
    *x = b.x + b.width / 2;
    *y = b.y + b.height / 2;
}

class RealDialog : public ::testing::Test {
protected:
    void SetUp() override {
        // Other test programs share the display, and their windows can vanish
        // while the window tree is being searched.
        xsession::tolerateXErrors();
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
    const Window w = findDialog(display, child, 10000);
    if (w == None) {
        killChild(child);
        FAIL() << "no viewable window titled Error within 10 s";
    }
    EXPECT_EQ(xsession::utf8Property(display, w, "_NET_WM_NAME"), "Error");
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

    EXPECT_TRUE(waitForFocus(display, w, 5000)) << "dialog did not take the keyboard focus";
    int status = 0;
    EXPECT_TRUE(waitpid(child, &status, WNOHANG) == 0) << "returned before it was dismissed";
    pressKey(display, XK_Return);
    EXPECT_TRUE(waitForExit(child, 5000, &status)) << "Return did not dismiss the dialog";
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
        {"window manager close", [](Display* d, Window w) { xsession::closeWindow(d, w); }},
    };
    for (const auto& dismissal : dismissals) {
        SCOPED_TRACE(dismissal.what);
        const pid_t child = startDialog();
        ASSERT_GT(child, 0);
        const Window w = findDialog(display, child, 10000);
        if (w == None || !waitForFocus(display, w, 5000)) {
            killChild(child);
            ADD_FAILURE() << "dialog did not appear with the focus";
            continue;
        }
        dismissal.act(display, w);
        int status = -1;
        EXPECT_TRUE(waitForExit(child, 5000, &status)) << "not dismissed";
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
        killChild(child);
    }
}

// Waits up to timeoutMs for window pixel (x, y) of w to be unlike rgb.
bool waitForPixelChange(Display* d, Window w, int x, int y, const int rgb[3], int timeoutMs) {
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (Clock::now() < deadline) {
        int now[3] = {0, 0, 0};
        if (xsession::windowPixel(d, w, x, y, now) && (now[0] != rgb[0] || now[1] != rgb[1] || now[2] != rgb[2])) {
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

// A click on the text, another key or another button leaves the dialog up.
// They are followed by a left press on OK, which the dialog answers by
// drawing the button held down: it handles its events in order, so by then
// it has handled the others and is still there to draw. Releasing the
// press on OK then dismisses it.
TEST_F(RealDialog, OtherInputLeavesItOpen) {
    const pid_t child = startDialog();
    ASSERT_GT(child, 0);
    const Window w = findDialog(display, child, 10000);
    if (w == None || !waitForFocus(display, w, 5000)) {
        killChild(child);
        FAIL() << "dialog did not appear with the focus";
    }
    XWindowAttributes a;
    XGetWindowAttributes(display, w, &a);
    const DialogRect b = dialogButtonRect(a.width, a.height);
    const int faceX = b.x + 2, faceY = b.y + 2;  // inside the button's border, clear of its label
    int face[3] = {0, 0, 0};
    ASSERT_TRUE(xsession::windowPixel(display, w, faceX, faceY, face));

    clickAt(display, w, 4, 4);
    pressKey(display, XK_a);
    int x = 0, y = 0;
    okButtonCentre(display, w, &x, &y);
    XTestFakeMotionEvent(display, DefaultScreen(display), 0, 0, 0);
    clickAt(display, w, x, y, 3);
    XTestFakeButtonEvent(display, 1, True, CurrentTime);
    XSync(display, False);
    const bool held = waitForPixelChange(display, w, faceX, faceY, face, 5000);
    int status = 0;
    EXPECT_TRUE(held) << "the press on OK after the other input was never drawn";
    EXPECT_EQ(waitpid(child, &status, WNOHANG), 0) << "dismissed by input that is not a dismissal";
    XTestFakeButtonEvent(display, 1, False, CurrentTime);
    XSync(display, False);
    EXPECT_TRUE(waitForExit(child, 5000, &status)) << "the release on OK did not dismiss it";
    killChild(child);
}

}  // namespace
