// The coat's pattern on the map and the colour map painted from it.
#include "coat.h"

#include <cmath>

#include "geometry.h"
#include "noise.h"
#include "parallel.h"
#include "pattern.h"

namespace {
using namespace pattern;

// What every pattern needs of the look, worked out once per map.
struct PatternFrame {
    const FurLook* look;
    uint32_t seed;            // added to every noise seed
    double waveX, waveY;      // whole stripes across the map in x and in y
    double alongX, alongY;    // unit direction the spots are drawn out along
};

// A whole number of cells across the map, about usual / scale, and at
// least fewest.
int cellsFor(const PatternFrame& f, int usual, int fewest = 1) {
    return std::max(fewest, static_cast<int>(std::lround(usual / f.look->patternScale)));
}

// Stripe wave vector: about usual / scale stripes across the map, at right
// angles to the stripes' direction, rounded to whole stripes in x and in y.
void stripeWave(const FurLook& look, int usual, double* waveX, double* waveY) {
    double angle = look.patternAngle * kPi / 180.0, count = usual / look.patternScale;
    *waveX = static_cast<double>(std::lround(count * std::cos(angle)));
    *waveY = static_cast<double>(std::lround(count * std::sin(angle)));
    if (*waveX == 0.0 && *waveY == 0.0) {
        if (std::fabs(std::cos(angle)) >= std::fabs(std::sin(angle)))
            *waveX = 1.0;
        else
            *waveY = 1.0;
    }
}

PatternFrame patternFrame(const FurLook& look) {
    PatternFrame f;
    f.look = &look;
    uint64_t state = look.seed;
    f.seed = look.seed ? static_cast<uint32_t>(nextRandom(&state)) : 0u;
    int usual = look.pattern == CoatPattern::tiger ? kTigerStripes : kTabbyStripes;
    stripeWave(look, usual, &f.waveX, &f.waveY);
    double angle = look.patternAngle * kPi / 180.0;
    // Angle 0 runs stripes along y, so spots are drawn out along y too.
    f.alongX = -std::sin(angle);
    f.alongY = std::cos(angle);
    return f;
}

double stripePhase(const PatternFrame& f, double x, double y) {
    return (f.waveX * x + f.waveY * y) / kMapSize;
}

Markings solidCoat(const PatternFrame&, double, double) { return {0.0, 0.0}; }

// Soft stripes, warped and broken up by noise, and darker patches.
Markings tabbyCoat(const PatternFrame& f, double x, double y) {
    return tabbyMarkings(stripePhase(f, x, y), tiledFractal(x, y, cellsFor(f, 4), 3, kWarpSeed + f.seed) - 0.5,
                         tiledFractal(x, y, cellsFor(f, 8), 2, kBreakSeed + f.seed),
                         tiledFractal(x, y, cellsFor(f, 4), 3, kPatchSeed + f.seed));
}

// Narrow, sharp, strongly warped stripes whose width swells and thins
// along them, some tapering to points and breaking off.
Markings tigerCoat(const PatternFrame& f, double x, double y) {
    return tigerMarkings(stripePhase(f, x, y), tiledFractal(x, y, cellsFor(f, 3), 4, kWarpSeed + f.seed) - 0.5,
                         tiledFractal(x, y, cellsFor(f, 5), 3, kWidthSeed + f.seed));
}

// A jittered feature point of a cells x cells lattice as seen from a
// texel: its distance in cells (measured with the spots drawn out along the
// pattern's direction), the texel's angle round it, and its cell.
struct Feature {
    double distance, angle;
    int ix, iy;
};

// A feature's own random numbers in [0, 1], value(k) for k = 0, 1, ...
auto featureValues(const Feature& feature, uint32_t seed) {
    return [&feature, seed](int k) { return latticeValue(feature.ix, feature.iy, seed + 17u * (k + 1)); };
}

// Calls mark(feature) for the feature points of the texel's cell and its
// eight neighbours (wrapped), the only ones whose spots can reach it.
template <typename Mark>
void nearbyFeatures(const PatternFrame& f, double x, double y, int cells, uint32_t seed, Mark mark) {
    double cellSize = static_cast<double>(kMapSize) / cells;
    int cx = static_cast<int>(std::floor(x / cellSize)), cy = static_cast<int>(std::floor(y / cellSize));
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            int ix = wrapIndex(cx + dx, cells), iy = wrapIndex(cy + dy, cells);
            double px = cx + dx + 0.2 + 0.6 * latticeValue(ix, iy, seed) - x / cellSize;
            double py = cy + dy + 0.2 + 0.6 * latticeValue(ix, iy, seed + 7) - y / cellSize;
            double along = px * f.alongX + py * f.alongY, across = py * f.alongX - px * f.alongY;
            double d = std::sqrt(along * along / (kSpotStretch * kSpotStretch) + across * across);
            mark(Feature{d, std::atan2(across, along), ix, iy});
        }
    }
}

