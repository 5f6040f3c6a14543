// The counting behind callcounts. Allocations are seen through the
// sanitizer's malloc hook in an AddressSanitizer build and by interposing
// malloc and its relatives on glibc otherwise. File opens are seen by
// interposing open, openat, creat and fopen. The GL and GLUT entry points
// that a frame calls are interposed too, only to mark the time spent inside
// them; each forwards to the real function found with dlsym(RTLD_NEXT).
#include "perf_call_counts.h"

#include <GL/freeglut.h>
#include <GL/gl.h>
#include <dlfcn.h>
#include <fcntl.h>
#include <pthread.h>
#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>

#if defined(__SANITIZE_ADDRESS__)
#define VELUNDA_COUNT_WITH_ASAN_HOOKS 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define VELUNDA_COUNT_WITH_ASAN_HOOKS 1
#endif
#endif

namespace {

// What is being counted: the switch, the main thread, each thread's depth
// of GL or GLUT calls, and the tallies themselves.
std::atomic<bool> counting{false};
pthread_t mainThread;
thread_local int glDepth = 0;
std::atomic<long> allocationCounts[3];
std::atomic<long> openCounts[3];
std::atomic<long> replayCount{0};
std::atomic<long> vertexCount{0};
std::atomic<long> otherGlCalls{0};

enum Who { kOwn = 0, kInsideGl = 1, kOtherThread = 2 };

void note(std::atomic<long>* counts) {
    if (!counting.load(std::memory_order_relaxed)) return;
    Who who = kOwn;
    if (!pthread_equal(pthread_self(), mainThread)) {
        who = kOtherThread;
    } else if (glDepth > 0) {
        who = kInsideGl;
    }
    counts[who].fetch_add(1, std::memory_order_relaxed);
}

callcounts::Tally read(const std::atomic<long>* counts) {
    callcounts::Tally tally;
    tally.own = counts[kOwn].load();
    tally.insideGl = counts[kInsideGl].load();
    tally.otherThreads = counts[kOtherThread].load();
    return tally;
}

// The next definition of name after this executable's own.
template <typename Function>
Function next(const char* name) {
    return reinterpret_cast<Function>(dlsym(RTLD_NEXT, name));
}

// Marks the calling thread as inside a GL or GLUT call while it lives.
struct InsideGl {
    InsideGl() { ++glDepth; }
    ~InsideGl() { --glDepth; }
};

#if defined(VELUNDA_COUNT_WITH_ASAN_HOOKS)
void onMalloc(const volatile void*, size_t) { note(allocationCounts); }
void onFree(const volatile void*) {}
#endif

}  // namespace

#if defined(VELUNDA_COUNT_WITH_ASAN_HOOKS)
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*mallocHook)(const volatile void*, size_t),
                                                         void (*freeHook)(const volatile void*));
#else
// glibc's own allocator entry points, under the names it exports for this.
extern "C" {
void* __libc_malloc(size_t size);
void* __libc_calloc(size_t count, size_t size);
void* __libc_realloc(void* block, size_t size);
void* __libc_memalign(size_t alignment, size_t size);
void __libc_free(void* block);

void* malloc(size_t size) {
    note(allocationCounts);
    return __libc_malloc(size);
}
void* calloc(size_t count, size_t size) {
    note(allocationCounts);
    return __libc_calloc(count, size);
}
void* realloc(void* block, size_t size) {
    note(allocationCounts);
    return __libc_realloc(block, size);
}
void* memalign(size_t alignment, size_t size) {
    note(allocationCounts);
    return __libc_memalign(alignment, size);
}
void* aligned_alloc(size_t alignment, size_t size) {
    note(allocationCounts);
    return __libc_memalign(alignment, size);
}
int posix_memalign(void** block, size_t alignment, size_t size) {
    note(allocationCounts);
    *block = __libc_memalign(alignment, size);
    return *block == nullptr ? 12 /* ENOMEM */ : 0;
}
void free(void* block) { __libc_free(block); }
}
#endif

