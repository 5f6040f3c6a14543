// The import subcommand of velunda-tool: a model file made into a folder the viewer reads.
#pragma once

namespace CLI {
class App;
}

// Adds "import" to tool; when it runs, its job's exit status goes to *exitStatus.
void addImportCommand(CLI::App& tool, int* exitStatus);
