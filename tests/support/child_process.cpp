// Polling waits on children, killing and reaping them, reading what they wrote.
#include "tests/support/child_process.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>

#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

namespace childprocess {

bool waitForExit(pid_t pid, int timeoutMs, int* status) {
    using Clock = std::chrono::steady_clock;
    const auto deadline = Clock::now() + std::chrono::milliseconds(timeoutMs);
    while (true) {
        if (waitpid(pid, status, WNOHANG) == pid) return true;
        if (Clock::now() >= deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

void killChild(pid_t pid) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
}

int exitCode(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

int runProgram(const std::vector<std::string>& argv, std::string* out, std::string* err, int timeoutMs) {
    std::string outPath = "/tmp/velunda-run-out-XXXXXX", errPath = "/tmp/velunda-run-err-XXXXXX";
    const int outFd = mkstemp(outPath.data()), errFd = mkstemp(errPath.data());
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = outFd < 0 || errFd < 0 ? -1 : fork();
    if (pid == 0) {
        // Child: only async-signal-safe calls until exec.
        const int devNull = open("/dev/null", O_RDONLY);
        if (devNull < 0) _exit(126);
        dup2(devNull, 0);
        dup2(outFd, 1);
        dup2(errFd, 2);
        execv(args[0], args.data());
        _exit(127);
    }
    int code = -1, status = 0;
    if (pid > 0) {
        if (waitForExit(pid, timeoutMs, &status))
            code = exitCode(status);
        else
            killChild(pid);
    }
    for (int fd : {outFd, errFd})
        if (fd >= 0) close(fd);
    *out = readText(outPath);
    *err = readText(errPath);
    unlink(outPath.c_str());
    unlink(errPath.c_str());
    return code;
}

}  // namespace childprocess
