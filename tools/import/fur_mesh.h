// The mesh the import writes (what testobj.msh holds): its vertices, its
// texture coordinates and faces, how they were made and how even their
// texel density is; and the density of the box projection that every
// layout of texture coordinates is measured against. Data only: the
// layouts are texture_layout.h's and atlas.h's.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

#include "geometry.h"
#include "mesh.h"
#include "mesh_writer.h"
#include "sample_facts.h"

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
    // The model's up in the mesh's coordinates once placed (leanTowardsView
    // leans it), noted in the mesh file for turning the model about it.
    double up[3] = {0, 1, 0};
};

// A vertex's position, and the edge from one vertex to another with its
// differences taken in single precision, as the positions are stored.
inline Vec3 vertexPosition(const MeshVertex& m) { return {m.x, m.y, m.z}; }
inline Vec3 edgeVector(const MeshVertex& from, const MeshVertex& to) {
    return {to.x - from.x, to.y - from.y, to.z - from.z};
}

// Texture coordinates per model unit of the box projection: the mean
// density of the sample torus, so that strands look as they do there.
inline double boxUvPerUnit() { return std::sqrt(kTorusTexelDensity) / kTexelsPerUv; }

// Writes the mesh text of the output mesh to path (writeMeshFile).
inline bool writeFurMesh(const FurMesh& mesh, const std::string& name, const std::string& path,
                         std::string* error, void (*progress)(double fraction) = nullptr) {
    return writeMeshFile({mesh.vertices, mesh.texCoords, mesh.faces}, name, path, error, progress, mesh.up);
}
