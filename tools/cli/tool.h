// What every subcommand of velunda-tool shares: the exit statuses, the
// one-line message of a job that cannot be done (through the one printer,
// error_line.h), the line that starts the viewer in a written folder and
// --quiet. Each subcommand lives in its own folder under tools/ and adds
// itself to the command line through one add...Command function declared
// in its own header; its callback runs the job and stores the process's
// exit status. An exception that leaves a job (out of memory, say) ends
// the tool in one line (run_tool.h).
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "error_line.h"
#include "exit_status.h"
#include "option_values.h"

// Prints "velunda-tool COMMAND: message" as one line on stderr (printError,
// COMMAND the one the user typed) and returns kExitFailed, for a job that
// cannot be done.
int failJob(const std::string& message);

// The command that views a folder the tool wrote, "cd DIR && velunda",
// with DIR quoted for the shell where it needs it.
std::string viewCommand(const std::string& dir);

// " within your own memory limit (ulimit -v N)" when the user set one, as
// that is then what ran out rather than the machine; else empty.
std::string withinOwnMemoryLimit();

// What a folder for the viewer holds, for the commands' help: "testobj.msh
// and maps/", from the viewer's facts.
std::string viewerFolderFiles();

// Adds --quiet to command: the job then prints its errors only, no summary
// or success line.
void addQuietFlag(CLI::App& command, bool* quiet);
