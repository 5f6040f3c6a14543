// velunda-tool check's whole job: what the viewer will make of the eight
// files it reads from its working directory, worked out with the viewer's
// own readers, and the summary the report and the snapshot draw from it.
// Plain data that the caller owns. Touches no GL.
#pragma once

#include "file_check.h"

#include <string>
#include <vector>

struct FolderCheck {
    std::string folder;              // the folder checked, as given
    bool nothingThere = false;       // none of the eight files exists
    bool mapsFolderMissing = false;  // there is no maps/ folder to read from
    std::string mapsFolderFault;     // why, in words ("there is no maps/ folder here")
    std::vector<FileCheck> files;    // in the order the viewer first reads them
};

// Checks the eight files under folder, in the order the viewer first reads
// each: maps/fur01.bmp, maps/torus.bmp (read with every layer map),
// maps/fur02.bmp ... maps/fur06.bmp, then testobj.msh.
FolderCheck checkFolder(const std::string& folder);

// How many of the files cannot be used as meant.
int unusableFiles(const FolderCheck& check);

// True when every file loads and is used as meant.
bool allUsable(const FolderCheck& check);

// How many times the viewer will show "Could not load bmp file.": once for
// each unusable layer map, six times for an unusable colour map.
int viewerBoxes(const FolderCheck& check);
