// The guard of output.h: what may stand where an output goes, and
// the removal of an old output that holds nothing but the tool's own files.
// Everything is looked at by handle: a folder opened beforehand and a name
// in it, never followed when it is a symbolic link.
#pragma once

#include <string>

// What an output is, which says what may be replaced by it.
enum class OutputKind {
    ViewerFolder,  // testobj.msh and maps/ holding only the seven fur maps
    MapsFolder,    // only the seven fur maps (fur01.bmp ... fur06.bmp, torus.bmp)
    FramesFolder,  // only turntable frames, frame-NNN.png
    Picture,       // a PNG or GIF file (or an empty file)
    MeshFile,      // a mesh file, testobj.msh, holding a mesh text (or empty)
    ObjFile,       // an OBJ file of the sample torus (or an empty file)
    AnyFile,       // a file inside a folder being staged: nothing to guard
};

// How one output is to be written.
struct OutputRequest {
    OutputKind kind = OutputKind::AnyFile;
    bool forceOption = false;  // the command has --force: an existing output that is
                               // not empty is replaced only with it
    bool force = false;        // --force was given
    bool chosenName = false;   // the name is the tool's own choice inside a folder the
                               // user named (samples DIR: DIR/testobj.msh, DIR/maps):
                               // a link there that leads out of that folder is
                               // replaced itself, never followed, and a device, a
                               // pipe or a socket there is refused
};

// "NAME: exists and is not empty (use --force to replace it)".
std::string useForceMessage(const std::string& shown);

// Marks an input (a file or a folder): its folder and every folder above it
// are never replaced by an output of this run.
void protectInput(const std::string& path);

// Why what stands at name in dirFd may not be replaced by an output of
// request, in one line after shown (the path the user gave); empty when it
// may (or nothing stands there: then *exists is false). Without
// lookInside only its type and place are checked (at the swap, after
// which what it holds is looked at again anyway).
std::string replaceProblem(int dirFd, const std::string& name, const std::string& shown, const OutputRequest& request,
                           bool* exists, bool lookInside = true);

// The old output at name in dirFd, just swapped out: when it holds only
// files the tool writes for kind, they and it are removed and true is
// returned. Otherwise nothing more is removed, false is returned and
// *gained names what it holds that the tool did not write.
bool removeOwnOutput(int dirFd, const std::string& name, OutputKind kind, std::string* gained);

// True for the kinds that are folders.
bool isFolderKind(OutputKind kind);
