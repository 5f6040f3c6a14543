// Deterministic randomness for the fur maps: a 64-bit sequence for the
// strands, and value noise and cell hashes that repeat every map width, so
// whatever is built from them tiles seamlessly. No state of its own: a
// sequence lives in the caller's 64-bit word.
#pragma once

#include <cstdint>

#include "viewer_facts.h"

// splitmix64: the next 64-bit value of the sequence held in *state.
uint64_t nextRandom(uint64_t* state);
// A double in [0, 1) from the sequence.
double randomUnit(uint64_t* state);

// i modulo period, in 0 .. period - 1 also for negative i. Inline, as
// latticeValue: the coat's noise calls them tens of times per texel.
inline int wrapIndex(int i, int period) {
    int r = i % period;
    return r < 0 ? r + period : r;
}

// A value in [0, 1] for lattice point (ix, iy) (already wrapped) and seed.
inline double latticeValue(int ix, int iy, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(ix) * 0x8da6b343u ^ static_cast<uint32_t>(iy) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return (h & 0xffffff) / static_cast<double>(0xffffff);
}

// Value noise in [0, 1] at texel (x, y), on a lattice of `cells` x `cells`
// cells over the map, periodic with period kMapSize in both axes.
double tiledNoise(double x, double y, int cells, uint32_t seed);

// Sum of `octaves` octaves of tiledNoise from `cells` upwards (each twice as
// fine and half as strong), normalised to [0, 1].
double tiledFractal(double x, double y, int cells, int octaves, uint32_t seed);

// 0 below edge0, 1 above edge1, a smooth S-curve between.
double smoothStep(double edge0, double edge1, double x);
