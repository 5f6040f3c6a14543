/*
 * Opens one GL window per process and compares pixels drawn in it with expected colours.
 * ensureGlWindow must succeed before readPixel, readImage or checkProbes, which read from the
 * current context; checkProbesInImage works on bytes already read and needs no context. Both
 * checks collect one observed colour per probe and pass them to describeMisses, whose empty string
 * means every probe matched. Coordinates and image rows start at the bottom, as GL has them.
 */
#include "gl_support.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <dlfcn.h>

#include <cstdio>
#include <cstdlib>
#include <sstream>

#include "viewer_window.h"

namespace testsupport {

namespace {
// The test window, opened once per process.
int windowId = 0;
void displayNothing() {}

// Keeps Mesa's software driver mapped until the process ends. GLX unloads it
// when the display closes at exit, before the leak checker runs, and the
// driver's own allocations would then show up as leaks from an unknown
// module that no suppression can name.
void pinSoftwareDriver() {
    const char* const candidates[] = {
        "/usr/lib/x86_64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib/aarch64-linux-gnu/dri/swrast_dri.so",
        "/usr/lib/dri/swrast_dri.so",
    };
    for (const char* path : candidates) {
        // The handle is dropped because RTLD_NODELETE alone keeps the library mapped. The first
        // path that loads ends the search, and finding none is not an error.
        if (dlopen(path, RTLD_NOW | RTLD_NODELETE) != nullptr) return;
    }
}
}  // namespace

bool ensureGlWindow(int width, int height) {
    // Later calls only make the window current again; their width and height are ignored.
    if (windowId != 0) {
        glutSetWindow(windowId);
        return true;
    }
    const char* display = std::getenv("DISPLAY");
    // Tested before glutInit, which ends the whole process when it cannot open a display.
    if (display == nullptr || display[0] == '\0') return false;
    pinSoftwareDriver();
    int argc = 1;
    char name[] = "velunda-test";
    char* argv[] = {name, nullptr};
    glutInit(&argc, argv);
    glutSetOption(GLUT_ACTION_ON_WINDOW_CLOSE, GLUT_ACTION_CONTINUE_EXECUTION);
    windowId = openViewerWindow("velunda-test", width, height);
    glutDisplayFunc(displayNothing);
    return windowId != 0;
}

Rgb readPixel(int x, int y, bool front) {
    unsigned char p[4] = {0, 0, 0, 0};
    glReadBuffer(front ? GL_FRONT : GL_BACK);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(x, y, 1, 1, GL_RGBA, GL_UNSIGNED_BYTE, p);
    return {p[0], p[1], p[2]};
}

std::vector<unsigned char> readImage(int width, int height, bool front) {
    std::vector<unsigned char> rgb(static_cast<size_t>(width) * height * 3);
    glReadBuffer(front ? GL_FRONT : GL_BACK);
    // Rows must be packed without padding to fit the vector: at width 3 a row is 9 bytes, but the
    // default alignment of 4 would make it 12.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, width, height, GL_RGB, GL_UNSIGNED_BYTE, rgb.data());
    return rgb;
}

void writePpm(const std::string& path, const std::vector<unsigned char>& rgb, int width, int height) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fprintf(f, "P6\n%d %d\n255\n", width, height);
    // PPM stores the top row first, GL the bottom one, so rows are written in reverse.
    for (int row = height - 1; row >= 0; --row) {
        std::fwrite(rgb.data() + static_cast<size_t>(row) * width * 3, 1, static_cast<size_t>(width) * 3, f);
    }
    std::fclose(f);
}

static bool near(int a, int b, int tolerance) { return std::abs(a - b) <= tolerance; }

// Pairs observed[i] with probes[i], so both vectors must have the same length and order.
static std::string describeMisses(const std::vector<Probe>& probes, int tolerance,
                                  const std::vector<Rgb>& observed) {
    std::ostringstream out;
    for (size_t i = 0; i < probes.size(); ++i) {
        const Probe& p = probes[i];
        const Rgb& o = observed[i];
        if (near(o.r, p.expected.r, tolerance) && near(o.g, p.expected.g, tolerance) &&
            near(o.b, p.expected.b, tolerance)) {
            continue;
        }
        out << p.what << ": at (" << p.x << ", " << p.y << ") expected (" << p.expected.r << ", "
            << p.expected.g << ", " << p.expected.b << "), observed (" << o.r << ", " << o.g << ", "
            << o.b << ")\n";
    }
    return out.str();
}

std::string checkProbes(const std::vector<Probe>& probes, int tolerance, bool front,
                        const std::string& imagePath) {
    std::vector<Rgb> observed;
    for (const Probe& p : probes) observed.push_back(readPixel(p.x, p.y, front));
    std::string misses = describeMisses(probes, tolerance, observed);
    if (!misses.empty() && !imagePath.empty()) {
        GLint viewport[4] = {0, 0, 0, 0};
        glGetIntegerv(GL_VIEWPORT, viewport);
        writePpm(imagePath, readImage(viewport[2], viewport[3], front), viewport[2], viewport[3]);
    }
    return misses;
}

std::string checkProbesInImage(const std::vector<Probe>& probes, int tolerance,
                               const std::vector<unsigned char>& rgb, int width, int height) {
    std::vector<Rgb> observed;
    for (const Probe& p : probes) {
        if (p.x < 0 || p.y < 0 || p.x >= width || p.y >= height) {
            // Keeps observed in step with probes; the impossible colour shows in the message that
            // the probe lay outside the image.
            observed.push_back({-1, -1, -1});
            continue;
        }
        // For x = 2, y = 1 and width 4 the offset is (1 * 4 + 2) * 3 = 18.
        const unsigned char* px = rgb.data() + (static_cast<size_t>(p.y) * width + p.x) * 3;
        observed.push_back({px[0], px[1], px[2]});
    }
    return describeMisses(probes, tolerance, observed);
}

}  // namespace testsupport
