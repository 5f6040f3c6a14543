// Reading a model through Assimp into one merged triangle list, with the
// checks that make a model unusable named in words.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <array>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <exception>
#include <set>
#include <new>
#include <stdexcept>
#include <system_error>
#include <vector>

#include <assimp/IOStream.hpp>
#include <assimp/IOSystem.hpp>
#include <assimp/Importer.hpp>
#include <assimp/ProgressHandler.hpp>
#include <assimp/commonMetaData.h>
#include <assimp/postprocess.h>
#include <assimp/scene.h>

#include "scene_reader.h"

#include <unordered_map>

#include "mesh_reader.h"
#include "mesh_writer.h"

#include "geometry.h"
#include "parallel.h"
#include "output.h"
#include "shell_words.h"
#include "system_io.h"
#include "viewer_facts.h"

bool (*onModelFileOpened)(const char* path, uint64_t bytes, std::string* refusal) = nullptr;
bool leaveImporterScene = false;
const char* const kReadOutOfMemory = "is too large to read: out of memory";

namespace {
// Opens path for reading when it is a regular file, without waiting on it
// first (a FIFO with no writer would hold the open up). Null otherwise,
// with *reason: the error of the open, or (with *notRegular) what the file
// is instead.
std::FILE* openModelStream(const char* path, uint64_t* size, std::string* reason, bool* notRegular) {
    struct stat info;
    const int fd = openRegularFile(AT_FDCWD, path, 0, &info);
    *notRegular = fd < 0 && info.st_mode != 0;
    if (fd < 0) {
        *reason = *notRegular ? fileKindName(info.st_mode) : std::strerror(errno);
        return nullptr;
    }
    std::FILE* file = fdopen(fd, "rb");
    if (file == nullptr) {
        *reason = std::strerror(errno);
        ::close(fd);
        return nullptr;
    }
    *size = static_cast<uint64_t>(info.st_size);
    return file;
}
}  // namespace

std::FILE* openModelFile(const std::string& path, uint64_t* size, std::string* error) {
    std::string reason;
    bool notRegular = false;
    std::FILE* file = openModelStream(path.c_str(), size, &reason, &notRegular);
    if (file == nullptr) *error = notRegular ? "is " + reason + ", not a model file" : "cannot be opened (" + reason + ")";
    return file;
}

namespace {
// A node transform in double precision, row-major like aiMatrix4x4.
using Transform = std::array<double, 16>;

Transform toTransform(const aiMatrix4x4& m) {
    return {m.a1, m.a2, m.a3, m.a4, m.b1, m.b2, m.b3, m.b4,
            m.c1, m.c2, m.c3, m.c4, m.d1, m.d2, m.d3, m.d4};
}

// The inverse transpose of the upper 3 x 3, which carries normals; the
// plain matrix when it has no inverse (normals are only a hint then).
std::array<double, 9> normalMatrix(const Transform& t) {
    const double a = t[0], b = t[1], c = t[2], d = t[4], e = t[5], f = t[6], g = t[8], h = t[9], i = t[10];
    const double det = a * (e * i - f * h) - b * (d * i - f * g) + c * (d * h - e * g);
    if (det == 0 || !std::isfinite(det)) return {a, b, c, d, e, f, g, h, i};
    // The cofactor matrix is the inverse transpose times the determinant;
    // the factor does not matter for a direction, its sign does.
    const double s = det < 0 ? -1.0 : 1.0;
    return {s * (e * i - f * h), s * (f * g - d * i), s * (d * h - e * g),
            s * (c * h - b * i), s * (a * i - c * g), s * (b * g - a * h),
            s * (b * f - c * e), s * (c * d - a * f), s * (a * e - b * d)};
}

// One mesh placed by one node.
struct Placed {
    const aiMesh* mesh;
    Transform transform;
};

// Every mesh reference in the node tree with its accumulated transform; all
// meshes untransformed when the scene has no nodes.
std::vector<Placed> placedMeshes(const aiScene* scene) {
    std::vector<Placed> placed;
    if (scene->mRootNode == nullptr) {
        for (unsigned m = 0; m < scene->mNumMeshes; ++m)
            placed.push_back({scene->mMeshes[m], toTransform(aiMatrix4x4())});
        return placed;
    }
    // Depth first with an explicit stack, so a deep tree cannot overflow ours.
    std::vector<std::pair<const aiNode*, Transform>> stack{{scene->mRootNode, toTransform(aiMatrix4x4())}};
    while (!stack.empty()) {
        auto [node, parent] = stack.back();
        stack.pop_back();
        const Transform t = matrixProduct<4>(parent, toTransform(node->mTransformation));
        for (unsigned k = 0; k < node->mNumMeshes; ++k)
            if (node->mMeshes[k] < scene->mNumMeshes) placed.push_back({scene->mMeshes[node->mMeshes[k]], t});
        for (unsigned k = 0; k < node->mNumChildren; ++k)
            if (node->mChildren[k] != nullptr) stack.push_back({node->mChildren[k], t});
    }
    return placed;
}

size_t triangleCount(const aiMesh* mesh) {
    size_t n = 0;
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) n += mesh->mFaces[f].mNumIndices == 3;
    return n;
}

