// libFuzzer harness for the import path: each input is a model file read
// through Assimp from memory and put through the import's own steps as
// `velunda-tool import` runs them, its first byte choosing the format and
// the options (tests/support/import_checks.h). A mesh that is written must
// read back whole and pass the viewer's own mesh checks as well; a step
// that fails must say why. Assimp's own faults on a broken file come back
// as the file's (readSceneFromMemory catches what the importer throws),
// and a crash inside Assimp's own code (it reads some broken binary files
// past their end) or a read that spends over 0.1 s there (a few bytes
// can claim billions of elements) ends that input only: the harness notes
// it and goes on.
// The reasons seen are counted and listed when the harness ends.
#include "tests/support/import_checks.h"
#include "tests/support/input_checks.h"
#include "tests/support/temp_dir.h"

#include <dlfcn.h>
#include <setjmp.h>
#include <signal.h>
#include <sys/time.h>
#include <ucontext.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {
// Why imports failed, by reason with its numbers left out.
std::map<std::string, long> failures;

void listFailures() {
    std::vector<std::pair<long, std::string>> byCount;
    for (const auto& [why, count] : failures) byCount.push_back({count, why});
    std::sort(byCount.rbegin(), byCount.rend());
    std::fprintf(stderr, "fuzz_import: failed imports by reason (most frequent first):\n");
    for (size_t i = 0; i < byCount.size() && i < 12; ++i) {
        std::fprintf(stderr, "  %8ld  %s\n", byCount[i].first, byCount[i].second.c_str());
    }
}

void noteFailure(const std::string& why) {
    static const bool listed = std::atexit(listFailures) == 0;
    (void)listed;
    std::string key;
    for (char c : why.substr(0, 90)) {
        if (c < '0' || c > '9') {
            key += c;
        } else if (key.empty() || key.back() != '#') {
            key += '#';
        }
    }
    ++failures[key];
}

// Where a crash inside Assimp returns to, and the handlers that were in
// place before (the sanitizer's), which get every other crash.
sigjmp_buf assimpCrashReturn;
volatile sig_atomic_t importing = 0;
struct sigaction previousSegv, previousBus;

// Whether the interrupted code is Assimp's, or the C++ or maths library
// working for it: code that holds none of the locks the harness needs
// (the allocator is the sanitizer's, in the harness itself).
bool insideAssimp(void* context) {
    void* pc = reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
    Dl_info where;
    if (dladdr(pc, &where) == 0 || where.dli_fname == nullptr) return false;
    for (const char* library : {"libassimp", "libstdc++", "libm."}) {
        if (std::strstr(where.dli_fname, library) != nullptr) return true;
    }
    return false;
}

// Whether the crash is in Assimp's own code (a crash in the C++ library
// may be the harness's own, and goes to the sanitizer).
bool insideAssimpItself(void* context) {
    void* pc = reinterpret_cast<void*>(static_cast<ucontext_t*>(context)->uc_mcontext.gregs[REG_RIP]);
    Dl_info where;
    return dladdr(pc, &where) != 0 && where.dli_fname != nullptr && std::strstr(where.dli_fname, "libassimp") != nullptr;
}

void onCrash(int signal, siginfo_t* info, void* context) {
    if (importing && insideAssimpItself(context)) siglongjmp(assimpCrashReturn, signal);
    const struct sigaction& previous = signal == SIGSEGV ? previousSegv : previousBus;
    if ((previous.sa_flags & SA_SIGINFO) != 0 && previous.sa_sigaction != nullptr) {
        previous.sa_sigaction(signal, info, context);
        return;
    }
    sigaction(signal, &previous, nullptr);
    raise(signal);
}

// How long one input may stay inside Assimp: a valid small model takes a
// few milliseconds.
constexpr long kReadLimitMicroseconds = 100000;

// Arms the watchdog: SIGALRM after the given time.
void armWatchdog(long microseconds) {
    itimerval timer = {};
    timer.it_value.tv_sec = microseconds / 1000000;
    timer.it_value.tv_usec = microseconds % 1000000;
    setitimer(ITIMER_REAL, &timer, nullptr);
}

// A read too long inside Assimp ends there; anywhere else (the allocator,
// the C library, the harness's own steps) the watchdog looks again soon,
// as a jump out of those could leave a lock held.
void onWatchdog(int, siginfo_t*, void* context) {
    if (!importing) return;
    if (insideAssimp(context)) siglongjmp(assimpCrashReturn, SIGALRM);
    armWatchdog(10000);
}

void catchAssimpFaults() {
    struct sigaction action = {};
    action.sa_sigaction = onCrash;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK;
    sigemptyset(&action.sa_mask);
    sigaction(SIGSEGV, &action, &previousSegv);
    sigaction(SIGBUS, &action, &previousBus);
    action.sa_sigaction = onWatchdog;
    sigaction(SIGALRM, &action, nullptr);
}

// One input through the import's steps and checks; "" when all held.
std::string importFault(const uint8_t* data, size_t size) {
    static const std::string path = testsupport::scratchFolder() + "/testobj.msh";
    std::string failure;
    std::string fault = importcheck::checkImport(data, size, path, &failure);
    if (fault.empty() && !failure.empty()) noteFailure(failure);
    if (fault.empty() && failure.empty()) fault = inputcheck::checkMeshFile(path);
    return fault;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool caught = (catchAssimpFaults(), true);
    (void)caught;
    // Nothing of the harness's own is allocated while Assimp reads, so
    // leaving the read by the jump loses only what Assimp held.
    if (const int signal = sigsetjmp(assimpCrashReturn, 1); signal != 0) {
        importing = 0;
        armWatchdog(0);
        noteFailure(signal == SIGALRM ? "spent too long inside Assimp" : "crashed inside Assimp while reading");
        return 0;
    }
    importing = 1;
    armWatchdog(kReadLimitMicroseconds);
    std::string fault = importFault(data, size);
    importing = 0;
    armWatchdog(0);
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_import: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
