// The temporary folder a model is imported into for one run, the programs
// run on it, and its removal at the end of the run or on an end signal.
#include "model_folder.h"

#include <fcntl.h>
#include <limits.h>
#include <pthread.h>
#include <signal.h>
#include <spawn.h>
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
#include "temporaries.h"
#include "viewer_facts.h"

namespace fs = std::filesystem;

namespace {
// Shared with the thread that watches the end signals: the run's temporary
// folder (empty when there is none), the program being waited for (0 when
// none) and the end signal that arrived meanwhile (0 when none).
std::mutex guard;
fs::path temporaryFolder;
pid_t runningChild = 0;
int endSignal = 0;

const int kEndSignals[] = {SIGINT, SIGTERM, SIGHUP};

// The folder under the temporary folder that the viewer reads.
constexpr const char* kViewerFolder = "fur";

sigset_t endSignals() {
    sigset_t set;
    sigemptyset(&set);
    for (int s : kEndSignals) sigaddset(&set, s);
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

// Removes the temporary folder; the caller holds guard. What is neither the
// viewer folder nor one of the import's staging temporaries beside it
// (".fur.tmp-PID-N", left by an import that was killed) is kept.
bool removeFolderHeld(std::string* error) {
    if (temporaryFolder.empty()) return true;
    std::error_code ec;
    std::string kept;
    const std::string staging = std::string(".") + kViewerFolder + ".tmp-";
    for (const fs::directory_entry& e : fs::directory_iterator(temporaryFolder, ec)) {
        const std::string name = e.path().filename().string();
        const bool ours = !e.is_symlink(ec) && e.is_directory(ec) &&
                          ((name == kViewerFolder && holdsOnlyAViewerFolder(e.path())) ||
                           name.compare(0, staging.size(), staging) == 0);
        if (ours) fs::remove_all(e.path(), ec);
        if (!ours || ec) kept += (kept.empty() ? "" : ", ") + name;
    }
    if (kept.empty() && fs::remove(temporaryFolder, ec)) {
        temporaryFolder.clear();
        return true;
    }
    if (error != nullptr)
        *error = temporaryFolder.string() + ": left in place, as it holds " +
                 (kept.empty() ? std::string("what could not be removed") : "files velunda-tool did not write: " + kept);
    temporaryFolder.clear();
    return false;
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

// runProgram, with the program's standard output sent to /dev/null when
// discardOutput is set.
int runProgramOutput(const std::string& path, const std::vector<std::string>& args, const fs::path& workDir,
                     bool discardOutput, std::string* error) {
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    posix_spawnattr_t attr;
    posix_spawn_file_actions_t actions;
    posix_spawnattr_init(&attr);
    posix_spawn_file_actions_init(&actions);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGMASK);
    if (!workDir.empty()) posix_spawn_file_actions_addchdir_np(&actions, workDir.c_str());
    if (discardOutput) posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t child = 0;
    int spawned;
    {
        std::lock_guard<std::mutex> hold(guard);
        spawned = posix_spawn(&child, path.c_str(), &actions, &attr, argv.data(), environ);
        if (spawned == 0) runningChild = child;
    }
    posix_spawn_file_actions_destroy(&actions);
    posix_spawnattr_destroy(&attr);
    if (spawned != 0) {
        *error = path + ": cannot be started (" + std::strerror(spawned) + ")";
        return -1;
    }
    int status = 0;
    while (waitpid(child, &status, 0) < 0 && errno == EINTR) {
    }
    std::lock_guard<std::mutex> hold(guard);
    runningChild = 0;
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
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

int runProgram(const std::string& path, const std::vector<std::string>& args, const fs::path& workDir,
               std::string* error) {
    return runProgramOutput(path, args, workDir, false, error);
}

int importIntoTemporaryFolder(const std::string& model, const std::vector<std::string>& importOptions,
                              bool showSummary, fs::path* viewerFolder, std::string* error) {
    const char* tmp = std::getenv("TMPDIR");
    std::error_code ec;
    const fs::path base = fs::absolute(tmp != nullptr && tmp[0] != '\0' ? tmp : "/tmp", ec);
    std::string name = (base / "velunda-view-XXXXXX").string();
    {
        std::lock_guard<std::mutex> hold(guard);
        if (mkdtemp(name.data()) == nullptr) {
            *error = base.string() + ": cannot make a temporary folder there (" + std::strerror(errno) + ")";
            return kExitFailed;
        }
        temporaryFolder = name;
    }
    *viewerFolder = fs::path(name) / kViewerFolder;
    std::vector<std::string> args = {"velunda-tool", "import", model, viewerFolder->string(), "--no-view-hint"};
    args.insert(args.end(), importOptions.begin(), importOptions.end());
    const int status = runProgramOutput(toolExecutable(), args, {}, !showSummary, error);
    endIfSignalled();
    if (status != kExitDone) {
        std::string removeError;
        std::lock_guard<std::mutex> hold(guard);
        if (!removeFolderHeld(&removeError)) printError(removeError);
    }
    return status < 0 ? kExitFailed : status;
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
        const fs::path candidate = fs::path(end > start ? dirs.substr(start, end - start) : ".") / "velunda";
        if (isExecutableFile(candidate)) return candidate.string();
        start = end + 1;
    }
    return "";
}
