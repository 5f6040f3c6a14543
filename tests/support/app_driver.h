// Drives the built velunda executable as a user would: starts it in a folder
// of assets on the test run's X display, finds its window through Xlib,
// reads the window back and sends it real pointer and key events (XTest).
// Every wait has a timeout; the caller stops each viewer it starts.
#pragma once

#include "gl_support.h"
#include "x_session.h"

#include <sys/types.h>

#include <string>
#include <vector>

namespace appdriver {

using xsession::Display;
using xsession::Window;
using xsession::topLevelWindows;

// The executable under test: $VELUNDA_EXE when set, else the one this
// test program was built with.
std::string viewerPath();

// A running viewer; its standard error goes to stderrPath.
struct Viewer {
    pid_t pid = -1;
    std::string stderrPath;
};

// Starts the viewer with workDir as its working directory and this
// process's environment, each "NAME=value" of extraEnv set over it.
Viewer startViewer(const std::string& workDir, const std::vector<std::string>& extraEnv = {});
// Starts any program (velunda-tool view, say) the same way, with args; its
// standard error goes to workDir/program-stderr.txt, its standard output
// to workDir/program-stdout.txt.
Viewer startProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& workDir,
                    const std::vector<std::string>& extraEnv = {});
// Kills the viewer if it still runs, reaps it and copies its standard error
// into this test's own.
void stopViewer(Viewer& viewer);

// How a viewer run that was expected to end, ended.
struct ExitResult {
    bool exited = false;  // false: still running at the timeout, then killed
    int exitCode = -1;    // exit status, or 128 + signal number
    std::string stderrText;
    std::string stdoutText;  // runProgramToExit only
    long peakKilobytes = -1;  // its peak resident memory (ru_maxrss), when it exited
};
// Runs the viewer in workDir with DISPLAY set to display, or unset when
// display is null, and waits up to timeoutMs for it to end.
ExitResult runViewerToExit(const std::string& workDir, const char* display, int timeoutMs);
// The same for any program and its arguments (velunda-tool, say), its
// standard error kept in errPath and its standard output in errPath with
// ".stdout" added.
ExitResult runProgramToExit(const std::string& program, const std::vector<std::string>& args,
                            const std::string& workDir, const std::string& errPath, const char* display,
                            int timeoutMs);

// Opens the display named by DISPLAY; X errors are ignored, not fatal
// (windows the tests look at may close while they look).
Display* openDisplay();
void closeDisplay(Display* dpy);

// Asks the X server to resize the window, as a user dragging its border would.
void resizeWindow(Display* dpy, Window w, int width, int height);

// Waits until a viewable top-level window titled title exists and returns
// it, or 0 after timeoutMs. A window titled "Error" (the bitmap error box)
// ends the wait at once: it is dismissed with Return and *errorBox is set.
Window waitForWindow(Display* dpy, const char* title, int timeoutMs, bool* errorBox);

// Dismisses every viewable top-level window titled "Error" (the bitmap
// error box) with Return; returns whether there was one.
bool dismissErrorBoxes(Display* dpy);

// Position of the window's inside on the screen, and its size.
struct Geometry {
    int x, y, width, height;
};
Geometry windowGeometry(Display* dpy, Window w);

// A window's picture, RGB, rows bottom-up like glReadPixels.
struct Image {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
    bool operator==(const Image& o) const { return width == o.width && height == o.height && rgb == o.rgb; }
};
Image grabWindow(Display* dpy, Window w);
// Whether pixel (x, y) from the bottom left, as in Image, is within
// tolerance of colour in every channel; false when it cannot be read.
bool showsColourAt(Display* dpy, Window w, int x, int y, testsupport::Rgb colour, int tolerance);
// Waits until two reads 150 ms apart agree and the pixel at (2, 2) from
// the bottom left is near colour (the viewer has painted), or timeoutMs.
Image waitForPicture(Display* dpy, Window w, testsupport::Rgb corner, int timeoutMs);
// Waits until the picture differs from before and is then stable, or timeoutMs.
Image waitForChange(Display* dpy, Window w, const Image& before, int timeoutMs);

// Pointer and keys through XTest; positions are window pixels from the
// window's top-left corner. Buttons are X buttons (1 left, 2 middle, 3 right).
void movePointer(Display* dpy, Window w, int x, int y);
void drag(Display* dpy, Window w, unsigned button, int x0, int y0, int x1, int y1);
void click(Display* dpy, Window w, unsigned button, int x, int y);
void tapKey(Display* dpy, unsigned long keysym);

// Writes an image as a binary PPM next to the test, for a failed probe.
void saveImage(const Image& image, const std::string& name);

}  // namespace appdriver
