// The guard of tools/output.h: what may stand where an output goes, and
// the removal of an old output that holds nothing but the tool's own files.
// Everything is looked at by handle: a folder opened beforehand and a name
// in it, never followed when it is a symbolic link.
#pragma once

#include <string>

#include "output.h"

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
