// Outputs under attack from outside while they are made. A file the user
// writes into the target while import --force, fur or snapshot
// --frames-png --force runs is never lost (it stays in the target, or in
// the old one kept beside it), on an ordinary file system, on one without
// atomic exchange and on a real FUSE mount; without exchange, a SIGKILL or
// a file of the user's at each step of a swap loses nothing either. Every
// ending signal (INT, TERM, HUP, QUIT, USR1, USR2, ALRM, PIPE, XCPU, XFSZ)
// at several points of a long job of each command ends it by that signal
// with nothing left behind: no temporary, no folder the run made, the
// older output as it was.
// VELUNDA_STRESS_ROUNDS sets the rounds (./stress.sh runs many).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/resource.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <iterator>
#include <map>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "temp_dir.h"
#include "user_files.h"

namespace {

namespace fs = std::filesystem;
using userfiles::Launch;

int rounds(int quick) {
    const char* set = std::getenv("VELUNDA_STRESS_ROUNDS");
    return set != nullptr && std::atoi(set) > 0 ? std::atoi(set) : quick;
}

std::vector<std::string> substituted(const std::vector<std::string>& args) {
    std::vector<std::string> out;
    for (const std::string& a : args) {
        if (a == "{model}") {
            out.push_back(userfiles::smallModel());
        } else if (a == "{large-model}") {
            out.push_back(userfiles::torusModel(100000));
        } else if (a == "{assets}") {
            out.push_back(VELUNDA_SAMPLE_ASSETS);
        } else {
            out.push_back(a);
        }
    }
    return out;
}

// The bytes in the temporaries under root so far; -1 when there is none.
long temporaryBytes(const std::string& root) {
    long total = -1;
    std::error_code ec;
    for (fs::recursive_directory_iterator it(root, ec), end; !ec && it != end; it.increment(ec)) {
        if (it->path().string().find(".tmp-") == std::string::npos) continue;
        total = std::max(total, 0L);
        std::error_code sizeError;
        if (it->is_regular_file(sizeError)) {
            const auto size = it->file_size(sizeError);
            if (!sizeError) total += static_cast<long>(size);
        }
    }
    return total;
}

// Where a race runs: on the test's own file system, on it with atomic
// exchange taken away (no_exchange.cpp preloaded), or on a real FUSE mount
// of the test's folder (bindfs), which has no exchange either.
enum class Filesystem { Plain, NoExchange, Fuse };

// A FUSE mount (bindfs) over the folder at, of a folder of its own beside
// it, undone and removed at the end; mounted() is false where FUSE mounts
// cannot be made here.
class FuseMount {
  public:
    explicit FuseMount(const std::string& at) : at_(at), source_(at + ".fuse-source") {
        fs::create_directories(source_);
        const std::string command = "bindfs '" + source_ + "' '" + at + "' 2>/dev/null";
        mounted_ = std::system(command.c_str()) == 0;
    }
    ~FuseMount() {
        if (mounted_ && std::system(("fusermount -u '" + at_ + "' 2>/dev/null").c_str()) != 0) return;
        std::error_code ec;
        fs::remove_all(source_, ec);
    }
    bool mounted() const { return mounted_; }

