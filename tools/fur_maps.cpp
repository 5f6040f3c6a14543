#include "tools/fur_maps.h"

#include <algorithm>
#include <cmath>

// Tuning of the fur: how many strands, how long, how thick, how they taper,
// and the coat's colours (red, green, blue in 0..1).
static const int kStrandCount = 50000;
// Share of strands reaching exactly 1, 2, ... 6 layers; every outer layer
// keeps fewer of them.
static const double kLengthShare[kFurLayers] = {0.08, 0.12, 0.16, 0.20, 0.22, 0.22};
static const double kRootRadiusMin = 0.7, kRootRadiusMax = 1.25;
static const double kTipRadiusScale = 0.45;  // radius at the tip / at the root
static const double kTipAlphaScale = 0.45;   // alpha at the tip / at the root
static const double kUndercoatAlpha = 0.95;  // layer 1 between strands
static const double kCoatColour[3] = {1.0, 0.55, 0.24};
static const double kMarkingColour[3] = {0.30, 0.14, 0.06};
static const double kUndercoatShade = 0.68;  // colour between strands
static const int kStripesPerTile = 6;
static const uint64_t kStrandSeed = 0x56656c756e646131ull;
static const uint32_t kWarpSeed = 11, kPatchSeed = 23, kGrainSeed = 37, kBreakSeed = 41;

uint64_t nextRandom(uint64_t* state) {
    uint64_t z = (*state += 0x9e3779b97f4a7c15ull);
    z = (z ^ (z >> 30)) * 0xbf58476d1ce4e5b9ull;
    z = (z ^ (z >> 27)) * 0x94d049bb133111ebull;
    return z ^ (z >> 31);
}

double randomUnit(uint64_t* state) {
    return static_cast<double>(nextRandom(state) >> 11) * (1.0 / 9007199254740992.0);
}

static int wrapIndex(int i, int period) {
    int r = i % period;
    return r < 0 ? r + period : r;
}

// Lattice value in [0, 1] for cell corner (ix, iy), already wrapped.
static double latticeValue(int ix, int iy, uint32_t seed) {
    uint32_t h = static_cast<uint32_t>(ix) * 0x8da6b343u ^ static_cast<uint32_t>(iy) * 0xd8163841u ^ seed * 0xcb1ab31fu;
    h ^= h >> 16;
    h *= 0x7feb352du;
    h ^= h >> 15;
    h *= 0x846ca68bu;
    h ^= h >> 16;
    return (h & 0xffffff) / static_cast<double>(0xffffff);
}

static double smoothStep(double edge0, double edge1, double x) {
    double t = std::clamp((x - edge0) / (edge1 - edge0), 0.0, 1.0);
    return t * t * (3.0 - 2.0 * t);
}

double tiledNoise(double x, double y, int cells, uint32_t seed) {
    double cellSize = static_cast<double>(kMapSize) / cells;
    double fx = x / cellSize, fy = y / cellSize;
    double bx = std::floor(fx), by = std::floor(fy);
    double tx = fx - bx, ty = fy - by;
    tx = tx * tx * tx * (tx * (tx * 6.0 - 15.0) + 10.0);
    ty = ty * ty * ty * (ty * (ty * 6.0 - 15.0) + 10.0);
    int x0 = wrapIndex(static_cast<int>(bx), cells), y0 = wrapIndex(static_cast<int>(by), cells);
    int x1 = (x0 + 1) % cells, y1 = (y0 + 1) % cells;
    double a = latticeValue(x0, y0, seed), b = latticeValue(x1, y0, seed);
    double c = latticeValue(x0, y1, seed), d = latticeValue(x1, y1, seed);
    return (a + (b - a) * tx) * (1.0 - ty) + (c + (d - c) * tx) * ty;
}

// Sum of octaves from `cells` upwards, normalised to [0, 1].
static double tiledFractal(double x, double y, int cells, int octaves, uint32_t seed) {
    double sum = 0.0, weight = 1.0, total = 0.0;
    for (int o = 0; o < octaves; ++o) {
        sum += weight * tiledNoise(x, y, cells << o, seed + 101u * o);
        total += weight;
        weight *= 0.5;
    }
    return sum / total;
}

std::vector<Strand> placeStrands(uint64_t seed) {
    uint64_t state = seed ? seed : kStrandSeed;
    std::vector<Strand> strands(kStrandCount);
    for (Strand& s : strands) {
        s.x = randomUnit(&state) * kMapSize;
        s.y = randomUnit(&state) * kMapSize;
        double pick = randomUnit(&state), share = 0.0;
        s.length = kFurLayers;
        for (int k = 0; k < kFurLayers; ++k) {
            share += kLengthShare[k];
            if (pick < share) {
                s.length = k + 1;
                break;
            }
        }
        s.radius = kRootRadiusMin + (kRootRadiusMax - kRootRadiusMin) * randomUnit(&state);
        s.shade = 0.84 + 0.26 * randomUnit(&state) + 0.03 * s.length;
    }
    return strands;
}

