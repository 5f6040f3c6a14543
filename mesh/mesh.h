// One triangle mesh read from a mesh text file and drawn through one
// OpenGL display list. A Mesh owns its three arrays and its display list;
// the viewer owns the Mesh objects themselves.
#pragma once

#include <cstddef>
#include <cstdint>

// One vertex: position in model units, then its normal (unit length once
// loaded, except a normal given as zero, which stays zero).
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
};

struct TexCoord {
    float u, v;
};

// One triangle. Each corner names its vertex and its texture coordinate
// separately; both point into the owning mesh's arrays.
struct MeshFace {
    MeshVertex* vertexRef[3];
    TexCoord* texCoordRef[3];
};

// Longest name kept from the file's NAME line.
constexpr int kMeshNameLength = 128;
class Mesh {
public:
    // Sets the counts to 0, the display list to -1, the bounds and centre to
    // 0 and the name to empty, then loads the file (the result of load is
    // not looked at). Makes no OpenGL call.
    explicit Mesh(const char* fileName);
    // Deletes the display list if one was recorded, then frees the arrays.
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Reads a mesh text file into this mesh. Returns 0 when every section
    // was read, -1 when the file cannot be opened, is not a regular file (a
    // FIFO or a device is refused before anything waits on it), a line
    // lacks its keyword, a face number is out of range or an array cannot be
    // allocated. After -1 the counts cover only elements that were actually
    // read. A file that shrinks while it is read reads as the shorter file.
    // (readMeshFile, mesh_reader.h, is the same load telling where and why
    // it stopped.)
    int32_t load(const char* fileName);
    // The same reading from a mesh text already in memory (data[0..size),
    // not NUL-terminated; the caller keeps it). An empty text (data may then
    // be null) reads as an empty file. Makes no OpenGL call.
    int32_t loadFromMemory(const char* data, size_t size);
    // Moves every vertex along its unit normal by offset model units.
    void extrude(float offset);
    // Records (or re-records) the display list from the arrays.
    void compileDisplayList();
    // Records the display list on the first call, then replays it.
    void draw();

    float boundsMin[3];
    float boundsMax[3];
    float centre[3];
    int32_t faceCount;
    int32_t vertexCount;
    int32_t texCoordCount;
    MeshFace* faces;
    MeshVertex* vertices;
    TexCoord* texCoords;
    int32_t displayList;
    char name[kMeshNameLength + 1];
};

// Scales the three floats at v to unit length in place; a zero (or NaN)
// length is taken as 1, so a zero vector stays zero.
void normalizeVector(float* v);
