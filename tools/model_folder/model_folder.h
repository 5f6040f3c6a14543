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

// Imports model into a fresh folder under $TMPDIR (else /tmp), first
// removing there the folders of runs that were killed (only what they
// wrote: a folder that holds anything else is kept and named), with
// `velunda-tool import MODEL FOLDER importOptions...`, the import's summary
// going to standard output when showSummary is set (else nowhere). Returns
// the import's exit status; on kExitDone *viewerFolder is the folder the
// viewer reads, otherwise the temporary folder is gone again and, where the
// import itself could not be started or died of a signal (kExitFailed
// then), *error says why.
int importIntoTemporaryFolder(const std::string& model, const std::vector<std::string>& importOptions,
                              bool showSummary, std::filesystem::path* viewerFolder, std::string* error);

// Removes the temporary folder importIntoTemporaryFolder made: the viewer
// folder the import wrote and the import's own staging temporaries. Anything
// else found there is kept, with the folder, and *error names it (false).
bool removeTemporaryFolder(std::string* error);

// Ends the process by the end signal that arrived while runProgram waited,
// if one did, after removing the temporary folder; returns otherwise.
void endIfSignalled();

// How a program that runProgram ran ended.
struct ProgramEnd {
    bool started = false;  // false: it could not be started (*error says why)
    int exitStatus = 0;    // its exit status, or 128 + the signal that ended it
    int signal = 0;        // the signal that ended it; 0 when it exited
};

// Runs the program at path with args (args[0] its name) in workDir, with
// the signal mask and dispositions it would have from a shell, and waits for
// it. The program is ended (SIGKILL) when this process dies first, however
// it dies. The caller must be the main thread: a child started this way
// would also end with the thread that started it.
ProgramEnd runProgram(const std::string& path, const std::vector<std::string>& args,
                      const std::filesystem::path& workDir, std::string* error);

// How it ended, in words: "ended with status 3", "ended by signal 11
// (Segmentation fault)".
std::string programEndWords(const ProgramEnd& end);

// This program's own executable.
std::string toolExecutable();

// The viewer, as an absolute path: `velunda` beside this program, else the
// first on the PATH (a relative entry taken from the working folder); empty
// when there is none.
std::string findViewer();
