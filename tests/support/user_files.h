// For the tests that attack the tools' output: the tool started as its own
// process in a chosen folder (standard output to a file, closed, or
// /dev/full), and the files of a folder read back byte for byte, so a test
// can say that what the user had there is still there.
#pragma once

#include <sys/types.h>

#include <map>
#include <string>
#include <vector>

namespace userfiles {

// Where the tool's standard output goes.
enum class Stdout { DevNull, File, Closed, DevFull };

struct Launch {
    std::vector<std::string> args;  // after the program's name
    std::string workDir;            // its working folder
    std::string home;               // $HOME, empty: left as it is
    Stdout out = Stdout::DevNull;
    std::string outFile;            // with Stdout::File, opened for writing (truncated)
    std::string errFile;            // its standard error
    long fileSizeLimit = 0;         // RLIMIT_FSIZE in bytes (ulimit -f); 0: none
    std::vector<std::pair<std::string, std::string>> env;  // set in its environment
};

// Sets launch up to run on a file system without atomic exchange: library
// (tests/support/no_exchange.cpp) preloaded, each rename of a temporary
// logged to log (when not empty) and waiting pauseMs first.
void withoutExchange(Launch* launch, const std::string& library, const std::string& log, long pauseMs);

// Starts velunda-tool (VELUNDA_TOOL_EXE) as launch says; the caller waits.
pid_t startTool(const Launch& launch);

// Runs it to its end (at most two minutes): its exit status, or 128 +
// the signal that ended it, -1 when it did not end.
int runTool(const Launch& launch);

// Every file and folder under root with its bytes ("name/" for a folder,
// "-> target" for a link), by path relative to root.
std::map<std::string, std::string> contents(const std::string& root);

// The paths under root that are the tools' temporaries (".tmp-" in a name).
std::vector<std::string> temporaries(const std::string& root);

// The bytes of a file, empty when it cannot be read.
std::string readFile(const std::string& path);

// Writes text to path (made or truncated); false when it cannot.
bool writeText(const std::string& path, const std::string& text);

// A small OBJ model (the sample torus at about 2,000 triangles, or at
// triangles when given), made once per test process in a folder of its
// own; its path.
std::string smallModel();
std::string torusModel(long triangles);

}  // namespace userfiles
