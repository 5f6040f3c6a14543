// The steps of `velunda-tool import`, none of which touches GL: reading any
// model Assimp knows into one triangle list, welding coinciding positions
// into one vertex with smooth normals, fitting it to the viewer's start view, giving it
// texture coordinates of an even texel density, simplifying it and writing
// it in the viewer's mesh text format. Every step takes plain data and
// returns plain data the caller owns; failures are return values with a
// reason in words.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "geometry.h"
#include "mesh.h"
#include "mesh_writer.h"
#include "fur_look.h"
#include "strands.h"
#include "orientation.h"
#include "sample_facts.h"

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
// applied already (so up is then +Y); by being glTF, which is Y-up.
enum class UpSource : uint8_t { None, Setting, Collada, Gltf };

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

// Walks every field of a SceneMesh, in one fixed order, for handing a
// scene from the process that read the model to the one that goes on with
// it (writeSceneMesh, readSceneMesh): a field added to SceneMesh gets its
// line here, as values.value for a plain value, values.list for a vector
// of plain values, values.text for a string or values.items for a vector
// of structures (with the fields of one). Scene is SceneMesh or const
// SceneMesh.
template <class Values, class Scene>
void sceneMeshFields(Values& values, Scene& scene) {
    values.list(scene.positions);
    values.list(scene.normals);
    values.list(scene.uvs);
    values.list(scene.triangles);
    values.value(scene.droppedPrimitives);
    values.list(scene.colours);
    values.items(scene.materials, [&values](auto& m) {
        values.value(m.diffuse);
        values.text(m.texturePath);
        values.list(m.embedded);
        values.value(m.embeddedWidth);
        values.value(m.embeddedHeight);
    });
    values.list(scene.materialStarts);
    values.value(scene.fileUp);
    values.value(scene.upSource);
}
// Writes size bytes to the file descriptor fd whole, or reads exactly size
// bytes from it, again after an interruption; false when a write fails or
// the bytes end early.
bool writeAll(int fd, const void* data, size_t size);
bool readAll(int fd, void* data, size_t size);
// Writes the scene's fields to the file descriptor fd; false when a write fails.
bool writeSceneMesh(int fd, const SceneMesh& scene);
// Reads a scene that writeSceneMesh wrote from fd into *scene; false when
// the bytes end early, or give a list longer than memory holds.
bool readSceneMesh(int fd, SceneMesh* scene);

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

// Called, when set, with the size of each file readScene reads, the model's
// and every one it names, once per file: for a budget that grows with what
// is read.
extern void (*onModelFileOpened)(uint64_t bytes);

// What reading one model in a child process may cost before it is given
// up: memory in proportion to the files read (the model's and those it
// names, counted as they are opened), time in proportion to the model file.
struct ReadBudget {
    uint64_t bytesPerFileByte = 64;
    uint64_t baseBytes = uint64_t(256) << 20;
    double baseSeconds = 60;
    double secondsPerMegabyte = 1;
};

// A read running in a child process, from startReadInChild until
// finishReadInChild.
struct ReadInChild {
    int pid = -1;          // the child's process id
    int fd = -1;           // the pipe the child answers on
    double seconds = 0;    // the time budget
    double memoryBytes = 0;  // the memory budget for the model file alone
    ReadBudget budget;
};

// Starts read in a child process (forked) under the budget, for a model
// file of modelBytes bytes; false with *error when no child can be
// started. Forks: call it while this process runs one thread only, since a
// lock another thread holds at the fork stays locked in the child.
using SceneRead = bool (*)(void* context, SceneMesh* scene, std::string* error);
bool startReadInChild(SceneRead read, void* context, uint64_t modelBytes, const ReadBudget& budget,
                      ReadInChild* child, std::string* error);
// Waits for the child (no longer than its time budget) and takes the scene
// it read, handed over through writeSceneMesh and readSceneMesh. A reader
// that runs out of its memory, crashes or runs out of time costs only the
// child: false, with *error "the file claims more than it holds ...", "the
// reader crashed on this file ..." or "the reader took more than N s ...".
// read's own failure comes back as its *error.
bool finishReadInChild(ReadInChild* child, SceneMesh* scene, std::string* error);

// readScene, started in a child process: what import reads models with.
// The model's own faults (missing, a folder, a FIFO) are found here, before
// a child is started.
bool startSceneReadInChild(const std::string& path, const ReadBudget& budget, ReadInChild* child,
                           std::string* error, uint64_t maxElements = kMaxElements,
                           void (*progress)(double fraction) = nullptr, bool withNormals = true,
                           bool withColours = false);