// Appends count vectors of from, each component r of vector q as
// component(q, r), to out (x, y, z per vector), side by side.
template <typename Component>
void appendVectors(const aiVector3D* from, size_t count, Component component, std::vector<float>* out) {
    const size_t base = out->size();
    out->resize(base + count * 3);
    float* to = &(*out)[base];
    forEachSlice(count, [&](size_t first, size_t end) {
        for (size_t v = first; v < end; ++v)
            for (int r = 0; r < 3; ++r) to[v * 3 + r] = static_cast<float>(component(from[v], r));
    });
}

// Appends one placed mesh's triangles and the vertices they use.
void appendMesh(const Placed& p, bool withNormals, bool withUvs, bool withColours, SceneMesh* out) {
    const aiMesh* mesh = p.mesh;
    const Transform& t = p.transform;
    const size_t base = out->positions.size() / 3, count = mesh->mNumVertices;
    appendVectors(
        mesh->mVertices, count,
        [&t](const aiVector3D& q, int r) {
            return t[r * 4] * q.x + t[r * 4 + 1] * q.y + t[r * 4 + 2] * q.z + t[r * 4 + 3];
        },
        &out->positions);
    if (withNormals) {
        const std::array<double, 9> n = normalMatrix(t);
        appendVectors(
            mesh->mNormals, count,
            [&n](const aiVector3D& q, int r) { return n[r * 3] * q.x + n[r * 3 + 1] * q.y + n[r * 3 + 2] * q.z; },
            &out->normals);
    }
    if (withUvs) {
        out->uvs.resize((base + count) * 2);
        float* uvs = &out->uvs[base * 2];
        for (size_t v = 0; v < count; ++v) {
            uvs[v * 2] = mesh->mTextureCoords[0][v].x;
            uvs[v * 2 + 1] = mesh->mTextureCoords[0][v].y;
        }
    }
    if (withColours) {
        out->colours.resize((base + count) * 3);
        float* colours = &out->colours[base * 3];
        for (size_t v = 0; v < count; ++v) {
            const aiColor4D& c = mesh->mColors[0][v];
            colours[v * 3] = c.r, colours[v * 3 + 1] = c.g, colours[v * 3 + 2] = c.b;
        }
    }
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        if (face.mNumIndices != 3) {
            ++out->droppedPrimitives;
            continue;
        }
        for (int k = 0; k < 3; ++k) out->triangles.push_back(static_cast<uint32_t>(base + face.mIndices[k]));
    }
}

// Whether every index of the mesh's triangles names one of its vertices.
bool indicesInRange(const aiMesh* mesh) {
    for (unsigned f = 0; f < mesh->mNumFaces; ++f) {
        const aiFace& face = mesh->mFaces[f];
        for (unsigned k = 0; k < face.mNumIndices; ++k)
            if (face.mIndices == nullptr || face.mIndices[k] >= mesh->mNumVertices) return false;
    }
    return true;
}

