// The run's registered temporaries and the one clean-up that removes them,
// also from a signal handler (temporaries.h).
#include "temporaries.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/syscall.h>
#include <time.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <mutex>

namespace {
// The registered temporaries, in a fixed table a signal handler can walk.
// A slot is filled under the mutex and then marked used; the handler reads
// only used slots. held counts the sections that defer an ending signal,
// pending is the signal that arrived meanwhile, ending is set once the
// clean-up has begun (no slot changes after that), ownerPid is the process
// whose temporaries these are (a forked child leaves them alone).
struct Slot {
    std::atomic<bool> used{false};
    int dirFd = -1;
    TemporaryKind kind = TemporaryKind::File;
    unsigned order = 0;
    char name[256] = {};
};
constexpr int kSlots = 64;
Slot slots[kSlots];
std::mutex registering;
unsigned nextOrder = 0;
std::atomic<int> held{0};
std::atomic<int> pending{0};
std::atomic<bool> ending{false};
pid_t ownerPid = 0;

// The record a getdents64 call fills in.
struct DirEntry64 {
    unsigned long long ino;
    long long off;
    unsigned short reclen;
    unsigned char type;
    char name[1];
};

// Removes name in dirFd and, when it is a folder, everything in it, with
// system calls alone (getdents64: the library's folder reader allocates),
// as the clean-up runs from a signal handler too.
bool removeTreeAt(int dirFd, const char* name, int depth) {
    if (::unlinkat(dirFd, name, 0) == 0 || errno == ENOENT) return true;
    if ((errno != EISDIR && errno != EPERM) || depth > 8) return false;
    // Files may still be appearing in it (a writer thread has not seen the
    // end yet): empty it again until it can be removed.
    for (int round = 0; round < 100; ++round) {
        const int fd = ::openat(dirFd, name, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
        if (fd < 0) return errno == ENOENT;
        alignas(8) char buffer[4096];
        long got;
        while ((got = ::syscall(SYS_getdents64, fd, buffer, sizeof buffer)) > 0) {
            for (long at = 0; at < got;) {
                const DirEntry64* entry = reinterpret_cast<const DirEntry64*>(buffer + at);
                at += entry->reclen;
                if (std::strcmp(entry->name, ".") != 0 && std::strcmp(entry->name, "..") != 0)
                    removeTreeAt(fd, entry->name, depth + 1);
            }
        }
        ::close(fd);
        if (::unlinkat(dirFd, name, AT_REMOVEDIR) == 0 || errno == ENOENT) return true;
        if (errno != ENOTEMPTY && errno != EEXIST) return false;
    }
    return false;
}

void removeSlot(Slot& slot) {
    if (slot.kind == TemporaryKind::CreatedFolder) {
        ::unlinkat(slot.dirFd, slot.name, AT_REMOVEDIR);  // only when empty
    } else {
        removeTreeAt(slot.dirFd, slot.name, 0);
    }
    slot.used.store(false);
}

// Waits, for good, for the signal that another thread is ending the tool with.
[[noreturn]] void waitForTheEnd() {
    for (;;) {
        struct timespec second = {1, 0};
        ::nanosleep(&second, nullptr);
    }
}

[[noreturn]] void endBySignal(int signal) {
    if (ending.exchange(true)) waitForTheEnd();
    // A thread inside a held section finishes it first (it saw ending too late).
    while (held.load() > 0) {
        struct timespec pause = {0, 1000000};
        ::nanosleep(&pause, nullptr);
    }
    removeTemporaries();
    struct sigaction action = {};
    action.sa_handler = SIG_DFL;
    sigemptyset(&action.sa_mask);
    ::sigaction(signal, &action, nullptr);
    sigset_t only;
    sigemptyset(&only);
    sigaddset(&only, signal);
    ::pthread_sigmask(SIG_UNBLOCK, &only, nullptr);
    ::raise(signal);
    ::_exit(128 + signal);
}

// Whether the signal is the kernel's answer to this process's own write
// (a closed pipe, the file-size limit): sent as from the process itself.
bool raisedByOwnWrite(int signal, const siginfo_t* info) {
    return (signal == SIGPIPE || signal == SIGXFSZ) && info != nullptr && info->si_code == SI_USER &&
           info->si_pid == ::getpid();
}

/* remove the temporaries and end the tool by the signal, or defer it */
void onEndingSignal(int signal, siginfo_t* info, void*) {
    const int saved = errno;
    if (raisedByOwnWrite(signal, info)) return;  // the write fails instead
    if (::getpid() != ownerPid) {
        struct sigaction action = {};
        action.sa_handler = SIG_DFL;
        ::sigaction(signal, &action, nullptr);
        ::raise(signal);
        errno = saved;
        return;
    }
    pending.store(signal);
    if (held.load() == 0) {
        const int now = pending.exchange(0);
        if (now != 0) endBySignal(now);
    }
    errno = saved;
}
}  // namespace

int registerTemporary(int dirFd, const std::string& name, TemporaryKind kind) {
    if (name.size() >= sizeof slots[0].name) return -1;
    std::lock_guard<std::mutex> lock(registering);
    for (int i = 0; i < kSlots; ++i) {
        Slot& slot = slots[i];
        if (slot.used.load()) continue;
        if (slot.dirFd >= 0) ::close(slot.dirFd);
        slot.dirFd = ::fcntl(dirFd, F_DUPFD_CLOEXEC, 3);
        if (slot.dirFd < 0) return -1;
        slot.kind = kind;
        slot.order = nextOrder++;
        std::memcpy(slot.name, name.c_str(), name.size() + 1);
        slot.used.store(true);
        return i;
    }
    return -1;
}

void forgetTemporary(int handle) {
    if (handle < 0) return;
    // The descriptor stays open until the slot is used again, so that a
    // clean-up that began meanwhile never acts through a reused one.
    std::lock_guard<std::mutex> lock(registering);
    slots[handle].used.store(false);
}

void removeTemporaries() {
    // Files and staged folders first, then the folders made for them,
    // newest first, so that each is empty by the time it is reached.
    for (int i = 0; i < kSlots; ++i)
        if (slots[i].used.load() && slots[i].kind != TemporaryKind::CreatedFolder) removeSlot(slots[i]);
    for (;;) {
        Slot* newest = nullptr;
        for (int i = 0; i < kSlots; ++i)
            if (slots[i].used.load() && (newest == nullptr || slots[i].order > newest->order)) newest = &slots[i];
        if (newest == nullptr) break;
        removeSlot(*newest);
    }
}

void removeTemporariesOnSignals() {
    ownerPid = ::getpid();
    struct sigaction action = {};
    action.sa_sigaction = onEndingSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART | SA_SIGINFO;
    for (int signal : kEndingSignals) sigaddset(&action.sa_mask, signal);
    for (int signal : kEndingSignals) ::sigaction(signal, &action, nullptr);
}

void holdEndingSignals() {
    held.fetch_add(1);
    if (ending.load()) {
        held.fetch_sub(1);
        waitForTheEnd();
    }
}

void releaseEndingSignals() {
    if (held.fetch_sub(1) != 1) return;
    const int now = pending.exchange(0);
    if (now != 0) endBySignal(now);
}

bool removeTree(int dirFd, const char* name) { return removeTreeAt(dirFd, name, 0); }
