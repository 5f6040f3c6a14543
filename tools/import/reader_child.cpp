// Reading a model in a child process. The child reads it under a memory
// limit (RLIMIT_AS) that grows with the files the reader opens, up to half
// the memory the machine has free (or the user's own limit), puts the
// scene into a memory file (memfd) that both processes hold, its large
// lists as their addresses for this process to copy out of the child's
// memory while it waits (or, where that is not allowed, the lists
// themselves), and answers through a pipe; this process waits for the
// answer no longer than the time budget. A model file that claims far
// more than it holds (a 300-byte PLY header promising a billion vertices),
// or one that crashes the reader, then ends the child, not the import, and
// not the machine.
#include <fcntl.h>
#include <malloc.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/resource.h>
#include <sys/mman.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>
#include <thread>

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
    uint64_t machineBytes = 0;    // the most allowedBytes may reach
    uint64_t mostNamedFile = 0;   // largest file the model may name
    rlim_t userLimit = RLIM_INFINITY;  // the address-space limit the child started with
    bool userLimited = false;     // that limit, not the budget, is the one in force
    bool modelOpened = false;     // the first file opened (the model's) has been
    int resultFd = -1;  // the pipe to the parent
} childMemory;

// What the child says first on the pipe.
constexpr char kSceneRead = 'S';    // the scene is whole in the memory file (writeSceneMesh)
constexpr char kSceneAtAddresses = 'A';  // the scene's large lists are at their addresses in the child
                                         // (writeSceneMeshAddresses), which waits for the answer:
constexpr char kWriteItOut = 'W';   // (this process's answer) they could not be copied: write them out
                                    // (a closed pipe instead: they were; the child ends)
constexpr char kReadFailed = 'E';   // then the reason: its length, then its bytes
constexpr char kOutOfBudget = 'M';  // the memory budget ran out
constexpr char kOutOfUserLimit = 'U';  // the user's own memory limit ran out first
constexpr char kOutOfMachine = 'C';    // the budget, cut to half the free memory, ran out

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

// Half the memory this machine has free (MemAvailable), at least base;
// base when it cannot be told.
uint64_t halfTheFreeMemory(uint64_t base) {
    std::FILE* meminfo = std::fopen("/proc/meminfo", "r");
    if (meminfo == nullptr) return base;
    char line[256];
    unsigned long long kilobytes = 0;
    bool found = false;
    while (!found && std::fgets(line, sizeof line, meminfo) != nullptr)
        found = std::sscanf(line, "MemAvailable: %llu kB", &kilobytes) == 1;
    std::fclose(meminfo);
    return found ? std::max<uint64_t>(base, kilobytes * 1024 / 2) : base;
}

// Sets the address-space limit to the start plus the budget (at most
// machineBytes), or keeps the user's own limit where that is tighter.
void applyMemoryLimit() {
    struct rlimit limit {};
    if (childMemory.startBytes == 0 || getrlimit(RLIMIT_AS, &limit) != 0) return;
    const uint64_t allowed = std::min(childMemory.allowedBytes, childMemory.machineBytes);
    rlim_t wanted = static_cast<rlim_t>(childMemory.startBytes + allowed);
    const rlim_t user = std::min(childMemory.userLimit, limit.rlim_max);
    childMemory.userLimited = user != RLIM_INFINITY && user <= wanted;
    if (childMemory.userLimited) wanted = user;
    limit.rlim_cur = wanted;
    setrlimit(RLIMIT_AS, &limit);
}

// Takes large blocks from the heap too, and keeps what is freed: the
// reader grows and drops large arrays as it goes, and instead of a block
// mapped and unmapped for each, a later array reuses pages already faulted
// in (about 9,000 page faults fewer for a 100 MB OBJ). For a process that
// ends soon after, as the reader's child and the import do.
void keepHeapMemory() {
    mallopt(M_MMAP_MAX, 0);
    mallopt(M_TRIM_THRESHOLD, 1 << 30);
}

