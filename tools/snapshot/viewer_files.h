// The viewer's start-up on a folder, for velunda-tool snapshot: render
// state and layer textures, then the six meshes, read as the viewer reads
// them, with the text of the viewer's error boxes on standard error and,
// for each file that failed, the reasons in the words of velunda-tool
// check.
#pragma once

#include <filesystem>
#include <string>

#include "snapshot.h"

// Starts the viewer's scene in the working folder dir (which it stays in),
// with options.background (when given) as the clear colour and the boxes'
// text left out when options.quiet. *allLoaded says whether every file was
// read whole. False, with *error, when dir cannot be entered or a file
// could not be read for lack of memory: drawing then would only run out of
// it again, in the renderer.
bool loadViewerFiles(const std::filesystem::path& dir, const SnapshotOptions& options, bool* allLoaded,
                     std::string* error);
