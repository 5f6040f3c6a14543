// The coat's markings laid on a model's body instead of on the map: the
// same patterns as coat.h's (stripes, spots, rosettes, patches), worked out
// from a point of the surface in space, so that they run on without a cut
// wherever the surface is split into pieces of the map, and lie differently
// on every body. Plain functions of plain data; nothing is kept between
// calls.
#pragma once

#include <cstdint>
#include <functional>
#include <vector>

#include "coat.h"
#include "mesh_arrays.h"
#include "strands.h"
#include "texel_surface.h"

// What the patterns need of the look and of the body, worked out once.
struct BodyPattern {
    const FurLook* look;       // the caller keeps it alive
    uint32_t seed;             // added to every noise seed
    double texelsPerUnit;      // the sample map's texels per model unit
    double along[3];           // unit direction the stripes' wave and the spots run along
    double stripes;            // stripes per map width of the sample coat
};

// The pattern of look on a body measured in model units, at texelsPerUnit
// of the sample map's texels per unit (so that markings have the size they
// have on the sample torus). Stripes follow the look's angle in the XY
// plane: at 0 the wave runs along X and the stripes stand upright.
BodyPattern bodyPattern(const FurLook& look, double texelsPerUnit);

// How much of the marking and the second colour the pattern puts at point
// p of the surface, whose unit normal is n.
Markings bodyMarkings(const BodyPattern& pattern, const double p[3], const double n[3]);

// The coat colour (red, green, blue, 0..1) at p before strands: the look's
// colours mixed as the pattern says, with a fine grain.
void bodyCoatColour(const BodyPattern& pattern, const double p[3], const double n[3], double rgb[3]);

// The sample map's texels per model unit on a body of mesh's size: the
// sample torus's texels per unit length, times the radius the import fits
// a model to over mesh's bounding sphere radius (about its box centre), so
// that markings have the size on the body that they have on the torus.
double bodyTexelsPerUnit(const MeshArrays& mesh);

// A coat colour given by the caller at a point of the body: that of face
// (counted from 0) at its corners' weights, red, green, blue 0..1.
using BodyColour = std::function<void(int32_t face, const double weights[3], double rgb[3])>;

// The colour map (blue, green, red per texel) of a layout whose texels lie
// on mesh's body as surface says: at each texel the coat's colour at its
// point, the look's pattern laid on the body at texelsPerUnit or, with
// own, the colour own gives there; the base colour where no face is; then
// shaded by the strands as every coat is (shadeColourMap), each piece of
// the layout a region of its own.
std::vector<unsigned char> paintBodyColourMap(const FurLook& look, const std::vector<Strand>& strands,
                                              const MeshArrays& mesh, const TexelSurface& surface,
                                              double texelsPerUnit, const BodyColour& own = nullptr);