// The same for a model already in memory (data[0..size), the caller keeps
// it), in the format that formatHint names by its file extension ("obj",
// "ply", "stl"; Assimp tells text from binary itself). What the importers
// print goes to stderr as they print it.
bool readSceneFromMemory(const void* data, size_t size, const char* formatHint, SceneMesh* scene,
                         std::string* error, uint64_t maxElements = kMaxElements);

// How the model is placed: by default centred and scaled to kFitRadius.
struct Placement {
    bool fit = true;    // centre the bounding box at the origin
    double scale = 0;   // with fit: 0 scales to kFitRadius, else this factor
    bool turn = true;   // show the start view the model's broad side, leaned as the sample is
    UpAxis up = UpAxis::PlusY;  // the model's up, turned to the view's (+Y)
};
// How the model was turned about the vertical: the start view looks along
// -Z with Y up.
enum class Turn { None, AboutVertical };
struct PlacementResult {
    double scale;      // factor applied
    double radius;     // bounding sphere radius about the box centre, after scaling
    Turn turn;
    double lean;       // degrees for leanTowardsView (0: none)
};
// Turns the model's up to +Y and (with turn) a quarter turn about the
// vertical when the start view would see less than two thirds of its
// broadest upright side, then moves and scales the positions and normals.
// With turn the model is framed as it will stand once leanTowardsView has
// leaned it by the result's lean: its box centred, its sphere kFitRadius.
PlacementResult placeModel(SceneMesh* scene, const Placement& placement);
struct FurMesh;
// Leans the mesh's top towards the view by degrees (a turn about the X
// axis) as the sample torus is, so that the start view sees its top as well
// as its front. The last step before writing: texture coordinates are made
// on the upright model.
void leanTowardsView(FurMesh* mesh, double degrees);

// A welded surface: one vertex per position, each corner
// naming its welded vertex and the vertex of the file it came from (for
// the file's own normals and uvs).
struct Surface {
    std::vector<float> positions;      // x, y, z per welded vertex
    std::vector<uint32_t> corners;     // welded vertex per corner, three per triangle
    std::vector<uint32_t> sources;     // file vertex per corner
    size_t weldedFrom = 0;             // file vertices the triangles used
    size_t degenerateDropped = 0;      // triangles with no area once welded
};
// Welds positions closer than a millionth-scale of the model's size (see
// weldEpsilon) and drops triangles that are left without area.
Surface weldSurface(const SceneMesh& scene);
// The weld distance for a model whose bounding box has this diagonal.
double weldEpsilon(double diagonal);

// Drops the triangles without area (hasNoArea, measured against the
// diagonal of the box of the surface's positions); returns how many.
size_t dropDegenerateFaces(Surface* surface);

// Numbers the distinct file uvs at each welded vertex, per corner (from 0,
// in corner order); values, when set, receives the uv of each number.
std::vector<uint32_t> fileUvNumbers(const SceneMesh& scene, const Surface& surface, std::vector<TexCoord>* values);

// Turns the faces outwardOrientation (orientation.h) names (their corners and sources);
// returns how many.
size_t orientSurface(Surface* surface);

// Simplifies to at most maxTriangles triangles with meshoptimizer, keeping
// the shape as closely as it can and, when keepUvs, the seams of the file's
// uvs; the borders are kept too unless the target cannot be met with them
// in place, when they may move. Returns false when the target could only be
// met by the sloppy simplifier (shape kept less well); the surface is
// simplified either way.
bool simplifySurface(Surface* surface, const SceneMesh& scene, bool keepUvs, size_t maxTriangles);

// The angle-weighted average of the face normals around each welded
// vertex, unit length; a vertex where none can be formed gets the direction
// from the origin to it, or +Z at the origin.
std::vector<float> smoothNormals(const Surface& surface);

// Normalises n as the mesh reader does, until the reader would leave it
// as it is (mostly at once, sometimes after a second pass).
void settleNormal(float* n);

// How texture coordinates are made.
enum class UvMode { Auto, Keep, Box, Sphere, Cylinder, Atlas };

// How even the texel density is: per face, texels per unit area (the
// viewer maps one unit of u or v onto 1024 texels), its percentiles taken
// over the surface's area.
struct DensityReport {
    double median = 0;
    double evenness = 0;  // 95th over 5th percentile; 1 is perfectly even
};
// What testobj.msh holds, with faces counted from 0.
struct FurMesh {
    std::vector<MeshVertex> vertices;
    std::vector<TexCoord> texCoords;
    std::vector<uint32_t> faces;  // per face: three vertices, then three texture coordinates
    UvMode uvMode = UvMode::Box;  // the mode used (never Auto)
    DensityReport density;        // of the texture coordinates made
    bool fileNormals = false;     // the file's normals were used
    // With the atlas: the chart of each face, and how many there are.
    std::vector<uint32_t> faceCharts;
    size_t chartCount = 0;
    bool atlasTooCoarse = false;   // auto found the atlas too coarse for the fur and boxed
    bool atlasTooBroken = false;   // auto found the surface in too many pieces for one map and boxed
};

