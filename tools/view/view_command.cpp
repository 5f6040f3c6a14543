// velunda-tool view MODEL [import options]: one command from a model file to
// the viewer's window. The model is imported into a temporary folder, the
// viewer started there as it is (no arguments), and the folder removed when
// the viewer ends.
#include "view_command.h"

#include <string>
#include <vector>

#include "tool.h"
#include "model_folder.h"

namespace {
// The options of the view command, filled by the command line.
struct ViewOptions {
    std::string model;
    std::vector<std::string> importOptions;  // everything after MODEL, for the import
} options;

int runView() {
    watchEndSignals();
    const std::string viewer = findViewer();
    if (viewer.empty())
        return failJob("cannot find the viewer: no velunda beside " + toolExecutable() + " or on the PATH");
    std::filesystem::path folder;
    std::string error;
    const int imported = importIntoTemporaryFolder(options.model, options.importOptions, true, &folder, &error);
    if (imported != kExitDone) return error.empty() ? imported : failJob(error);
    std::fflush(stdout);
    const ProgramEnd shown = runProgram(viewer, {"velunda"}, folder, &error);
    endIfSignalled();
    std::string removeError;
    const bool removed = removeTemporaryFolder(&removeError);
    if (!removed) failJob(removeError);
    if (!shown.started) return failJob(error);
    if (shown.exitStatus != 0) return failJob(viewer + " " + programEndWords(shown));
    return removed ? kExitDone : kExitFailed;
}
}  // namespace

void addViewCommand(CLI::App& tool, int* exitStatus) {
    CLI::App* view = tool.add_subcommand(
        "view", "Import a model file into a temporary folder and show it in the viewer; the folder is removed when "
                "the viewer's window closes.");
    view->footer(
        "Every option of velunda-tool import may follow MODEL (see velunda-tool import --help); the import's "
        "summary is printed before the window opens. The viewer is the velunda beside velunda-tool, else the "
        "one on the PATH.\n"
        "Example: velunda-tool view bunny.ply --up z --preset tiger");
    view->add_option("MODEL", options.model, "Model file to read, as velunda-tool import reads it; the import's options follow it")->required();
    // Everything after MODEL is the import's, passed on as given.
    view->prefix_command();
    view->callback([exitStatus, view] {
        options.importOptions = view->remaining();
        *exitStatus = runView();
    });
}
