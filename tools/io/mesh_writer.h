// The mesh text writer: a mesh's vertices, texture coordinates and faces
// written in the viewer's mesh text format, so that the viewer's reader
// gets back exactly the floats and faces written. The caller owns the
// arrays and the path; the writer owns nothing once it returns.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "mesh.h"

// Most vertices, triangles or texture coordinates the mesh text's signed
// 32-bit counts hold.
constexpr uint64_t kMaxElements = INT32_MAX;

// The three arrays of a mesh text, faces counted from 0: per face three
// vertices, then three texture coordinates.
struct MeshArrays {
    const std::vector<MeshVertex>& vertices;
    const std::vector<TexCoord>& texCoords;
    const std::vector<uint32_t>& faces;
};

// Writes the mesh text to path (a plain write; the caller stages the
// folder). Floats round-trip exactly, faces count from 1, every line fits
// the reader's line pieces. progress, when set, is called now and then with
// the fraction written. Returns false with *error on failure.
bool writeMeshFile(const MeshArrays& mesh, const std::string& name, const std::string& path,
                   std::string* error, void (*progress)(double fraction) = nullptr);

// A name token for the NAME line from a model file's name: letters, digits,
// '-', '_' and '.', at most kMeshNameLength characters, never empty.
std::string meshNameFor(const std::string& modelPath);
