// The temporary folder a model is imported into for one run, the programs
// run on it, and its removal at the end of the run or on an end signal.
#include "model_folder.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <thread>

#include "error_line.h"
#include "exit_status.h"
#include "system_io.h"
#include "temporaries.h"
#include "viewer_facts.h"

namespace fs = std::filesystem;

namespace {
// Shared with the thread that watches the end signals: the run's temporary
// folder (empty when there is none), the program being waited for (0 when
// none) and the end signal that arrived meanwhile (0 when none).
std::mutex guard;
fs::path temporaryFolder;
int temporaryFolderLock = -1;  // the folder, open and flock'ed while it is this run's
pid_t runningChild = 0;
int endSignal = 0;

// The folder under the temporary folder that the viewer reads.
constexpr const char* kViewerFolder = "fur";

sigset_t endSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndingSignals) sigaddset(&set, s);
    return set;
}

// Whether dir holds only what the import writes: testobj.msh and a maps/
// folder of plain files.
bool holdsOnlyAViewerFolder(const fs::path& dir) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(dir, ec)) {
        const std::string name = e.path().filename().string();
        if (name == kMeshFile && e.is_regular_file(ec) && !e.is_symlink(ec)) continue;
        if (name != kMapFolder || e.is_symlink(ec) || !e.is_directory(ec)) return false;
        for (const fs::directory_entry& m : fs::directory_iterator(e.path(), ec))
            if (m.is_symlink(ec) || !m.is_regular_file(ec)) return false;
        if (ec) return false;
    }
    return !ec;
}

// Removes folder, one of the temporary folders of this program (this run's
// or a dead run's). What is neither the viewer folder nor one of the
// import's staging temporaries beside it (".fur.tmp-PID-N", left by an
// import that was killed) is kept, with the folder, and *error names it.
bool removeModelFolder(const fs::path& folder, std::string* error) {
    std::error_code ec;
    std::string kept;
    const std::string staging = std::string(".") + kViewerFolder + ".tmp-";
    for (const fs::directory_entry& e : fs::directory_iterator(folder, ec)) {
        const std::string name = e.path().filename().string();
        const bool ours = !e.is_symlink(ec) && e.is_directory(ec) &&
                          ((name == kViewerFolder && holdsOnlyAViewerFolder(e.path())) ||
                           name.compare(0, staging.size(), staging) == 0);
        if (ours) fs::remove_all(e.path(), ec);
        if (!ours || ec) kept += (kept.empty() ? "" : ", ") + name;
    }
    if (kept.empty() && fs::remove(folder, ec)) return true;
    if (error != nullptr)
        *error = folder.string() + ": left in place, as it holds " +
                 (kept.empty() ? std::string("what could not be removed") : "files velunda-tool did not write: " + kept);
    return false;
}

// Removes this run's temporary folder; the caller holds guard.
bool removeFolderHeld(std::string* error) {
    if (temporaryFolder.empty()) return true;
    const bool removed = removeModelFolder(temporaryFolder, error);
    temporaryFolder.clear();
    if (temporaryFolderLock >= 0) close(temporaryFolderLock);
    temporaryFolderLock = -1;
    return removed;
}

// The temporary folders are named with the run's process id, and the run
// holds an flock on its folder while it lives: a folder whose process is
// gone and whose lock is free was left by a run that was killed.
constexpr const char* kFolderPrefix = "velunda-view-";

// Opens folder and takes its lock without waiting; -1 when it is not a
// folder of this user's or another process holds the lock.
int lockFolder(const fs::path& folder) {
    const int fd = open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    if (fd < 0) return -1;
    struct stat st {};
    if (fstat(fd, &st) != 0 || st.st_uid != geteuid() || flock(fd, LOCK_EX | LOCK_NB) != 0) {
        close(fd);
        return -1;
    }
    return fd;
}

// The process id in a temporary folder's name ("velunda-view-PID-XXXXXX"),
// or 0 when the name holds none.
pid_t folderProcess(const std::string& name) {
    const size_t prefix = std::strlen(kFolderPrefix);
    if (name.compare(0, prefix, kFolderPrefix) != 0) return 0;
    char* end = nullptr;
    const long pid = std::strtol(name.c_str() + prefix, &end, 10);
    return pid > 0 && pid <= INT_MAX && *end == '-' ? static_cast<pid_t>(pid) : 0;
}

