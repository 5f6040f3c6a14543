// The import's steps on one input, and the checks on what they write.
#include "tests/support/import_checks.h"

#include "mesh/mesh.h"

#include <cmath>
#include <memory>
#include <new>

namespace {
// The mesh file as the viewer reads it, against what was written.
std::string writtenFault(const std::string& path, const FurMesh& mesh) {
    std::unique_ptr<Mesh> read(new (std::nothrow) Mesh(""));
    if (read == nullptr) return "no memory for a Mesh";
    if (read->load(path.c_str()) != 0) return "the written mesh does not load";
    if (static_cast<size_t>(read->vertexCount) != mesh.vertices.size() ||
        static_cast<size_t>(read->texCoordCount) != mesh.texCoords.size() ||
        static_cast<size_t>(read->faceCount) != mesh.faces.size() / 6) {
        return "the written mesh reads back with other counts";
    }
    for (int32_t i = 0; i < read->vertexCount; ++i) {
        const MeshVertex& v = read->vertices[i];
        for (float x : {v.x, v.y, v.z, v.nx, v.ny, v.nz}) {
            if (!std::isfinite(x)) return "vertex " + std::to_string(i) + " reads back with a value that is not finite";
        }
        const double length = std::sqrt(double(v.nx) * v.nx + double(v.ny) * v.ny + double(v.nz) * v.nz);
        if (std::fabs(length - 1.0) > 1e-5) {
            return "vertex " + std::to_string(i) + " has a normal of length " + std::to_string(length);
        }
    }
    for (int32_t i = 0; i < read->texCoordCount; ++i) {
        if (!std::isfinite(read->texCoords[i].u) || !std::isfinite(read->texCoords[i].v)) {
            return "texture coordinate " + std::to_string(i) + " reads back with a value that is not finite";
        }
    }
    return "";
}

// A step failed: it must say why.
std::string failedStep(const char* step, const std::string& error, std::string* failure) {
    *failure = error;
    return error.empty() ? std::string(step) + " failed without a reason" : "";
}
}  // namespace

namespace importcheck {

ImportChoice importChoice(unsigned char first) {
    static const char* const kFormats[] = {"obj", "ply", "stl", "obj"};
    static const UvMode kModes[] = {UvMode::Auto,     UvMode::Keep, UvMode::Box,  UvMode::Sphere,
                                    UvMode::Cylinder, UvMode::Auto, UvMode::Auto, UvMode::Auto};
    return {kFormats[first & 3], kModes[(first >> 2) & 7], (first & 0x20) != 0, (first & 0x40) != 0,
            (first & 0x80) == 0};
}

std::string checkImport(const unsigned char* data, std::size_t size, const std::string& meshPath,
                        std::string* failure) {
    failure->clear();
    if (size < 2) return failedStep("reading", "is empty", failure);
    const ImportChoice choice = importChoice(data[0]);
    SceneMesh scene;
    std::string error;
    if (!readSceneFromMemory(data + 1, size - 1, choice.format, &scene, &error)) {
        return failedStep("reading", error, failure);
    }
    placeModel(&scene, {choice.fit, 0});
    Surface surface = weldSurface(scene);
    const size_t triangles = surface.corners.size() / 3;
    if (choice.simplify && triangles > 1) {
        simplifySurface(&surface, scene, choice.uv == UvMode::Keep || choice.uv == UvMode::Auto, triangles / 2);
    }
    if (surface.corners.empty()) return failedStep("welding", "has no triangles with an area", failure);
    FurMesh mesh;
    if (!buildFurMesh(surface, scene, choice.uv, choice.keepNormals, &mesh, &error)) {
        return failedStep("building the mesh", error, failure);
    }
    if (!writeFurMesh(mesh, "fuzz", meshPath, &error)) return "writing the mesh failed: " + error;
    return writtenFault(meshPath, mesh);
}

}  // namespace importcheck
