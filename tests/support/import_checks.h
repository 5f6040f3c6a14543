// What must hold when the import meets any model file: each input (its
// first byte choosing the format and the options, see importChoice) goes
// through the steps of `velunda-tool import` (Assimp from memory, fit,
// weld, simplify, normals, texture coordinates, the mesh text writer), and
// either a step fails with a reason, or the mesh it writes reads back
// through Mesh::load with 0, its counts, finite values and unit normals.
// Shared by the import fuzz harness and the test that replays its corpus.
#pragma once

#include <cstddef>
#include <string>

#include "fur_mesh.h"

namespace importcheck {

// The first byte of an input: bits 0-1 the format (0 and 3 OBJ, 1 PLY,
// 2 STL; Assimp tells text from binary itself), bits 2-4 the texture
// coordinate mode (0 auto, 1 keep, 2 box, 3 sphere, 4 cylinder, more:
// auto), bit 5 --keep-normals, bit 6 simplified to half its triangles,
// bit 7 --no-fit.
struct ImportChoice {
    const char* format;
    UvMode uv;
    bool keepNormals;
    bool simplify;
    bool fit;
};
ImportChoice importChoice(unsigned char first);

// Imports data[1..size) as data[0] chooses, writing the mesh to meshPath.
// Returns "" when all held, else what went wrong. *failure gets the reason
// a step gave when the import failed (as the tool would report it), and is
// empty when the mesh was written.
std::string checkImport(const unsigned char* data, std::size_t size, const std::string& meshPath,
                        std::string* failure);

// checkImport with Assimp's own faults set apart: a crash inside Assimp's
// code (it reads some broken binary files past their end) or a read that
// stays there over kReadLimitMicroseconds ends the import as a failure
// ("crashed inside Assimp" or "spent too long inside Assimp"), which is
// the library's fault, not the import's. Every other crash goes on to the
// handler that was there before (the sanitizer's). What Assimp held then
// is lost: the caller should not look for leaks.
constexpr long kReadLimitMicroseconds = 100000;
std::string checkImportGuarded(const unsigned char* data, std::size_t size, const std::string& meshPath,
                               std::string* failure);

}  // namespace importcheck
