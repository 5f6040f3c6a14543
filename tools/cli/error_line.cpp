// The one printer of the tool's lines on standard error (error_line.h).
#include "error_line.h"

#include <unistd.h>

#include <cstdio>

#include "system_io.h"

namespace {
// The subcommand the user typed, and what the job's success line said it did.
std::string typed;
std::string done;
}  // namespace

void setTypedCommand(const std::string& command) { typed = command; }

std::string typedCommand() { return typed.empty() ? "velunda-tool" : "velunda-tool " + typed; }

void printError(const std::string& what) {
    const std::string line = typedCommand() + ": " + what + "\n";
    // One write for the whole line, whatever stderr's buffering; a line
    // that cannot be written has nowhere else to go.
    std::fflush(stderr);
    (void)writeAll(STDERR_FILENO, line.data(), line.size());
}

void printDone(const std::string& line, const std::string& doneWords) {
    done = doneWords;
    std::fputs(line.c_str(), stdout);
    std::fputc('\n', stdout);
}

void keepDone(const std::string& doneWords) { done = doneWords; }

std::string doneText() { return done; }
