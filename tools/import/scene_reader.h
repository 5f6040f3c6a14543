// Reading a model: any file Assimp knows, or such a file's bytes in memory,
// merged into one triangle list (SceneMesh) with its materials and the
// way the file says is up. Plain data out, owned by the caller; failures
// are return values with a reason in words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "mesh_writer.h"

// A material of the model: its diffuse colour and its diffuse texture,
// named by the file (a path relative to the model's folder) or held in it.
struct SceneMaterial {
    float diffuse[3] = {1, 1, 1};
    std::string texturePath;              // as the model names it, or empty
    std::vector<unsigned char> embedded;  // a texture the model holds: its file's bytes, or raw texels
    unsigned embeddedWidth = 0, embeddedHeight = 0;  // raw texels (blue, green, red, alpha) when height > 0
};

// The six directions a model's up can point along, as --up names them.
enum class UpAxis : uint8_t { PlusX, PlusY, PlusZ, MinusX, MinusY, MinusZ };
// How the file told which way is up: it did not; by a setting of its own
// (FBX's UpAxis and UpAxisSign); by COLLADA's up axis, which the reader has
// applied already (so up is then +Y); by being glTF, which is Y-up; by
// being of a format whose files are Z-up by habit (STL, 3MF, AMF: those of
// CAD and 3D-printing tools), known by the file's extension; by the note
// of a mesh text a tool wrote, whose up the reader has turned to +Y.
// (The last, Noted, bounds the values a reader child may hand over.)
enum class UpSource : uint8_t { None, Setting, Collada, Gltf, FormatHabit, Noted };

// The whole scene as read: every mesh with its node transform applied,
// merged and triangulated. Attributes are per vertex; normals, uvs and
// colours are empty unless every mesh that gave triangles had them.
struct SceneMesh {
    std::vector<float> positions;      // x, y, z per vertex
    std::vector<float> normals;        // nx, ny, nz per vertex, or empty
    std::vector<float> uvs;            // u, v per vertex (first channel), or empty
    std::vector<uint32_t> triangles;   // three vertex numbers (from 0) per triangle
    size_t droppedPrimitives = 0;      // points and lines left out
    // Read only when colours are asked for: red, green, blue per vertex
    // (first colour channel, 0..1) or empty; the materials, and for each
    // mesh merged the pair (its first vertex, its material number).
    std::vector<float> colours;
    std::vector<SceneMaterial> materials;
    std::vector<uint32_t> materialStarts;
    UpAxis fileUp = UpAxis::PlusY;     // up in the coordinates above, as the file says
    UpSource upSource = UpSource::None;
};
// The material number of a mesh that names none the scene has.
constexpr uint32_t kNoMaterial = UINT32_MAX;

// Reads the model at path through Assimp. On failure returns false with
// *error set to the reason (without the file name): unreadable, not a
// regular file, unknown format, no triangles, coordinates that are not
// finite, all points equal, more than maxElements vertices or triangles,
// out of memory (kReadOutOfMemory). Only regular files are read, the
// model's and those it names (a FIFO or a device is refused, never waited
// on). progress, when set, is called
// now and then with the fraction read. Without withNormals the file's
// normals are not kept.
bool readScene(const std::string& path, SceneMesh* scene, std::string* error,
               uint64_t maxElements = kMaxElements, void (*progress)(double fraction) = nullptr,
               bool withNormals = true, bool withColours = false);
// The reason readScene gives when the memory ran out while it read.
extern const char* const kReadOutOfMemory;

// Opens path for reading when it is a regular file, without waiting on it
// first; null with *error (without the file name) when it cannot be opened
// or is a folder, a FIFO or a device. *size is its length.
std::FILE* openModelFile(const std::string& path, uint64_t* size, std::string* error);

// Called, when set, with the path and size of each file readScene reads,
// the model's and every one it names, once per file: for a budget that
// grows with what is read. A false return refuses the file: the read then
// fails with *refusal as its reason (whether or not the importer could have
// gone on without the file).
extern bool (*onModelFileOpened)(const char* path, uint64_t bytes, std::string* refusal);
// When set, in a process that ends as soon as it has passed the scene on
// (the reader's child), readScene leaves the importer's own scene in
// memory instead of freeing it block by block: the process's end frees it
// at once.
extern bool leaveImporterScene;

// The same for a model already in memory (data[0..size), the caller keeps
// it), in the format that formatHint names by its file extension ("obj",
// "ply", "stl"; Assimp tells text from binary itself). What the importers
// print goes to stderr as they print it.
bool readSceneFromMemory(const void* data, size_t size, const char* formatHint, SceneMesh* scene,
                         std::string* error, uint64_t maxElements = kMaxElements);