  private:
    std::string at_, source_;
    bool mounted_ = false;
};

struct RaceCase {
    const char* what;
    std::vector<std::string> before;  // makes the older output
    std::vector<std::string> args;    // replaces it
    const char* target;               // the folder notes are written into
    Filesystem filesystem;
};

const RaceCase kRaces[] = {
    {"import --force", {"import", "{model}", "out"}, {"import", "{large-model}", "out", "--force"}, "out",
     Filesystem::Plain},
    {"fur", {"fur", "out"}, {"fur", "out", "--density", "100000"}, "out/maps", Filesystem::Plain},
    {"snapshot --frames-png --force",
     {"snapshot", "{assets}", "out", "--turntable", "2", "--frames-png", "--size", "32x32"},
     {"snapshot", "{assets}", "out", "--turntable", "12", "--frames-png", "--size", "96x96", "--force"}, "out",
     Filesystem::Plain},
    {"import --force without exchange", {"import", "{model}", "out"}, {"import", "{large-model}", "out", "--force"},
     "out", Filesystem::NoExchange},
    {"fur without exchange", {"fur", "out"}, {"fur", "out", "--density", "100000"}, "out/maps",
     Filesystem::NoExchange},
    {"snapshot --frames-png --force without exchange",
     {"snapshot", "{assets}", "out", "--turntable", "2", "--frames-png", "--size", "32x32"},
     {"snapshot", "{assets}", "out", "--turntable", "12", "--frames-png", "--size", "96x96", "--force"}, "out",
     Filesystem::NoExchange},
    {"import --force on FUSE", {"import", "{model}", "out"}, {"import", "{large-model}", "out", "--force"}, "out",
     Filesystem::Fuse},
    {"fur on FUSE", {"fur", "out"}, {"fur", "out", "--density", "100000"}, "out/maps", Filesystem::Fuse},
    {"snapshot --frames-png --force on FUSE",
     {"snapshot", "{assets}", "out", "--turntable", "2", "--frames-png", "--size", "32x32"},
     {"snapshot", "{assets}", "out", "--turntable", "12", "--frames-png", "--size", "96x96", "--force"}, "out",
     Filesystem::Fuse},
};

// Writes note-N.txt files into folder, one every millisecond or so, from
// after delay until stop is set; the names and bytes of those written whole.
std::map<std::string, std::string> writeNotes(const std::string& folder, std::chrono::milliseconds delay,
                                              const std::atomic<bool>& stop) {
    std::map<std::string, std::string> written;
    std::this_thread::sleep_for(delay);
    for (int n = 0; !stop.load() || n == 0; ++n) {
        const std::string name = "note-" + std::to_string(n) + ".txt";
        const std::string bytes = "the user's note " + std::to_string(n) + "\n";
        const int fd = open((folder + "/" + name).c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
        if (fd >= 0) {
            if (write(fd, bytes.data(), bytes.size()) == static_cast<ssize_t>(bytes.size()) && close(fd) == 0) {
                written[name] = bytes;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return written;
}

class OutputRace : public ::testing::TestWithParam<RaceCase> {};

TEST_P(OutputRace, ANoteWrittenIntoTheTargetMeanwhileIsNeverLost) {
    const RaceCase& c = GetParam();
    const int total = rounds(2);
    // How long a run takes, to spread the notes' start over it; how often
    // the old one was refused (the note came first), replaced, or kept.
    long runMs = 0;
    int refused = 0, replaced = 0, kept = 0;
    for (int round = -1; round < total; ++round) {
        // Round -1 times an undisturbed run; the notes of the others start
        // at points spread over that time, from its start to its end.
        SCOPED_TRACE("round " + std::to_string(round));
        testsupport::TempDir temp;
        std::optional<FuseMount> fuse;
        if (c.filesystem == Filesystem::Fuse && !fuse.emplace(temp.path).mounted()) GTEST_SKIP() << "no FUSE mount here";
        Launch launch;
        launch.workDir = temp.path;
        launch.errFile = temp.path + "/../" + fs::path(temp.path).filename().string() + ".err";
        launch.args = substituted(c.before);
        ASSERT_EQ(userfiles::runTool(launch), 0) << userfiles::readFile(launch.errFile);
        launch.args = substituted(c.args);
        if (c.filesystem == Filesystem::NoExchange) userfiles::withoutExchange(&launch, VELUNDA_NO_EXCHANGE, "", 0);
        const auto start = std::chrono::steady_clock::now();
        if (round < 0) {
            ASSERT_EQ(userfiles::runTool(launch), 0) << userfiles::readFile(launch.errFile);
            fs::remove(launch.errFile);
            runMs = static_cast<long>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now() - start).count());
            continue;
        }
        const pid_t pid = userfiles::startTool(launch);
        std::atomic<bool> stop{false};
        std::map<std::string, std::string> notes;
        const auto delay = std::chrono::milliseconds(runMs * (round + 1) / (total + 1));
        std::thread writer([&] { notes = writeNotes(temp.path + "/" + c.target, delay, stop); });
        int status = 0;
        const bool ended = childprocess::waitForExit(pid, 120000, &status);
        childprocess::killChild(pid);
        stop = true;
        writer.join();
        const std::string err = userfiles::readFile(launch.errFile);
        fs::remove(launch.errFile);
        ASSERT_TRUE(ended);
        const int code = childprocess::exitCode(status);
        EXPECT_TRUE(code == 0 || code == 1) << code << ": " << err;
        EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1) << err;
        // Every note is somewhere under the test's folder, whole.
        const auto after = userfiles::contents(temp.path);
        for (const auto& [name, bytes] : notes) {
            bool found = false;
            for (const auto& [path, held] : after)
                found = found || (fs::path(path).filename() == name && held == bytes);
            EXPECT_TRUE(found) << name << " is lost; " << err;
        }
        EXPECT_EQ(userfiles::temporaries(temp.path), std::vector<std::string>{});
        const bool keptOld = err.find("; it is kept as") != std::string::npos;
        (code != 0 ? refused : keptOld ? kept : replaced) += 1;
    }
    std::printf("%s: %d rounds: %d refused, %d replaced, %d kept the old one beside the new\n", c.what, total, refused,
                replaced, kept);
}

std::string raceName(const ::testing::TestParamInfo<RaceCase>& info) {
    std::string name;
    for (const char* p = info.param.what; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EachReplacingCommand, OutputRace, ::testing::ValuesIn(kRaces), raceName);

// Where in the run the signal comes.
enum class Point { Started, StagingMade, Writing };

// On a file system without atomic exchange (the preloaded no_exchange.cpp,
// which logs each rename and link of a temporary and waits before it):
// the steps of replacing an older picture and an older maps folder.
struct StepCase {
    const char* what;
    std::vector<std::string> older;  // makes the older output
    std::vector<std::string> args;   // replaces it
    const char* folder;              // where the output stands, under the test's folder
    const char* name;                // the output's name there
};

const StepCase kSteps[] = {
    {"a picture", {"snapshot", "{assets}", "out.png", "--size", "16x16"},
     {"snapshot", "{assets}", "out.png", "--size", "24x24"}, ".", "out.png"},
    {"a maps folder", {"fur", "out", "--preset", "tiger"}, {"fur", "out"}, "out", "maps"},
};

// The log's lines that move the output itself (not a file inside it).
int outputSteps(const std::string& log, const std::string& name) {
    const std::string text = userfiles::readFile(log);
    int steps = 0;
    for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1) {
        const std::string line = text.substr(at, end - at);
        if (line.find(" " + name) != std::string::npos || line.find(" ." + name) != std::string::npos) ++steps;
    }
    return steps;
}

// The bytes of a file, or of every file of a folder by name.
std::map<std::string, std::string> outputBytes(const fs::path& path) {
    if (fs::is_directory(path)) return userfiles::contents(path.string());
    if (!fs::is_regular_file(path)) return {};
    return {{"", userfiles::readFile(path.string())}};
}

// Where the older output is now: its own name, or a visible NAME.old... beside it.
std::string whereIs(const fs::path& folder, const std::string& name, const std::map<std::string, std::string>& old) {
    if (outputBytes(folder / name) == old) return name;
    for (const auto& entry : fs::directory_iterator(folder)) {
        const std::string seen = entry.path().filename().string();
        if (seen.rfind(name + ".old", 0) == 0 && outputBytes(entry.path()) == old) return seen;
    }
    return "";
}

// The steps of an undisturbed run without exchange, counted from its log.
int stepsOf(const StepCase& c) {
    testsupport::TempDir temp;
    Launch launch;
    launch.workDir = temp.path;
    launch.args = substituted(c.older);
    if (userfiles::runTool(launch) != 0) return 0;
    const std::string log = temp.path + "/../" + fs::path(temp.path).filename().string() + ".log";
    launch.args = substituted(c.args);
    userfiles::withoutExchange(&launch, VELUNDA_NO_EXCHANGE, log, 0);
    const int status = userfiles::runTool(launch);
    const int steps = outputSteps(log, c.name);
    fs::remove(log);
    return status == 0 ? steps : 0;
}

// SIGKILL at every step: the older output stays under its own name or
// under a visible NAME.old... beside it, and the next run names what the
// killed one left hidden instead of removing it.
TEST(OutputWithoutExchange, AKillAtEveryStepLeavesTheOldOutputInSight) {
    for (const StepCase& c : kSteps) {
        const int steps = stepsOf(c);
        ASSERT_GE(steps, 2) << c.what;
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE(std::string(c.what) + ", killed before step " + std::to_string(step));
            testsupport::TempDir temp;
            const fs::path folder = fs::path(temp.path) / c.folder;
            Launch launch;
            launch.workDir = temp.path;
            launch.args = substituted(c.older);
            ASSERT_EQ(userfiles::runTool(launch), 0);
            const auto old = outputBytes(folder / c.name);
            const std::string log = temp.path + "/../" + fs::path(temp.path).filename().string() + ".log";
            launch.args = substituted(c.args);
            Launch killed = launch;
            userfiles::withoutExchange(&killed, VELUNDA_NO_EXCHANGE, log, 300);
            const pid_t pid = userfiles::startTool(killed);
            int status = 0;
            bool ended = false;
            for (int i = 0; i < 6000 && !ended && outputSteps(log, c.name) < step; ++i)
                ended = childprocess::waitForExit(pid, 5, &status);
            kill(pid, SIGKILL);
            childprocess::waitForExit(pid, 60000, &status);
            fs::remove(log);
            ASSERT_FALSE(ended) << "the run ended before the step";
            const std::string at = whereIs(folder, c.name, old);
            EXPECT_NE(at, "") << "the older output is lost";
            EXPECT_TRUE(at.empty() || at[0] != '.') << "the older output is only hidden, at " << at;

            // The next run names the hidden leftovers and leaves them.
            const auto left = userfiles::temporaries(temp.path);
            launch.errFile = temp.path + "/../" + fs::path(temp.path).filename().string() + ".err";
            EXPECT_EQ(userfiles::runTool(launch), 0) << userfiles::readFile(launch.errFile);
            const std::string err = userfiles::readFile(launch.errFile);
            fs::remove(launch.errFile);
            for (const std::string& path : left) {
                if (fs::path(path).parent_path() != fs::path(c.folder).lexically_normal().relative_path() &&
                    std::string(c.folder) != ".")
                    continue;  // inside a staged folder: the folder is named
                if (fs::path(path).parent_path().has_parent_path() && std::string(c.folder) == ".") continue;
                EXPECT_NE(err.find(fs::path(path).filename().string()), std::string::npos) << path << " is not named: " << err;
                EXPECT_TRUE(fs::exists(fs::symlink_status(fs::path(temp.path) / path))) << path << " was removed";
            }
        }
    }
}

// A file of the user's written at the picture's name at every step (made
// where there was none, or written into the older picture) is never
// lost: it stays there, or is kept beside the new picture as out.png.old.
TEST(OutputWithoutExchange, AFileOfTheUsersWrittenAtEveryStepIsNeverLost) {
    const StepCase& c = kSteps[0];
    const int steps = stepsOf(c);
    ASSERT_GE(steps, 2);
    const std::string mine = "the user's own notes, named out.png\n";
    for (bool older : {false, true}) {
        for (int step = 1; step <= steps; ++step) {
            SCOPED_TRACE(std::string(older ? "into the older picture" : "where there was none") + ", before step " +
                         std::to_string(step));
            testsupport::TempDir temp;
            Launch launch;
            launch.workDir = temp.path;
            if (older) {
                launch.args = substituted(c.older);
                ASSERT_EQ(userfiles::runTool(launch), 0);
            }
            const std::string log = temp.path + "/../" + fs::path(temp.path).filename().string() + ".log";
            launch.errFile = log + ".err";
            launch.args = substituted(c.args);
            userfiles::withoutExchange(&launch, VELUNDA_NO_EXCHANGE, log, 300);
            const pid_t pid = userfiles::startTool(launch);
            int status = 0;
            bool ended = false;
            for (int i = 0; i < 6000 && !ended && outputSteps(log, c.name) < step; ++i)
                ended = childprocess::waitForExit(pid, 5, &status);
            const bool wrote = !ended;
            if (wrote) {
                EXPECT_TRUE(userfiles::writeText(temp.path + "/out.png", mine));
                ended = childprocess::waitForExit(pid, 60000, &status);
            }
            childprocess::killChild(pid);
            const std::string err = userfiles::readFile(launch.errFile);
            fs::remove(log);
            fs::remove(launch.errFile);
            ASSERT_TRUE(ended);
            const int code = childprocess::exitCode(status);
            EXPECT_TRUE(code == 0 || code == 1) << code << ": " << err;
            EXPECT_LE(std::count(err.begin(), err.end(), '\n'), 1) << err;
            if (!wrote) continue;  // the run had fewer steps (none to move aside)
            EXPECT_NE(whereIs(temp.path, "out.png", {{"", mine}}), "") << "the user's file is lost: " << err;
            EXPECT_EQ(userfiles::temporaries(temp.path), std::vector<std::string>{});
        }
    }
}

// A long job of each command that writes, over an older output (--force
// where it takes it) or into a folder whose parents the run has to make.
struct LongJob {
    const char* command;
    std::vector<std::string> older;  // makes the older output at {out}
    std::vector<std::string> args;   // the long job, at {out}
    long writingBytes;               // the temporaries' bytes that mark it writing (fur
                                     // writes its seven maps too fast to aim inside: none)
};

const LongJob kLongJobs[] = {
    {"import", {"import", "{model}", "{out}"}, {"import", "{large-model}", "{out}", "--force"}, 256 * 1024},
    {"fur", {"fur", "{out}"}, {"fur", "{out}", "--density", "100000"}, 0},
    {"snapshot", {"snapshot", "{assets}", "{out}", "--turntable", "2", "--frames-png", "--size", "32x32"},
     {"snapshot", "{assets}", "{out}", "--turntable", "12", "--frames-png", "--size", "96x96", "--force"}, 16 * 1024},
    {"samples", {"samples", "{out}", "--mesh-only"}, {"samples", "{out}", "--torus-triangles", "400000"}, 64 * 1024},
};

std::vector<std::string> atOut(const std::vector<std::string>& args, const std::string& out) {
    std::vector<std::string> placed = substituted(args);
    for (std::string& a : placed)
        if (a == "{out}") a = out;
    return placed;
}

// Every ending signal at each point of a long job of each command, over
// an older output and into a folder whose parents the run has to make: it
// ends by that signal with nothing left behind, the older output as it
// was. A quick run takes each signal once, at one point and with one
// command; the stress rounds take every combination.
TEST(OutputSignals, EndTheRunWithNothingLeftBehind) {
    const bool quick = std::getenv("VELUNDA_STRESS_ROUNDS") == nullptr;
    const int total = rounds(1);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP, SIGQUIT, SIGUSR1, SIGUSR2, SIGALRM, SIGPIPE, SIGXCPU, SIGXFSZ};
    const Point points[] = {Point::Started, Point::StagingMade, Point::Writing};
    const struct rlimit noCore = {0, 0};
    ASSERT_EQ(setrlimit(RLIMIT_CORE, &noCore), 0);  // SIGQUIT's and SIGXCPU's dump
    const int signalCount = static_cast<int>(std::size(signals)), jobCount = static_cast<int>(std::size(kLongJobs));
    for (int round = 0; round < total; ++round) {
        for (int s = 0; s < signalCount; ++s) {
            const int signal = signals[s];
            for (int j = 0; j < jobCount; ++j) {
                if (quick && j != s % jobCount) continue;
                const LongJob& job = kLongJobs[j];
                for (int p = 0; p < 3; ++p) {
                    if (quick && p != s % 3) continue;
                    const Point point = points[p];
                    for (bool overOlder : {true, false}) {
                        SCOPED_TRACE(std::string(job.command) + ", " + strsignal(signal) + " at point " +
                                     std::to_string(int(point)) +
                                     (overOlder ? ", over an older output" : ", into new folders"));
                        testsupport::TempDir temp;
                        Launch launch;
                        launch.workDir = temp.path;
                        const std::string out = overOlder ? "old/out" : "made/sub/out";
                        if (overOlder) {
                            launch.args = atOut(job.older, out);
                            ASSERT_EQ(userfiles::runTool(launch), 0);
                        }
                        const auto before = userfiles::contents(temp.path);
                        launch.args = atOut(job.args, out);
                        const pid_t pid = userfiles::startTool(launch);
                        int status = 0;
                        bool ended = false, reached = point == Point::Started;
                        if (point == Point::Started) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                        for (int i = 0; i < 12000 && !reached && !ended; ++i) {
                            const long bytes = temporaryBytes(temp.path);
                            reached = point == Point::StagingMade ? bytes >= 0 : bytes >= job.writingBytes;
                            ended = !reached && childprocess::waitForExit(pid, 5, &status);
                        }
                        ASSERT_TRUE(reached) << "the job ended before the point";
                        kill(pid, signal);
                        ended = childprocess::waitForExit(pid, 60000, &status);
                        childprocess::killChild(pid);
                        ASSERT_TRUE(ended);
                        EXPECT_EQ(childprocess::exitCode(status), 128 + signal);
                        EXPECT_EQ(userfiles::contents(temp.path), before) << "something was left or changed";
                    }
                }
            }
        }
    }
}

}  // namespace