// Whether the user limits this process's address space (ulimit -v): then
// neither the heap kept nor the heap faulted in ahead, which hold address
// space the reader could otherwise have, so a model that fits the limit
// without them still fits it.
bool userLimitsAddressSpace() {
    struct rlimit limit {};
    return getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY;
}

// Faults in, on a thread of its own, bytes of the heap that this process
// is about to fill (at most a quarter of machineBytes), so that the reader
// and the steps after it meet fewer page faults. The block is taken and
// freed at once: the heap keeps it (keepHeapMemory comes first), and
// asking the kernel to populate pages changes no byte in them, so the
// process may use them meanwhile.
void prefaultHeap(uint64_t bytes, uint64_t machineBytes) {
#if defined(MADV_POPULATE_WRITE) && !defined(__SANITIZE_ADDRESS__)
    constexpr uint64_t kLeast = uint64_t(16) << 20;  // less: too few faults to matter
    constexpr uintptr_t kStep = uintptr_t(2) << 20;
    if (bytes < kLeast) return;
    const size_t size = static_cast<size_t>(std::min(bytes, machineBytes / 4));
    void* block = std::malloc(size);
    if (block == nullptr) return;
    const uintptr_t start = reinterpret_cast<uintptr_t>(block);
    std::free(block);
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (start + page - 1) / page * page;
    const uintptr_t last = (start + size) / page * page;
    // In huge pages where the kernel has them to give: a fault per 2 MB
    // instead of per page, and at exit a few hundred pages to free instead
    // of a hundred thousand (about 20 ms of a million-triangle import's end).
    const uintptr_t hugeFirst = (first + kStep - 1) / kStep * kStep, hugeLast = last / kStep * kStep;
    if (hugeLast > hugeFirst) madvise(reinterpret_cast<void*>(hugeFirst), hugeLast - hugeFirst, MADV_HUGEPAGE);
    try {
        std::thread([first, last, kStep] {
            for (uintptr_t at = first; at < last; at += kStep)
                if (madvise(reinterpret_cast<void*>(at), std::min<uintptr_t>(kStep, last - at),
                            MADV_POPULATE_WRITE) != 0)
                    return;
        }).detach();
    } catch (const std::system_error&) {
        // No thread to spare: the pages are faulted in as they are used.
    }
#else
    (void)bytes, (void)machineBytes;
#endif
}

// The reader opened a file of bytes bytes: its share joins the budget. A
// file the model names beyond mostNamedFile is refused.
bool growBudget(const char* path, uint64_t bytes, std::string* refusal) {
    if (childMemory.modelOpened && bytes > childMemory.mostNamedFile) {
        *refusal = std::string("names ") + path + ", of " + std::to_string(bytes >> 20) + " MB: a file a model " +
                   "names is read up to " + std::to_string(childMemory.mostNamedFile >> 20) + " MB";
        return false;
    }
    const bool model = !childMemory.modelOpened;
    childMemory.modelOpened = true;
    const uint64_t share = bytes > UINT64_MAX / 2 / std::max<uint64_t>(childMemory.perFileByte, 1)
                               ? UINT64_MAX / 2
                               : bytes * childMemory.perFileByte;
    childMemory.allowedBytes = std::min(childMemory.allowedBytes + share, UINT64_MAX / 2);
    applyMemoryLimit();
    // Three times the model file: about the least the reader takes for a
    // large model of any format (3.7 times for OBJ, with v, vt and vn);
    // 130,000 page faults fewer for a 100 MB OBJ.
    if (model && childMemory.userLimit == RLIM_INFINITY)
        prefaultHeap(std::min(bytes, UINT64_MAX / 4) * 3, childMemory.machineBytes);
    return true;
}

