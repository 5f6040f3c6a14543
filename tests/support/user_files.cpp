/*
 * Starts the tool in a forked child whose folder, limits, environment and standard streams come
 * from a Launch, and waits for its exit code. Folders are read back as a map from relative path to
 * content, so two snapshots compare with ==. The sample models come from the tool itself, run
 * through the same launch path, and are cached for the life of the process.
 */
#include "user_files.h"

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>

#include "child_process.h"

namespace fs = std::filesystem;

namespace userfiles {

pid_t startTool(const Launch& launch) {
    std::vector<std::string> words = {VELUNDA_TOOL_EXE};
    words.insert(words.end(), launch.args.begin(), launch.args.end());
    std::vector<char*> argv;
    for (std::string& w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    // Comes before the opens below, so relative outFile and errFile names resolve inside workDir.
    // The child leaves through _exit, which skips static destructors; a plain exit would run the
    // one in torusModel and delete the parent's models.
    if (!launch.workDir.empty() && chdir(launch.workDir.c_str()) != 0) _exit(126);
    if (launch.fileSizeLimit > 0) {
        const rlimit limit = {rlim_t(launch.fileSizeLimit), rlim_t(launch.fileSizeLimit)};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    // Both overwrite what was inherited, and env is applied in order after home: a HOME entry in
    // env wins, and of two entries with one name the last.
    if (!launch.home.empty()) setenv("HOME", launch.home.c_str(), 1);
    for (const auto& [name, value] : launch.env) setenv(name.c_str(), value.c_str(), 1);
    const int err = open(launch.errFile.empty() ? "/dev/null" : launch.errFile.c_str(),
                         O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int in = open("/dev/null", O_RDONLY);
    if (err < 0 || in < 0) _exit(126);
    dup2(in, 0);
    dup2(err, 2);
    int out = -1;
    switch (launch.out) {
        case Stdout::DevNull: out = open("/dev/null", O_WRONLY); break;
        case Stdout::File: out = open(launch.outFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666); break;
        case Stdout::DevFull: out = open("/dev/full", O_WRONLY); break;
        case Stdout::Closed: break;
    }
    // With Stdout::Closed out stays -1, and descriptor 1 inherited from the test is closed, so the
    // tool starts with no standard output at all.
    if (out >= 0) {
        dup2(out, 1);
    } else {
        close(1);
    }
    execv(argv[0], argv.data());
    _exit(127);
}

void withoutExchange(Launch* launch, const std::string& library, const std::string& log, long pauseMs) {
    const char* asan = getenv("ASAN_OPTIONS");
    // The sanitizer's runtime need not come first: the library is loaded before it.
    launch->env.push_back({"ASAN_OPTIONS", std::string(asan != nullptr ? asan : "") + ":verify_asan_link_order=0"});
    launch->env.push_back({"LD_PRELOAD", library});
    if (!log.empty()) launch->env.push_back({"VELUNDA_RENAME_LOG", log});
    if (pauseMs > 0) launch->env.push_back({"VELUNDA_RENAME_PAUSE_MS", std::to_string(pauseMs)});
}

int runTool(const Launch& launch) {
    const pid_t pid = startTool(launch);
    int status = 0;
    const bool ended = childprocess::waitForExit(pid, 120000, &status);
    childprocess::killChild(pid);
    return ended ? childprocess::exitCode(status) : -1;
}

std::string readFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream bytes;
    bytes << in.rdbuf();
    return bytes.str();
}

bool writeText(const std::string& path, const std::string& text) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    // The flush pushes buffered bytes out before the state is tested, so a write that fails late
    // still gives false.
    return static_cast<bool>(out.flush());
}

std::map<std::string, std::string> contents(const std::string& root) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        // lexically: relative() would follow a link to where it leads.
        const std::string name = it->path().lexically_relative(root).string();
        // Links are tested first because is_directory and is_regular_file follow them: a link to a
        // folder would otherwise be listed as a folder.
        if (it->is_symlink()) {
            files[name] = "-> " + fs::read_symlink(it->path(), ec).string();
        } else if (it->is_directory()) {
            files[name + "/"] = "";
        } else if (it->is_regular_file()) {
            files[name] = readFile(it->path().string());
        } else {
            // A node (a FIFO, a device) is never read: its kind and number.
            struct stat st {};
            // lstat does not open the node, so a FIFO without a writer cannot block the walk. A
            // FIFO's kind prints in decimal, as "node 4096 ...".
            lstat(it->path().c_str(), &st);
            files[name] = "node " + std::to_string(st.st_mode & S_IFMT) + " " + std::to_string(st.st_rdev);
        }
    }
    return files;
}

std::vector<std::string> temporaries(const std::string& root) {
    std::vector<std::string> found;
    // The whole relative path is searched, so files inside a folder with such a name are listed
    // too.
    for (const auto& entry : contents(root))
        if (entry.first.find(".tmp-") != std::string::npos) found.push_back(entry.first);
    return found;
}

std::string torusModel(long triangles) {
    // The models by size, in folders removed when the tests end.
    static std::map<long, std::string> made;
    static struct Folders {
        std::vector<std::string> paths;
        ~Folders() {
            std::error_code ec;
            for (const std::string& p : paths) fs::remove_all(p, ec);
        }
    } folders;
    auto found = made.find(triangles);
    if (found != made.end()) return found->second;
    std::string pattern = (fs::temp_directory_path() / "velunda-models-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) return "";
    folders.paths.push_back(pattern);
    // mkdtemp gives mode 0700; this makes it 0705, so a process run as another user can reach the
    // model.
    fs::permissions(pattern, fs::perms::others_read | fs::perms::others_exec, fs::perm_options::add);
    Launch launch;
    launch.args = {"samples", pattern + "/mesh", "--torus-triangles", std::to_string(triangles), "--obj",
                   pattern + "/torus.obj"};
    // A failure is not cached: the next call for this size tries again in a new folder, while this
    // one stays listed for removal.
    if (runTool(launch) != 0) return "";
    return made[triangles] = pattern + "/torus.obj";
}

std::string smallModel() { return torusModel(2000); }

}  // namespace userfiles
