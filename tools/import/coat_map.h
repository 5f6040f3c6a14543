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
// on the body (paintBodyColourMap, as the fur command paints a folder's
// mesh) or, with model, the model's own colour there; then shaded by the
// strands as every coat is.
std::vector<unsigned char> bodyColourMap(const FurMesh& mesh, const FurLook& look, const std::vector<Strand>& strands,
                                         const ModelColourSource* model = nullptr);
