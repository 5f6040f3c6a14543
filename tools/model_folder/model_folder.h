// A model file shown without a folder of the user's: `velunda-tool view` and
// `velunda-tool snapshot MODEL` import it into a fresh temporary folder (by
// running this program's own import command), use that folder and remove it
// again, also when SIGINT, SIGTERM or SIGHUP ends the run early. The module
// owns the one temporary folder of the process and the watch over those
// three signals; the caller owns the paths it is given.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

// Watches SIGINT, SIGTERM and SIGHUP from now on: one that arrives is passed
// on to the program runProgram is running, or, when none is, removes the
// temporary folder and ends the process by that signal. Call it before any
// other thread starts (they inherit the blocked signals); once is enough.
void watchEndSignals();

// Imports model into a fresh folder under $TMPDIR (else /tmp) with
// `velunda-tool import MODEL FOLDER importOptions...`, the import's summary
// going to standard output when showSummary is set (else nowhere). Returns
// the import's exit status; on kExitDone *viewerFolder is the folder the
// viewer reads, otherwise the temporary folder is gone again and, where the
// import itself could not be started, *error says why.
int importIntoTemporaryFolder(const std::string& model, const std::vector<std::string>& importOptions,
                              bool showSummary, std::filesystem::path* viewerFolder, std::string* error);

// Removes the temporary folder importIntoTemporaryFolder made: the viewer
// folder the import wrote and the import's own staging temporaries. Anything
// else found there is kept, with the folder, and *error names it (false).
bool removeTemporaryFolder(std::string* error);

// Ends the process by the end signal that arrived while runProgram waited,
// if one did, after removing the temporary folder; returns otherwise.
void endIfSignalled();

// Runs the program at path with args (args[0] its name) in workDir, with
// the signal mask and dispositions it would have from a shell, and waits for
// it. Returns its exit status, or 128 + the signal that ended it; -1 when it
// cannot be started (*error says why).
int runProgram(const std::string& path, const std::vector<std::string>& args, const std::filesystem::path& workDir,
               std::string* error);

// This program's own executable.
std::string toolExecutable();

// The viewer: `velunda` beside this program, else the first on the PATH;
// empty when there is none.
std::string findViewer();
