// The process side of the driver: starting, ending and reaping the viewer.
#include "app_driver.h"
#include "child_process.h"

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

extern char** environ;

namespace appdriver {

namespace {

// Whether the environment entry sets the variable that setting (NAME=value) sets.
bool sameName(const char* entry, const std::string& setting) {
    const size_t length = setting.find('=');
    return length != std::string::npos && std::strncmp(entry, setting.c_str(), length + 1) == 0;
}

// This process's environment with each NAME=value of set put in place of
// its NAME, and DISPLAY dropped first when dropDisplay is true.
std::vector<std::string> childEnvironment(const std::vector<std::string>& set, bool dropDisplay) {
    std::vector<std::string> env;
    for (char** e = environ; *e != nullptr; ++e) {
        if (dropDisplay && std::strncmp(*e, "DISPLAY=", 8) == 0) continue;
        bool replaced = false;
        for (const std::string& s : set) replaced = replaced || sameName(*e, s);
        if (!replaced) env.emplace_back(*e);
    }
    env.insert(env.end(), set.begin(), set.end());
    return env;
}

// Starts exe in workDir; its standard error goes to stderrPath, its
// standard output to stdoutPath (to /dev/null when that is empty).
pid_t spawn(const std::string& exe, const std::vector<std::string>& args, const std::string& workDir,
            const std::string& stderrPath, const std::vector<std::string>& env, const std::string& stdoutPath = "") {
    std::vector<char*> argv = {const_cast<char*>(exe.c_str())};
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    std::vector<char*> envp;
    for (const std::string& s : env) envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Child: only async-signal-safe calls until exec.
    if (chdir(workDir.c_str()) != 0) _exit(126);
    const int err = open(stderrPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    const int devNull = open("/dev/null", O_RDWR);
    const int out = stdoutPath.empty() ? devNull : open(stdoutPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    if (err < 0 || devNull < 0 || out < 0) _exit(126);
    dup2(devNull, 0);
    dup2(out, 1);
    dup2(err, 2);
    execve(exe.c_str(), argv.data(), envp.data());
    _exit(127);
}

}  // namespace

std::string viewerPath() {
    const char* env = std::getenv("VELUNDA_EXE");
    return (env != nullptr && env[0] != '\0') ? env : VELUNDA_EXE;
}

Viewer startViewer(const std::string& workDir, const std::vector<std::string>& extraEnv) {
    Viewer v;
    v.stderrPath = workDir + "/viewer-stderr.txt";
    v.pid = spawn(viewerPath(), {}, workDir, v.stderrPath, childEnvironment(extraEnv, false));
    return v;
}

Viewer startProgram(const std::string& exe, const std::vector<std::string>& args, const std::string& workDir,
                    const std::vector<std::string>& extraEnv) {
    Viewer v;
    v.stderrPath = workDir + "/program-stderr.txt";
    v.pid = spawn(exe, args, workDir, v.stderrPath, childEnvironment(extraEnv, false), workDir + "/program-stdout.txt");
    return v;
}

void stopViewer(Viewer& viewer) {
    if (viewer.pid <= 0) return;
    childprocess::killChild(viewer.pid);
    viewer.pid = -1;
    // Whatever the viewer wrote (a sanitizer report, say) goes into this
    // test's own output, where the test run looks for such reports.
    const std::string written = childprocess::readText(viewer.stderrPath);
    if (!written.empty()) std::fprintf(stderr, "viewer stderr:\n%s", written.c_str());
}

ExitResult runViewerToExit(const std::string& workDir, const char* display, int timeoutMs) {
    return runProgramToExit(viewerPath(), {}, workDir, workDir + "/viewer-stderr.txt", display, timeoutMs);
}

ExitResult runProgramToExit(const std::string& program, const std::vector<std::string>& args,
                            const std::string& workDir, const std::string& errPath, const char* display,
                            int timeoutMs) {
    ExitResult r;
    std::vector<std::string> set;
    if (display != nullptr) set.push_back(std::string("DISPLAY=") + display);
    const std::string outPath = errPath + ".stdout";
    const pid_t pid = spawn(program, args, workDir, errPath, childEnvironment(set, true), outPath);
    int status = 0;
    r.exited = childprocess::waitForExit(pid, timeoutMs, &status, &r.peakKilobytes);
    if (r.exited) r.exitCode = childprocess::exitCode(status);
    childprocess::killChild(pid);
    r.stderrText = childprocess::readText(errPath);
    r.stdoutText = childprocess::readText(outPath);
    return r;
}

}  // namespace appdriver