// What the child says when the memory ran out: whose limit it was.
const char* outOfMemoryStatus() {
    if (childMemory.userLimited) return &kOutOfUserLimit;
    return childMemory.allowedBytes > childMemory.machineBytes ? &kOutOfMachine : &kOutOfBudget;
}

#if defined(__SANITIZE_ADDRESS__)
extern "C" void __asan_set_error_report_callback(void (*callback)(const char*));
// Under AddressSanitizer an allocation the limit refuses ends the process
// with a report instead of an exception; the parent is still told that it
// was the budget that ran out.
void onSanitizerReport(const char* report) {
    if (std::strstr(report, "out of memory") != nullptr || std::strstr(report, "allocation-size-too-big") != nullptr ||
        std::strstr(report, "rss-limit-exceeded") != nullptr) {
        writeAll(childMemory.resultFd, outOfMemoryStatus(), 1);
    }
}
#endif

// The child: reads under the limit, sends the result, ends without running
// anything of the parent's (exit handlers, its clean-up on signals).
[[noreturn]] void runChild(int out, int sceneOut, int back, pid_t parent, SceneRead read, void* context,
                          const ReadBudget& budget, uint64_t machineBytes) {
    for (int signal : {SIGINT, SIGTERM, SIGHUP, SIGPIPE, SIGSEGV, SIGBUS, SIGFPE, SIGABRT}) ::signal(signal, SIG_DFL);
    // Gone with the import, whatever ends it (and at once if it is gone already).
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(1);
    childMemory.resultFd = out;
    childMemory.perFileByte = budget.bytesPerFileByte;
    childMemory.allowedBytes = budget.baseBytes;
    childMemory.machineBytes = machineBytes;
    childMemory.mostNamedFile = budget.mostNamedFileBytes;
    childMemory.startBytes = addressSpaceBytes();
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0) childMemory.userLimit = limit.rlim_cur;
    applyMemoryLimit();
    onModelFileOpened = growBudget;
    leaveImporterScene = true;
#if defined(__SANITIZE_ADDRESS__)
    __asan_set_error_report_callback(onSanitizerReport);
#endif
    if (childMemory.userLimit == RLIM_INFINITY) keepHeapMemory();
    SceneMesh scene;
    std::string error;
    char status = kReadFailed;
    try {
        if (read(context, &scene, &error))
            status = kSceneRead;
        else if (error == kReadOutOfMemory)
            status = *outOfMemoryStatus();
    } catch (const std::bad_alloc&) {
        status = *outOfMemoryStatus();
    } catch (const std::exception& e) {
        error = std::string("cannot be read: ") + e.what();
    }
    // The import copies the scene's large lists straight out of this
    // process while it waits (a hundred megabytes for a million triangles:
    // written to the memory file and read back, they cost twice the copy).
    // Where it cannot read this process's memory, it asks for them written
    // out, and they go to the memory file as below.
    if (status == kSceneRead && writeSceneMeshAddresses(sceneOut, scene)) {
        const char atAddresses = kSceneAtAddresses;
        if (!writeAll(out, &atAddresses, 1)) _exit(1);
        char asked = 0;
        if (readAll(back, &asked, 1) != 1 || asked != kWriteItOut) _exit(0);
    }
    // The scene goes to the memory file in a few large writes, before the
    // answer: through the pipe it went 64 KiB at a time, each a switch
    // between the two processes.
    if (status == kSceneRead && (lseek(sceneOut, 0, SEEK_SET) != 0 || ftruncate(sceneOut, 0) != 0 ||
                                 !writeSceneMesh(sceneOut, scene))) {
        error = std::string("cannot be handed over from its reader (") + std::strerror(errno) + ")";
        status = kReadFailed;
    }
    bool sent = writeAll(out, &status, 1);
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

