// The view subcommand of velunda-tool: a model file shown in the viewer.
#pragma once

namespace CLI {
class App;
}

// Adds "view" to tool; when it runs, its job's exit status goes to *exitStatus.
void addViewCommand(CLI::App& tool, int* exitStatus);
