// velunda-tool snapshot: the frame the viewer would draw from a folder of
// its files, rendered offscreen and written as PNG, or a turntable of such
// frames as an animated GIF or a folder of PNGs. The start-up, the frame,
// the projection and the view arithmetic are the viewer's own (the viewer library);
// the job is snapshot_run.h's and the command line snapshot_command.cpp's.
// The options, their parsers and the view helpers here are GL-free.
#pragma once

#include "viewer.h"

#include <string>
#include <vector>

// What the command line asks for.
struct SnapshotOptions {
    std::string dir;  // the folder the viewer would be started in
    std::string out;  // the PNG, the GIF, or the folder of PNG frames
    int width = kWindowSize;  // the viewer's window size
    int height = kWindowSize;
    int turnX = 0;  // a left-button drag, pointer pixels right and down
    int turnY = 0;
    int zoom = 0;           // a right-button drag, pointer pixels down
    int turntableFrames = 0;  // 0: one picture
    bool framesAsPng = false;  // turntable frames as OUT/frame-NNN.png
    bool force = false;        // replace a non-empty frames folder
    int delayMs = -1;          // per GIF frame; -1: a turn in 3.6 s
    std::string format;        // for OUT "-": "png" (when empty) or "gif"
    std::string background;    // "#rrggbb"; empty: the viewer's clear colour
    bool quiet = false;        // leave out the error boxes' text
    // The model options given (--preset tiger, --up z, ...), as typed, for
    // the import of a model file named as DIR.
    std::vector<std::string> importOptions;
};

// Whether a path that is not there names a model file rather than a
// folder: its last part has an extension ("duck.dae", not "~/fur" or "a.b/").
bool namesModelFile(const std::string& path);

// What OUT is written as.
enum class SnapshotFormat { png, gif, pngFrames };

// OUT "-": the picture goes to standard output.
constexpr const char* kStandardOutput = "-";

// The kind of output the options ask for: a folder of PNG frames with
// --frames-png, else a picture by OUT's extension (.png or .gif, in any
// case), or by --format (png unless it says gif) when OUT is "-" or names a
// device or pipe that is there. A turntable needs a GIF (or
// --frames-png). Empty when the options agree, else the one line that says
// what is wrong and what to do.
std::string outputKindFor(const SnapshotOptions& options, SnapshotFormat* kind);

constexpr int kSnapshotMaxFrames = 360;

// "WxH" with both whole numbers from 1 to kOffscreenMaxSize; false otherwise.
bool parseSize(const std::string& text, int* width, int* height);
// "DX,DY": two whole numbers (signed) separated by a comma; false otherwise.
bool parseTurn(const std::string& text, int* dx, int* dy);

// The view after the viewer's start-up and a left-button drag by (turnX,
// turnY) pixels, then a right-button drag by zoom pixels down, both through
// the viewer's own drag arithmetic.
ViewState snapshotView(int turnX, int turnY, int zoom);
// Frame `frame` of a turntable of frameCount frames from the view start: a
// further left-button drag to the right by round(360 * frame / frameCount)
// pixels, that is whole degrees about the object's vertical axis.
ViewState turntableView(const ViewState& start, int frame, int frameCount);
// GIF delay per frame in hundredths of a second: delayMs rounded (at least
// 2, the shortest that browsers honour), or, when delayMs < 0, one degree
// of turn per hundredth (a turn in 3.6 s).
int turntableDelayCentiseconds(int delayMs, int frameCount);
// Name of frame `frame` in a folder of PNG frames: "frame-007.png".
std::string frameFileName(int frame);
