// The sample torus's mesh text and OBJ written to files, for the tests that
// read them back. Return false when the file cannot be written.
#pragma once

#include <string>

#include "torus.h"

bool writeMeshText(const TorusMesh& mesh, const char* name, const std::string& path);
bool writeObj(const TorusMesh& mesh, const std::string& path);
