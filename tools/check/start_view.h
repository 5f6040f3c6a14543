// How big a mesh shows at the viewer's start view: whether it fits the
// window as it turns, and whether its shells read as fur at that size.
#pragma once

#include "file_check.h"

#include "mesh.h"

#include <string>

// Adds the size finding (a note, or a warning when the mesh is too small
// for fur or larger than the window) and the details radius,
// pixelsAcross, importScale and, when the whole mesh lies in front of the
// eye, startWidth and startHeight. A warning ends with the advice to run
// importCommand (the import of this mesh into a new folder, as the user can
// type it), which fits the mesh to the view.
void checkStartViewSize(const Mesh& mesh, const std::string& importCommand, FileCheck& check);
