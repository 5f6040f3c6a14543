// The run's temporaries: every file and folder a tool makes on the way to
// an output (a file or folder staged beside its target, a parent folder it
// had to create) is registered here when it is made, and forgotten once it
// is in place or gone. One clean-up removes whatever is still registered:
// after a failed job, an exception, or SIGINT, SIGTERM or SIGHUP, after
// which the tool ends by that same signal (status 130, 143, 129).
//
// The table is fixed in size and its clean-up only makes system calls, so
// that a signal handler may run it at any moment.
#pragma once

#include <csignal>
#include <string>

// The signals that end the tool through the clean-up: the keyboard's
// (Ctrl-C, Ctrl-\\), kill's usual ones, the user's two, an alarm, the
// CPU-time and file-size limits and a closed pipe. SIGPIPE and SIGXFSZ
// that the kernel raises for the tool's own write are not endings: the
// write then fails (EPIPE, EFBIG) and is reported as a failed write.
constexpr int kEndingSignals[] = {SIGINT,  SIGTERM, SIGHUP,  SIGQUIT, SIGUSR1,
                                  SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ};

enum class TemporaryKind {
    File,           // removed
    StagedFolder,   // removed with all it holds (all of it the tool's own)
    CreatedFolder,  // removed only while it is empty
};

// Registers name in the folder dirFd (duplicated: the caller keeps its
// own). Returns the handle for forgetTemporary, or -1 when it could not be
// registered (the table is full or no descriptor is left); the caller then
// removes what it made and fails.
int registerTemporary(int dirFd, const std::string& name, TemporaryKind kind);

// The temporary is in place or already removed; it is left alone from now on.
void forgetTemporary(int handle);

// Removes every registered temporary: the files and staged folders, then
// the created folders, newest first. Safe in a signal handler.
void removeTemporaries();

// Installs the handlers that remove the temporaries on each ending signal
// and then end the tool by that signal.
void removeTemporariesOnSignals();

// Between holdEndingSignals and releaseEndingSignals an ending signal waits
// (and is acted on at the release), so that a swap and the bookkeeping
// that goes with it are never cut in half. Calls nest.
void holdEndingSignals();
void releaseEndingSignals();

// Removes name in dirFd and, when it is a folder, everything in it, with
// system calls only (safe in a signal handler). True when it is gone.
bool removeTree(int dirFd, const char* name);
