// What the coat's patterns are made of, shared by the patterns laid on the
// map (coat.cpp) and on a body (body_coat.cpp), so that both give markings
// of one size and one character: the numbers, and the shapes worked out
// from them once the noise and the nearby features are known (which the
// map reads in tiles of the plane, a body in the space round it).
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>

#include "fur_look.h"
#include "geometry.h"
#include "markings.h"
#include "noise.h"

namespace pattern {
// Noise seeds of the sample coat; another look seed shifts them all.
constexpr uint32_t kWarpSeed = 11, kPatchSeed = 23, kGrainSeed = 37, kBreakSeed = 41, kWidthSeed = 43,
                   kSpotSeed = 59, kSpeckSeed = 61, kEdgeSeed = 67, kOrangeSeed = 71, kBlackSeed = 73;
// Stripes across the map, spots along it, at pattern scale 1.
constexpr int kTabbyStripes = 6, kTigerStripes = 9, kSpotCells = 18, kRosetteCells = 6, kPatchCells = 5;
// How far spots and rosettes are drawn out along the pattern's direction.
constexpr double kSpotStretch = 1.15;
// Grain cells across the map: a fine flicker of brightness.
constexpr int kGrainCells = 128;

// 1 inside radius, 0 outside, soft over edge either side.
inline double disc(double d, double radius, double edge) { return 1.0 - smoothStep(radius - edge, radius + edge, d); }

// Soft tabby stripes at stripe phase `phase`: warped by `warp` (noise less
// a half), broken where `broken` (noise) is low, with darker patches where
// `patch` (noise) is high.
inline Markings tabbyMarkings(double phase, double warp, double broken, double patch) {
    const double wave = 0.5 + 0.5 * std::sin(2.0 * kPi * (phase + 1.4 * warp));
    const double marking = smoothStep(0.6, 0.9, wave) * smoothStep(0.3, 0.6, broken);
    return {std::max(marking, 0.45 * smoothStep(0.62, 0.85, patch)), 0.0};
}

// Narrow, sharp tiger stripes at stripe phase `phase`, warped by `warp`
// (noise less a half), whose width swells and thins with `width` (noise).
inline Markings tigerMarkings(double phase, double warp, double width) {
    const double wave = 0.5 + 0.5 * std::sin(2.0 * kPi * (phase + 1.6 * warp));
    const double threshold = 0.99 - 0.37 * smoothStep(0.3, 0.7, width);
    return {smoothStep(threshold - 0.03, threshold + 0.03, wave), 0.0};
}

// The marking a spot puts at distance d (in cells) from its feature, whose
// own random numbers value(0), value(1) ... are in [0, 1]; a few features
// are left without a spot.
template <typename Value>
double spotMark(Value value, double d) {
    if (value(0) > 0.9) return 0.0;
    return disc(d, 0.2 + 0.1 * value(1), 0.04);
}

// What a rosette puts at distance d (in cells, its outline's wobble added)
// and angle `angle` round its feature: a ring of three to five dark arcs
// round a centre in the second colour, or, for a few, a solid spot. Raises
// *marking and *second to it.
template <typename Value>
void rosetteMark(Value value, double d, double angle, double* marking, double* second) {
    if (value(0) > 0.88) {
        *marking = std::max(*marking, disc(d, 0.13 + 0.06 * value(1), 0.03));
        return;
    }
    const double ring = 0.30 + 0.07 * value(1);
    const double width = 0.075 + 0.03 * value(2);
    const int arcs = 3 + static_cast<int>(value(3) * 3.0);
    const double phase = 2.0 * kPi * value(4);
    // Each arc is thickest in its middle and thins to a gap.
    const double arc = 0.5 + 0.5 * std::cos(arcs * angle + phase);
    const double halfWidth = width * smoothStep(0.12, 0.6, arc);
    *marking = std::max(*marking, disc(std::fabs(d - ring), halfWidth, 0.02));
    *second = std::max(*second, disc(d, ring - width, 0.02));
}

// The marking a small speck between rosettes puts at distance d from its
// feature; most features have none.
template <typename Value>
double speckMark(Value value, double d) {
    if (value(0) > 0.25) return 0.0;
    return disc(d, 0.14 + 0.08 * value(1), 0.05);
}

// A patch's colour from its feature's kind (its first random number): the
// marking colour, the second colour, or (for half of them) the base.
inline Markings patchMarkings(double kind) {
    if (kind < 0.3) return {1.0, 0.0};
    if (kind < 0.5) return {0.0, 1.0};
    return {0.0, 0.0};
}

// The coat colour (red, green, blue) before strands: the look's colours
// mixed as the markings say, times the grain.
inline void mixCoat(const FurLook& look, Markings m, double grain, double rgb[3]) {
    const double base[3] = {look.base.red, look.base.green, look.base.blue};
    const double marking[3] = {look.marking.red, look.marking.green, look.marking.blue};
    const double second[3] = {look.second.red, look.second.green, look.second.blue};
    for (int c = 0; c < 3; ++c) {
        double colour = base[c] + (marking[c] - base[c]) * m.marking;
        if (m.second > 0.0) colour += (second[c] - colour) * m.second;
        rgb[c] = colour * grain;
    }
}

// The markings function a table of (pattern, markings) rows gives the
// pattern, or its first row's (the solid coat) for one it does not hold.
template <typename Row, size_t count>
auto markingsFor(const Row (&rows)[count], CoatPattern pattern) {
    for (const Row& row : rows)
        if (row.pattern == pattern) return row.markings;
    return rows[0].markings;
}
}  // namespace pattern
