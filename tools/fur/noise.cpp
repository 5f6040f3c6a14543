// The 64-bit sequence, value noise and cell hashes the fur maps are built from.
#include "noise.h"

#include <algorithm>
#include <cmath>

uint64_t nextRandom(uint64_t* state) {
    // The odd step takes the state through all 2^64 values before it repeats, so zero is a usable
    // start.
    uint64_t z = (*state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

double randomUnit(uint64_t* state) {
    // The shift keeps 53 bits, as many as a double holds exactly, and the factor is 2^-53, so the
    // result stays below 1.
    return static_cast<double>(nextRandom(state) >> 11) * (1.0 / 9007199254740992.0);
}

double smoothStep(double edge0, double edge1, double x) {
    // The edges must differ, as their difference is the divisor.
    double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double tiledNoise(double x, double y, int cells, uint32_t seed) {
    double cellSize = static_cast<double>(kMapSize) / cells;
    double fx = x / cellSize, fy = y / cellSize;
    double bx = std::floor(fx), by = std::floor(fy);
    double tx = fx - bx, ty = fy - by;
    // This fade has zero slope and curvature at 0 and 1, so no creases show at cell borders.
    tx = tx * tx * tx * (tx * (tx * 6.0 - 15.0) + 10.0);
    ty = ty * ty * ty * (ty * (ty * 6.0 - 15.0) + 10.0);
    // With 4 cells, x = -1 falls in cell -1, wrapped to 3, whose right neighbour is 0, just as for
    // x = 511.
    int x0 = wrapIndex(static_cast<int>(bx), cells), y0 = wrapIndex(static_cast<int>(by), cells);
    int x1 = (x0 + 1) % cells, y1 = (y0 + 1) % cells;
    double a = latticeValue(x0, y0, seed), b = latticeValue(x1, y0, seed);
    double c = latticeValue(x0, y1, seed), d = latticeValue(x1, y1, seed);
    return (a + (b - a) * tx) * (1.0 - ty) + (c + (d - c) * tx) * ty;
}

double tiledFractal(double x, double y, int cells, int octaves, uint32_t seed) {
    double sum = 0.0, weight = 1.0, total = 0.0;
    for (int o = 0; o < octaves; ++o) {
        // Doubling keeps the cell count whole, so each octave still tiles.
        sum += weight * tiledNoise(x, y, cells << o, seed + 101u * o);
        total += weight;
        weight *= 0.5;
    }
    // Three octaves divide by 1.75; octaves must be at least 1, or this is 0/0.
    return sum / total;
}
