// velunda-tool's own command line, before any subcommand runs: a word that
// names no command, an unknown option, no command at all, --version. Each
// mistake is one line on standard error and exit status 2.
#include <gtest/gtest.h>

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

}  // namespace
