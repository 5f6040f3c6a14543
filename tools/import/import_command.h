// The import subcommand of velunda-tool: a model file made into a folder
// the viewer reads; and its model options, which every command that takes
// a model (import, snapshot, view) takes alike.
#pragma once

#include <string>
#include <vector>

namespace CLI {
class App;
class Option;
}  // namespace CLI
struct ImportOptions;

// Adds "import" to tool; when it runs, its job's exit status goes to *exitStatus.
void addImportCommand(CLI::App& tool, int* exitStatus);

// Adds to command the options that say how a model is made into a viewer
// folder (--scale, --no-fit, --uv, --up, --no-turn, --keep-winding,
// --keep-normals, --max-triangles, --coat) and the fur look's options
// (--preset, --density, ...), filling options as import's do; returns them,
// for passing on what the user gave (optionTokens, run_tool.h).
std::vector<CLI::Option*> addModelOptions(CLI::App& command, ImportOptions& options);

// The hidden option by which snapshot and view run the import for
// themselves ("--for snapshot"): its lines then name the command the user
// typed, and it says nothing of how to view the folder.
constexpr const char* kImportForOption = "--for";
