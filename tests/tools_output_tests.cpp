// Every file and folder velunda-tool writes appears whole or not at all.
// Each writing command is killed halfway through a large output, held to a
// file-size limit, pointed at /dev/full and at a folder it may not write
// into: it gives a one-line message and a non-zero exit (killed: nothing at
// all), leaves no partial output, and an output that was there before stays
// exactly as it was. The built executable runs as a user runs it.
#include <gtest/gtest.h>

#include "child_process.h"
#include "temp_dir.h"
#include "user_files.h"

#include <fcntl.h>
#include <signal.h>
#include <sys/capability.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

namespace {

namespace fs = std::filesystem;

// How a run is held back.
enum class Fault {
    None,
    Killed,     // SIGKILL once its temporary output has grown past kKillAfterBytes in all
    KilledEarly,  // SIGKILL once any temporary (file or folder) has appeared
    SizeLimit,  // RLIMIT_FSIZE of kSizeLimitBytes (ulimit -f)
    DevFull,    // its output file is /dev/full
    ReadOnly,   // its output's folder cannot be written (run as root: without the capabilities that override that)
};

constexpr std::intmax_t kKillAfterBytes = 256 * 1024;
constexpr rlim_t kSizeLimitBytes = 64 * 1024;

struct OutputCase {
    const char* what;
    Fault fault;
    // Run first, without any fault, to leave an older output in place;
    // empty: there is none. "{out}" stands for the output's path ("{out}.png" for it as a picture), "{assets}"
    // for the build's sample assets, "{model}" and "{large-model}" for a
    // small and a large OBJ model.
    std::vector<std::string> before;
    std::vector<std::string> args;  // the run held back
    const char* message;            // part of the one line on standard error
};

// The samples command: a folder of eight files, and an optional OBJ file.
// A torus of two million triangles takes long enough to write to be killed
// halfway.
const OutputCase kCases[] = {
    {"samples killed, new folder", Fault::Killed, {},
     {"samples", "{out}", "--torus-triangles", "2000000"}, ""},
    {"samples killed, over an older folder", Fault::Killed, {"samples", "{out}"},
     {"samples", "{out}", "--torus-triangles", "2000000"}, ""},
    {"samples at a file-size limit, new folder", Fault::SizeLimit, {},
     {"samples", "{out}"}, "File too large"},
    {"samples at a file-size limit, over an older folder", Fault::SizeLimit, {"samples", "{out}", "--torus-triangles", "6"},
     {"samples", "{out}"}, "File too large"},
    {"samples OBJ into /dev/full", Fault::DevFull, {},
     {"samples", "{out}", "--mesh-only", "--obj", "/dev/full"}, "No space left on device"},
    {"samples into a read-only folder", Fault::ReadOnly, {},
     {"samples", "{out}"}, "Permission denied"},
    {"samples over an older read-only folder", Fault::ReadOnly, {"samples", "{out}", "--torus-triangles", "6"},
     {"samples", "{out}"}, "Permission denied"},
    // The snapshot command: a PNG, a GIF, or a folder of PNG frames; a long
    // turntable of frames is killed halfway.
    {"snapshot frames killed, new folder", Fault::Killed, {},
     {"snapshot", "{assets}", "{out}", "--turntable", "360", "--frames-png"}, ""},
    {"snapshot at a file-size limit, over an older picture", Fault::SizeLimit,
     {"snapshot", "{assets}", "{out}.png", "--size", "32x32"}, {"snapshot", "{assets}", "{out}.png"}, "File too large"},
    {"snapshot GIF into /dev/full", Fault::DevFull, {},
     {"snapshot", "{assets}", "/dev/full", "--format", "gif", "--turntable", "2", "--size", "64x64"},
     "No space left on device"},
    {"snapshot into a read-only folder", Fault::ReadOnly, {}, {"snapshot", "{assets}", "{out}.png"}, "Permission denied"},
    {"snapshot frames into a read-only folder", Fault::ReadOnly, {},
     {"snapshot", "{assets}", "{out}", "--turntable", "2", "--frames-png", "--size", "32x32"}, "Permission denied"},
    // The import command: a folder, replaced only with --force. The large
    // model (a torus of 400,000 triangles as OBJ) is killed while its mesh
    // is written; the small one (2,000 triangles) writes more than the
    // file-size limit.
    {"import killed, new folder", Fault::Killed, {}, {"import", "{large-model}", "{out}"}, ""},
    {"import killed, replacing an older folder", Fault::Killed, {"import", "{model}", "{out}"},
     {"import", "{large-model}", "{out}", "--force"}, ""},
    {"import at a file-size limit, new folder", Fault::SizeLimit, {}, {"import", "{model}", "{out}"},
     "File too large"},
    {"import at a file-size limit, replacing an older folder", Fault::SizeLimit, {"import", "{model}", "{out}"},
     {"import", "{model}", "{out}", "--force"}, "File too large"},
    {"import into /dev/full", Fault::DevFull, {}, {"import", "{model}", "/dev/full"}, "is not a folder"},
    {"import into a read-only folder", Fault::ReadOnly, {}, {"import", "{model}", "{out}"}, "Permission denied"},
    {"import replacing an older read-only folder", Fault::ReadOnly, {"import", "{model}", "{out}"},
     {"import", "{model}", "{out}", "--force"}, "Permission denied"},
    // The fur command: the maps folder in OUTDIR, replaced whole. The maps
    // are drawn in memory in its staging folder's lifetime (seconds for the
    // densest coat) and then written in a few milliseconds, too short a time
    // to be caught by polling on a loaded machine: it is killed while it
    // draws, its staging folder already made.
    {"fur killed, replacing older maps", Fault::KilledEarly, {"fur", "{out}"},
     {"fur", "{out}", "--density", "400000", "--thickness", "8"}, ""},
    {"fur at a file-size limit, new folder", Fault::SizeLimit, {}, {"fur", "{out}"}, "File too large"},
    {"fur at a file-size limit, replacing older maps", Fault::SizeLimit, {"fur", "{out}"},
     {"fur", "{out}", "--preset", "tiger"}, "File too large"},
    {"fur into /dev/full", Fault::DevFull, {}, {"fur", "/dev/full"}, "Not a directory"},
    {"fur into a read-only folder", Fault::ReadOnly, {}, {"fur", "{out}"}, "Permission denied"},
    {"fur replacing older read-only maps", Fault::ReadOnly, {"fur", "{out}"}, {"fur", "{out}", "--preset", "tiger"},
     "Permission denied"},
};

using testsupport::TempDir;

// Every file under folder with its bytes, by path relative to it.
std::map<std::string, std::string> contents(const fs::path& folder) {
    std::map<std::string, std::string> files;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
        std::string name = fs::relative(e.path(), folder).string();
        if (e.is_directory()) {
            files[name + "/"] = "";
            continue;
        }
        std::ifstream in(e.path(), std::ios::binary);
        std::ostringstream bytes;
        bytes << in.rdbuf();
        files[name] = bytes.str();
    }
    return files;
}

