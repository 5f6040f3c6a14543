// What the check makes of a mesh that loaded: its contents in words, its
// size at the start view, and what the viewer would not show as meant
// (coordinates that are not finite, zero normals, unused vertices, faces
// without area, closed pieces wound inward).
#pragma once

#include "file_check.h"

#include "mesh_reader.h"

#include <string>

// Adds the findings and details of a loaded mesh; the advice to import it
// again names importCommand (the import of this mesh into a new folder, as
// the user can type it). False when the viewer cannot show the mesh as meant.
bool checkLoadedMesh(const Mesh& mesh, const std::string& importCommand, FileCheck& check);
