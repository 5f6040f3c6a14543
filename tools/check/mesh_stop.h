// Why readMeshFile stopped, in the words of findings.
#pragma once

#include "file_check.h"

#include "mesh_reader.h"

#include <string>

// Adds the error that says where in the file at path the reader stopped,
// why, and what the viewer then draws; beside it, a count the file could
// never have held.
void noteStop(const Mesh& mesh, const MeshReport& report, const std::string& path, FileCheck& check);
