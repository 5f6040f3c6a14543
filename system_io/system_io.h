// The few system calls every room wraps the same way, written once: open a
// file without waiting on it (a FIFO with no writer, a device), keep it
// only when it is a regular file, write a block or several pieces, or read
// a block, whole (retrying what a signal interrupted), fsync and close, and
// reap a child process.
// Plain functions on descriptors; the caller owns every descriptor it gets
// and closes it. Failures return false or -1 with errno set, as the calls
// they wrap do.
#pragma once

#include <sys/stat.h>
#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>

// Opens path (relative to dirFd; AT_FDCWD for the working folder) with
// flags, never waiting in the open itself: a FIFO without a writer, or
// (for writing) without a reader, fails or returns at once, and a device
// that would wait for a carrier does not. Once open, the descriptor blocks
// again as usual. O_CLOEXEC and O_NOCTTY are always added. -1 with errno
// on failure (ENXIO: a FIFO opened for writing has no reader).
int openWithoutWaiting(int dirFd, const char* path, int flags);

// Opens path for reading when it is a regular file, without waiting on it
// first. Returns the descriptor with *st filled. Otherwise -1: with errno
// of the failed open or fstat (and st->st_mode 0), or, when what is there
// opened but is not a regular file (a folder, a FIFO, a device), with
// errno 0 and st->st_mode saying what it is. flags may add O_NOFOLLOW.
int openRegularFile(int dirFd, const char* path, int flags, struct stat* st);

// Writes size bytes from data to fd, all of them, retrying after a signal
// and after a short write. False with errno when a write fails.
bool writeAll(int fd, const void* data, std::size_t size);

// The same for count pieces of memory written one after another in one
// call (writev), all of them; iov is used up as the pieces are written.
bool writeAllPieces(int fd, struct iovec* iov, int count);

// Reads into data until size bytes are there or the file ends, retrying
// after a signal. Returns the bytes read (less than size only at the end
// of the file), or -1 with errno.
long readAll(int fd, void* data, std::size_t size);

// fsyncs fd and closes it, the descriptor closed whatever happens. False
// with errno of the first call that failed.
bool syncAndClose(int fd);

// Closes fd, keeping errno as it was (for the paths that fail anyway).
void closeKeepingErrno(int fd);

// Waits for the child pid to end, retrying after a signal; *status is
// waitpid's. False with errno when it cannot be waited for.
bool reapChild(pid_t pid, int* status);