bool isTemporary(const std::string& name) { return name.find(".tmp-") != std::string::npos; }

// The bytes in temporaries under folder so far (a file renamed away while
// it is looked at counts nothing); -1 when there is no temporary at all.
std::intmax_t temporaryBytes(const fs::path& folder) {
    std::intmax_t total = -1;
    std::error_code ec;
    for (const auto& e : fs::recursive_directory_iterator(folder, ec)) {
        if (!isTemporary(e.path().string())) continue;
        total = std::max<std::intmax_t>(total, 0);
        std::error_code sizeError;
        const std::uintmax_t size = e.is_regular_file(sizeError) ? e.file_size(sizeError) : 0;
        if (!sizeError) total += static_cast<std::intmax_t>(size);
    }
    return total;
}

std::vector<std::string> withOutput(const std::vector<std::string>& args, const fs::path& out) {
    std::vector<std::string> result;
    for (const std::string& a : args) {
        if (a == "{out}") {
            result.push_back(out.string());
        } else if (a == "{out}.png") {
            result.push_back(out.string() + ".png");
        } else if (a == "{assets}") {
            result.push_back(VELUNDA_SAMPLE_ASSETS);
        } else if (a == "{model}") {
            result.push_back(userfiles::smallModel());
        } else if (a == "{large-model}") {
            result.push_back(userfiles::torusModel(400000));
        } else {
            result.push_back(a);
        }
    }
    return result;
}