// Radius and alpha (0..1) of a strand in layer 1..length; towards the tip
// the dot gets smaller and fainter.
static void strandAtLayer(const Strand& s, int layer, double* radius, double* alpha) {
    double h = s.length > 1 ? static_cast<double>(layer - 1) / (s.length - 1) : 1.0;
    *radius = s.radius * (1.0 - (1.0 - kTipRadiusScale) * h);
    *alpha = 1.0 - (1.0 - kTipAlphaScale) * h * h;
}

// Calls paint(texelIndex, coverage) for each texel the dot touches, with
// coverage in (0, 1] from the distance of the texel centre to the dot's
// centre (one texel of anti-aliasing at the edge); wraps at the map edges.
template <typename Paint>
static void splatDot(double cx, double cy, double radius, Paint paint) {
    int reach = static_cast<int>(std::ceil(radius + 0.5));
    int ix = static_cast<int>(std::floor(cx)), iy = static_cast<int>(std::floor(cy));
    for (int dy = -reach; dy <= reach; ++dy) {
        for (int dx = -reach; dx <= reach; ++dx) {
            double px = ix + dx + 0.5 - cx, py = iy + dy + 0.5 - cy;
            double coverage = std::clamp(radius + 0.5 - std::sqrt(px * px + py * py), 0.0, 1.0);
            if (coverage <= 0.0) continue;
            int row = wrapIndex(iy + dy, kMapSize), col = wrapIndex(ix + dx, kMapSize);
            paint(row * kMapSize + col, coverage);
        }
    }
}

static unsigned char toByte(double value) {
    return static_cast<unsigned char>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

std::vector<unsigned char> buildLayerAlpha(const std::vector<Strand>& strands, int layer) {
    std::vector<double> alpha(kMapPixels, layer == 1 ? kUndercoatAlpha : 0.0);
    for (const Strand& s : strands) {
        if (s.length < layer) continue;
        double radius, strength;
        strandAtLayer(s, layer, &radius, &strength);
        splatDot(s.x, s.y, radius, [&](int i, double coverage) {
            alpha[i] = std::max(alpha[i], strength * coverage);
        });
    }
    std::vector<unsigned char> bytes(kMapPixels);
    for (int i = 0; i < kMapPixels; ++i) bytes[i] = toByte(alpha[i]);
    return bytes;
}

// Coat colour at texel (x, y) before strands: base colour, tabby stripes
// running across the rows (warped and broken up by noise), darker patches
// and a fine grain.
static void coatColour(double x, double y, double rgb[3]) {
    double warp = tiledFractal(x, y, 4, 3, kWarpSeed) - 0.5;
    double wave = 0.5 + 0.5 * std::sin(2.0 * 3.14159265358979323846 *
                                       (kStripesPerTile * x / kMapSize + 1.4 * warp));
    double broken = smoothStep(0.3, 0.6, tiledFractal(x, y, 8, 2, kBreakSeed));
    double marking = smoothStep(0.6, 0.9, wave) * broken;
    double patch = smoothStep(0.62, 0.85, tiledFractal(x, y, 4, 3, kPatchSeed));
    marking = std::max(marking, 0.45 * patch);
    double grain = 0.92 + 0.16 * tiledNoise(x, y, 128, kGrainSeed);
    for (int c = 0; c < 3; ++c)
        rgb[c] = (kCoatColour[c] + (kMarkingColour[c] - kCoatColour[c]) * marking) * grain;
}

std::vector<unsigned char> buildColourMap(const std::vector<Strand>& strands) {
    // The strand seen on top at each texel: the longest whose root dot
    // covers at least half of it; -1 where only undercoat is.
    std::vector<int> owner(kMapPixels, -1);
    for (size_t n = 0; n < strands.size(); ++n) {
        const Strand& s = strands[n];
        splatDot(s.x, s.y, s.radius, [&](int i, double coverage) {
            if (coverage >= 0.5 && (owner[i] < 0 || strands[owner[i]].length < s.length))
                owner[i] = static_cast<int>(n);
        });
    }
    std::vector<unsigned char> bgr(kMapPixels * 3);
    for (int i = 0; i < kMapPixels; ++i) {
        double rgb[3], shade = kUndercoatShade;
        if (owner[i] >= 0) {
            const Strand& s = strands[owner[i]];
            // A strand keeps the colour at its root centre, so it reads as one hair.
            coatColour(s.x, s.y, rgb);
            shade = s.shade;
        } else {
            coatColour(i % kMapSize + 0.5, i / kMapSize + 0.5, rgb);
        }
        bgr[3 * i] = toByte(rgb[2] * shade);
        bgr[3 * i + 1] = toByte(rgb[1] * shade);
        bgr[3 * i + 2] = toByte(rgb[0] * shade);
    }
    return bgr;
}
