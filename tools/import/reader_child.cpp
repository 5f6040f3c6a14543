// Reading a model in a child process. The child reads it under a memory
// limit (RLIMIT_AS) that grows with the files the reader opens and writes
// the scene back through a pipe; this process waits for it no longer than
// the time budget. A model file that claims far more than it holds (a
// 300-byte PLY header promising a billion vertices), or one that crashes
// the reader, then ends the child, not the import, and not the machine.
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <new>
#include <string>

#include "reader_child.h"
#include "scene_mesh.h"

namespace {

// The child's memory limit: its address space when it started, what it may
// add to it, and what each byte of a file the reader opens adds to that.
// Set in the child only.
struct ChildMemory {
    uint64_t startBytes = 0;
    uint64_t allowedBytes = 0;
    uint64_t perFileByte = 0;
    int resultFd = -1;  // the pipe to the parent
} childMemory;

// What the child says first on the pipe.
constexpr char kSceneRead = 'S';    // then the scene (writeSceneMesh)
constexpr char kReadFailed = 'E';   // then the reason: its length, then its bytes
constexpr char kOutOfBudget = 'M';  // the memory budget ran out

constexpr double kMegabyte = 1024.0 * 1024.0;

// The address space this process has mapped, in bytes (0 when unknown).
uint64_t addressSpaceBytes() {
    std::FILE* statm = std::fopen("/proc/self/statm", "r");
    if (statm == nullptr) return 0;
    unsigned long long pages = 0;
    const bool read = std::fscanf(statm, "%llu", &pages) == 1;
    std::fclose(statm);
    return read ? pages * static_cast<uint64_t>(sysconf(_SC_PAGESIZE)) : 0;
}

void applyMemoryLimit() {
    struct rlimit limit {};
    if (childMemory.startBytes == 0 || getrlimit(RLIMIT_AS, &limit) != 0) return;
    rlim_t wanted = static_cast<rlim_t>(childMemory.startBytes + childMemory.allowedBytes);
    if (limit.rlim_max != RLIM_INFINITY) wanted = std::min(wanted, limit.rlim_max);
    if (limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < wanted && limit.rlim_cur < childMemory.startBytes)
        return;  // a tighter limit set from outside stays
    limit.rlim_cur = wanted;
    setrlimit(RLIMIT_AS, &limit);
}

// The reader opened a file of bytes bytes: its share joins the budget.
void growBudget(uint64_t bytes) {
    const uint64_t share = bytes > UINT64_MAX / 2 / std::max<uint64_t>(childMemory.perFileByte, 1)
                               ? UINT64_MAX / 2
                               : bytes * childMemory.perFileByte;
    childMemory.allowedBytes = std::min(childMemory.allowedBytes + share, UINT64_MAX / 2);
    applyMemoryLimit();
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __asan_set_error_report_callback(void (*callback)(const char*));
// Under AddressSanitizer an allocation the limit refuses ends the process
// with a report instead of an exception; the parent is still told that it
// was the budget that ran out.
void onSanitizerReport(const char* report) {
    if (std::strstr(report, "out of memory") != nullptr || std::strstr(report, "allocation-size-too-big") != nullptr ||
        std::strstr(report, "rss-limit-exceeded") != nullptr) {
        writeAll(childMemory.resultFd, &kOutOfBudget, 1);
    }
}
#endif

// The child: reads under the limit, sends the result, ends without running
// anything of the parent's (exit handlers, its clean-up on signals).
[[noreturn]] void runChild(int out, SceneRead read, void* context, const ReadBudget& budget) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) ::signal(signal, SIG_DFL);
    prctl(PR_SET_PDEATHSIG, SIGKILL);  // gone with the import, whatever ends it
    childMemory.resultFd = out;
    childMemory.perFileByte = budget.bytesPerFileByte;
    childMemory.allowedBytes = budget.baseBytes;
    childMemory.startBytes = addressSpaceBytes();
    applyMemoryLimit();
    onModelFileOpened = growBudget;
#if defined(__SANITIZE_ADDRESS__)
    __asan_set_error_report_callback(onSanitizerReport);
#endif
    SceneMesh scene;
    std::string error;
    char status = kReadFailed;
    try {
        if (read(context, &scene, &error))
            status = kSceneRead;
        else if (error == kReadOutOfMemory)
            status = kOutOfBudget;
    } catch (const std::bad_alloc&) {
        status = kOutOfBudget;
    } catch (const std::exception& e) {
        error = std::string("cannot be read: ") + e.what();
    }
    bool sent = writeAll(out, &status, 1);
    if (sent && status == kSceneRead) sent = writeSceneMesh(out, scene);
    if (sent && status == kReadFailed) {
        const uint64_t length = error.size();
        sent = writeAll(out, &length, sizeof length) && writeAll(out, error.data(), error.size());
    }
    _exit(sent ? 0 : 1);
}

// Waits until fd has something to read (or its writer is gone) or the
// deadline passes; false on the deadline.
bool waitReadable(int fd, std::chrono::steady_clock::time_point deadline) {
    for (;;) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline -
                                                                               std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        struct pollfd watch = {fd, POLLIN, 0};
        const int ready = poll(&watch, 1, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready > 0) return true;
        if (ready < 0 && errno != EINTR) return true;  // the read that follows says what is wrong
    }
}