// The capabilities that let root write where the permission bits say no,
// and change those bits on files it does not own. Reading and searching
// past them (CAP_DAC_READ_SEARCH) stays: it writes nothing, the read-only
// folders may be read and entered anyway, and with it the tool and its
// inputs are still reached from a build tree in another user's folder.
const cap_value_t kPermissionOverrides[] = {CAP_DAC_OVERRIDE, CAP_FOWNER};

// Gives up the write overrides for this process and every program it runs:
// out of the bounding set (root's execv would grant them again from it) and
// out of the effective, permitted and inheritable sets (the ambient set
// follows the last two). The user stays the same, so the tool is still
// reached and its inputs read wherever the checkout is; only the permission
// bits now keep it from writing, as they keep an ordinary user. False when
// an override would survive execv. An ordinary user holds none and may not
// touch the bounding set; for it there is nothing to do.
bool dropPermissionOverrides() {
    const bool root = getuid() == 0 || geteuid() == 0;
    for (const cap_value_t c : kPermissionOverrides) {
        if (cap_get_bound(c) == 1 && cap_drop_bound(c) != 0 && root) return false;
    }
    cap_t caps = cap_get_proc();
    if (caps == nullptr) return false;
    const int n = static_cast<int>(std::size(kPermissionOverrides));
    bool dropped = true;
    for (const cap_flag_t set : {CAP_EFFECTIVE, CAP_PERMITTED, CAP_INHERITABLE}) {
        dropped = dropped && cap_set_flag(caps, set, n, kPermissionOverrides, CAP_CLEAR) == 0;
    }
    dropped = dropped && cap_set_proc(caps) == 0;
    cap_free(caps);
    return dropped;
}

// Starts the tool with its standard error in errPath, under the fault's
// limits: a file-size limit, or for a read-only folder no permission
// overrides (which root holds otherwise).
pid_t startTool(const std::vector<std::string>& args, Fault fault, const std::string& errPath) {
    std::vector<char*> argv;
    static std::string exe = VELUNDA_TOOL_EXE;
    argv.push_back(exe.data());
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    const pid_t pid = fork();
    if (pid != 0) return pid;
    const int err = open(errPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0666);
    const int devNull = open("/dev/null", O_RDWR);
    if (err < 0 || devNull < 0) _exit(126);
    dup2(devNull, 0);
    dup2(devNull, 1);
    dup2(err, 2);
    if (fault == Fault::SizeLimit) {
        rlimit limit = {kSizeLimitBytes, kSizeLimitBytes};
        if (setrlimit(RLIMIT_FSIZE, &limit) != 0) _exit(126);
    }
    if (fault == Fault::ReadOnly && !dropPermissionOverrides()) {
        static const char kMessage[] = "tools_output_tests: cannot give up the permission overrides\n";
        (void)!write(2, kMessage, sizeof kMessage - 1);
        _exit(126);
    }
    execv(exe.c_str(), argv.data());
    const std::string message = "tools_output_tests: cannot start " + exe + ": " + std::strerror(errno) + "\n";
    (void)!write(2, message.data(), message.size());
    _exit(127);
}