// A vertex's position, and the edge from one vertex to another with its
// differences taken in single precision, as the positions are stored.
inline Vec3 vertexPosition(const MeshVertex& m) { return {m.x, m.y, m.z}; }
inline Vec3 edgeVector(const MeshVertex& from, const MeshVertex& to) {
    return {to.x - from.x, to.y - from.y, to.z - from.z};
}

// Texture coordinates per model unit of the box projection: the mean
// density of the sample torus, so that strands look as they do there.
double boxUvPerUnit();

// Builds the output mesh: vertices with the smooth normals (or, with
// keepNormals and a file that has them, the file's, splitting vertices
// where they differ), and texture coordinates by mode. Auto lays out an
// atlas (the coat's markings then follow the body) and boxes when the
// atlas would make the strands coarser than an eighth of the sample's
// density. Returns false with *error when Keep is asked of a model without
// uvs or the surface cannot be laid out in one map for Atlas.
bool buildFurMesh(const Surface& surface, const SceneMesh& scene, UvMode mode, bool keepNormals,
                  FurMesh* mesh, std::string* error);

// Lays the surface out in charts packed into one map (see atlas.cpp): each
// point of it gets a texel of its own, so that a colour map painted from
// the body shows no cut at the charts' borders. Sets mesh's texture
// coordinates, faceCharts and chartCount (its vertices and faces' vertex
// numbers must be set, in the surface's face order). False with *error
// when the charts cannot share one map.
bool atlasUvs(const Surface& surface, FurMesh* mesh, std::string* error);

// Which face each texel of an atlas layout shows: per texel (kMapPixels,
// stored row order), the face whose texture triangle holds the texel's
// centre or, for a texel of a chart's gutter, the nearest such face of the
// chart next to it; -1 for a texel no chart uses. border, when set, flags
// the texels within one of the edge of a chart's own texels.
std::vector<int32_t> locateTexels(const FurMesh& mesh, std::vector<char>* border = nullptr);
// The faces of a layout that meet a texel centre an earlier face holds.
std::vector<uint32_t> overlappingFaces(const FurMesh& mesh);
// The weights of the corners of face t at texel i's centre (beyond the
// face's triangle, for a gutter texel, they extend its plane).
void texelWeights(const FurMesh& mesh, int32_t face, int texel, double weights[3]);

// A model's own colours decoded for the coat: per material its texture as
// red, green, blue texels (top row first; width 0 where it has none), the
// names of the textures read and of those that could not be, and whether
// the vertices carry colours.
struct CoatImage {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};
struct ModelCoat {
    std::vector<CoatImage> images;
    std::vector<std::string> textures;  // read
    std::vector<std::string> problems;  // "name: why", one per texture not read
    bool vertexColours = false;
    bool usable() const { return !textures.empty() || vertexColours; }
};
// Reads the textures of scene's materials (files relative to modelPath's
// folder, or the bytes the model holds).
ModelCoat modelCoat(const SceneMesh& scene, const std::string& modelPath);

// What the model's colours are read through: its textures and colours, the
// scene they belong to and the surface whose corners name its vertices.
struct ModelColourSource {
    const ModelCoat* coat;
    const SceneMesh* scene;
    const Surface* surface;
};
// The colour map (blue, green, red per texel) of an atlas layout: at each
// texel the coat's colour at its point of the body, the look's pattern laid
// on the body at patternTexelsPerUnit of the sample map's texels per model
// unit or, with model, the model's own colour there; then shaded by the
// strands as every coat is.
std::vector<unsigned char> bodyColourMap(const FurMesh& mesh, const FurLook& look, const std::vector<Strand>& strands,
                                         double patternTexelsPerUnit, const ModelColourSource* model = nullptr);

DensityReport densityReport(const FurMesh& mesh);

// Writes the mesh text of the output mesh to path (writeMeshFile).
inline bool writeFurMesh(const FurMesh& mesh, const std::string& name, const std::string& path,
                         std::string* error, void (*progress)(double fraction) = nullptr) {
    return writeMeshFile({mesh.vertices, mesh.texCoords, mesh.faces}, name, path, error, progress);
}
