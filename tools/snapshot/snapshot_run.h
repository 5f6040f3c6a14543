// velunda-tool snapshot's job, the command line aside: OUT resolved,
// checked and held before anything is read or drawn (the folder read is
// never replaced, nor any folder above it); the viewer's files read from
// DIR, or from a temporary folder that a model file in its place is
// imported into first (as velunda-tool import does by default) and that is
// removed afterwards; the frame or the turntable drawn offscreen and OUT
// written whole. What goes wrong is said in "velunda-tool snapshot: ..."
// lines on standard error.
#pragma once

#include "snapshot.h"

// Does the job options ask for, OUT written as kind. The exit status:
// kExitDone, kExitFailed when nothing could be written, kExitLoadFailed when
// OUT is written but a file failed to load.
int runSnapshot(const SnapshotOptions& options, SnapshotFormat kind);
