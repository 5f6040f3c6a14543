// The numbers the coat's patterns are made of, shared by the patterns laid
// on the map (coat.cpp) and on a body (body_coat.cpp), so that both give
// markings of one size and one character.
#pragma once

#include <cstdint>

namespace pattern {
constexpr double kPi = 3.14159265358979323846;
// Noise seeds of the sample coat; another look seed shifts them all.
constexpr uint32_t kWarpSeed = 11, kPatchSeed = 23, kGrainSeed = 37, kBreakSeed = 41, kWidthSeed = 43,
                   kSpotSeed = 59, kSpeckSeed = 61, kEdgeSeed = 67, kOrangeSeed = 71, kBlackSeed = 73;
// Stripes across the map, spots along it, at pattern scale 1.
constexpr int kTabbyStripes = 6, kTigerStripes = 9, kSpotCells = 18, kRosetteCells = 6, kPatchCells = 5;
// How far spots and rosettes are drawn out along the pattern's direction.
constexpr double kSpotStretch = 1.15;
// Grain cells across the map: a fine flicker of brightness.
constexpr int kGrainCells = 128;
}  // namespace pattern
