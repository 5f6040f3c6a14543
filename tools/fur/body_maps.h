// The fur maps of a look on a mesh's body, one way for every front that
// makes them: the fur command on a folder's testobj.msh and the page's
// designer on the model it shows. The mesh's texels are found as the frame
// samples the map (texel_surface.h); where its layout gives every texel one
// place of the body, the coat is painted on the body and the grooming
// follows the model's directions, else the coat tiles across the map as on
// the sample torus. The caller owns the body.
#pragma once

#include <string>
#include <vector>

#include "coat_grooming.h"
#include "fur_look.h"
#include "fur_maps.h"
#include "mesh_arrays.h"
#include "strands.h"
#include "texel_surface.h"

// A mesh as the viewer reads it, and where each texel of its map lies on it.
struct MapBody {
    std::vector<MeshVertex> vertices;
    std::vector<TexCoord> texCoords;
    std::vector<uint32_t> faces;  // per face three vertices, then three texture coordinates, from 0
    TexelSurface surface;
    bool onBody = false;  // every texel lies at one place of the body
    // Why the coat tiles on a mesh whose layout repeats ("a face of it spans
    // the whole map", "100% of its texels lie at several places of the body").
    std::string repeats;
    MeshArrays mesh() const { return {vertices, texCoords, faces}; }
};

// Finds the texels of body's mesh (its arrays set) and whether the coat can
// lie on the body; sets surface, onBody and repeats.
void layOutBody(MapBody* body);

// The grooming that request asks for on the body's layout: on the body
// itself, or (tilingLayout naming the layout for a refusal) on a map that
// tiles as the sample torus's does. As bodyGrooming and tilingGrooming.
bool groomBody(const FurLook& look, const GroomRequest& request, const MapBody& body, const std::string& tilingLayout,
               Grooming* grooming, std::vector<std::string>* lines, std::string* error);

// The colour map of look on the body, shaded by strands, into colourMap;
// false, leaving it as it is (the tiling one), when the coat cannot lie on
// the body.
bool paintOnBody(const FurLook& look, const std::vector<Strand>& strands, const MapBody& body, MapFile* colourMap);
