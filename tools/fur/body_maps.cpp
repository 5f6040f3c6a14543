// The fur maps of a look on a mesh's body: the texels found, the grooming
// and the colour map painted there when the layout allows it.
#include "body_maps.h"

#include <cmath>
#include <cstdio>

#include "body_coat.h"
#include "bmp_file.h"
#include "sample_facts.h"

// Decides whether a mesh's layout can carry a coat laid on the body itself, then sends grooming
// and painting the way that answer allows. layOutBody has to run first: it stores the located
// texels and the onBody flag that groomBody and paintOnBody branch on, and a body not yet laid out
// counts as tiling.
void layOutBody(MapBody* body) {
    body->surface = locateTexels(body->mesh());
    body->onBody = eachTexelOnePlace(body->surface);
    body->repeats.clear();
    if (body->onBody) return;
    const TexelSurface& surface = body->surface;
    char share[64];
    // Tested first because the percentage below divides by usedTexels, which is zero here.
    if (surface.usedTexels == 0) std::snprintf(share, sizeof share, "no face of it covers a texel");
    else if (surface.oversized) std::snprintf(share, sizeof share, "a face of it spans the whole map");
    else
        std::snprintf(share, sizeof share, "%.0f%% of its texels lie at several places of the body",
                      100.0 * double(surface.sharedTexels) / double(surface.usedTexels));
    body->repeats = share;
}

bool groomBody(const FurLook& look, const GroomRequest& request, const MapBody& body, const std::string& tilingLayout,
               Grooming* grooming, std::vector<std::string>* lines, std::string* error) {
    if (body.onBody) return bodyGrooming(look, request, body.mesh(), body.surface, nullptr, grooming, lines, error);
    // The square root turns a density per area into the texels per unit of length that
    // tilingGrooming takes.
    return tilingGrooming(look, request, std::sqrt(kTorusTexelDensity), tilingLayout, grooming, lines, error);
}

bool paintOnBody(const FurLook& look, const std::vector<Strand>& strands, const MapBody& body, MapFile* colourMap) {
    if (!body.onBody) return false;
    const MeshArrays mesh = body.mesh();
    const std::vector<unsigned char> bgr = paintBodyColourMap(look, strands, mesh, body.surface, bodyTexelsPerUnit(mesh));
    colourMap->bytes = colourBitmapFile(bgr.data(), kMapSize, kMapSize);
    return true;
}
