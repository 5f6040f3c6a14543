// The drawing child (drawing_child.h): what it sends, one message after
// another, each a kind byte and its fields as they lie in memory (both ends
// are the same program).
#include "drawing_child.h"

#include "offscreen.h"
#include "system_io.h"
#include "viewer_files.h"

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>

namespace {

constexpr char kLoaded = 'L';   // then one byte: every file was read whole
constexpr char kFailed = 'E';   // then the reason: its length, then its bytes
constexpr char kPicture = 'P';  // then width, height and the RGB bytes

// A reason longer than this is a broken message.
constexpr uint32_t kLongestReason = 1 << 16;

bool sendFailure(int out, const std::string& reason) {
    const uint32_t length = static_cast<uint32_t>(std::min<size_t>(reason.size(), kLongestReason));
    return writeAll(out, &kFailed, 1) && writeAll(out, &length, sizeof length) && writeAll(out, reason.data(), length);
}

bool sendPicture(int out, const Picture& picture) {
    const int32_t size[2] = {picture.width, picture.height};
    return writeAll(out, &kPicture, 1) && writeAll(out, size, sizeof size) &&
           writeAll(out, picture.rgb.data(), picture.rgb.size());
}

// The child: every signal back to its default (the parent's clean-up on
// signals is the parent's, and must not run here), then the drawing. It
// ends by _exit, running nothing of the parent's.
[[noreturn]] void drawInChild(int out, pid_t parent, const std::filesystem::path& dir, const SnapshotOptions& options,
                              ExplainFailures explainFailures, int frameCount, const FrameDrawer& draw) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(1);
    for (int s = 1; s < NSIG; ++s)
        if (s != SIGKILL && s != SIGSTOP) signal(s, SIG_DFL);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    std::string error;
    bool sent = false;
    try {
        bool allLoaded = false;
        if (!openOffscreenContext(options.width, options.height, &error) ||
            !loadViewerFiles(dir, options, explainFailures, &allLoaded, &error)) {
            _exit(sendFailure(out, error) ? 0 : 1);
        }
        const char loaded = allLoaded ? 1 : 0;
        sent = writeAll(out, &kLoaded, 1) && writeAll(out, &loaded, 1);
        fitProjection(options.width, options.height);
        for (int frame = 0; sent && frame < frameCount; ++frame) {
            Picture picture;
            draw(frame, &picture);
            sent = sendPicture(out, picture);
        }
    } catch (const std::bad_alloc&) {
        sent = sendFailure(out, "the GL driver failed: out of memory");
    } catch (const std::exception& e) {
        sent = sendFailure(out, std::string("the GL driver failed: ") + e.what());
    }
    _exit(sent ? 0 : 1);
}

// The processor time the child has taken so far (all its threads), in
// clock ticks; -1 when it cannot be told.
long long processorTicks(pid_t pid) {
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (stat == nullptr) return -1;
    char text[1024];
    const size_t got = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    text[got] = '\0';
    // The fields after the command's closing parenthesis: state is the 3rd
    // field of the line, user and system time the 14th and 15th.
    const char* after = std::strrchr(text, ')');
    unsigned long long user = 0, system = 0;
    if (after == nullptr || std::sscanf(after + 1, " %*c %*d %*d %*d %*d %*d %*u %*u %*u %*u %*u %llu %llu", &user,
                                        &system) != 2)
        return -1;
    return static_cast<long long>(user + system);
}

// Waits until the child's pipe has something to read (or its end); false,
// with the child ended and marked stalled, when it takes no processor time
// for kDrawingStallSeconds meanwhile.
bool waitForWord(DrawingChild* child) {
    long long ticks = processorTicks(child->pid);
    int idleSeconds = 0;
    for (;;) {
        struct pollfd watch = {child->fd, POLLIN, 0};
        const int ready = poll(&watch, 1, 1000);
        if (ready > 0) return true;
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return true;  // the read that follows says what is wrong
        const long long now = processorTicks(child->pid);
        idleSeconds = now == ticks ? idleSeconds + 1 : 0;
        ticks = now;
        if (idleSeconds >= kDrawingStallSeconds) {
            kill(child->pid, SIGKILL);
            child->stalled = true;
            return false;
        }
    }
}

