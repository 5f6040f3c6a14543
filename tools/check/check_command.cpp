// velunda-tool check [DIR]: reports on the eight files the viewer reads from
// DIR and exits 0 when the viewer will show everything as meant, 1 when a
// file cannot be used.
#include "check_command.h"

#include "folder_check.h"
#include "report.h"
#include "output.h"
#include "tool.h"
#include "viewer_facts.h"

#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// The options of the check command, filled by the command line.
struct CheckOptions {
    std::string folder = ".";
    bool json = false;
    bool quiet = false;
    std::string colour = "auto";
} options;

// The files in the order the viewer first reads them, as the footer's
// first lines give them.
std::string filesInOrder() {
    return std::string("Files, in the order the viewer first reads them: ") + kLayerMapPaths[0] + ", " +
           kColourMapPath + " (read again\nwith every layer map), " + kLayerMapPaths[1] + " ... " +
           kLayerMapPaths[kLayerCount - 1] + ", " + kMeshFile + ".\n";
}

const char* const kFooter =
    "\n"
    "Output: one line per finding, 'FILE:LINE: error: ...' where the finding has a line, 'FILE: ...'\n"
    "otherwise, then one closing line. Exit status: 0 when the viewer will show everything as meant\n"
    "(warnings allowed), 1 when a file (or DIR itself) is missing or cannot be used, 2 for a wrong\n"
    "command line.\n"
    "\n"
    "--json prints one object: {\"folder\", \"ok\", \"nothingThere\", \"boxes\" (how often the viewer\n"
    "will show \"Could not load bmp file.\"), \"files\"}, the files in the order above, each\n"
    "{\"file\", \"role\", \"loads\", \"usable\", \"details\", \"findings\"}, each finding {\"severity\"\n"
    "(note, warning or error), \"line\" (a number or null), \"code\", \"message\"}. The details of a\n"
    "bitmap: width, height, bitsPerPixel, rows, pixelOffset, pixelLength, fileLength (those the\n"
    "reader got to); of the mesh: name, vertices, texCoords, faces, boundsMin, boundsMax, centre,\n"
    "radius, startWidth and startHeight (pixels at the start view), pixelsAcross (at most, as it\n"
    "turns), importScale, zeroNormals, unusedVertices, degenerateFaces when not 0, and for a mesh\n"
    "with closed pieces closedPieceFaces and inwardFaces (faces whose normals point inward: the\n"
    "viewer grows their fur inside the model, so the mesh is not used as meant).\n"
    "\n"
    "Examples:\n"
    "  velunda-tool check ~/fur\n"
    "  velunda-tool check ~/fur --json > report.json";

bool wantColour() {
    if (options.colour == "always") return true;
    if (options.colour == "never") return false;
    const char* noColour = std::getenv("NO_COLOR");
    const char* term = std::getenv("TERM");
    if (noColour != nullptr && noColour[0] != '\0') return false;
    if (term == nullptr || std::strcmp(term, "dumb") == 0) return false;
    return isatty(fileno(stdout)) == 1;
}

// The report's error lines only, for --quiet: the notes, warnings and the
// closing line go; the exit status still gives the verdict.
std::string errorLines(const std::string& report) {
    std::string kept;
    for (size_t at = 0; at < report.size();) {
        const size_t end = std::min(report.find('\n', at), report.size() - 1);
        const std::string line = report.substr(at, end + 1 - at);
        const size_t severity = line.find("error:");
        if (severity != std::string::npos && line.rfind(": ", severity) != std::string::npos) kept += line;
        at = end + 1;
    }
    return kept;
}

int runCheck() {
    // A folder that is not there is a failed check like one that holds none
    // of the files, as the other commands take an input that is not there.
    if (const std::string fault = inputFolderFault(options.folder); !fault.empty())
        return failJob(options.folder + fault);
    const FolderCheck check = checkFolder(options.folder);
    std::string out = options.json ? reportJson(check) : reportText(check, wantColour());
    if (options.quiet && !options.json) out = errorLines(out);
    std::fwrite(out.data(), 1, out.size(), stdout);
    if (std::fflush(stdout) != 0) return failJob("cannot write the report");
    return allUsable(check) ? kExitDone : kExitFailed;
}

}  // namespace

void addCheckCommand(CLI::App& tool, int* exitStatus) {
    CLI::App* check = tool.add_subcommand(
        "check", "Say what the viewer will make of the files in a folder: which file, which line and why.");
    check->footer(filesInOrder() + kFooter);
    check->add_option("DIR", options.folder, "Folder the viewer would be started in (default: the current one)");
    check->add_flag("--json", options.json, "Print the report as one JSON object (shape below)");
    check->add_flag("--quiet,-q", options.quiet, "Print only the errors (the exit status still says whether all is well)")
        ->excludes("--json");
    check->add_option("--color", options.colour, "Colour the text report: auto (on a terminal), always or never")
        ->option_text("WHEN")
        ->check(sayingTakes(CLI::IsMember({"auto", "always", "never"}), "auto, always or never"));
    check->callback([exitStatus] { *exitStatus = runCheck(); });
}