// Writes one byte to a pipe whose reader may be gone: then false, with the
// SIGPIPE that write raises taken back rather than delivered.
bool writeByteToPipe(int fd, char byte) {
    sigset_t pipeSignal, before;
    sigemptyset(&pipeSignal);
    sigaddset(&pipeSignal, SIGPIPE);
    pthread_sigmask(SIG_BLOCK, &pipeSignal, &before);
    const bool written = writeAll(fd, &byte, 1);
    if (!written && errno == EPIPE) {
        const struct timespec now = {0, 0};
        sigtimedwait(&pipeSignal, nullptr, &now);
    }
    pthread_sigmask(SIG_SETMASK, &before, nullptr);
    return written;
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
bool receiveResult(int fd, int sceneFd, int* backFd, pid_t child, double seconds, double memoryBytes,
                   double machineBytes, const ReadBudget& budget, SceneMesh* scene, std::string* error,
                   std::chrono::steady_clock::time_point* answered) {
    const auto deadline = std::chrono::steady_clock::now() +
                          std::chrono::milliseconds(static_cast<long long>(std::ceil(seconds * 1000)));
    const auto tookTooLong = [&] {
        kill(child, SIGKILL);
        reap(child);
        char perMegabyte[32];
        std::snprintf(perMegabyte, sizeof perMegabyte, "%g", budget.secondsPerMegabyte);
        *error = "the reader took more than " + wholeNumber(seconds) + " s on this file (" +
                 wholeNumber(budget.baseSeconds) + " s and " + perMegabyte +
                 " s per MB of it): it may claim more than it holds";
        return false;
    };
    if (!waitReadable(fd, deadline)) return tookTooLong();
    *answered = std::chrono::steady_clock::now();
    char status = 0;
    bool spoke = readExactly(fd, &status, 1);
    bool whole = false;
    std::string reason;
    if (spoke && status == kSceneAtAddresses) {
        bool uncopied = false;
        whole = lseek(sceneFd, 0, SEEK_SET) == 0 && readSceneMeshFrom(sceneFd, child, scene, &uncopied);
        if (whole) {
            status = kSceneRead;
        } else {
            // Copied or not, what was taken goes; the child writes it out.
            *scene = SceneMesh();
            spoke = writeByteToPipe(*backFd, kWriteItOut);
            if (spoke && !waitReadable(fd, deadline)) return tookTooLong();
            spoke = spoke && readExactly(fd, &status, 1);
        }
        close(*backFd);  // the child waits for this, or for the line above
        *backFd = -1;
    }
    if (whole) {
        // taken from the child's memory
    } else if (spoke && status == kSceneRead) {
        whole = lseek(sceneFd, 0, SEEK_SET) == 0 && readSceneMesh(sceneFd, scene);
    } else if (spoke && status == kReadFailed) {
        uint64_t length = 0;
        whole = readExactly(fd, &length, sizeof length) && length < (uint64_t(1) << 20);
        reason.resize(whole ? static_cast<size_t>(length) : 0);
        whole = whole && readExactly(fd, reason.data(), reason.size());
    }
    // A child that handed the whole scene over is reaped on a thread of its
    // own: its exit, unmapping the hundreds of MB the reader took, would
    // otherwise hold the import up for tens of ms.
    if (whole && status == kSceneRead) {
        try {
            std::thread([child] { reap(child); }).detach();
        } catch (const std::system_error&) {
            reap(child);  // no thread to spare: waited for here
        }
        return true;
    }
    const int ended = reap(child);
    if (spoke && status == kOutOfUserLimit) {
        struct rlimit limit {};
        getrlimit(RLIMIT_AS, &limit);
        *error = "is too large to read within your own memory limit (ulimit -v " +
                 (limit.rlim_cur == RLIM_INFINITY ? std::string("unlimited")
                                                  : std::to_string(limit.rlim_cur / 1024) + ", " +
                                                        wholeNumber(double(limit.rlim_cur) / kMegabyte) + " MB") +
                 "); raise it to read this model";
        return false;
    }
    if (spoke && status == kOutOfMachine) {
        *error = "is too large to read on this machine: reading it took more than " +
                 wholeNumber(machineBytes / kMegabyte) + " MB, half the memory free when it started";
        return false;
    }
    if (spoke && status == kOutOfBudget) {
        *error = "the file claims more than it holds: reading it took more than its memory budget of " +
                 wholeNumber(memoryBytes / kMegabyte) + " MB (" + std::to_string(budget.bytesPerFileByte) +
                 " times the size of the files read, and " + wholeNumber(budget.baseBytes / kMegabyte) + " MB)";
        return false;
    }
    if (whole && status == kSceneRead) return true;
    // The child ended well, having said it read the scene, but the scene
    // it left in the memory file was short, out of range or too large to
    // take: no crash, a hand-over that failed.
    if (spoke && status == kSceneRead)
        *error = "the reader read this file, but the scene it handed over was refused: it is broken or too large "
                 "to take in";
    else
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
    int pipeEnds[2], backEnds[2];
    if (pipe2(pipeEnds, O_CLOEXEC) != 0) {
        *error = std::string("cannot start the model reader (") + std::strerror(errno) + ")";
        return false;
    }
    if (pipe2(backEnds, O_CLOEXEC) != 0) {
        *error = std::string("cannot start the model reader (") + std::strerror(errno) + ")";
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        return false;
    }
    const auto closeBack = [&backEnds] {
        close(backEnds[0]);
        close(backEnds[1]);
    };
    const int sceneFd = memfd_create("velunda-scene", MFD_CLOEXEC);
    if (sceneFd < 0) {
        *error = std::string("cannot start the model reader (") + std::strerror(errno) + ")";
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        closeBack();
        return false;
    }
    std::fflush(nullptr);  // nothing buffered here is written twice
    const uint64_t machineBytes = halfTheFreeMemory(budget.baseBytes);
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid < 0) {
        *error = std::string("cannot start the model reader (") + std::strerror(errno) + ")";
        close(pipeEnds[0]);
        close(pipeEnds[1]);
        closeBack();
        close(sceneFd);
        return false;
    }
    if (pid == 0) {
        close(pipeEnds[0]);
        close(backEnds[1]);
        runChild(pipeEnds[1], sceneFd, backEnds[0], parent, read, context, budget, machineBytes);
    }
    close(pipeEnds[1]);
    close(backEnds[0]);
    // While the child reads, this process waits: it faults in the heap that
    // the scene handed over and the steps after it will fill (twice the
    // model file; for a 100 MB OBJ they take about 2.3 times), and keeps
    // its memory the same way: about 120 ms less, its own peak still below
    // the child's.
    if (!userLimitsAddressSpace()) {
        keepHeapMemory();
        prefaultHeap(std::min(modelBytes, UINT64_MAX / 4) * 2, machineBytes);
    }
    child->pid = pid;
    child->fd = pipeEnds[0];
    child->sceneFd = sceneFd;
    child->backFd = backEnds[1];
    child->budget = budget;
    child->seconds = budget.baseSeconds + budget.secondsPerMegabyte * static_cast<double>(modelBytes) / kMegabyte;
    child->memoryBytes = static_cast<double>(budget.baseBytes) +
                         static_cast<double>(budget.bytesPerFileByte) * static_cast<double>(modelBytes);
    child->machineBytes = static_cast<double>(machineBytes);
    return true;
}

bool finishReadInChild(ReadInChild* child, SceneMesh* scene, std::string* error) {
    *scene = SceneMesh();
    const bool received =
        receiveResult(child->fd, child->sceneFd, &child->backFd, child->pid, child->seconds, child->memoryBytes,
                      child->machineBytes, child->budget, scene, error, &child->answered);
    close(child->fd);
    close(child->sceneFd);
    if (child->backFd >= 0) close(child->backFd);
    child->fd = -1;
    child->sceneFd = -1;
    child->backFd = -1;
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