// Reads exactly size bytes; false when the child's pipe ends first (or the
// child is stuck).
bool receive(DrawingChild* child, void* data, size_t size) {
    char* bytes = static_cast<char*>(data);
    for (size_t got = 0; got < size;) {
        if (!waitForWord(child)) return false;
        const ssize_t n = ::read(child->fd, bytes + got, size - got);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        got += static_cast<size_t>(n);
    }
    return true;
}

// Receives the kind byte of the next message; a failure's reason goes to
// *error and ends the receive.
bool receiveKind(DrawingChild* child, char expected, std::string* error) {
    char kind = 0;
    if (!receive(child, &kind, 1)) return false;
    if (kind == expected) return true;
    uint32_t length = 0;
    if (kind == kFailed && receive(child, &length, sizeof length) && length <= kLongestReason) {
        std::string reason(length, '\0');
        if (receive(child, reason.data(), length)) *error = reason;
    }
    return false;
}

}  // namespace

bool startDrawing(const std::filesystem::path& dir, const SnapshotOptions& options, ExplainFailures explainFailures,
                  int frameCount, const FrameDrawer& draw, DrawingChild* child, std::string* error) {
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        *error = std::string("cannot start drawing (") + std::strerror(errno) + ")";
        return false;
    }
    const pid_t parent = getpid();
    std::fflush(nullptr);  // nothing buffered here is written twice
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        drawInChild(ends[1], parent, dir, options, explainFailures, frameCount, draw);
    }
    const int forkError = errno;
    close(ends[1]);
    if (pid < 0) {
        close(ends[0]);
        *error = std::string("cannot start drawing (") + std::strerror(forkError) + ")";
        return false;
    }
    child->pid = pid;
    child->fd = ends[0];
    return true;
}

bool receiveLoaded(DrawingChild* child, bool* allLoaded, std::string* error) {
    char loaded = 0;
    if (!receiveKind(child, kLoaded, error) || !receive(child, &loaded, 1)) return false;
    *allLoaded = loaded != 0;
    return true;
}

bool receivePicture(DrawingChild* child, Picture* picture, std::string* error) {
    int32_t size[2] = {0, 0};
    if (!receiveKind(child, kPicture, error) || !receive(child, size, sizeof size)) return false;
    if (size[0] <= 0 || size[1] <= 0 || size[0] > kOffscreenMaxSize || size[1] > kOffscreenMaxSize) return false;
    picture->width = size[0];
    picture->height = size[1];
    picture->rgb.resize(static_cast<size_t>(size[0]) * static_cast<size_t>(size[1]) * 3);
    return receive(child, picture->rgb.data(), picture->rgb.size());
}

bool finishDrawing(DrawingChild* child, bool givenUp, std::string* error) {
    if (child->pid < 0) return true;
    if (givenUp) kill(child->pid, SIGKILL);
    close(child->fd);
    int status = 0;
    const bool reaped = reapChild(child->pid, &status);
    child->pid = -1;
    child->fd = -1;
    if (child->stalled) {
        child->stalled = false;
        *error = "the GL driver failed: drawing made no progress for " + std::to_string(kDrawingStallSeconds) +
                 " s";
        return false;
    }
    if (givenUp || !reaped || (WIFEXITED(status) && WEXITSTATUS(status) == 0)) return true;
    if (WIFSIGNALED(status))
        *error = "the GL driver failed: drawing ended by signal " + std::to_string(WTERMSIG(status)) + " (" +
                 strsignal(WTERMSIG(status)) + ")";
    else
        *error = "the GL driver failed: drawing ended with status " + std::to_string(WEXITSTATUS(status));
    return false;
}