// The scene's materials: diffuse colour and texture (a file's name, or the
// texture the model holds).
std::vector<SceneMaterial> sceneMaterials(const aiScene* scene) {
    std::vector<SceneMaterial> materials(scene->mNumMaterials);
    for (unsigned m = 0; m < scene->mNumMaterials; ++m) {
        const aiMaterial* material = scene->mMaterials[m];
        if (material == nullptr) continue;
        SceneMaterial& out = materials[m];
        aiColor4D diffuse;
        if (material->Get(AI_MATKEY_COLOR_DIFFUSE, diffuse) == AI_SUCCESS)
            out.diffuse[0] = diffuse.r, out.diffuse[1] = diffuse.g, out.diffuse[2] = diffuse.b;
        aiString path;
        if (material->GetTexture(aiTextureType_DIFFUSE, 0, &path) != AI_SUCCESS &&
            material->GetTexture(aiTextureType_BASE_COLOR, 0, &path) != AI_SUCCESS)
            continue;
        if (const aiTexture* held = scene->GetEmbeddedTexture(path.C_Str())) {
            if (held->pcData == nullptr) continue;
            const size_t bytes = held->mHeight == 0 ? held->mWidth : size_t(held->mWidth) * held->mHeight * 4;
            const unsigned char* data = reinterpret_cast<const unsigned char*>(held->pcData);
            out.embedded.assign(data, data + bytes);
            out.embeddedWidth = held->mHeight == 0 ? 0 : held->mWidth;
            out.embeddedHeight = held->mHeight;
            if (path.length > 0 && path.data[0] != '*') out.texturePath = path.C_Str();
        } else if (path.length > 0) {
            out.texturePath = path.C_Str();
        }
    }
    return materials;
}

// Merges the placed meshes that hold triangles into out.
bool mergeScene(const aiScene* scene, SceneMesh* out, std::string* error, uint64_t maxElements, bool withNormals,
                bool withColours) {
    std::vector<Placed> placed;
    uint64_t vertices = 0, triangles = 0;
    bool allNormals = withNormals, allUvs = true, allColours = withColours;
    for (const Placed& p : placedMeshes(scene)) {
        if (p.mesh == nullptr || p.mesh->mVertices == nullptr) continue;
        const size_t n = triangleCount(p.mesh);
        if (n == 0) {
            out->droppedPrimitives += p.mesh->mNumFaces;
            continue;
        }
        if (!indicesInRange(p.mesh)) {
            *error = "a face names a vertex the mesh does not have";
            return false;
        }
        placed.push_back(p);
        vertices += p.mesh->mNumVertices;
        triangles += n;
        allNormals = allNormals && p.mesh->mNormals != nullptr;
        allUvs = allUvs && p.mesh->mTextureCoords[0] != nullptr;
        allColours = allColours && p.mesh->mColors[0] != nullptr;
    }
    if (placed.empty()) {
        *error = "holds no triangles (only points, lines or nothing)";
        return false;
    }
    if (vertices > maxElements || triangles > maxElements) {
        *error = "has " + std::to_string(vertices) + " vertices and " + std::to_string(triangles) +
                 " triangles, more than the mesh file's counts hold (" + std::to_string(maxElements) + ")";
        return false;
    }
    out->positions.reserve(vertices * 3);
    if (allNormals) out->normals.reserve(vertices * 3);
    if (allUvs) out->uvs.reserve(vertices * 2);
    out->triangles.reserve(triangles * 3);
    if (withColours) out->materials = sceneMaterials(scene);
    for (const Placed& p : placed) {
        if (withColours) {
            const unsigned m = p.mesh->mMaterialIndex;
            out->materialStarts.push_back(static_cast<uint32_t>(out->positions.size() / 3));
            out->materialStarts.push_back(m < out->materials.size() ? m : kNoMaterial);
        }
        appendMesh(p, allNormals, allUvs, allColours, out);
    }
    return true;
}

