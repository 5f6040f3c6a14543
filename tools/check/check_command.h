// The check subcommand of velunda-tool: what the viewer would make of the files in a folder.
#pragma once

namespace CLI {
class App;
}

// Adds "check" to tool; when it runs, its job's exit status goes to *exitStatus.
void addCheckCommand(CLI::App& tool, int* exitStatus);
