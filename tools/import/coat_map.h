// The colour map painted from the body of an atlas layout: the look's
// pattern laid on the body, or the model's own textures and vertex colours
// read and sampled at each texel's point of it.
#pragma once

#include <string>
#include <vector>

#include "fur_look.h"
#include "fur_mesh.h"
#include "scene_reader.h"
#include "strands.h"
#include "surface.h"

// Most texels decoded for all the textures of one model together (3 bytes
// each: 192 MB), however many materials name them.
constexpr long kMostModelTexels = 64L << 20;

// A model's own colours decoded for the coat: each distinct texture once,
// as red, green, blue texels (top row first), and per material the one it
// uses (-1 where it has none); the names of the textures read and of those
// that could not be, and whether the vertices carry colours.
struct CoatImage {
    int width = 0, height = 0;
    std::vector<unsigned char> rgb;
};
struct ModelCoat {
    std::vector<CoatImage> images;      // one per distinct texture read
    std::vector<int> imageOfMaterial;   // index into images, or -1
    std::vector<std::string> textures;  // read
    std::vector<std::string> problems;  // "name: why", one per texture not read
    bool vertexColours = false;
    bool usable() const { return !textures.empty() || vertexColours; }
    // The texture of material m, or null.
    const CoatImage* imageOf(size_t m) const {
        return m < imageOfMaterial.size() && imageOfMaterial[m] >= 0 ? &images[size_t(imageOfMaterial[m])] : nullptr;
    }
};
// Reads the textures of scene's materials (files relative to modelPath's
// folder, or the bytes the model holds): a file or embedded texture that
// several materials name is read and decoded once, and all of them
// together are held to kMostModelTexels.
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
// on the body (paintBodyColourMap, as the fur command paints a folder's
// mesh) or, with model, the model's own colour there; then shaded by the
// strands as every coat is.
std::vector<unsigned char> bodyColourMap(const FurMesh& mesh, const FurLook& look, const std::vector<Strand>& strands,
                                         const ModelColourSource* model = nullptr);
