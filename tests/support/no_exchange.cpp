// Loaded into velunda-tool with LD_PRELOAD, it makes the file system look
// like one without atomic exchange (FUSE, NFS, some overlays): renameat2
// with RENAME_EXCHANGE or RENAME_NOREPLACE fails with EINVAL. Each plain
// rename and hard link of a tool's temporary or put-aside name (".tmp-",
// ".old") is first written as a line to $VELUNDA_RENAME_LOG ("rename FROM
// TO", "link FROM TO"), and then waits $VELUNDA_RENAME_PAUSE_MS, so a test
// can act (kill the tool, write a file of the user's) at each step.
#include <errno.h>
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

namespace {
bool isToolsName(const char* name) {
    return name != nullptr && (strstr(name, ".tmp-") != nullptr || strstr(name, ".old") != nullptr);
}

/* the step written to the log, then the pause */
void step(const char* what, const char* from, const char* to) {
    if (!isToolsName(from) && !isToolsName(to)) return;
    const int saved = errno;
    if (const char* log = getenv("VELUNDA_RENAME_LOG")) {
        const int fd = open(log, O_WRONLY | O_APPEND | O_CREAT | O_CLOEXEC, 0644);
        if (fd >= 0) {
            char line[1024];
            const int n = snprintf(line, sizeof line, "%s %s %s\n", what, from, to);
            if (n > 0) (void)!write(fd, line, static_cast<size_t>(n) < sizeof line ? n : sizeof line - 1);
            close(fd);
        }
    }
    if (const char* ms = getenv("VELUNDA_RENAME_PAUSE_MS")) {
        const long wait = atol(ms);
        struct timespec pause = {wait / 1000, (wait % 1000) * 1000000};
        while (nanosleep(&pause, &pause) != 0 && errno == EINTR) {
        }
    }
    errno = saved;
}

constexpr unsigned kNoReplace = 1, kExchange = 2;  // RENAME_NOREPLACE, RENAME_EXCHANGE
}  // namespace

extern "C" {
int renameat2(int fromDir, const char* from, int toDir, const char* to, unsigned flags) {
    if ((flags & (kNoReplace | kExchange)) != 0) {
        errno = EINVAL;
        return -1;
    }
    step("rename", from, to);
    return static_cast<int>(syscall(SYS_renameat2, fromDir, from, toDir, to, flags));
}

int renameat(int fromDir, const char* from, int toDir, const char* to) {
    step("rename", from, to);
    return static_cast<int>(syscall(SYS_renameat2, fromDir, from, toDir, to, 0));
}

int rename(const char* from, const char* to) {
    step("rename", from, to);
    return static_cast<int>(syscall(SYS_renameat2, AT_FDCWD, from, AT_FDCWD, to, 0));
}

int linkat(int fromDir, const char* from, int toDir, const char* to, int flags) {
    step("link", from, to);
    return static_cast<int>(syscall(SYS_linkat, fromDir, from, toDir, to, flags));
}
}
