// The process side of the driver: starting, ending and reaping the viewer.
#include "tests/support/app_driver.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <thread>

extern char** environ;

namespace appdriver {

namespace {

void sleepMs(int ms) { std::this_thread::sleep_for(std::chrono::milliseconds(ms)); }

long long nowMs() {
    using namespace std::chrono;
    return duration_cast<milliseconds>(steady_clock::now().time_since_epoch()).count();
}

// The environment for a child, with DISPLAY replaced (or dropped when display is null).
std::vector<std::string> childEnvironment(const char* display, bool keepDisplay) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (std::strncmp(*e, "DISPLAY=", 8) == 0 && !keepDisplay) continue;
        env.emplace_back(*e);
    }
    if (!keepDisplay && display != nullptr) env.push_back(std::string("DISPLAY=") + display);
    return env;
}

pid_t spawn(const std::string& workDir, const std::string& stderrPath, const std::vector<std::string>& env) {
    const std::string exe = viewerPath();
    std::vector<char*> envp;
    for (const std::string& s : env) envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Child: only async-signal-safe calls until exec.
    if (chdir(workDir.c_str()) != 0) _exit(126);
    const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int devNull = open("/dev/null", O_RDWR);
    if (err < 0 || devNull < 0) _exit(126);
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(err, 2);
    char* argv[] = {const_cast<char*>(exe.c_str()), nullptr};
    execve(exe.c_str(), argv, envp.data());
    _exit(127);
}

int decodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    if (WIFSIGNALED(status)) return 128 + WTERMSIG(status);
    return -1;
}

std::string readText(const std::string& path) {
    std::ifstream f(path);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

}  // namespace

std::string viewerPath() {
    const char* env = std::getenv("VELUNDA_EXE");
    return (env != nullptr && env[0] != '\0') ? env : VELUNDA_EXE;
}

Viewer startViewer(const std::string& workDir) {
    Viewer v;
    v.stderrPath = workDir + "/viewer-stderr.txt";
    v.pid = spawn(workDir, v.stderrPath, childEnvironment(nullptr, true));
    return v;
}

void stopViewer(Viewer& viewer) {
    if (viewer.pid <= 0) return;
    kill(viewer.pid, SIGKILL);
    int status = 0;
    waitpid(viewer.pid, &status, 0);
    viewer.pid = -1;
    // Whatever the viewer wrote (a sanitizer report, say) goes into this
    // test's own output, where the test run looks for such reports.
    const std::string written = readText(viewer.stderrPath);
    if (!written.empty()) std::fprintf(stderr, "viewer stderr:\n%s", written.c_str());
}

ExitResult runViewerToExit(const std::string& workDir, const char* display, int timeoutMs) {
    ExitResult r;
    const std::string errPath = workDir + "/viewer-stderr.txt";
    const pid_t pid = spawn(workDir, errPath, childEnvironment(display, false));
    const long long end = nowMs() + timeoutMs;
    int status = 0;
    while (true) {
        const pid_t done = waitpid(pid, &status, WNOHANG);
        if (done == pid) {
            r.exited = true;
            r.exitCode = decodeStatus(status);
            break;
        }
        if (nowMs() > end) {
            kill(pid, SIGKILL);
            waitpid(pid, &status, 0);
            break;
        }
        sleepMs(10);
    }
    r.stderrText = readText(errPath);
    return r;
}

}  // namespace appdriver
