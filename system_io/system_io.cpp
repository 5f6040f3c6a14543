// The wrapped system calls (system_io.h).
#include "system_io.h"

#include <fcntl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>

int openWithoutWaiting(int dirFd, const char* path, int flags) {
    // O_NONBLOCK is added for the open alone; a caller that passed it itself gets the descriptor
    // back still non-blocking.
    const int fd = ::openat(dirFd, path, flags | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0 || (flags & O_NONBLOCK) != 0) return fd;
    // Clears just the one bit in the flags read back, so status flags such as O_APPEND stay set.
    const int now = ::fcntl(fd, F_GETFL);
    if (now < 0 || ::fcntl(fd, F_SETFL, now & ~O_NONBLOCK) != 0) {
        closeKeepingErrno(fd);
        return -1;
    }
    return fd;
}

int openRegularFile(int dirFd, const char* path, int flags, struct stat* st) {
    st->st_mode = 0;
    const int fd = openWithoutWaiting(dirFd, path, O_RDONLY | flags);
    if (fd < 0) return -1;
    if (::fstat(fd, st) != 0) {
        st->st_mode = 0;
        closeKeepingErrno(fd);
        return -1;
    }
    if (!S_ISREG(st->st_mode)) {
        ::close(fd);
        // Set after the close, which could itself change errno; 0 tells the caller that the open
        // worked but the file type was refused.
        errno = 0;
        return -1;
    }
    return fd;
}

bool writeAll(int fd, const void* data, std::size_t size) {
    const char* bytes = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t n = ::write(fd, bytes, size);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        // A write of nothing sets no errno and makes no progress, so it ends here as EIO instead
        // of looping forever.
        if (n == 0) {
            errno = EIO;
            return false;
        }
        bytes += n;
        size -= static_cast<std::size_t>(n);
    }
    return true;
}

bool writeAllPieces(int fd, struct iovec* iov, int count) {
    for (;;) {
        while (count > 0 && iov->iov_len == 0) ++iov, --count;
        // Empty pieces are skipped first, so a writev result of 0 below can't just mean there was
        // nothing to write.
        if (count == 0) return true;
        const ssize_t n = ::writev(fd, iov, count);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return false;
        if (n == 0) {
            errno = EIO;
            return false;
        }
        // Past the pieces written whole, and into the one written in part.
        std::size_t left = static_cast<std::size_t>(n);
        // With pieces of 4 and 6 bytes and n = 7, the first is passed, left becomes 3, and the
        // second then starts 3 bytes in with 3 to go.
        for (; left > 0 && left >= iov->iov_len; ++iov, --count) left -= iov->iov_len;
        if (left > 0) {
            iov->iov_base = static_cast<char*>(iov->iov_base) + left;
            iov->iov_len -= left;
        }
    }
}

long readAll(int fd, void* data, std::size_t size) {
    char* bytes = static_cast<char*>(data);
    std::size_t got = 0;
    while (got < size) {
        const ssize_t n = ::read(fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0) return -1;
        if (n == 0) break;
        got += static_cast<std::size_t>(n);
    }
    return static_cast<long>(got);
}

bool syncAndClose(int fd) {
    bool ok = ::fsync(fd) == 0;
    // Saved before close can overwrite it; close's own errno is reported only when fsync
    // succeeded.
    const int code = errno;
    if (::close(fd) != 0 && ok) return false;
    if (!ok) errno = code;
    return ok;
}

void closeKeepingErrno(int fd) {
    const int code = errno;
    ::close(fd);
    errno = code;
}

bool reapChild(pid_t pid, int* status) {
    while (::waitpid(pid, status, 0) < 0) {
        if (errno != EINTR) return false;
    }
    return true;
}
