// velunda-tool: the companion program of the viewer. Its entry adds every
// subcommand to one command line and runs the one named there.
#include <CLI/CLI.hpp>

#include "check_command.h"
#include "fur_command.h"
#include "import_command.h"
#include "run_tool.h"
#include "samples_command.h"
#include "snapshot_command.h"
#include "tool.h"
#include "version.h"
#include "view_command.h"

namespace {
// Adds one subcommand to tool; when it runs, its job's exit status goes
// to *exitStatus.
using AddCommand = void (*)(CLI::App& tool, int* exitStatus);

// Every subcommand, in the order --help lists them.
const AddCommand kCommands[] = {
    addSamplesCommand,
    addImportCommand,
    addCheckCommand,
    addSnapshotCommand,
    addFurCommand,
    addViewCommand,
};
}  // namespace

int main(int argc, char** argv) {
    CLI::App tool{"Companion tool of the Velunda fur viewer: sample assets, model import, fur design, "
                  "offscreen pictures and checks of a folder the viewer reads.",
                  "velunda-tool"};
    tool.set_version_flag("--version", "velunda-tool " VELUNDA_VERSION, "Print the version and exit");
    tool.require_subcommand(1);
    // The viewer takes no arguments, so a model named to it is not shown:
    // the first thing a newcomer tries is answered here.
    tool.footer(
        "To show a model file in fur: velunda-tool view MODEL (the viewer, velunda, takes no arguments: it shows "
        "the folder it is started in).\n"
        "Run 'velunda-tool COMMAND --help' for the options of one command.");
    prepareTool(tool);
    int exitStatus = kExitDone;
    for (AddCommand add : kCommands) add(tool, &exitStatus);
    return runTool(tool, argc, argv, &exitStatus);
}
