// What every subcommand shares: the one-line message of a job that cannot
// be done, the line that starts the viewer in a written folder, and --quiet.
#include "tool.h"

#include <string>

#include "output.h"
#include "viewer_facts.h"

int failJob(const std::string& message) {
    printError(message);
    return kExitFailed;
}

std::string viewCommand(const std::string& dir) { return cdCommand(dir) + " && velunda"; }

std::string viewerFolderFiles() { return std::string(kMeshFile) + " and " + kMapFolder + kPathSeparator; }

void addQuietFlag(CLI::App& command, bool* quiet) {
    command.add_flag("--quiet,-q", *quiet, "Print errors only: no summary or success line");
}
