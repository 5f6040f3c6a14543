// The whole check: the eight files in the order the viewer first reads
// them, through the readers that show no box.
#include "folder_check.h"

#include "bitmap_check.h"
#include "mesh_check.h"

#include "layer_texture.h"
#include "viewer_facts.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstring>
#include <string>

namespace {

bool exists(const std::string& path) {
    struct stat info;
    return stat(path.c_str(), &info) == 0;
}

// Why path (maps) is no folder to read the maps from, in words; empty
// when it is one. A link is named by what it is: one that leads round in
// a loop, one to nothing.
std::string mapsFolderFault(const std::string& path) {
    const std::string maps = kMapFolder, noFolder = "there is no " + maps + kPathSeparator + " folder here";
    struct stat info;
    if (stat(path.c_str(), &info) == 0)
        return S_ISDIR(info.st_mode) ? "" : maps + " is not a folder but a file: " + noFolder;
    const int error = errno;
    struct stat link;
    const bool linked = lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode);
    if (error == ELOOP) return maps + " is a symbolic link that leads round in a loop (to itself), not a folder";
    if (linked && error == ENOENT) return maps + " is a symbolic link to nothing (what it names is not there)";
    if (error == ENOENT) return noFolder;
    return maps + " cannot be looked at (" + std::strerror(error) + ")";
}

// Layer map k (from 0) is the alpha of shell k + 1; the last is built but
// drawn with no shell.
FileCheck checkLayerMap(const std::string& folder, int layer) {
    const std::string shell = std::to_string(layer + 1);
    if (layer >= kShellCount) {
        return checkBitmap(folder, kLayerMapPaths[layer], "layer map " + shell + ", built but never drawn",
                           "the picture does not change (no shell uses this layer)", kLayerMapDepth);
    }
    return checkBitmap(folder, kLayerMapPaths[layer], "the layer map of shell " + shell,
                       "shell " + shell + " shows no fur", kLayerMapDepth);
}

}  // namespace

FolderCheck checkFolder(const std::string& folder) {
    FolderCheck check;
    check.folder = folder;
    // Each layer build reads its layer map, then the colour map.
    check.files.push_back(checkLayerMap(folder, 0));
    check.files.push_back(checkBitmap(folder, kColourMapPath, "the colour map of every layer",
                                      "no shell shows fur", kColourMapDepth));
    for (int layer = 1; layer < kLayerCount; ++layer) check.files.push_back(checkLayerMap(folder, layer));
    check.files.push_back(checkMesh(folder, kMeshFile));

    check.mapsFolderFault = mapsFolderFault(folder + kPathSeparator + kMapFolder);
    check.mapsFolderMissing = !check.mapsFolderFault.empty();
    struct stat link;
    check.nothingThere = lstat((folder + kPathSeparator + kMapFolder).c_str(), &link) != 0 &&
                         !exists(folder + kPathSeparator + kMeshFile);
    return check;
}

int unusableFiles(const FolderCheck& check) {
    int unusable = 0;
    for (const FileCheck& file : check.files) unusable += file.usable ? 0 : 1;
    return unusable;
}

bool allUsable(const FolderCheck& check) { return unusableFiles(check) == 0; }

int viewerBoxes(const FolderCheck& check) {
    int boxes = 0;
    for (const FileCheck& file : check.files) {
        if (file.file == kMeshFile || file.usable) continue;
        boxes += file.file == kColourMapPath ? kLayerCount : 1;
    }
    return boxes;
}