// Waits for the child to end; its wait status.
int reap(pid_t child) {
    int status = 0;
    reapChild(child, &status);
    return status;
}

// How a child that sent no whole result ended, in words.
std::string crashReason(int status) {
    if (WIFSIGNALED(status))
        return std::string("the reader crashed on this file (") + strsignal(WTERMSIG(status)) +
               "): it is probably damaged";
    return "the reader crashed on this file (it ended with status " +
           std::to_string(WIFEXITED(status) ? WEXITSTATUS(status) : -1) + "): it is probably damaged";
}

std::string wholeNumber(double value) { return std::to_string(static_cast<long long>(std::ceil(value))); }

// Receives what the child sends on fd and waits for it to end; a child
// that sends nothing in time is killed.
bool receiveResult(int fd, pid_t child, double seconds, double memoryBytes, const ReadBudget& budget,
                   SceneMesh* scene, std::string* error) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
    if (!waitReadable(fd, deadline)) {
        kill(child, SIGKILL);
        reap(child);
        char perMegabyte[32];
        std::snprintf(perMegabyte, sizeof perMegabyte, "%g", budget.secondsPerMegabyte);
        *error = "the reader took more than " + wholeNumber(seconds) + " s on this file (" +
                 wholeNumber(budget.baseSeconds) + " s and " + perMegabyte +
                 " s per MB of it): it may claim more than it holds";
        return false;
    }
    char status = 0;
    const bool spoke = readExactly(fd, &status, 1);
    bool whole = false;
    std::string reason;
    if (spoke && status == kSceneRead) {
        whole = readSceneMesh(fd, scene);
    } else if (spoke && status == kReadFailed) {
        uint64_t length = 0;
        whole = readExactly(fd, &length, sizeof length) && length < (uint64_t(1) << 20);
        reason.resize(whole ? static_cast<size_t>(length) : 0);
        whole = whole && readExactly(fd, reason.data(), reason.size());
    }
    const int ended = reap(child);
    if (spoke && status == kOutOfBudget) {
        *error = "the file claims more than it holds: reading it took more than its memory budget of " +
                 wholeNumber(memoryBytes / kMegabyte) + " MB (" + std::to_string(budget.bytesPerFileByte) +
                 " times the size of the files read, and " + wholeNumber(budget.baseBytes / kMegabyte) + " MB)";
        return false;
    }
    if (whole && status == kSceneRead) return true;
    *error = whole ? reason : crashReason(ended);
    return false;
}

// readScene's arguments, for the child.
struct SceneReadArguments {
    const std::string* path;
    uint64_t maxElements;
    void (*progress)(double);
    bool withNormals;
    bool withColours;
};

bool readSceneWith(void* context, SceneMesh* scene, std::string* error) {
    const SceneReadArguments& a = *static_cast<const SceneReadArguments*>(context);
    return readScene(*a.path, scene, error, a.maxElements, a.progress, a.withNormals, a.withColours);
}

}  // namespace

bool startReadInChild(SceneRead read, void* context, uint64_t modelBytes, const ReadBudget& budget,
                      ReadInChild* child, std::string* error) {
    int pipeEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *error = std::string("cannot start the model reader (") + std::strerror(errno) + ")";
        return false;
    }
    std::fflush(nullptr);  // nothing buffered here is written twice
    const pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("cannot start the model reader (") + std::strerror(errno) + ")";
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return false;
    }
    if (pid == 0) {
        close(pipeEnds[0]);
        runChild(pipeEnds[1], read, context, budget);
    }
    close(pipeEnds[1]);
    child->pid = pid;
    child->fd = pipeEnds[0];
    child->budget = budget;
    child->seconds = budget.baseSeconds + budget.secondsPerMegabyte * static_cast<double>(modelBytes) / kMegabyte;
    child->memoryBytes = static_cast<double>(budget.baseBytes) +
                         static_cast<double>(budget.bytesPerFileByte) * static_cast<double>(modelBytes);
    return true;
}

bool finishReadInChild(ReadInChild* child, SceneMesh* scene, std::string* error) {
    *scene = SceneMesh();
    const bool received =
        receiveResult(child->fd, child->pid, child->seconds, child->memoryBytes, child->budget, scene, error);
    close(child->fd);
    child->fd = -1;
    child->pid = -1;
    if (!received) *scene = SceneMesh();
    return received;
}

bool startSceneReadInChild(const std::string& path, const ReadBudget& budget, ReadInChild* child,
                           std::string* error, uint64_t maxElements, void (*progress)(double), bool withNormals,
                           bool withColours) {
    uint64_t size = 0;
    std::FILE* file = openModelFile(path, &size, error);
    if (file == nullptr) return false;
    std::fclose(file);
    // The child has its own copy of these, and of path, from the fork on.
    SceneReadArguments arguments = {&path, maxElements, progress, withNormals, withColours};
    return startReadInChild(readSceneWith, &arguments, size, budget, child, error);
}
