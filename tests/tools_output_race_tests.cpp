// Outputs under attack from outside while they are made. A file the user
// writes into the target while import --force, fur or snapshot
// --frames-png --force runs is never lost (it stays in the target, or in
// the old one kept beside it). SIGINT, SIGTERM and SIGHUP at several
// points of a long import end it by that signal with nothing left behind:
// no temporary, no folder the run made, the older output as it was.
// VELUNDA_STRESS_ROUNDS sets the rounds (./stress.sh runs many).
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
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

struct RaceCase {
    const char* what;
    std::vector<std::string> before;  // makes the older output
    std::vector<std::string> args;    // replaces it
    const char* target;               // the folder notes are written into
};

const RaceCase kRaces[] = {
    {"import --force", {"import", "{model}", "out"}, {"import", "{large-model}", "out", "--force"}, "out"},
    {"fur", {"fur", "out"}, {"fur", "out", "--density", "100000"}, "out/maps"},
    {"snapshot --frames-png --force",
     {"snapshot", "{assets}", "out", "--turntable", "2", "--frames-png", "--size", "32x32"},
     {"snapshot", "{assets}", "out", "--turntable", "12", "--frames-png", "--size", "96x96", "--force"}, "out"},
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
        Launch launch;
        launch.workDir = temp.path;
        launch.errFile = temp.path + "/../" + fs::path(temp.path).filename().string() + ".err";
        launch.args = substituted(c.before);
        ASSERT_EQ(userfiles::runTool(launch), 0) << userfiles::readFile(launch.errFile);
        launch.args = substituted(c.args);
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

// Every ending signal at each point of a long import, over an older output
// with --force and into a folder whose parents the run has to make.
// A quick run takes each signal at one point and each point once; the
// stress rounds take every pair.
TEST(OutputSignals, EndTheRunWithNothingLeftBehind) {
    const bool quick = std::getenv("VELUNDA_STRESS_ROUNDS") == nullptr;
    const int total = rounds(1);
    const int signals[] = {SIGINT, SIGTERM, SIGHUP};
    const Point points[] = {Point::Started, Point::StagingMade, Point::Writing};
    for (int round = 0; round < total; ++round) {
        for (int s = 0; s < 3; ++s) {
            const int signal = signals[s];
            for (int p = 0; p < 3; ++p) {
                if (quick && p != s) continue;
                const Point point = points[p];
                for (bool overOlder : {true, false}) {
                    SCOPED_TRACE(std::string(strsignal(signal)) + " at point " + std::to_string(int(point)) +
                                 (overOlder ? ", over an older output" : ", into new folders"));
                    testsupport::TempDir temp;
                    Launch launch;
                    launch.workDir = temp.path;
                    const std::string out = overOlder ? "old/out" : "made/sub/out";
                    if (overOlder) {
                        launch.args = {"import", userfiles::smallModel(), out};
                        ASSERT_EQ(userfiles::runTool(launch), 0);
                    }
                    const auto before = userfiles::contents(temp.path);
                    launch.args = {"import", userfiles::torusModel(100000), out, "--force"};
                    const pid_t pid = userfiles::startTool(launch);
                    int status = 0;
                    bool ended = false, reached = point == Point::Started;
                    if (point == Point::Started) std::this_thread::sleep_for(std::chrono::milliseconds(20));
                    for (int i = 0; i < 12000 && !reached && !ended; ++i) {
                        const long bytes = temporaryBytes(temp.path);
                        reached = point == Point::StagingMade ? bytes >= 0 : bytes >= 256 * 1024;
                        ended = !reached && childprocess::waitForExit(pid, 5, &status);
                    }
                    ASSERT_TRUE(reached) << "the import ended before the point";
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

}  // namespace
