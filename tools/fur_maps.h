// The fur's texture content: strands placed at random, the six 8-bit layer
// maps (one alpha byte per texel) and the 24-bit colour map that colours
// them. Everything is deterministic (its own PRNG and hash, fixed seeds) and
// tiles seamlessly: positions and noise wrap modulo the map size. Maps are
// returned as plain byte vectors in stored row order, row 0 first.
#pragma once

#include <cstdint>
#include <vector>

constexpr int kMapSize = 512;
constexpr int kMapPixels = kMapSize * kMapSize;
constexpr int kFurLayers = 6;

// One hair: its root centre in texels (0 <= x, y < kMapSize), the number of
// layers it reaches (1..kFurLayers), its root radius in texels and a
// brightness factor for its colour.
struct Strand {
    double x, y;
    int length;
    double radius;
    double shade;
};

// splitmix64: the next 64-bit value of the sequence held in *state.
uint64_t nextRandom(uint64_t* state);
// A double in [0, 1) from the sequence.
double randomUnit(uint64_t* state);

// Value noise in [0, 1] at texel (x, y), on a lattice of `cells` x `cells`
// cells over the map, periodic with period kMapSize in both axes.
double tiledNoise(double x, double y, int cells, uint32_t seed);

// The strands of the fur from a seed; 0 gives the default fur's strands.
std::vector<Strand> placeStrands(uint64_t seed);

// Alpha of layer 1..kFurLayers: each strand reaching the layer as an
// anti-aliased dot that shrinks and fades towards its tip; layer 1 also
// holds a dense undercoat that hides most of the base mesh.
std::vector<unsigned char> buildLayerAlpha(const std::vector<Strand>& strands, int layer);

// Blue, green, red per texel: a warm coat with darker tabby stripes and
// patches, each strand a little lighter or darker than its neighbours and
// the undercoat between strands in shade.
std::vector<unsigned char> buildColourMap(const std::vector<Strand>& strands);
