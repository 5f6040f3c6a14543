// Shared helpers for tests that need a real GL context (freeglut window on
// the X display in DISPLAY, Mesa's software renderer) and for probing the
// pixels it draws.
#pragma once

#include <string>
#include <vector>

#include "viewer_facts.h"

namespace testsupport {

// Opens (once per process) the viewer's window (openViewerWindow: double-
// buffered RGBA with destination alpha and depth) at width x height, the
// viewer's size unless told, and makes its context current. Returns false
// when there is no display.
bool ensureGlWindow(int width = kWindowSize, int height = kWindowSize);

// One 8-bit RGB colour.
struct Rgb {
    int r, g, b;
};

// Reads the back buffer (or the front one) at window pixel (x, y), origin at
// the bottom left as GL counts it.
Rgb readPixel(int x, int y, bool front = false);

// A probe: an expected colour at a pixel, with a name saying where it comes from.
struct Probe {
    const char* what;
    int x, y;
    Rgb expected;
};

// Runs every probe against the current buffer. Returns "" when all match within
// tolerance, otherwise one line per failure:
//   "<what>: at (x, y) expected (r, g, b), observed (r, g, b)"
// and writes the buffer to imagePath (binary PPM) when a probe failed and a
// path was given.
std::string checkProbes(const std::vector<Probe>& probes, int tolerance, bool front = false,
                        const std::string& imagePath = "");

// Same, on an RGB image already read back (rows bottom-up, width * height * 3 bytes).
std::string checkProbesInImage(const std::vector<Probe>& probes, int tolerance,
                               const std::vector<unsigned char>& rgb, int width, int height);

// Reads the whole back (or front) buffer as RGB, rows bottom-up.
std::vector<unsigned char> readImage(int width, int height, bool front = false);

// Writes an RGB image (rows bottom-up) as a binary PPM, top row first.
void writePpm(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height);

}  // namespace testsupport
