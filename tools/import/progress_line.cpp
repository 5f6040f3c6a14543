// The import's progress line (progress_line.h).
#include "progress_line.h"

#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "error_line.h"

namespace {
// The copy of standard error the line goes to (null: no line), the
// command it names (the one typed: snapshot or view when they import), the
// step it shows and the percentage on the line now.
std::FILE* progressOut = nullptr;
std::string progressCommand;
const char* progressStep = "";
int progressShown = -1;

// The step timings: whether they are kept (VELUNDA_TIMINGS=1), the clock's
// start, and the lines noted so far, under their lock.
const bool timingsKept = [] {
    const char* value = std::getenv("VELUNDA_TIMINGS");
    return value != nullptr && std::strcmp(value, "1") == 0;
}();
const std::chrono::steady_clock::time_point clockStart = std::chrono::steady_clock::now();
std::mutex timingsLock;
std::vector<std::string> timings;
}  // namespace

void beginProgress() {
    if (progressOut != nullptr || isatty(STDERR_FILENO) != 1) return;
    const int copy = dup(STDERR_FILENO);
    if (copy >= 0 && (progressOut = fdopen(copy, "w")) == nullptr) close(copy);
    progressCommand = typedCommand();
}

void showProgress(double fraction) {
    const int percent = static_cast<int>(std::lround(std::fmin(std::fmax(fraction, 0.0), 1.0) * 100));
    if (progressOut == nullptr || percent == progressShown) return;
    progressShown = percent;
    std::fprintf(progressOut, "\r%s: %s %3d%%\033[K", progressCommand.c_str(), progressStep, percent);
    std::fflush(progressOut);
}

void beginStep(const char* step) {
    progressStep = step;
    progressShown = -1;
    showProgress(0);
}

void endProgress() {
    if (progressOut == nullptr) return;
    std::fputs("\r\033[K", progressOut);
    std::fclose(progressOut);
    progressOut = nullptr;
}

double stepClock() {
    return std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - clockStart).count();
}

void stepTimed(const char* step, double started) {
    if (!timingsKept) return;
    const double now = stepClock();
    char line[160];
    std::snprintf(line, sizeof line, "velunda-tool import: time %s %.1f ms (from %.1f ms)\n", step, now - started,
                  started);
    const std::lock_guard<std::mutex> hold(timingsLock);
    timings.emplace_back(line);
}

void printStepTimes() {
    const std::lock_guard<std::mutex> hold(timingsLock);
    for (const std::string& line : timings) std::fputs(line.c_str(), stderr);
    timings.clear();
}