// Whether process pid runs (or may: another user's, or one that cannot be
// told); a zombie, ended but not yet reaped, does not.
bool processRuns(pid_t pid) {
    if (kill(pid, 0) != 0) return errno != ESRCH;
    std::FILE* stat = std::fopen(("/proc/" + std::to_string(pid) + "/stat").c_str(), "r");
    if (stat == nullptr) return true;
    char text[512];
    const size_t got = std::fread(text, 1, sizeof text - 1, stat);
    std::fclose(stat);
    text[got] = '\0';
    const char* after = std::strrchr(text, ')');
    return after == nullptr || after[1] != ' ' || after[2] != 'Z';
}

// Removes the temporary folders under base that runs of this program left
// when they were killed (SIGKILL, a crash): only those whose process is
// gone and whose lock is free, and of each only what the run wrote; a
// folder that holds anything else is kept and named.
void sweepDeadFolders(const fs::path& base) {
    std::error_code ec;
    for (const fs::directory_entry& e : fs::directory_iterator(base, ec)) {
        const std::string name = e.path().filename().string();
        const pid_t owner = folderProcess(name);
        if (owner == 0 || owner == getpid() || e.is_symlink(ec) || !e.is_directory(ec)) continue;
        if (processRuns(owner)) continue;
        const int lock = lockFolder(e.path());
        if (lock < 0) continue;
        std::string kept;
        if (!removeModelFolder(e.path(), &kept)) printError(kept);
        close(lock);
    }
}

// Ends the process by signal s, as its default action would.
[[noreturn]] void dieBy(int s) {
    std::fflush(nullptr);
    signal(s, SIG_DFL);
    sigset_t one;
    sigemptyset(&one);
    sigaddset(&one, s);
    pthread_sigmask(SIG_UNBLOCK, &one, nullptr);
    raise(s);
    _exit(128 + s);
}

// The watch: a signal is passed on to the running program, whose end the
// main thread then handles; with none running the run ends here.
void watchSignals() {
    const sigset_t set = endSignals();
    while (true) {
        int s = 0;
        if (sigwait(&set, &s) != 0) continue;
        std::lock_guard<std::mutex> hold(guard);
        endSignal = s;
        if (runningChild > 0) {
            kill(runningChild, s);
            continue;
        }
        std::string error;
        if (!removeFolderHeld(&error)) printError(error);
        removeTemporaries();  // the command's own outputs being made
        dieBy(s);
    }
}

// The child between fork and exec: it ends with the parent (PR_SET_PDEATHSIG,
// checked against a parent that was gone already), gets the signal mask a
// shell gives, its working folder and standard output, then the program.
// Only async-signal-safe calls; a failure's errno goes back on report.
[[noreturn]] void startInChild(const char* path, char* const* argv, const char* workDir, bool discardOutput,
                               pid_t parent, int report) {
    int failure = 0;
    if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) _exit(127);
    sigset_t none;
    sigemptyset(&none);
    sigprocmask(SIG_SETMASK, &none, nullptr);
    if (workDir != nullptr && chdir(workDir) != 0) failure = errno;
    if (failure == 0 && discardOutput) {
        const int null = open("/dev/null", O_WRONLY);
        if (null < 0 || dup2(null, STDOUT_FILENO) < 0) failure = errno;
        if (null > STDOUT_FILENO) close(null);
    }
    if (failure == 0) {
        execve(path, argv, environ);
        failure = errno;
    }
    ssize_t ignored = write(report, &failure, sizeof failure);
    (void)ignored;
    _exit(127);
}

// runProgram, with the program's standard output sent to /dev/null when
// discardOutput is set.
ProgramEnd runProgramOutput(const std::string& path, const std::vector<std::string>& args, const fs::path& workDir,
                            bool discardOutput, std::string* error) {
    ProgramEnd end;
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) {
        *error = path + ": cannot be started (" + std::strerror(errno) + ")";
        return end;
    }
    const pid_t parent = getpid();
    pid_t child;
    {
        std::lock_guard<std::mutex> hold(guard);
        std::fflush(nullptr);  // nothing buffered here is written twice
        child = fork();
        if (child == 0)
            startInChild(path.c_str(), argv.data(), workDir.empty() ? nullptr : workDir.c_str(), discardOutput, parent,
                         report[1]);
        if (child > 0) runningChild = child;
    }
    const int forkError = errno;
    close(report[1]);
    // The report pipe closes at the exec; an errno on it is a start that failed.
    int failure = 0;
    const bool failed = child > 0 && readAll(report[0], &failure, sizeof failure) == static_cast<long>(sizeof failure);
    close(report[0]);
    if (child < 0 || failed) {
        *error = path + ": cannot be started (" + std::strerror(child < 0 ? forkError : failure) + ")";
        if (child < 0) return end;
    }
    int status = 0;
    reapChild(child, &status);
    std::lock_guard<std::mutex> hold(guard);
    runningChild = 0;
    if (failed) return end;
    end.started = true;
    end.exitStatus = WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
    end.signal = WIFSIGNALED(status) ? WTERMSIG(status) : 0;
    return end;
}
}  // namespace

