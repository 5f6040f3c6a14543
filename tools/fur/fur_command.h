// The fur subcommand of velunda-tool: the fur maps of a look written into a folder.
#pragma once

namespace CLI {
class App;
}

// Adds "fur" to tool; when it runs, its job's exit status goes to *exitStatus.
void addFurCommand(CLI::App& tool, int* exitStatus);
