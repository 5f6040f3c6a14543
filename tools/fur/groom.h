// Grooming a coat for the layout it is worn on: strands that lean along a
// comb, and strands shortened where a length map or the body's thickness
// says. A strand that leans crosses each shell a little further along the
// surface than the one below, so in layer k its dot is moved in the map by
// the shell's offset times tan(angle) along the comb's direction on the
// surface, as that texel's own place on the body turns it into texels. A
// shorter strand stops at a lower layer. Plain functions on plain data; the
// caller owns what they take and return.
#pragma once

#include <cstdint>
#include <vector>

#include "fur_look.h"
#include "strands.h"

// How a coat is groomed on one layout, per texel of the map (stored row
// order). Either may be empty: straight fur, every strand its full length.
struct Grooming {
    // Two numbers per texel: the texels (x, the way u grows; y, the way v
    // grows) a strand's dot there moves for each model unit it leans over.
    std::vector<float> lean;
    // The share of its length a strand rooted at the texel keeps: 1 all of
    // it, 0 none (only the undercoat is left there).
    std::vector<float> keep;
};

// How far the shell of layer 1..kLayerCount stands out from the body, in
// model units (layer 6, which no shell shows, as one shell further out).
double layerOffset(int layer);

// How far a strand that leans by degrees from the normal is along the
// surface where it crosses the shell of layer 1..kLayerCount, in model
// units.
double leanAtLayer(int layer, double degrees);

// The same lean at every texel of a map that tiles: along the map's
// direction (comb.x along u, comb.y along v; space Map) at texelsPerUnit of
// the map's texels per model unit.
std::vector<float> mapLean(const Comb& comb, double texelsPerUnit);

// The lean at one texel of a body: the unit direction projected onto the
// plane of the unit normal (shorter the more it points into or out of the
// surface), in texels through perTexelX and perTexelY (the model units one
// texel step along x and along y moves on the surface).
void bodyLean(const double direction[3], const double normal[3], const double perTexelX[3],
              const double perTexelY[3], float lean[2]);

// The comb's model direction, unit length (comb.space is Model).
void combDirection(const Comb& comb, double direction[3]);

// Shortens each strand to keep (at its root texel) times its length in
// layers, rounded up or down at random in proportion, so that on average
// the strands keep that share; 0 layers leaves it out of every layer.
void shortenStrands(std::vector<Strand>* strands, const std::vector<float>& keep);

// A layer's alpha with the strands moved by the lean: each texel takes the
// alpha at its own place less lean times over (model units), filtered
// linearly, the map repeating at its edges.
std::vector<unsigned char> combLayer(const std::vector<unsigned char>& alpha, const std::vector<float>& lean,
                                     double over);

// The strands' mean length in model units (as far as the shells they reach
// stand out).
double meanStrandReach(const FurLook& look);

// The share of its length fur keeps on a body thickness units across: all
// of it where the fur is at most kFurPerThickness of the thickness, less in
// proportion where it would be longer. Infinite thickness keeps it all.
constexpr double kFurPerThickness = 0.25;
float keepForThickness(double thickness, double reach);

// What shortening by thickness did, for the summary: the share of the used
// texels where the fur is shorter, how much it keeps there on average, the
// thickness below which it shortens and the thinnest place measured (that
// of the thinnest hundredth of the texels).
struct ThicknessReport {
    double shortenedShare = 0, meanKeep = 1, below = 0, thinnest = 0;
};
ThicknessReport thicknessReport(const std::vector<float>& thickness, const std::vector<float>& keep,
                                const std::vector<char>& used, double reach);
