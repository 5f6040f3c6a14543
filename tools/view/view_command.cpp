// velunda-tool view MODEL [import options]: one command from a model file to
// the viewer's window. The model is imported into a temporary folder, the
// viewer started there as it is (no arguments), and the folder removed when
// the viewer ends.
#include "view_command.h"

#include <cstdlib>
#include <string>
#include <vector>

#include "import_command.h"
#include "import_job.h"
#include "model_folder.h"
#include "run_tool.h"
#include "shell_words.h"
#include "tool.h"

namespace {
// The options of the view command, filled by the command line.
struct ViewOptions {
    std::string model;
    std::vector<std::string> importOptions;  // the model options given, as typed, for the import
    bool quiet = false;                       // leave out the import's summary
} options;
// The model options, parsed here for their checks and help.
ImportOptions modelOptions;

// Whether there is a display for the viewer's window: an X display named
// (or a Wayland one, which runs X programs through XWayland).
bool haveDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && value[0] != '\0') return true;
    }
    return false;
}

// The snapshot that draws what view would show, with the model and the
// model options as typed: "velunda-tool snapshot wuson.obj picture.png --preset tiger".
std::string snapshotCommand() {
    // "./" before a model that starts with a dash, which would read as an option.
    const std::string model = options.model[0] == '-' ? "./" + options.model : options.model;
    std::string command = "velunda-tool snapshot " + shellWord(model) + " picture.png";
    for (const std::string& word : options.importOptions) command += " " + shellWord(word);
    return command;
}

int runView() {
    if (!haveDisplay())
        return failJob("no display to show the viewer's window on (DISPLAY is not set); " + snapshotCommand() +
                       " draws the picture without one");
    watchEndSignals();
    const std::string viewer = findViewer();
    if (viewer.empty())
        return failJob("cannot find the viewer: no velunda beside " + toolExecutable() + " or on the PATH");
    std::filesystem::path folder;
    std::string error;
    std::vector<std::string> importOptions = options.importOptions;
    importOptions.insert(importOptions.end(), {kImportForOption, "view"});
    const int imported = importIntoTemporaryFolder(options.model, importOptions, !options.quiet, &folder, &error);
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
        "The model options (those of velunda-tool import that say how the model is made into fur) may stand "
        "before or after MODEL; the import's summary is printed before the window opens. The viewer is the velunda "
        "beside velunda-tool, else the one on the PATH; without a display, velunda-tool snapshot MODEL OUT.png "
        "draws the picture instead.\n"
        "Example: velunda-tool view bunny.ply --up z --preset tiger");
    view->add_option("MODEL", options.model, "Model file to read, as velunda-tool import reads it")->required();
    const std::vector<CLI::Option*> model = addModelOptions(*view, modelOptions);
    for (CLI::Option* option : model) option->group("Model options (as velunda-tool import takes them)");
    addQuietFlag(*view, &options.quiet);
    view->callback([exitStatus, model] {
        options.importOptions = optionTokens(toolArguments(), model);
        *exitStatus = runView();
    });
}