// File opens, forwarded to the next definition (the sanitizer's or libc's).
extern "C" {
int open(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open");
    note(openCounts);
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0;
    va_end(args);
    return real(path, flags, mode);
}
int open64(const char* path, int flags, ...) {
    static const auto real = next<int (*)(const char*, int, ...)>("open64");
    note(openCounts);
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0;
    va_end(args);
    return real(path, flags, mode);
}
int openat(int dir, const char* path, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat");
    note(openCounts);
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0;
    va_end(args);
    return real(dir, path, flags, mode);
}
int openat64(int dir, const char* path, int flags, ...) {
    static const auto real = next<int (*)(int, const char*, int, ...)>("openat64");
    note(openCounts);
    va_list args;
    va_start(args, flags);
    const mode_t mode = (flags & (O_CREAT | O_TMPFILE)) != 0 ? va_arg(args, mode_t) : 0;
    va_end(args);
    return real(dir, path, flags, mode);
}
int creat(const char* path, mode_t mode) {
    static const auto real = next<int (*)(const char*, mode_t)>("creat");
    note(openCounts);
    return real(path, mode);
}
FILE* fopen(const char* path, const char* mode) {
    static const auto real = next<FILE* (*)(const char*, const char*)>("fopen");
    note(openCounts);
    return real(path, mode);
}
FILE* fopen64(const char* path, const char* mode) {
    static const auto real = next<FILE* (*)(const char*, const char*)>("fopen64");
    note(openCounts);
    return real(path, mode);
}
}

void countCall(std::atomic<long>& count) {
    if (counting.load(std::memory_order_relaxed)) count.fetch_add(1, std::memory_order_relaxed);
}

// The GL and GLUT calls of a frame, each marked as time inside GL; the
// replays and the vertices are counted as well.
#define VELUNDA_MARK_GL_COUNTED(name, params, args, count)               \
    extern "C" void name params {                                        \
        static const auto real = next<void(*) params>(#name);            \
        countCall(count);                                                \
        InsideGl inside;                                                 \
        real args;                                                       \
    }
#define VELUNDA_MARK_GL(name, params, args) VELUNDA_MARK_GL_COUNTED(name, params, args, otherGlCalls)
VELUNDA_MARK_GL(glClear, (GLbitfield mask), (mask))
VELUNDA_MARK_GL(glMatrixMode, (GLenum mode), (mode))
VELUNDA_MARK_GL(glLoadIdentity, (), ())
VELUNDA_MARK_GL(glTranslatef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
VELUNDA_MARK_GL(glRotatef, (GLfloat a, GLfloat x, GLfloat y, GLfloat z), (a, x, y, z))
VELUNDA_MARK_GL(glScalef, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
VELUNDA_MARK_GL(glColor3f, (GLfloat r, GLfloat g, GLfloat b), (r, g, b))
VELUNDA_MARK_GL(glEnable, (GLenum cap), (cap))
VELUNDA_MARK_GL(glDisable, (GLenum cap), (cap))
VELUNDA_MARK_GL(glBindTexture, (GLenum target, GLuint texture), (target, texture))
VELUNDA_MARK_GL_COUNTED(glCallList, (GLuint list), (list), replayCount)
VELUNDA_MARK_GL(glFinish, (), ())
// The display list recording of a mesh's first draw.
VELUNDA_MARK_GL(glNewList, (GLuint list, GLenum mode), (list, mode))
VELUNDA_MARK_GL(glEndList, (), ())
VELUNDA_MARK_GL(glBegin, (GLenum mode), (mode))
VELUNDA_MARK_GL(glEnd, (), ())
VELUNDA_MARK_GL(glTexCoord2f, (GLfloat s, GLfloat t), (s, t))
VELUNDA_MARK_GL(glNormal3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z))
VELUNDA_MARK_GL_COUNTED(glVertex3f, (GLfloat x, GLfloat y, GLfloat z), (x, y, z), vertexCount)
VELUNDA_MARK_GL(glutSwapBuffers, (), ())
#undef VELUNDA_MARK_GL
#undef VELUNDA_MARK_GL_COUNTED

extern "C" GLuint glGenLists(GLsizei range) {
    static const auto real = next<GLuint (*)(GLsizei)>("glGenLists");
    InsideGl inside;
    return real(range);
}

namespace callcounts {

void prepare() {
    mainThread = pthread_self();
#if defined(VELUNDA_COUNT_WITH_ASAN_HOOKS)
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(onMalloc, onFree) != 0;
    if (!installed) std::fprintf(stderr, "callcounts: the sanitizer refused the malloc hook\n");
#endif
    // Resolve every forwarder now, so no lookup happens while counting.
    std::FILE* probe = std::fopen("/proc/self/status", "r");
    if (probe != nullptr) std::fclose(probe);
    const int fd = ::open("/proc/self/status", O_RDONLY);
    if (fd >= 0) close(fd);
}

void startCounting() {
    for (int i = 0; i < 3; ++i) {
        allocationCounts[i] = 0;
        openCounts[i] = 0;
    }
    replayCount = 0;
    vertexCount = 0;
    counting = true;
}

void stopCounting() { counting = false; }
Tally allocations() { return read(allocationCounts); }
Tally fileOpens() { return read(openCounts); }
long listReplays() { return replayCount.load(); }
long verticesSent() { return vertexCount.load(); }

}  // namespace callcounts
