// velunda-tool check: what the viewer will make of the eight files it reads
// from its working directory, worked out with the viewer's own readers
// (loadBitmapWithReport, layerMapFit, Mesh::load). The report is plain data
// that the caller owns; the text and JSON forms are made from it. Touches
// no GL.
#pragma once

#include <string>
#include <vector>

enum class Severity { note, warning, error };

// One line of the report: what was found in one file, at one line of it
// when line is above 0.
struct Finding {
    Severity severity;
    int line;
    std::string code;     // a short fixed name for scripts, e.g. "not-bmp"
    std::string message;  // one sentence a person can act on
};

// A named value of a file's summary, for the JSON form: a number, a text
// or a list of numbers.
struct Detail {
    std::string key;
    std::string json;  // the value already written as JSON
};

// One file as the viewer reads it.
struct FileCheck {
    std::string file;   // as the viewer names it, e.g. "maps/fur01.bmp"
    std::string role;   // what the viewer uses it for
    bool loads = false; // the reader's verdict
    bool usable = false;  // it loads and the viewer uses it as meant
    std::vector<Finding> findings;
    std::vector<Detail> details;
};

struct FolderCheck {
    std::string folder;              // the folder checked, as given
    bool nothingThere = false;       // none of the eight files exists
    bool mapsFolderMissing = false;  // there is no maps/ folder
    std::vector<FileCheck> files;    // in the order the viewer first reads them
};

// Checks the eight files under folder, in the order the viewer first reads
// each: maps/fur01.bmp, maps/torus.bmp (read with every layer map),
// maps/fur02.bmp ... maps/fur06.bmp, then testobj.msh.
FolderCheck checkFolder(const std::string& folder);

// One map, read as the layer builder reads it: bitsPerPixel is the depth
// it must have (8 for a layer map, 24 for the colour map); role says what
// the viewer uses it for and lost what the picture lacks without it.
FileCheck checkBitmap(const std::string& folder, const char* file, const std::string& role,
                      const std::string& lost, int bitsPerPixel);
// The mesh, read as the viewer reads it.
FileCheck checkMesh(const std::string& folder, const char* file);

// How many times the viewer will show "Could not load bmp file.": once for
// each unusable layer map, six times for an unusable colour map.
int viewerBoxes(const FolderCheck& check);

// True when every file loads and is used as meant.
bool allUsable(const FolderCheck& check);

// The report as text, one line per finding ("file:line: " where there is a
// line); colour adds terminal colour codes to the severities.
std::string reportText(const FolderCheck& check, bool colour);
// The report as one JSON object (the shape is in the command's --help).
std::string reportJson(const FolderCheck& check);

// Why a file that is not a regular file (st_mode type bits) is not read, in
// the words of a finding: "cannot be read: it is a FIFO (named pipe) ...".
std::string notRegularFault(unsigned fileType);

// The text as it can be shown on a terminal: tabs and carriage returns as
// \t and \r, other control characters and bytes that are not UTF-8 as '?'.
std::string printable(const std::string& text);

// JSON forms of a text (bytes that are not UTF-8 as U+FFFD) and of a
// number (null when it is not finite).
std::string jsonText(const std::string& text);
std::string jsonNumber(double value);
