// The snapshot subcommand of velunda-tool: the viewer's picture drawn without a display, as PNG or GIF.
#pragma once

namespace CLI {
class App;
}

// Adds "snapshot" to tool; when it runs, its job's exit status goes to *exitStatus.
void addSnapshotCommand(CLI::App& tool, int* exitStatus);
