// The drawing child (drawing_child.h): what it sends, one message after
// another, each a kind byte and its fields as they lie in memory (both ends
// are the same program).
#include "drawing_child.h"

#include "error_line.h"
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
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>

namespace {

constexpr char kLoaded = 'L';   // then one byte: every file was read whole
constexpr char kFailed = 'E';   // then the reason: its length, then its bytes
constexpr char kPicture = 'P';  // then width, height and the RGB bytes

// A reason longer than this is a broken message.
constexpr uint32_t kLongestReason = 1 << 16;

// The most of the child's standard error held back after its last own
// line; beyond it the oldest lines are passed on (a crash's last words are
// fewer).
constexpr size_t kMostHeldErrors = 1 << 16;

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
[[noreturn]] void drawInChild(int out, int errorOut, pid_t parent, const std::filesystem::path& dir,
                              const SnapshotOptions& options, ExplainFailures explainFailures, int frameCount,
                              const FrameDrawer& draw) {
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(1);
    if (dup2(errorOut, STDERR_FILENO) < 0) _exit(1);
    close(errorOut);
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

// Whether the line of text from at to the newline at end is the tool's
// own: it starts "velunda-tool snapshot: " (the command typed) or is a
// box's text.
bool isOwnLine(const std::string& text, size_t at, size_t end) {
    const std::string prefix = typedCommand() + ": ";
    return text.compare(at, prefix.size(), prefix) == 0 || text.compare(at, end - at, boxLine()) == 0;
}

// Passes on what the child wrote to its standard error through its last
// own line, and the oldest lines beyond kMostHeldErrors after it; the rest
// is held until more comes or the child ends.
void passOnOwnLines(DrawingChild* child) {
    std::string& held = child->heldErrors;
    size_t through = 0;
    for (size_t end; (end = held.find('\n', child->heldLooked)) != std::string::npos; child->heldLooked = end + 1)
        if (isOwnLine(held, child->heldLooked, end)) through = end + 1;
    if (held.size() - through > kMostHeldErrors) {
        // Whole lines where there are any; a line longer than that is cut.
        const size_t keep = held.size() - kMostHeldErrors;
        const size_t lineEnd = held.find('\n', keep - 1);
        through = lineEnd == std::string::npos ? keep : lineEnd + 1;
    }
    if (through == 0) return;
    (void)writeAll(STDERR_FILENO, held.data(), through);  // a line that cannot be written has nowhere else to go
    child->passedMidLine = held[through - 1] != '\n';
    held.erase(0, through);
    child->heldLooked = child->heldLooked > through ? child->heldLooked - through : 0;
}

// Reads what the child wrote to its standard error, once (or, with all,
// until nothing more is there), and passes on its own lines; at the end of
// the pipe it is closed.
void readErrors(DrawingChild* child, bool all) {
    char block[1 << 16];
    while (child->errorFd >= 0) {
        const ssize_t n = ::read(child->errorFd, block, sizeof block);
        if (n < 0 && errno == EINTR) continue;
        if (n < 0 && errno == EAGAIN) return;
        if (n <= 0) {
            close(child->errorFd);
            child->errorFd = -1;
            return;
        }
        child->heldErrors.append(block, static_cast<size_t>(n));
        passOnOwnLines(child);
        if (!all) return;
    }
}

// Whether the user asked the GL driver for its messages.
bool driverDebugAsked() {
    for (const char* name : kDriverDebugVariables) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

// Ends the child's standard error: what is held after its last own line is
// passed on, as a whole line, or dropped when those are a crash's last
// words.
void endErrors(DrawingChild* child, bool crashed) {
    readErrors(child, true);
    if (child->errorFd >= 0) close(child->errorFd);
    child->errorFd = -1;
    std::string& held = child->heldErrors;
    if (crashed && !driverDebugAsked()) held.clear();
    if (held.empty() ? child->passedMidLine : held.back() != '\n') held += '\n';
    if (!held.empty()) (void)writeAll(STDERR_FILENO, held.data(), held.size());
    held.clear();
    child->heldLooked = 0;
    child->passedMidLine = false;
}

// Waits until the child's pipe has something to read (or its end),
// passing on its standard error meanwhile; false, with the child ended and
// marked stalled, when it takes no processor time for kDrawingStallSeconds
// meanwhile.
bool waitForWord(DrawingChild* child) {
    using Clock = std::chrono::steady_clock;
    long long ticks = processorTicks(child->pid);
    int idleSeconds = 0;
    Clock::time_point looked = Clock::now();
    for (;;) {
        struct pollfd watch[2] = {{child->fd, POLLIN, 0}, {child->errorFd, POLLIN, 0}};
        const int ready = poll(watch, 2, 1000);
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) return true;  // the read that follows says what is wrong
        if (watch[1].revents != 0) readErrors(child, false);
        if (watch[0].revents != 0) return true;
        if (Clock::now() - looked < std::chrono::seconds(1)) continue;
        looked = Clock::now();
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

// Waits for the child to end, passing on its standard error meanwhile (a
// child blocked on a full pipe would never end), and reaps it.
bool awaitEnd(DrawingChild* child, int* status) {
    while (child->errorFd >= 0) {
        struct pollfd watch = {child->errorFd, POLLIN, 0};
        const int ready = poll(&watch, 1, 100);
        if (ready > 0) {
            readErrors(child, false);
            continue;
        }
        if (ready < 0 && errno == EINTR) continue;
        if (ready < 0) break;
        // Still open: the child may be gone and its pipe held by a process
        // of its own.
        const pid_t ended = waitpid(child->pid, status, WNOHANG);
        if (ended == child->pid) return true;
        if (ended < 0 && errno != EINTR) break;
    }
    return reapChild(child->pid, status);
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
    int errorEnds[2];
    if (pipe2(ends, O_CLOEXEC) != 0) {
        *error = std::string("cannot start drawing (") + std::strerror(errno) + ")";
        return false;
    }
    if (pipe2(errorEnds, O_CLOEXEC) != 0) {
        *error = std::string("cannot start drawing (") + std::strerror(errno) + ")";
        close(ends[0]);
        close(ends[1]);
        return false;
    }
    const pid_t parent = getpid();
    std::fflush(nullptr);  // nothing buffered here is written twice
    const pid_t pid = fork();
    if (pid == 0) {
        close(ends[0]);
        close(errorEnds[0]);
        drawInChild(ends[1], errorEnds[1], parent, dir, options, explainFailures, frameCount, draw);
    }
    const int forkError = errno;
    close(ends[1]);
    close(errorEnds[1]);
    if (pid < 0) {
        close(ends[0]);
        close(errorEnds[0]);
        *error = std::string("cannot start drawing (") + std::strerror(forkError) + ")";
        return false;
    }
    // Its standard error is read only as far as something is there, so no
    // read waits on it.
    (void)fcntl(errorEnds[0], F_SETFL, O_NONBLOCK);
    child->pid = pid;
    child->fd = ends[0];
    child->errorFd = errorEnds[0];
    child->heldErrors.clear();
    child->heldLooked = 0;
    child->passedMidLine = false;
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
    const bool reaped = awaitEnd(child, &status);
    // A child this process ended on giving up did not crash: what it wrote
    // is the driver's ordinary talk.
    const bool crashed = child->stalled || (reaped && WIFSIGNALED(status) && !(givenUp && WTERMSIG(status) == SIGKILL));
    endErrors(child, crashed);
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
