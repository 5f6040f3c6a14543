// The coat's markings laid on a model's body instead of on the map: the
// same patterns as coat.h's (stripes, spots, rosettes, patches), worked out
// from a point of the surface in space, so that they run on without a cut
// wherever the surface is split into pieces of the map, and lie differently
// on every body. Plain functions of plain data; nothing is kept between
// calls.
#pragma once

#include <cstdint>

#include "coat.h"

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
