// The viewer's start-up on a folder, for velunda-tool snapshot: render
// state and layer textures, then the six meshes, read as the viewer reads
// them, with the text of the viewer's error boxes on standard error and,
// for each file that failed, the reasons the caller gives.
#pragma once

#include <filesystem>
#include <string>

#include "snapshot.h"

// Names each file in dir that the viewer cannot use as meant, and why, on
// standard error; true when one could not be read for lack of memory. The
// snapshot command's says it in the words of velunda-tool check.
using ExplainFailures = bool (*)(const std::filesystem::path& dir);

// The line (without its newline) that stands for one of the viewer's error
// boxes on standard error: "Error: Could not load bmp file.".
std::string boxLine();

// Starts the viewer's scene in the working folder dir (which it stays in),
// with options.background (when given) as the clear colour and the boxes'
// text left out when options.quiet. *allLoaded says whether every file was
// read whole; when one was not, explainFailures says why, after the boxes'
// text. False, with *error, when dir cannot be entered or a file could not
// be read for lack of memory: drawing then would only run out of it again,
// in the renderer.
bool loadViewerFiles(const std::filesystem::path& dir, const SnapshotOptions& options,
                     ExplainFailures explainFailures, bool* allLoaded, std::string* error);
