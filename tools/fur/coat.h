// The coat's colour map: where the look's pattern puts its marking colours,
// and the 24-bit map that gives every strand the colour at its root (one
// colour from root to tip, since every layer shares the map) and the
// undercoat between strands a darker shade. The pattern repeats a whole
// number of times across the map, so the colour map tiles.
#pragma once

#include <cstdint>
#include <vector>

#include "fur_look.h"
#include "markings.h"
#include "strands.h"

// How much of the marking colour and of the second colour the pattern puts
// at texel (x, y).
Markings coatMarkings(const FurLook& look, double x, double y);

// Blue, green, red per texel (kMapPixels x 3 bytes, stored row order).
std::vector<unsigned char> buildColourMap(const FurLook& look, const std::vector<Strand>& strands);

// The strand seen on top at each texel (kMapPixels entries, stored row
// order): the longest whose root dot covers at least half of it, the
// first of the longest; -1 where only undercoat is.
std::vector<int> strandOwners(const std::vector<Strand>& strands);

// The colour map of a coat whose colour is given per texel (coat: red,
// green, blue 0..1, three per texel, kMapPixels texels) rather than by the
// pattern: strands and undercoat shade it as buildColourMap does, and a
// strand takes the colour at its root when the root texel lies in the same
// region (a piece of the texture layout; region holds one number per
// texel) as the texel it covers, else the texel's own. Texels flagged in
// border (those a filtered read at a piece's edge takes in) get the map's
// mean shade and their own colour: the pieces on either side of an edge
// are strands of different places, and their shades would differ there
// more than neighbouring texels do. owner is strandOwners(strands).
std::vector<unsigned char> shadeColourMap(const FurLook& look, const std::vector<Strand>& strands,
                                          const std::vector<int>& owner, const std::vector<float>& coat,
                                          const std::vector<int32_t>& region, const std::vector<char>& border);
