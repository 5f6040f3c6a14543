// The samples subcommand of velunda-tool: the sample assets (the fur-covered torus) written into a folder.
#pragma once

namespace CLI {
class App;
}

// Adds "samples" to tool; when it runs, its job's exit status goes to *exitStatus.
void addSamplesCommand(CLI::App& tool, int* exitStatus);