// Wobble of a spot's outline: noise of about a tenth of a cell.
double ragged(const PatternFrame& f, double x, double y, int cells) {
    return 0.12 * (tiledNoise(x, y, cells * 5, kEdgeSeed + f.seed) - 0.5);
}

// Solid round spots of varied size, a few cells left empty.
Markings spotCoat(const PatternFrame& f, double x, double y) {
    int cells = cellsFor(f, kSpotCells);
    uint32_t seed = kSpotSeed + f.seed;
    double wobble = ragged(f, x, y, cells), marking = 0.0;
    nearbyFeatures(f, x, y, cells, seed, [&](const Feature& spot) {
        marking = std::max(marking, spotMark(featureValues(spot, seed), spot.distance + wobble));
    });
    return {marking, 0.0};
}

// Rings of three to five dark arcs round a centre in the second colour, a
// few solid spots among them and small specks between.
Markings rosetteCoat(const PatternFrame& f, double x, double y) {
    int cells = cellsFor(f, kRosetteCells);
    uint32_t seed = kSpotSeed + f.seed;
    double wobble = ragged(f, x, y, cells), marking = 0.0, second = 0.0, nearest = 1e300;
    nearbyFeatures(f, x, y, cells, seed, [&](const Feature& rosette) {
        nearest = std::min(nearest, rosette.distance);
        rosetteMark(featureValues(rosette, seed), rosette.distance + wobble, rosette.angle, &marking, &second);
    });
    const uint32_t speckSeed = kSpeckSeed + f.seed;
    if (nearest > 0.5)
        nearbyFeatures(f, x, y, cells * 3, speckSeed, [&](const Feature& speck) {
            marking = std::max(marking, speckMark(featureValues(speck, speckSeed), speck.distance));
        });
    return {marking, second};
}

// Large patches of the marking colour and of the second colour on the
// base colour: the cells of a lattice, each one colour (half of them the
// base colour), with their borders warped by noise into ragged outlines.
Markings patchCoat(const PatternFrame& f, double x, double y) {
    // Three cells at the least, so that the patches can differ.
    int cells = cellsFor(f, kPatchCells, 3);
    double cellSize = static_cast<double>(kMapSize) / cells;
    double wx = x + 1.6 * cellSize * (tiledFractal(x, y, cells, 4, kOrangeSeed + f.seed) - 0.5);
    double wy = y + 1.6 * cellSize * (tiledFractal(x, y, cells, 4, kBlackSeed + f.seed) - 0.5);
    uint32_t seed = kSpotSeed + f.seed;
    double nearest = 1e300, kind = 1.0;
    nearbyFeatures(f, wx, wy, cells, seed, [&](const Feature& patch) {
        if (patch.distance < nearest) nearest = patch.distance, kind = featureValues(patch, seed)(0);
    });
    return patchMarkings(kind);
}

using PatternFunction = Markings (*)(const PatternFrame&, double, double);
struct PatternCoat {
    CoatPattern pattern;
    PatternFunction markings;
};
const PatternCoat kPatternCoats[] = {
    {CoatPattern::solid, solidCoat},     {CoatPattern::tabby, tabbyCoat},
    {CoatPattern::tiger, tigerCoat},     {CoatPattern::spots, spotCoat},
    {CoatPattern::rosettes, rosetteCoat}, {CoatPattern::patches, patchCoat},
};

// Coat colour at texel (x, y) before strands: the colours mixed as the
// pattern says, with a fine grain.
void coatColour(const PatternFrame& f, PatternFunction markings, double x, double y, double rgb[3]) {
    mixCoat(*f.look, markings(f, x, y), 0.92 + 0.16 * tiledNoise(x, y, kGrainCells, kGrainSeed + f.seed), rgb);
}
}  // namespace

Markings coatMarkings(const FurLook& look, double x, double y) {
    PatternFrame f = patternFrame(look);
    return markingsFor(kPatternCoats, look.pattern)(f, x, y);
}

namespace {
// The fewest rows of the map a thread finds the strands on top of.
constexpr int kRowsPerBand = 16;
// The fewest texels a thread shades.
constexpr size_t kTexelsPerSlice = 16384;

// The strands whose root dots (as splatDot draws them, wrapping round the
// map's rows) reach into each of `bands` bands of `rows` rows, in order.
std::vector<std::vector<uint32_t>> strandsByBand(const std::vector<Strand>& strands, int bands, int rows) {
    std::vector<std::vector<uint32_t>> inBand(static_cast<size_t>(bands));
    for (size_t n = 0; n < strands.size(); ++n) {
        const Strand& s = strands[n];
        const long reach = static_cast<long>(std::ceil(s.radius + 0.5));
        if (!(2 * reach + 1 < kMapSize)) {
            for (auto& band : inBand) band.push_back(uint32_t(n));
            continue;
        }
        const long from = wrapIndex(static_cast<int>(std::floor(s.y)) - static_cast<int>(reach), kMapSize),
                   to = from + 2 * reach;
        const long firstBand = from / rows;
        // The rows past the map's last come round to its first.
        for (long b = 0; to >= kMapSize && b <= (to - kMapSize) / rows && b < firstBand; ++b)
            inBand[size_t(b)].push_back(uint32_t(n));
        for (long b = firstBand; b <= std::min<long>(to, kMapSize - 1) / rows; ++b)
            inBand[size_t(b)].push_back(uint32_t(n));
    }
    return inBand;
}

}  // namespace