// Runs the tool to its end; its exit status, or 128 + signal.
int runTool(const std::vector<std::string>& args, Fault fault, const std::string& errPath) {
    const pid_t pid = startTool(args, fault, errPath);
    int status = 0;
    const bool ended = childprocess::waitForExit(pid, 120000, &status);
    childprocess::killChild(pid);
    return ended ? childprocess::exitCode(status) : -1;
}

class BrokenOutput : public ::testing::TestWithParam<OutputCase> {};

TEST_P(BrokenOutput, LeavesTheOldOutputOrNone) {
    const OutputCase c = GetParam();
    TempDir tmp;
    ASSERT_FALSE(tmp.path.empty());
    const fs::path parent = fs::path(tmp.path) / "parent";
    fs::create_directory(parent);
    const fs::path out = parent / "out";
    const std::string errPath = (fs::path(tmp.path) / "stderr.txt").string();
    if (!c.before.empty()) {
        ASSERT_EQ(runTool(withOutput(c.before, out), Fault::None, errPath), 0) << childprocess::readText(errPath);
    }
    if (c.fault == Fault::ReadOnly) {
        for (const fs::path& p : {parent, out}) {
            std::error_code ec;
            fs::permissions(p, fs::perms::owner_write | fs::perms::group_write | fs::perms::others_write,
                            fs::perm_options::remove, ec);
        }
    }
    const auto before = contents(parent);

    int exitCode = 0;
    const bool killed = c.fault == Fault::Killed || c.fault == Fault::KilledEarly;
    if (killed) {
        const std::intmax_t killAfter = c.fault == Fault::Killed ? kKillAfterBytes : 0;
        const pid_t pid = startTool(withOutput(c.args, out), c.fault, errPath);
        bool grown = false;
        int status = 0;
        bool ended = false;
        for (int i = 0; i < 6000 && !grown && !ended; ++i) {
            grown = temporaryBytes(parent) >= killAfter;
            ended = !grown && childprocess::waitForExit(pid, 10, &status);
        }
        kill(pid, SIGKILL);
        childprocess::killChild(pid);
        ASSERT_TRUE(grown) << "the tool " << (ended ? "ended" : "wrote nothing") << " before it could be killed";
    } else {
        exitCode = runTool(withOutput(c.args, out), c.fault, errPath);
        const std::string message = childprocess::readText(errPath);
        EXPECT_NE(exitCode, 0) << message;
        EXPECT_LT(exitCode, 128) << "ended by a signal";
        EXPECT_NE(message.find(c.message), std::string::npos) << message;
        EXPECT_EQ(message.find('\n'), message.size() - 1) << "one line: " << message;
        EXPECT_FALSE(isTemporary(message)) << "names a temporary rather than the user's path: " << message;
    }

    // Killed, the tool leaves its temporaries (hidden, named for what they
    // were to become); otherwise nothing; around them, all is as before.
    auto after = contents(parent);
    for (auto it = after.begin(); it != after.end();) {
        if (killed && isTemporary(it->first)) {
            it = after.erase(it);
        } else {
            ++it;
        }
    }
    EXPECT_EQ(after.size(), before.size());
    for (const auto& [name, bytes] : before) {
        auto found = after.find(name);
        if (found == after.end()) {
            ADD_FAILURE() << name << " is gone";
        } else {
            EXPECT_TRUE(found->second == bytes) << name << " changed";
        }
    }
    for (const auto& [name, bytes] : after) {
        EXPECT_TRUE(before.count(name) == 1) << name << " appeared (" << bytes.size() << " bytes)";
    }
    struct stat st;
    ASSERT_EQ(stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode)) << "/dev/full is no longer a device";
}

// A case is shown by what it is (in failures and in the listed test names).
void PrintTo(const OutputCase& c, std::ostream* out) { *out << c.what; }

std::string caseName(const ::testing::TestParamInfo<OutputCase>& info) {
    std::string name;
    for (const char* p = info.param.what; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EachTool, BrokenOutput, ::testing::ValuesIn(kCases), caseName);

}  // namespace
