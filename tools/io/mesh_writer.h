// The mesh text writer, the one writer of the viewer's mesh text format:
// a mesh's vertices, texture coordinates and faces written either with
// floats in the exact digits the viewer's reader gets back (the import's
// output) or with six decimals (the sample torus). The caller owns the
// mesh and the path; the writer owns nothing once it returns.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "mesh.h"
#include "mesh_arrays.h"

// Most vertices, triangles or texture coordinates the mesh text's signed
// 32-bit counts hold.
constexpr uint64_t kMaxElements = INT32_MAX;

// How the coordinates of a mesh text are written.
enum class MeshDigits {
    exact,        // as floats, in the shortest digits that read back as the same float
    sixDecimals,  // six digits after the point ("47.000000"), zero without a sign
};

// Most characters putReal writes, its space included: a double at its
// largest with a sign and six decimals.
constexpr size_t kLongestReal = 1 + 1 + 309 + 1 + 6;

// Writes " value" at p in the given digits (an exact one as the float
// nearest value) and returns its end; p has room for kLongestReal
// characters.
char* putReal(char* p, double value, MeshDigits digits);

// A mesh as the text gives it: how many elements of each kind, and element
// i's numbers. Faces count from 0 here and from 1 in the text.
struct MeshElements {
    size_t vertices = 0, texCoords = 0, faces = 0;
    std::function<void(size_t i, double numbers[6])> vertex;    // x y z nx ny nz
    std::function<void(size_t i, double numbers[2])> texCoord;  // u v
    std::function<void(size_t i, uint64_t numbers[6])> face;    // three vertices, then three texture coordinates
    MeshDigits digits = MeshDigits::exact;
    // When set, the model's up as the tool that placed it turned it (x, y,
    // z, unit length), noted on the vertex section's heading line (noteUp).
    const double* up = nullptr;
};

// Elements from arrays: vertices with members x, y, z, nx, ny and nz,
// texture coordinates with u and v, and `faces` faces whose numbers face(i,
// numbers) gives. They refer to the arrays, which must outlive them.
template <class Vertex, class Uv>
MeshElements meshElementsOf(const std::vector<Vertex>& vertices, const std::vector<Uv>& texCoords, size_t faces,
                            std::function<void(size_t i, uint64_t numbers[6])> face, MeshDigits digits) {
    MeshElements elements;
    elements.vertices = vertices.size();
    elements.texCoords = texCoords.size();
    elements.faces = faces;
    elements.vertex = [&vertices](size_t i, double numbers[6]) {
        const Vertex& v = vertices[i];
        const double all[6] = {v.x, v.y, v.z, v.nx, v.ny, v.nz};
        for (int k = 0; k < 6; ++k) numbers[k] = all[k];
    };
    elements.texCoord = [&texCoords](size_t i, double numbers[2]) {
        numbers[0] = texCoords[i].u;
        numbers[1] = texCoords[i].v;
    };
    elements.face = std::move(face);
    elements.digits = digits;
    return elements;
}


// The mesh text named `name`, whole in one string.
std::string meshText(const MeshElements& mesh, const std::string& name);

// Writes the mesh text to path (a plain write; the caller stages the
// folder). In the exact digits every line fits the reader's line pieces.
// progress, when set, is called now and then with the fraction written.
// Returns false with *error on failure. The arrays are written in the
// exact digits.
bool writeMeshFile(const MeshElements& mesh, const std::string& name, const std::string& path,
                   std::string* error, void (*progress)(double fraction) = nullptr);
bool writeMeshFile(const MeshArrays& mesh, const std::string& name, const std::string& path,
                   std::string* error, void (*progress)(double fraction) = nullptr, const double* up = nullptr);

// The vertex section's heading, the line after its count that the viewer
// reads past: "x y z nx ny nz", and with up " up X Y Z" after it. A tool
// that turns a model notes its up there, so that whatever later turns the
// model about its own up (a turntable) knows where it points.
std::string vertexHeading(const double* up);
// The up noted in the mesh file at path (x, y, z into up); false when the
// file has none (one written elsewhere, or before the note) or cannot be read.
bool readNotedUp(const std::string& path, double up[3]);

// A name token for the NAME line from a model file's name: letters, digits,
// '-', '_' and '.', at most kMeshNameLength characters, never empty.
std::string meshNameFor(const std::string& modelPath);
