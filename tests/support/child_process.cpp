// Polling waits on children, killing and reaping them, reading what they wrote.
#include "child_process.h"

#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace childprocess {

bool waitForExit(pid_t pid, int timeoutMs, int* status) {
    long peak = 0;
    return waitForExit(pid, timeoutMs, status, &peak);
}

bool waitForExit(pid_t pid, int timeoutMs, int* status, long* peakKilobytes) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        struct rusage usage {};
        // With WNOHANG, wait4 returns 0 while the child still runs, so only a return equal to pid
        // means it ended and was reaped.
        if (wait4(pid, status, WNOHANG, &usage) == pid) {
            *peakKilobytes = usage.ru_maxrss;
            return true;
        }
        // Checked after the poll, so even a timeout of 0 looks at the child once.
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void killChild(pid_t pid) {
    int status = 0;
    // Zero means still running. A child already reaped by waitForExit gives -1 instead, so no
    // signal goes to a pid the system may have reused.
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

int exitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    // A child ended by SIGKILL (9) gives 137.
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

}  // namespace childprocess
