// The snapshot command's GL-free parts: its option values and its views,
// made by the viewer's own drag arithmetic.
#include "snapshot.h"

#include "offscreen.h"
#include "option_values.h"
#include "output.h"

#include <GL/freeglut.h>

#include <cctype>
#include <cstdio>

namespace {
// The pixels of drag that turn the view once round.
constexpr int kFullTurnPixels = static_cast<int>(kFullTurnDegrees / kTurnDegreesPerPixel);

// text as a whole number in [low, high], in decimal digits with at most a
// '-' before them (a pair is written without '+').
bool parseWhole(const std::string& text, long low, long high, long* value) {
    long double read = 0;
    if (text.empty() || text[0] == '+' || !readDecimal(text, true, &read) || read < low || read > high) return false;
    *value = static_cast<long>(read);
    return true;
}

// text split at its one separator (one of separators) into two whole
// numbers in [low, high].
bool parsePair(const std::string& text, const char* separators, long low, long high, long* first, long* second) {
    const std::size_t at = text.find_first_of(separators);
    if (at == std::string::npos) return false;
    return parseWhole(text.substr(0, at), low, high, first) && parseWhole(text.substr(at + 1), low, high, second);
}
}  // namespace

std::string outputKindFor(const SnapshotOptions& options, SnapshotFormat* kind) {
    // "-", or a device, a pipe or a descriptor named as OUT (/dev/stdout,
    // /proc/self/fd/N, a FIFO): written in place, in the format --format
    // names.
    const bool toStandardOutput = options.out == kStandardOutput || isStreamOutput(options.out);
    if (options.framesAsPng) {
        *kind = SnapshotFormat::pngFrames;
        if (toStandardOutput) return "--frames-png writes a folder of frames; OUT cannot be '-' or a device";
        if (!options.format.empty()) return "--format names a picture's format; --frames-png writes PNG frames";
        return "";
    }
    std::string extension;
    const std::size_t dot = options.out.find_last_of("./");
    if (dot != std::string::npos && options.out[dot] == '.')
        for (char c : options.out.substr(dot + 1)) extension += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    if (toStandardOutput) {
        if (!options.format.empty()) extension = options.format;
        else if (extension != "gif") extension = "png";
    } else {
        if (!options.format.empty())
            return "--format is for OUT '-' (standard output) or a device; a file's extension gives its format";
        if (extension != "png" && extension != "gif")
            return "'" + options.out + "' " +
                   (extension.empty() ? "has no extension" : "ends in ." + extension) +
                   ": snapshot writes .png and .gif pictures (a turntable: .gif), or '-' for standard output";
    }
    *kind = extension == "gif" ? SnapshotFormat::gif : SnapshotFormat::png;
    if (options.turntableFrames > 0 && *kind == SnapshotFormat::png)
        return std::string("a turntable is an animated GIF: ") +
               (toStandardOutput ? "add --format gif" : "name OUT with .gif") +
               ", or add --frames-png for a folder of PNG frames";
    return "";
}

bool namesModelFile(const std::string& path) {
    const size_t slash = path.find_last_of('/');
    const std::string last = slash == std::string::npos ? path : path.substr(slash + 1);
    const size_t dot = last.find_last_of('.');
    return dot != std::string::npos && dot > 0 && dot + 1 < last.size();
}

bool parseSize(const std::string& text, int* width, int* height) {
    long w = 0, h = 0;
    if (!parsePair(text, "xX", 1, kOffscreenMaxSize, &w, &h)) return false;
    *width = static_cast<int>(w);
    *height = static_cast<int>(h);
    return true;
}

bool parseTurn(const std::string& text, int* dx, int* dy) {
    // Far beyond any screen, and small enough that every sum stays exact.
    constexpr long kLimit = 1000000;
    long x = 0, y = 0;
    if (!parsePair(text, ",", -kLimit, kLimit, &x, &y)) return false;
    *dx = static_cast<int>(x);
    *dy = static_cast<int>(y);
    return true;
}

ViewState snapshotView(int turnX, int turnY, int zoom) {
    ViewState view;
    applyMouseButton(view, GLUT_LEFT_BUTTON, GLUT_DOWN, 0, 0);
    applyMouseDrag(view, turnX, turnY);
    applyMouseButton(view, GLUT_RIGHT_BUTTON, GLUT_DOWN, 0, 0);
    applyMouseDrag(view, 0, zoom);
    return view;
}

ViewState turntableView(const ViewState& start, int frame, int frameCount) {
    ViewState view = start;
    // Rounded to the nearest pixel, halves away from zero.
    const long pixels = (2L * kFullTurnPixels * frame + frameCount) / (2L * frameCount);
    applyMouseButton(view, GLUT_LEFT_BUTTON, GLUT_DOWN, 0, 0);
    applyMouseDrag(view, static_cast<int>(pixels), 0);
    return view;
}

int turntableDelayCentiseconds(int delayMs, int frameCount) {
    constexpr int kShortest = 2;
    const int centiseconds = delayMs < 0 ? kFullTurnPixels / frameCount : (delayMs + 5) / 10;
    return centiseconds < kShortest ? kShortest : centiseconds;
}

std::string frameFileName(int frame) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%03d.png", frame);
    return name;
}
