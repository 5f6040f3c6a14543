// velunda-tool's own command line, before any subcommand runs: a word that
// names no command, an unknown option, no command at all, --version. Each
// mistake is one line on standard error and exit status 2. And a value
// inside an option's range that the machine cannot hold: a torus for
// samples larger than the free memory.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "tests/support/temp_dir.h"
#include "tests/support/tool_run.h"

namespace {

struct CommandLineCase {
    std::vector<std::string> args;
    int status;
    const char* stderrText;  // the whole of standard error
};

const CommandLineCase kCases[] = {
    {{"bogus"},
     2,
     "velunda-tool: unknown command 'bogus'; the commands are samples, import, check, snapshot, fur "
     "(see 'velunda-tool --help')\n"},
    {{"--bogus"},
     2,
     "velunda-tool: unknown option '--bogus'; the commands are samples, import, check, snapshot, fur "
     "(see 'velunda-tool --help')\n"},
    {{}, 2, "velunda-tool: A subcommand is required (see 'velunda-tool --help')\n"},
    {{"--version"}, 0, ""},
};

TEST(ToolCommandLine, MistakesAreOneLineAndExitTwo) {
    testsupport::TempDir scratch;
    for (const CommandLineCase& c : kCases) {
        const appdriver::ExitResult run = toolrun::runTool(c.args, scratch.path);
        const std::string line = c.args.empty() ? "(none)" : c.args.front();
        EXPECT_EQ(run.exitCode, c.status) << line;
        EXPECT_EQ(run.stderrText, c.stderrText) << line;
    }
}

// A torus larger than the memory there is free is refused at once, in one
// line that says what it needs and what fits, and nothing is written
// (instead of a process that grows for minutes and then fails).
TEST(ToolCommandLine, SamplesTorusThatDoesNotFitIsRefused) {
    std::ifstream info("/proc/meminfo");
    std::string key;
    unsigned long long kib = 0;
    while (info >> key >> kib && key != "MemAvailable:") info.ignore(256, '\n');
    if (key == "MemAvailable:" && kib > 30ull << 20) GTEST_SKIP() << "the largest torus fits in this machine's memory";
    testsupport::TempDir scratch;
    const appdriver::ExitResult run = toolrun::runTool({"samples", "big", "--torus-triangles", "200000000"}, scratch.path);
    EXPECT_EQ(run.exitCode, 1);
    EXPECT_EQ(run.stderrText.rfind("velunda-tool samples: --torus-triangles 200000000 needs about 31.2 GB of memory, "
                                   "more than the ", 0), 0u) << run.stderrText;
    EXPECT_NE(run.stderrText.find(" triangles fit\n"), std::string::npos) << run.stderrText;
    EXPECT_FALSE(std::filesystem::exists(scratch.path + "/big"));
}

}  // namespace
