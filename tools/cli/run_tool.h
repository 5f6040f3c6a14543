// The run of velunda-tool once its subcommands are added: the command line
// parsed, the subcommand named there run, and every way it can end (done,
// help, a wrong command line, a failed job, an exception, a signal) turned
// into one exit status and at most one line on stderr.
#pragma once

#include <string>
#include <vector>

#include <CLI/CLI.hpp>

// Sets the process up for the run and gives tool the help's layout, which
// the subcommands added after take over: a write past the file-size limit
// or into a closed pipe fails as a write, an end signal removes the
// temporaries, and an exception that escapes a thread ends the tool in one
// line too.
void prepareTool(CLI::App& tool);

// Parses argc and argv with tool, whose subcommands store their job's exit
// status in *exitStatus, and returns the process's exit status. What
// escapes a job, out of memory included, ends it here in one line that
// names the command ("velunda-tool fur: out of memory"), status 1, with
// the temporaries removed; a job need not catch it itself.
int runTool(CLI::App& tool, int argc, char** argv, const int* exitStatus);

// The words of the command line runTool parses, the program's name left out.
const std::vector<std::string>& toolArguments();

// The words of args (a command line's words) that give one of options, in
// their order: each "--name" or "--name=value" of one of them, and the word
// after it when the option takes a value and the word has no '='; nothing
// after "--". For handing the options a user gave one command on to
// another that takes them too.
std::vector<std::string> optionTokens(const std::vector<std::string>& args, const std::vector<CLI::Option*>& options);
