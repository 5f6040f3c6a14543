// Reading a model in a child process, under a budget of memory and time,
// so that a reader that runs out of memory, crashes or hangs on a hostile
// file costs only the child. The scene comes back through scene_mesh.h.
#pragma once

#include <chrono>
#include <cstdint>
#include <string>

#include "scene_reader.h"

// What reading one model in a child process may cost before it is given
// up: memory in proportion to the files read (the model's and those it
// names, counted as they are opened), but never more than half the memory
// the machine has free when the read starts (nor more than the user's own
// limit, ulimit -v), and time in proportion to the model file. A file the
// model names (a material library, a buffer) is read up to
// mostNamedFileBytes.
struct ReadBudget {
    uint64_t bytesPerFileByte = 64;
    uint64_t baseBytes = uint64_t(256) << 20;
    double baseSeconds = 60;
    double secondsPerMegabyte = 1;
    uint64_t mostNamedFileBytes = uint64_t(1) << 30;
};

// A read running in a child process, from startReadInChild until
// finishReadInChild.
struct ReadInChild {
    int pid = -1;          // the child's process id
    int fd = -1;           // the pipe the child answers on
    int sceneFd = -1;      // the memory file the child writes the scene into
    int backFd = -1;       // the pipe this process answers the child on
    double seconds = 0;    // the time budget
    double memoryBytes = 0;  // the memory budget for the model file alone
    double machineBytes = 0; // half the memory free when the read started: the budget's most
    ReadBudget budget;
    std::chrono::steady_clock::time_point answered{};  // when the child began its answer
};

// Starts read in a child process (forked) under the budget, for a model
// file of modelBytes bytes; false with *error when no child can be
// started. Forks: call it while this process runs one thread only, since a
// lock another thread holds at the fork stays locked in the child. While
// the child reads, a thread of this process faults in heap for what the
// child will hand over, and this process's heap keeps what it frees from
// then on (as for a process that ends after the import).
using SceneRead = bool (*)(void* context, SceneMesh* scene, std::string* error);
bool startReadInChild(SceneRead read, void* context, uint64_t modelBytes, const ReadBudget& budget,
                      ReadInChild* child, std::string* error);
// Waits for the child (no longer than its time budget) and takes the scene
// it read, handed over through scene_mesh.h (its large lists copied out
// of the child's memory where that is allowed). A reader that runs out of
// its memory, crashes or runs out of time costs only the child: false,
// with *error "the file claims more than it holds ...", "is too large to
// read on this machine ...", "is too large to read within
// your memory limit ...", "the reader crashed on this file ...", "the
// reader took more than N s ..." or, for a scene handed over that cannot be
// taken (short, out of range, too large), "the reader read this file, but
// the scene it handed over was refused ...".
// read's own failure comes back as its *error.
bool finishReadInChild(ReadInChild* child, SceneMesh* scene, std::string* error);

// readScene, started in a child process: what import reads models with.
// The model's own faults (missing, a folder, a FIFO) are found here, before
// a child is started.
bool startSceneReadInChild(const std::string& path, const ReadBudget& budget, ReadInChild* child,
                           std::string* error, uint64_t maxElements = kMaxElements,
                           void (*progress)(double fraction) = nullptr, bool withNormals = true,
                           bool withColours = false);