// Fails on coordinates that are not finite and on a model without extent,
// looking only at the vertices the triangles use.
bool checkPositions(const SceneMesh& scene, std::string* error) {
    const float* first = &scene.positions[scene.triangles[0] * 3];
    struct Box {
        float lo[3], hi[3];
        bool finite;
    };
    const Box box = reduceSlices(
        scene.triangles.size(),
        [&](size_t from, size_t to) {
            Box part = {{first[0], first[1], first[2]}, {first[0], first[1], first[2]}, true};
            for (size_t i = from; i < to; ++i)
                for (int a = 0; a < 3; ++a) {
                    const float x = scene.positions[size_t(scene.triangles[i]) * 3 + a];
                    part.finite = part.finite && std::isfinite(x);
                    part.lo[a] = std::min(part.lo[a], x);
                    part.hi[a] = std::max(part.hi[a], x);
                }
            return part;
        },
        [](Box a, const Box& b) {
            a.finite = a.finite && b.finite;
            for (int k = 0; k < 3; ++k) a.lo[k] = std::min(a.lo[k], b.lo[k]), a.hi[k] = std::max(a.hi[k], b.hi[k]);
            return a;
        });
    if (!box.finite) {
        *error = "has coordinates that are not finite numbers (NaN or infinity)";
        return false;
    }
    if (box.lo[0] == box.hi[0] && box.lo[1] == box.hi[1] && box.lo[2] == box.hi[2]) {
        *error = "is degenerate: every point of its triangles is the same";
        return false;
    }
    return true;
}

// Which way the file says up points, where it says so: FBX files carry
// UpAxis (0, 1, 2 for x, y, z) and UpAxisSign (1 or -1), which Assimp passes
// on without applying; its COLLADA reader applies the file's up axis
// itself, and glTF is Y-up by definition.
void readUpAxis(const aiScene* scene, SceneMesh* out) {
    const aiMetadata* meta = scene->mMetaData;
    if (meta == nullptr) return;
    int32_t axis = -1, sign = 1;
    if (meta->Get("UpAxis", axis) && axis >= 0 && axis <= 2) {
        if (!meta->Get("UpAxisSign", sign)) sign = 1;
        static const UpAxis kAxes[2][3] = {{UpAxis::PlusX, UpAxis::PlusY, UpAxis::PlusZ},
                                           {UpAxis::MinusX, UpAxis::MinusY, UpAxis::MinusZ}};
        out->fileUp = kAxes[sign < 0 ? 1 : 0][axis];
        out->upSource = UpSource::Setting;
        return;
    }
    aiString format;
    if (!meta->Get(AI_METADATA_SOURCE_FORMAT, format)) return;
    const std::string name = format.C_Str();
    if (name.find("Collada") != std::string::npos) out->upSource = UpSource::Collada;
    if (name.find("glTF") != std::string::npos) out->upSource = UpSource::Gltf;
}

// Z-up for a file whose format is Z-up by habit, named by its extension
// (or a memory read's format hint), when the file says nothing itself.
void habitualUp(const std::string& pathOrHint, SceneMesh* out) {
    if (out->upSource != UpSource::None) return;
    const size_t dot = pathOrHint.find_last_of("./");
    std::string extension = dot == std::string::npos ? pathOrHint : pathOrHint.substr(dot + 1);
    if (dot != std::string::npos && pathOrHint[dot] == '/') return;
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const char* zUp : {"stl", "3mf", "amf"})
        if (extension == zUp) out->fileUp = UpAxis::PlusZ, out->upSource = UpSource::FormatHabit;
}

// Whether every face of every mesh names vertices the mesh has. Assimp's
// triangulation follows the indices without looking, and a broken file's
// out-of-range face would take it outside the mesh's arrays, so the scene
// is read without it, checked, and only then triangulated.
bool facesInRange(const aiScene* scene) {
    for (unsigned m = 0; m < scene->mNumMeshes; ++m) {
        const aiMesh* mesh = scene->mMeshes[m];
        if (mesh != nullptr && mesh->mNumFaces > 0 && (mesh->mFaces == nullptr || !indicesInRange(mesh))) return false;
    }
    return true;
}