void watchEndSignals() {
    static std::once_flag started;
    std::call_once(started, [] {
        const sigset_t set = endSignals();
        pthread_sigmask(SIG_BLOCK, &set, nullptr);
        std::thread(watchSignals).detach();
    });
}

ProgramEnd runProgram(const std::string& path, const std::vector<std::string>& args, const fs::path& workDir,
                      std::string* error) {
    return runProgramOutput(path, args, workDir, false, error);
}

std::string programEndWords(const ProgramEnd& end) {
    if (end.signal != 0)
        return "ended by signal " + std::to_string(end.signal) + " (" + strsignal(end.signal) + ")";
    return "ended with status " + std::to_string(end.exitStatus);
}

int importIntoTemporaryFolder(const std::string& model, const std::vector<std::string>& importOptions,
                              bool showSummary, fs::path* viewerFolder, std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::error_code ec;
    const fs::path base = fs::absolute(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp", ec);
    sweepDeadFolders(base);
    std::string name = (base / (kFolderPrefix + std::to_string(getpid()) + "-XXXXXX")).string();
    {
        std::lock_guard<std::mutex> hold(guard);
        if (mkdtemp(name.data()) == nullptr) {
            const int made = errno;
            // The folder named as where it came from: TMPDIR, or the default.
            const bool fromEnvironment = tmp != nullptr && tmp[0] != '\0';
            *error = base.string() + (fromEnvironment ? " (TMPDIR)" : "") + ": cannot make a temporary folder there (" +
                     std::strerror(made) + ")";
            return kExitFailed;
        }
        temporaryFolder = name;
        temporaryFolderLock = lockFolder(name);
    }
    *viewerFolder = fs::path(name) / kViewerFolder;
    std::vector<std::string> args = {"velunda-tool", "import", model, viewerFolder->string(), "--no-view-hint"};
    args.insert(args.end(), importOptions.begin(), importOptions.end());
    const ProgramEnd imported = runProgramOutput(toolExecutable(), args, {}, !showSummary, error);
    endIfSignalled();
    if (!imported.started || imported.exitStatus != kExitDone) {
        std::string removeError;
        std::lock_guard<std::mutex> hold(guard);
        if (!removeFolderHeld(&removeError)) printError(removeError);
    }
    // An import that died of a signal said nothing itself: its end is the reason.
    if (imported.started && imported.signal != 0) {
        *error = "the import of " + model + " " + programEndWords(imported);
        return kExitFailed;
    }
    return imported.started ? imported.exitStatus : kExitFailed;
}

bool removeTemporaryFolder(std::string* error) {
    std::lock_guard<std::mutex> hold(guard);
    return removeFolderHeld(error);
}

void endIfSignalled() {
    std::lock_guard<std::mutex> hold(guard);
    if (endSignal == 0) return;
    std::string error;
    if (!removeFolderHeld(&error)) printError(error);
    dieBy(endSignal);
}

std::string toolExecutable() {
    char path[PATH_MAX];
    const ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
    if (n <= 0) return "velunda-tool";
    return std::string(path, static_cast<size_t>(n));
}

namespace {
bool isExecutableFile(const fs::path& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && access(path.c_str(), X_OK) == 0;
}
}  // namespace

std::string findViewer() {
    const fs::path beside = fs::path(toolExecutable()).parent_path() / "velunda";
    if (isExecutableFile(beside)) return beside.string();
    const char* path = std::getenv("PATH");
    std::string dirs = path != nullptr ? path : "";
    for (size_t start = 0; start <= dirs.size();) {
        size_t end = dirs.find(':', start);
        if (end == std::string::npos) end = dirs.size();
        // Made absolute here: the viewer is started in another folder.
        std::error_code ec;
        const fs::path candidate =
            fs::absolute(fs::path(end > start ? dirs.substr(start, end - start) : ".") / "velunda", ec);
        if (!ec && isExecutableFile(candidate)) return candidate.string();
        start = end + 1;
    }
    return "";
}
