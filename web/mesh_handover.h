// The model the page's viewer shows, handed to the fur designer in its
// worker as bytes, so that the designer paints on the mesh exactly as the
// viewer read it (and as velunda-tool fur reads the folder's testobj.msh):
// three 32-bit counts (vertices, texture coordinates, faces), then per
// vertex x, y, z, nx, ny, nz, per texture coordinate u, v (floats), and per
// face three vertices and three texture coordinates (32-bit, from 0), all
// in the machine's byte order. Header only: the viewer packs, the worker
// unpacks.
#pragma once

#include <cstdint>
#include <cstring>
#include <vector>

#include "mesh.h"

// The bytes of mesh's arrays.
inline std::vector<unsigned char> packMeshArrays(const Mesh& mesh) {
    const uint32_t counts[3] = {uint32_t(mesh.vertexCount), uint32_t(mesh.texCoordCount), uint32_t(mesh.faceCount)};
    std::vector<unsigned char> bytes(sizeof counts + counts[0] * sizeof(MeshVertex) + counts[1] * sizeof(TexCoord) +
                                     counts[2] * 6 * sizeof(uint32_t));
    unsigned char* at = bytes.data();
    std::memcpy(at, counts, sizeof counts), at += sizeof counts;
    std::memcpy(at, mesh.vertices, counts[0] * sizeof(MeshVertex)), at += counts[0] * sizeof(MeshVertex);
    std::memcpy(at, mesh.texCoords, counts[1] * sizeof(TexCoord)), at += counts[1] * sizeof(TexCoord);
    for (uint32_t f = 0; f < counts[2]; ++f)
        for (int k = 0; k < 6; ++k) {
            const uint32_t n = k < 3 ? uint32_t(mesh.faces[f].vertexRef[k] - mesh.vertices)
                                     : uint32_t(mesh.faces[f].texCoordRef[k - 3] - mesh.texCoords);
            std::memcpy(at, &n, sizeof n), at += sizeof n;
        }
    return bytes;
}

// The arrays from bytes that packMeshArrays made; false for bytes of
// another length or a face number outside its array.
inline bool unpackMeshArrays(const unsigned char* bytes, size_t length, std::vector<MeshVertex>* vertices,
                             std::vector<TexCoord>* texCoords, std::vector<uint32_t>* faces) {
    uint32_t counts[3];
    if (length < sizeof counts) return false;
    std::memcpy(counts, bytes, sizeof counts);
    const uint64_t expected = sizeof counts + uint64_t(counts[0]) * sizeof(MeshVertex) +
                              uint64_t(counts[1]) * sizeof(TexCoord) + uint64_t(counts[2]) * 6 * sizeof(uint32_t);
    if (expected != length) return false;
    const unsigned char* at = bytes + sizeof counts;
    vertices->resize(counts[0]), texCoords->resize(counts[1]), faces->resize(size_t(counts[2]) * 6);
    std::memcpy(vertices->data(), at, counts[0] * sizeof(MeshVertex)), at += counts[0] * sizeof(MeshVertex);
    std::memcpy(texCoords->data(), at, counts[1] * sizeof(TexCoord)), at += counts[1] * sizeof(TexCoord);
    std::memcpy(faces->data(), at, faces->size() * sizeof(uint32_t));
    for (size_t i = 0; i < faces->size(); ++i)
        if ((*faces)[i] >= counts[i % 6 < 3 ? 0 : 1]) return false;
    return true;
}