// A stream over a file this reader opened itself (openModelFile), for Assimp.
class FileStream : public Assimp::IOStream {
public:
    explicit FileStream(std::FILE* file) : file_(file) {}
    ~FileStream() override { std::fclose(file_); }
    size_t Read(void* buffer, size_t size, size_t count) override {
        return size == 0 || count == 0 ? 0 : std::fread(buffer, size, count, file_);
    }
    size_t Write(const void*, size_t, size_t) override { return 0; }
    aiReturn Seek(size_t offset, aiOrigin origin) override {
        const int whence = origin == aiOrigin_SET ? SEEK_SET : origin == aiOrigin_CUR ? SEEK_CUR : SEEK_END;
        return fseeko(file_, static_cast<off_t>(offset), whence) == 0 ? aiReturn_SUCCESS : aiReturn_FAILURE;
    }
    size_t Tell() const override {
        const off_t at = ftello(file_);
        return at < 0 ? 0 : static_cast<size_t>(at);
    }
    size_t FileSize() const override {
        struct stat info;
        return fstat(fileno(file_), &info) == 0 ? static_cast<size_t>(info.st_size) : 0;
    }
    void Flush() override {}

private:
    std::FILE* file_;
};

// Assimp's file access, limited to regular files: a FIFO or a device that
// a model names (an OBJ's mtllib, a glTF's buffer) would hold the read up
// or never end, so it is refused like a missing file. Files are opened for
// reading only. Notes why the last open failed, for the message, and tells
// onModelFileOpened the size of each file read.
class RegularFilesOnly : public Assimp::IOSystem {
public:
    bool Exists(const char* file) const override {
        struct stat info;
        return file != nullptr && ::stat(file, &info) == 0 && S_ISREG(info.st_mode);
    }
    char getOsSeparator() const override { return '/'; }
    Assimp::IOStream* Open(const char* file, const char* mode) override {
        if (file == nullptr || mode == nullptr || std::strpbrk(mode, "wa+") != nullptr) return nullptr;
        uint64_t size = 0;
        std::string why;
        bool notRegular = false;
        std::FILE* opened = openModelStream(file, &size, &why, &notRegular);
        if (opened == nullptr) {
            failure = notRegular ? std::string(file) + " is " + why + ", not a regular file" : why;
            return nullptr;
        }
        // A file refused once stays refused, however often it is asked for.
        if (refused.count(file) > 0 ||
            (onModelFileOpened != nullptr && counted.insert(file).second && !onModelFileOpened(file, size, &refusal))) {
            refused.insert(file);
            std::fclose(opened);
            return nullptr;
        }
        return new FileStream(opened);
    }
    void Close(Assimp::IOStream* stream) override { delete stream; }

    std::string failure;  // the file and why it could not be opened, or empty
    std::string refusal;  // why onModelFileOpened refused a file, or empty

private:
    std::set<std::string> counted;  // files whose size was passed on
    std::set<std::string> refused;  // files onModelFileOpened refused
};

// Some of Assimp's importers write notes of their own to standard error
// (and none to the logger, which stays off); a failing import must say what
// went wrong in one line, so their standard error goes to /dev/null while
// they read. A progress line shown meanwhile must go to a copy of standard
// error made before.
const aiScene* readQuietly(Assimp::Importer& importer, const std::string& path) {
    std::fflush(stderr);
    const int saved = ::dup(STDERR_FILENO);
    const int null = ::open("/dev/null", O_WRONLY | O_CLOEXEC);
    if (saved >= 0 && null >= 0) ::dup2(null, STDERR_FILENO);
    if (null >= 0) ::close(null);
    struct Restore {
        int saved;
        ~Restore() {
            if (saved < 0) return;
            std::fflush(stderr);
            ::dup2(saved, STDERR_FILENO);
            ::close(saved);
        }
    } restore{saved};
    return importer.ReadFile(path, 0);
}

// Passes Assimp's reading progress on.
struct ReadProgress : Assimp::ProgressHandler {
    void (*report)(double);
    explicit ReadProgress(void (*r)(double)) : report(r) {}
    bool Update(float percentage) override {
        if (percentage >= 0) report(percentage);
        return true;
    }
};
}  // namespace

// Debian's Assimp is built with its internal checks on, and a failed one
// ends the process (abort) by default: on a broken file that is no answer
// for a user. This definition takes the library's place (the executable's
// symbols come first) and turns a failed check into an exception, which
// readScene reports as the file's fault. Reading stops where the check
// failed; what the importer held is released as the exception unwinds.
namespace Assimp {
void aiAssertViolation(const char* failedExpression, const char* file, int line) {
    (void)file;
    (void)line;
    throw std::runtime_error(std::string("the importer's consistency check failed (") + failedExpression + ")");
}
}  // namespace Assimp

