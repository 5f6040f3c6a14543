// The snapshot's drawing in a child process of its own: the child opens the
// offscreen context, reads the viewer's files and draws the views it is
// asked for, sending each picture back through a pipe, while this process
// keeps OUT and writes it. A GL driver that crashes or runs out of memory
// (Mesa under a tight `ulimit -v`) then ends the child, not the snapshot,
// which says so in one line and cleans up as after any other failure.
// The child's standard error is a pipe of this process's, passed on to its
// own in whole lines while it waits for the child: the child's own lines
// (the boxes' text, the reasons for a file that failed) in order, the
// driver's too, except the last words of a child that crashed or stalled
// (glibc's "double free or corruption", say): the one line stands for
// them. The caller owns the DrawingChild; finishDrawing releases what it
// holds.
#pragma once

#include "picture.h"
#include "snapshot.h"
#include "viewer_files.h"

#include <sys/types.h>

#include <cstddef>
#include <filesystem>
#include <functional>
#include <string>

// A drawing child: its process, the read ends of its pipe and of its
// standard error, and what it wrote there that is not passed on yet.
struct DrawingChild {
    pid_t pid = -1;
    int fd = -1;
    int errorFd = -1;
    std::string heldErrors;
    size_t heldLooked = 0;       // how far heldErrors is looked at: whole lines, none of them its own
    bool passedMidLine = false;  // what was passed on ends inside a line
    bool stalled = false;        // it was ended for making no progress
};

// Draws frame k into picture, in the child, its context current and the
// viewer's files read.
using FrameDrawer = std::function<void(int frame, Picture* picture)>;

// Starts the child on the folder dir (absolute) with options (size,
// background, quiet) to draw frameCount frames, each with draw; a file it
// cannot read whole is explained with explainFailures (loadViewerFiles).
// The child ends with this process, however this process ends. False, with
// *error, when it cannot be started.
bool startDrawing(const std::filesystem::path& dir, const SnapshotOptions& options, ExplainFailures explainFailures,
                  int frameCount, const FrameDrawer& draw, DrawingChild* child, std::string* error);

// A child that sends nothing and takes no processor time for
// kDrawingStallSeconds is stuck (Mesa's threads can wait on one another for
// ever once the memory runs out) and is ended: finishDrawing says so.
constexpr int kDrawingStallSeconds = 15;

// Waits for the child's word on the files: true with *allLoaded when it
// read them (its reasons for a file that failed are on standard error by
// the time finishDrawing returns, ahead of anything this process says
// then); false when it could not start drawing, with *error saying why
// (empty when the child ended without a word: finishDrawing says how).
bool receiveLoaded(DrawingChild* child, bool* allLoaded, std::string* error);

// Receives the next drawn frame; false, as receiveLoaded, when none came.
bool receivePicture(DrawingChild* child, Picture* picture, std::string* error);

// Waits for the child to end, ending it first when this process gave up on
// it (given up: OUT failed, say), and passes on the rest of its standard
// error. False when it crashed or failed without a word: *error is then
// "the GL driver failed: drawing ended by signal 11 (Segmentation fault)",
// "... drawing made no progress for 15 s" or the like, and what the child
// wrote after its last own line is dropped, unless the user asked the
// driver to talk (kDriverDebugVariables): then it is passed on too.
bool finishDrawing(DrawingChild* child, bool givenUp, std::string* error);

// The variables with which a user asks the GL driver for its messages (any
// of them set and not empty).
constexpr const char* kDriverDebugVariables[] = {"MESA_DEBUG", "LIBGL_DEBUG", "EGL_LOG_LEVEL"};
