// The mesh text reader: reads a mesh text into a Mesh and, when asked,
// tells where and why the load stopped and what else the text holds (a
// MeshReport, for the check and the tests). Mesh::load and
// Mesh::loadFromMemory are these reads without a report. Touches no GL.
#pragma once

#include "mesh.h"
#include "mesh_report.h"

#include <cstddef>
#include <cstdint>

// Reads the file into mesh exactly as Mesh::load does; report, when not
// null, receives where and why the load stopped.
int32_t readMeshFile(Mesh& mesh, const char* fileName, MeshReport* report);
// Reads data[0..size) into mesh exactly as Mesh::loadFromMemory does;
// report, when not null, receives where and why the load stopped.
int32_t readMeshText(Mesh& mesh, const char* data, size_t size, MeshReport* report);
