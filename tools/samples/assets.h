// Writes the viewer's sample assets into a folder: testobj.msh and, unless
// only the mesh is wanted, maps/fur01.bmp .. fur06.bmp and maps/torus.bmp.
// Every file is written whole (output.h); a folder that did not exist
// appears complete or not at all, and in an existing one only these files
// are replaced.
#pragma once

#include <string>

struct AssetOptions {
    std::string outDir;
    long torusTriangles = 0;  // 0: the default torus
    bool meshOnly = false;    // skip the maps
    std::string objPath;      // empty: no OBJ copy
};

// Returns true on success; on failure *error names the file that could not
// be written and why.
bool writeAssets(const AssetOptions& options, std::string* error);
