// The mesh checked as the viewer reads it: Mesh::load, then what the start
// view makes of what was read.
#pragma once

#include "file_check.h"

#include <string>

// The mesh file under folder, read as the viewer reads it.
FileCheck checkMesh(const std::string& folder, const char* file);
