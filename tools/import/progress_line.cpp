// The import's progress line (progress_line.h).
#include "progress_line.h"

#include <unistd.h>

#include <cmath>
#include <cstdio>

namespace {
// The copy of standard error the line goes to (null: no line), the step
// it shows and the percentage on the line now.
std::FILE* progressOut = nullptr;
const char* progressStep = "";
int progressShown = -1;
}  // namespace

void beginProgress() {
    if (progressOut != nullptr || isatty(STDERR_FILENO) != 1) return;
    const int copy = dup(STDERR_FILENO);
    if (copy >= 0 && (progressOut = fdopen(copy, "w")) == nullptr) close(copy);
}

void showProgress(double fraction) {
    const int percent = static_cast<int>(std::lround(std::fmin(std::fmax(fraction, 0.0), 1.0) * 100));
    if (progressOut == nullptr || percent == progressShown) return;
    progressShown = percent;
    std::fprintf(progressOut, "\rvelunda-tool import: %s %3d%%\033[K", progressStep, percent);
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