// Worked out in bands of rows side by side, each band's texels by one
// thread that takes the strands reaching it in turn, as one thread would
// take them all.
std::vector<int> strandOwners(const std::vector<Strand>& strands) {
    std::vector<int> owner(kMapPixels, -1);
    const int bands = static_cast<int>(threadsFor(kMapSize / kRowsPerBand)), rows = (kMapSize + bands - 1) / bands;
    const std::vector<std::vector<uint32_t>> inBand = strandsByBand(strands, bands, rows);
    runSlices(size_t(bands), size_t(bands), [&](size_t, size_t first, size_t end) {
        for (size_t b = first; b < end; ++b) {
            const int top = static_cast<int>(b) * rows, bottom = top + rows;
            for (const uint32_t n : inBand[b]) {
                const Strand& s = strands[n];
                splatDotRows(s.x, s.y, s.radius, top, bottom, [&](int i, double coverage) {
                    if (coverage >= 0.5 && (owner[i] < 0 || strands[owner[i]].length < s.length))
                        owner[i] = static_cast<int>(n);
                });
            }
        }
    });
    return owner;
}

namespace {
void storeTexel(std::vector<unsigned char>& bgr, int i, const double rgb[3], double shade) {
    bgr[3 * i] = toByte(rgb[2] * shade);
    bgr[3 * i + 1] = toByte(rgb[1] * shade);
    bgr[3 * i + 2] = toByte(rgb[0] * shade);
}
}  // namespace

std::vector<unsigned char> buildColourMap(const FurLook& look, const std::vector<Strand>& strands) {
    const PatternFrame f = patternFrame(look);
    const PatternFunction markings = markingsFor(kPatternCoats, look.pattern);
    const std::vector<int> owner = strandOwners(strands);
    // A strand keeps the colour at its root centre, so it reads as one
    // hair; worked out once for each strand that shows.
    std::vector<double> rootColour(strands.size() * 3);
    std::vector<char> known(strands.size(), 0);
    std::vector<unsigned char> bgr(kMapPixels * 3);
    for (int i = 0; i < kMapPixels; ++i) {
        double rgb[3], shade = look.undercoatShade;
        if (owner[i] >= 0) {
            const Strand& s = strands[owner[i]];
            double* root = &rootColour[3 * static_cast<size_t>(owner[i])];
            if (!known[owner[i]]) coatColour(f, markings, s.x, s.y, root), known[owner[i]] = 1;
            std::copy(root, root + 3, rgb);
            shade = s.shade;
        } else {
            coatColour(f, markings, i % kMapSize + 0.5, i / kMapSize + 0.5, rgb);
        }
        storeTexel(bgr, i, rgb, shade);
    }
    return bgr;
}

std::vector<unsigned char> shadeColourMap(const FurLook& look, const std::vector<Strand>& strands,
                                          const std::vector<int>& owner, const std::vector<float>& coat,
                                          const std::vector<int32_t>& region, const std::vector<char>& border) {
    auto shadeAt = [&](int i) { return owner[i] >= 0 ? strands[owner[i]].shade : look.undercoatShade; };
    double mean = 0;
    for (int i = 0; i < kMapPixels; ++i) mean += shadeAt(i);
    mean /= kMapPixels;
    std::vector<unsigned char> bgr(kMapPixels * 3);
    forEachChunk(
        kMapPixels, kTexelsPerSlice, kTexelsPerSlice,
        [&](size_t first, size_t end) {
            for (int i = static_cast<int>(first); i < static_cast<int>(end); ++i) {
                int from = i;
                if (owner[i] >= 0 && !border[i]) {
                    const Strand& s = strands[owner[i]];
                    const int root = static_cast<int>(s.y) * kMapSize + static_cast<int>(s.x);
                    if (region[root] == region[i]) from = root;
                }
                const double rgb[3] = {coat[3 * size_t(from)], coat[3 * size_t(from) + 1],
                                       coat[3 * size_t(from) + 2]};
                storeTexel(bgr, i, rgb, border[i] ? mean : shadeAt(i));
            }
        });
    return bgr;
}