namespace {
// Runs one Assimp read (read calls ReadFile or ReadFileFromMemory on the
// importer, with no steps after it), triangulates and merges what it gives; the file's faults and the importer's
// exceptions become *error.
template <typename Read>
bool readWithImporter(Read read, SceneMesh* scene, std::string* error, uint64_t maxElements,
                      void (*progress)(double), bool withNormals, bool fromFiles, bool withColours) {
    try {
        Assimp::Importer importer;
        if (progress != nullptr) importer.SetProgressHandler(new ReadProgress(progress));  // the importer owns it
        RegularFilesOnly* files = fromFiles ? new RegularFilesOnly : nullptr;
        if (files != nullptr) importer.SetIOHandler(files);  // the importer owns it
        const aiScene* got = read(importer);
        if (files != nullptr && !files->refusal.empty()) {
            *error = files->refusal;
            return false;
        }
        if (got != nullptr && !facesInRange(got)) {
            *error = "a face names a vertex the mesh does not have";
            return false;
        }
        if (got != nullptr) got = importer.ApplyPostProcessing(aiProcess_Triangulate);
        if (got == nullptr) {
            std::string why = importer.GetErrorString();
            std::replace(why.begin(), why.end(), '\n', ' ');
            while (!why.empty() && (why.back() == ' ' || why.back() == '.')) why.pop_back();
            if (why.find("bad_alloc") != std::string::npos)
                *error = kReadOutOfMemory;
            else
                *error = why.empty() ? "cannot be read as a model" : "cannot be read: " + why;
            // Assimp says only that it could not open a file; say why.
            if (files != nullptr && !files->failure.empty() && why.find("open") != std::string::npos)
                *error += " (" + files->failure + ")";
            return false;
        }
        if (!mergeScene(got, scene, error, maxElements, withNormals, withColours)) return false;
        readUpAxis(got, scene);
        if (leaveImporterScene) importer.GetOrphanedScene();
    } catch (const std::bad_alloc&) {
        *error = kReadOutOfMemory;
        return false;
    } catch (const std::exception& e) {
        *error = std::string("cannot be read: ") + e.what();
        return false;
    }
    return checkPositions(*scene, error);
}
}  // namespace

