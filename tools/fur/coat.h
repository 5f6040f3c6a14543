// The coat's colour map: where the look's pattern puts its marking colours,
// and the 24-bit map that gives every strand the colour at its root (one
// colour from root to tip, since every layer shares the map) and the
// undercoat between strands a darker shade. The pattern repeats a whole
// number of times across the map, so the colour map tiles.
#pragma once

#include <vector>

#include "tools/fur/fur_look.h"
#include "tools/fur/strands.h"

// How much of the marking colour and of the second colour (each 0..1) the
// pattern puts at texel (x, y); the base colour takes the rest.
struct Markings {
    double marking, second;
};
Markings coatMarkings(const FurLook& look, double x, double y);

// Blue, green, red per texel (kMapPixels x 3 bytes, stored row order).
std::vector<unsigned char> buildColourMap(const FurLook& look, const std::vector<Strand>& strands);
