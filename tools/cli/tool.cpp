// What every subcommand shares: the one-line message of a job that cannot
// be done, the line that starts the viewer in a written folder, and --quiet.
#include "tool.h"

#include <cstdio>
#include <string>

int failJob(const char* command, const std::string& message) {
    std::fprintf(stderr, "velunda-tool %s: %s\n", command, message.c_str());
    return kExitFailed;
}

std::string viewCommand(const std::string& dir) {
    const char* plain = "abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789/._-+";
    std::string word = dir;
    if (dir.empty() || dir.find_first_not_of(plain) != std::string::npos) {
        word = "'";
        for (char c : dir) word += c == '\'' ? std::string("'\\''") : std::string(1, c);
        word += "'";
    }
    return "cd " + word + " && velunda";
}

void addQuietFlag(CLI::App& command, bool* quiet) {
    command.add_flag("--quiet,-q", *quiet, "Print errors only: no summary or success line");
}
