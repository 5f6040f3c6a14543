// Grooming a coat for the layout it is worn on, as the fur command and the
// import ask for it: the comb, the length map and the length by the body's
// thickness turned into the per-texel lean and keep of a Grooming, or a
// one-line refusal where the layout cannot carry what was asked. A map
// that tiles (one texel serves several places of the body, as on the
// sample torus) can lean only along the map and take a length map only
// laid over the map; a layout whose texels each lie at one place of the
// body leans along the model's directions and can measure its thickness.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include <CLI/CLI.hpp>

#include "fur_look.h"
#include "groom.h"
#include "mesh_arrays.h"
#include "texel_surface.h"

// What the command line asks of the grooming besides the look.
struct GroomRequest {
    std::string lengthMap;     // --length-map: the image's path, or empty
    bool byThickness = false;  // --length-by thickness
    const CLI::Option* comb = nullptr;  // --comb, once addGroomOptions has found it
    // Whether --comb was given (else the comb is the preset's).
    bool combGiven() const { return comb != nullptr && comb->count() > 0; }
};

// Adds --length-map and --length-by to command, after the look options
// (addFurLookOptions); mapOver says what the length map is laid over
// ("the folder's map").
void addGroomOptions(CLI::App& command, GroomRequest* request, const std::string& mapOver);

// The grooming on a map that tiles, at texelsPerUnit of its texels per
// model unit; layout names it for the refusals ("sample/testobj.msh's map
// tiles"). A model direction given on the command line, and the length by
// thickness, are refused (false, *error one line); a preset's model
// direction leaves the fur straight, with a note saying so. The length map
// is read here, laid over the map.
bool tilingGrooming(const FurLook& look, const GroomRequest& request, double texelsPerUnit, const std::string& layout,
                    Grooming* grooming, std::vector<std::string>* notes, std::string* error);

// Where a point of the body (face, counted from 0, at its corners' weights)
// lies in the model's own texture coordinates; false where it has none.
using ModelUv = std::function<bool(int32_t face, const double weights[3], double* u, double* v)>;

// The grooming on a layout whose texels each lie at one place of mesh's
// body (surface, from locateTexels): the comb's model direction projected
// into each texel's own frame, the length map laid over the map or, with
// modelUv, over the model's own texture coordinates, and the length by the
// thickness measured at each texel's place; a texel off the body takes the
// length of the nearest texel on it. A direction along the map is refused
// (false, *error one line). lines gets what the summary says of the length
// by thickness.
bool bodyGrooming(const FurLook& look, const GroomRequest& request, const MeshArrays& mesh,
                  const TexelSurface& surface, const ModelUv& modelUv, Grooming* grooming,
                  std::vector<std::string>* lines, std::string* error);

// "the tiger preset's comb" or "--comb": where the comb came from, for notes.
std::string combSource(const GroomRequest& request);

// One line saying how the coat was groomed, or empty for straight fur of
// full length.
std::string groomingLine(const FurLook& look, const GroomRequest& request, const Grooming& grooming);
