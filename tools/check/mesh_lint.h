// What the check makes of a mesh that loaded: its contents in words, its
// size at the start view, and what the viewer would not show as meant
// (coordinates that are not finite, zero normals, unused vertices, faces
// without area, closed pieces wound inward).
#pragma once

#include "file_check.h"

#include "mesh_reader.h"

// Adds the findings and details of a loaded mesh. False when the viewer
// cannot show the mesh as meant.
bool checkLoadedMesh(const Mesh& mesh, FileCheck& check);