namespace {
// Whether path names the viewer's own mesh text (NAME.msh, in any case).
bool namesMeshText(const std::string& path) {
    const size_t dot = path.find_last_of("./");
    if (dot == std::string::npos || path[dot] != '.') return false;
    std::string extension = path.substr(dot + 1);
    for (char& c : extension) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return extension == "msh";
}

// The turn that takes the unit direction up to +Y (about the axis across
// both, by the angle between them), row-major.
std::array<double, 9> turnToPlusY(const double up[3]) {
    const Vec3 u = {up[0], up[1], up[2]}, y = {0, 1, 0};
    Vec3 axis = cross(u, y);
    const double s = length(axis), c = dot(u, y);
    if (s < 1e-12) return c > 0 ? std::array<double, 9>{1, 0, 0, 0, 1, 0, 0, 0, 1}
                                : std::array<double, 9>{1, 0, 0, 0, -1, 0, 0, 0, -1};
    axis = axis * (1.0 / s);
    const double t = 1 - c, x = axis.x, a = axis.y, z = axis.z;
    return {t * x * x + c,     t * x * a - s * z, t * x * z + s * a, t * x * a + s * z, t * a * a + c,
            t * a * z - s * x, t * x * z - s * a, t * a * z + s * x, t * z * z + c};
}

// The viewer's mesh text read as a model by the viewer's own reader: one
// vertex per pair of a vertex and a texture coordinate that a corner
// names, with the file's normals and texture coordinates. A mesh that a
// tool placed notes its up (readNotedUp); it is turned back to +Y, so that
// the import places it as it placed the model the mesh came from.
bool readMeshTextScene(const std::string& path, uint64_t bytes, SceneMesh* scene, std::string* error,
                       uint64_t maxElements, bool withNormals) {
    if (onModelFileOpened != nullptr && !onModelFileOpened(path.c_str(), bytes, error)) return false;
    Mesh mesh("");
    MeshReport report{};
    if (readMeshFile(mesh, path.c_str(), &report) != 0) {
        // check reads a folder's testobj.msh: the command for this one's
        // folder, as typed, or how to get there for a file named otherwise.
        const size_t slash = path.find_last_of(kPathSeparator);
        const std::string name = slash == std::string::npos ? path : path.substr(slash + 1);
        const std::string folder = slash == std::string::npos ? "." : slash == 0 ? "/" : path.substr(0, slash);
        *error = "is not a whole mesh text: its reading stops at line " + std::to_string(report.line) +
                 (name == kMeshFile ? " (velunda-tool check " + shellWord(folder) + " says why)"
                                    : " (velunda-tool check says why of a folder that holds it as " +
                                          std::string(kMeshFile) + ")");
        return false;
    }
    if (mesh.faceCount <= 0) {
        *error = "has no triangles";
        return false;
    }
    if (uint64_t(mesh.faceCount) * 3 > maxElements) {
        *error = "has more than " + std::to_string(maxElements) + " vertices";
        return false;
    }
    std::unordered_map<uint64_t, uint32_t> made;
    for (int32_t f = 0; f < mesh.faceCount; ++f)
        for (int k = 0; k < 3; ++k) {
            const uint64_t v = uint64_t(mesh.faces[f].vertexRef[k] - mesh.vertices);
            const uint64_t t = uint64_t(mesh.faces[f].texCoordRef[k] - mesh.texCoords);
            const auto [at, added] = made.emplace(v << 32 | t, static_cast<uint32_t>(made.size()));
            if (added) {
                const MeshVertex& m = mesh.vertices[v];
                scene->positions.insert(scene->positions.end(), {m.x, m.y, m.z});
                if (withNormals) scene->normals.insert(scene->normals.end(), {m.nx, m.ny, m.nz});
                scene->uvs.insert(scene->uvs.end(), {mesh.texCoords[t].u, mesh.texCoords[t].v});
            }
            scene->triangles.push_back(at->second);
        }
    double up[3];
    if (readNotedUp(path, up)) {
        const std::array<double, 9> r = turnToPlusY(up);
        for (std::vector<float>* values : {&scene->positions, &scene->normals})
            for (size_t i = 0; i + 2 < values->size(); i += 3) {
                const float* p = &(*values)[i];
                const double q[3] = {r[0] * p[0] + r[1] * p[1] + r[2] * p[2], r[3] * p[0] + r[4] * p[1] + r[5] * p[2],
                                     r[6] * p[0] + r[7] * p[1] + r[8] * p[2]};
                for (int a = 0; a < 3; ++a) (*values)[i + a] = static_cast<float>(q[a]);
            }
        scene->upSource = UpSource::Noted;
    }
    return checkPositions(*scene, error);
}
}  // namespace

bool readScene(const std::string& path, SceneMesh* scene, std::string* error, uint64_t maxElements,
               void (*progress)(double), bool withNormals, bool withColours) {
    *scene = SceneMesh();
    uint64_t size = 0;
    std::FILE* file = openModelFile(path, &size, error);
    if (file == nullptr) return false;
    std::fclose(file);
    if (namesMeshText(path)) return readMeshTextScene(path, size, scene, error, maxElements, withNormals);
    auto read = [&path](Assimp::Importer& importer) { return readQuietly(importer, path); };
    if (!readWithImporter(read, scene, error, maxElements, progress, withNormals, true, withColours)) return false;
    habitualUp(path, scene);
    return true;
}

bool readSceneFromMemory(const void* data, size_t size, const char* formatHint, SceneMesh* scene,
                         std::string* error, uint64_t maxElements) {
    *scene = SceneMesh();
    if (data == nullptr || size == 0) {
        *error = "is empty";
        return false;
    }
    auto read = [&](Assimp::Importer& importer) {
        return importer.ReadFileFromMemory(data, size, 0, formatHint);
    };
    if (!readWithImporter(read, scene, error, maxElements, nullptr, true, false, false)) return false;
    if (formatHint != nullptr) habitualUp(formatHint, scene);
    return true;
}
