// The coat's markings worked out at points of a model's surface in space.
#include "body_coat.h"

#include <algorithm>
#include <cmath>

#include "bounds.h"
#include "geometry.h"
#include "parallel.h"
#include "pattern.h"
#include "sample_facts.h"

namespace {
using namespace pattern;

// The fewest texels a thread paints: a texel painted from noise costs
// about a microsecond, so a thousand are worth starting a thread for.
constexpr size_t kTexelsPerSlice = 1024;
// The texels a thread takes at a time: the painting runs beside the mesh
// text, so a thread held back holds back no more than these.
constexpr size_t kTexelsPerChunk = 2048;

// A point in the sample map's texels, in space.
using Point = Vec3;

// A value in [0, 1] for the lattice point (ix, iy, iz) and seed.
double latticeValue3(int ix, int iy, int iz, uint32_t seed) {
    return latticeValue(ix, iy, seed ^ (static_cast<uint32_t>(iz) * 0x27d4eb2du));
}

double fade(double t) { return t * t * t * (t * (t * 6.0 - 15.0) + 10.0); }

// Value noise in [0, 1] on a lattice of cells `cellSize` texels wide.
double solidNoise(Point q, double cellSize, uint32_t seed) {
    const double fx = q.x / cellSize, fy = q.y / cellSize, fz = q.z / cellSize;
    const double bx = std::floor(fx), by = std::floor(fy), bz = std::floor(fz);
    const double tx = fade(fx - bx), ty = fade(fy - by), tz = fade(fz - bz);
    const int x0 = static_cast<int>(bx), y0 = static_cast<int>(by), z0 = static_cast<int>(bz);
    double layer[2];
    for (int dz = 0; dz < 2; ++dz) {
        const double a = latticeValue3(x0, y0, z0 + dz, seed), b = latticeValue3(x0 + 1, y0, z0 + dz, seed);
        const double c = latticeValue3(x0, y0 + 1, z0 + dz, seed), d = latticeValue3(x0 + 1, y0 + 1, z0 + dz, seed);
        layer[dz] = (a + (b - a) * tx) * (1.0 - ty) + (c + (d - c) * tx) * ty;
    }
    return layer[0] + (layer[1] - layer[0]) * tz;
}

// Octaves of solidNoise from cells of `cells` per map width upwards, each
// twice as fine and half as strong, normalised to [0, 1]: the same sizes
// as the map's tiledFractal.
double solidFractal(Point q, double cells, int octaves, uint32_t seed) {
    double sum = 0.0, weight = 1.0, total = 0.0, cellSize = kMapSize / cells;
    for (int o = 0; o < octaves; ++o) {
        sum += weight * solidNoise(q, cellSize, seed + 101u * o);
        total += weight;
        weight *= 0.5;
        cellSize *= 0.5;
    }
    return sum / total;
}

// About usual / scale cells across the map, and at least fewest.
double cellsFor(const BodyPattern& b, int usual, double fewest = 1.0) {
    return std::max(fewest, usual / b.look->patternScale);
}

Point alongOf(const BodyPattern& b) { return {b.along[0], b.along[1], b.along[2]}; }

double stripePhase(const BodyPattern& b, Point q) { return dot(q, alongOf(b)) * b.stripes / kMapSize; }

Markings solidCoat(const BodyPattern&, Point, Point) { return {0.0, 0.0}; }

// Soft stripes, warped and broken up by noise, and darker patches.
Markings tabbyCoat(const BodyPattern& b, Point q, Point) {
    return tabbyMarkings(stripePhase(b, q), solidFractal(q, cellsFor(b, 4), 3, kWarpSeed + b.seed) - 0.5,
                         solidFractal(q, cellsFor(b, 8), 2, kBreakSeed + b.seed),
                         solidFractal(q, cellsFor(b, 4), 3, kPatchSeed + b.seed));
}

// Narrow, sharp, strongly warped stripes whose width swells and thins.
Markings tigerCoat(const BodyPattern& b, Point q, Point) {
    return tigerMarkings(stripePhase(b, q), solidFractal(q, cellsFor(b, 3), 4, kWarpSeed + b.seed) - 0.5,
                         solidFractal(q, cellsFor(b, 5), 3, kWidthSeed + b.seed));
}

// A jittered feature point of a lattice of cubes as seen from a point of
// the surface: its distance in cells (spots flattened along the normal, so
// that a feature a little off the surface still leaves a spot, and drawn
// out along the pattern's direction), the point's angle round it in the
// surface's plane, and its cell.
struct Feature {
    double distance, angle;
    int ix, iy, iz;
};

// A feature's own random numbers in [0, 1], value(k) for k = 0, 1, ...
auto featureValues(const Feature& f, uint32_t seed) {
    return [&f, seed](int k) { return latticeValue3(f.ix, f.iy, f.iz, seed + 17u * (k + 1)); };
}

// Calls mark(feature) for the features of the point's cell and of the 26
// around it, the only ones whose spots can reach it.
template <typename Mark>
void nearbyFeatures(const BodyPattern& b, Point q, Point n, double cells, uint32_t seed, Mark mark) {
    const double cellSize = kMapSize / cells;
    const Point g = q * (1.0 / cellSize);
    const int cx = static_cast<int>(std::floor(g.x)), cy = static_cast<int>(std::floor(g.y)),
              cz = static_cast<int>(std::floor(g.z));
    // A direction in the surface's plane from which angles are measured.
    const Point along = alongOf(b);
    Point t1 = along - n * dot(along, n);
    if (dot(t1, t1) < 1e-6) t1 = cross(n, Point{0, 0, 1});
    if (dot(t1, t1) < 1e-6) t1 = cross(n, Point{0, 1, 0});
    t1 = t1 * (1.0 / std::sqrt(dot(t1, t1)));
    const Point t2 = cross(n, t1);
    for (int dz = -1; dz <= 1; ++dz)
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                const int ix = cx + dx, iy = cy + dy, iz = cz + dz;
                const Point feature = {ix + 0.2 + 0.6 * latticeValue3(ix, iy, iz, seed),
                                       iy + 0.2 + 0.6 * latticeValue3(ix, iy, iz, seed + 7),
                                       iz + 0.2 + 0.6 * latticeValue3(ix, iy, iz, seed + 13)};
                const Point d = feature - g;
                const double depth = dot(d, n), a = dot(d, t1), c = dot(d, t2);
                const double flat = a * a / (kSpotStretch * kSpotStretch) + c * c;
                mark(Feature{std::sqrt(flat + 0.25 * depth * depth), std::atan2(c, a), ix, iy, iz});
            }
}

// Wobble of a spot's outline: noise of about a tenth of a cell.
double ragged(const BodyPattern& b, Point q, double cells) {
    return 0.12 * (solidNoise(q, kMapSize / (cells * 5), kEdgeSeed + b.seed) - 0.5);
}

// Solid round spots of varied size, a few cells left empty.
Markings spotCoat(const BodyPattern& b, Point q, Point n) {
    const double cells = cellsFor(b, kSpotCells);
    const uint32_t seed = kSpotSeed + b.seed;
    const double wobble = ragged(b, q, cells);
    double marking = 0.0;
    nearbyFeatures(b, q, n, cells, seed, [&](const Feature& spot) {
        marking = std::max(marking, spotMark(featureValues(spot, seed), spot.distance + wobble));
    });
    return {marking, 0.0};
}

// Rings of three to five dark arcs round a centre in the second colour, a
// few solid spots among them and small specks between.
Markings rosetteCoat(const BodyPattern& b, Point q, Point n) {
    const double cells = cellsFor(b, kRosetteCells);
    const uint32_t seed = kSpotSeed + b.seed;
    const double wobble = ragged(b, q, cells);
    double marking = 0.0, second = 0.0, nearest = 1e300;
    nearbyFeatures(b, q, n, cells, seed, [&](const Feature& rosette) {
        nearest = std::min(nearest, rosette.distance);
        rosetteMark(featureValues(rosette, seed), rosette.distance + wobble, rosette.angle, &marking, &second);
    });
    const uint32_t speckSeed = kSpeckSeed + b.seed;
    if (nearest > 0.5)
        nearbyFeatures(b, q, n, cells * 3, speckSeed, [&](const Feature& speck) {
            marking = std::max(marking, speckMark(featureValues(speck, speckSeed), speck.distance));
        });
    return {marking, second};
}

// Large patches of the marking and the second colour on the base colour:
// the cells round a lattice's features, warped by noise into ragged
// outlines, each one colour (half of them the base colour).
Markings patchCoat(const BodyPattern& b, Point q, Point n) {
    const double cells = cellsFor(b, kPatchCells, 3.0), cellSize = kMapSize / cells;
    const Point warp = {solidFractal(q, cells, 4, kOrangeSeed + b.seed) - 0.5,
                        solidFractal(q, cells, 4, kBlackSeed + b.seed) - 0.5,
                        solidFractal(q, cells, 4, kOrangeSeed + kBlackSeed + b.seed) - 0.5};
    const Point w = q + warp * (1.6 * cellSize);
    const uint32_t seed = kSpotSeed + b.seed;
    double nearest = 1e300, kind = 1.0;
    nearbyFeatures(b, w, n, cells, seed, [&](const Feature& patch) {
        if (patch.distance < nearest) nearest = patch.distance, kind = featureValues(patch, seed)(0);
    });
    return patchMarkings(kind);
}

using BodyFunction = Markings (*)(const BodyPattern&, Point, Point);
struct BodyCoat {
    CoatPattern pattern;
    BodyFunction markings;
};
const BodyCoat kBodyCoats[] = {
    {CoatPattern::solid, solidCoat},      {CoatPattern::tabby, tabbyCoat},
    {CoatPattern::tiger, tigerCoat},      {CoatPattern::spots, spotCoat},
    {CoatPattern::rosettes, rosetteCoat}, {CoatPattern::patches, patchCoat},
};
}  // namespace

BodyPattern bodyPattern(const FurLook& look, double texelsPerUnit) {
    BodyPattern b;
    b.look = &look;
    uint64_t state = look.seed;
    b.seed = look.seed ? static_cast<uint32_t>(nextRandom(&state)) : 0u;
    b.texelsPerUnit = texelsPerUnit;
    const double angle = look.patternAngle * kPi / 180.0;
    b.along[0] = std::cos(angle), b.along[1] = std::sin(angle), b.along[2] = 0.0;
    b.stripes = (look.pattern == CoatPattern::tiger ? kTigerStripes : kTabbyStripes) / look.patternScale;
    return b;
}

Markings bodyMarkings(const BodyPattern& b, const double p[3], const double n[3]) {
    const Point q = {p[0] * b.texelsPerUnit, p[1] * b.texelsPerUnit, p[2] * b.texelsPerUnit};
    return markingsFor(kBodyCoats, b.look->pattern)(b, q, Point{n[0], n[1], n[2]});
}

void bodyCoatColour(const BodyPattern& b, const double p[3], const double n[3], double rgb[3]) {
    const Point q = {p[0] * b.texelsPerUnit, p[1] * b.texelsPerUnit, p[2] * b.texelsPerUnit};
    const double grain = 0.92 + 0.16 * solidNoise(q, static_cast<double>(kMapSize) / kGrainCells, kGrainSeed + b.seed);
    mixCoat(*b.look, bodyMarkings(b, p, n), grain, rgb);
}

double bodyTexelsPerUnit(const MeshArrays& mesh) {
    const std::vector<MeshVertex>& vertices = mesh.vertices;
    double lo[3], hi[3];
    const auto coordinate = [&](size_t i, int a) {
        return double(a == 0 ? vertices[i].x : a == 1 ? vertices[i].y : vertices[i].z);
    };
    boundsOf(vertices.size(), coordinate, lo, hi);
    const Vec3 centre = {(lo[0] + hi[0]) * 0.5, (lo[1] + hi[1]) * 0.5, (lo[2] + hi[2]) * 0.5};
    const double radius = reduceSlices(
        vertices.size(),
        [&](size_t from, size_t to) {
            double most = 0;
            for (size_t i = from; i < to; ++i)
                most = std::max(most, length(Vec3{vertices[i].x, vertices[i].y, vertices[i].z} - centre));
            return most;
        },
        [](double a, double b) { return std::max(a, b); });
    return std::sqrt(kTorusTexelDensity) * (radius > 0 ? kFitRadius / radius : 1.0);
}

namespace {
// The coat's colour (red, green, blue) at each texel, as paintBodyColourMap says.
std::vector<float> paintTexels(const BodyPattern& pattern, const MeshArrays& mesh, const TexelSurface& surface,
                               const BodyColour& own) {
    const FurLook& look = *pattern.look;
    std::vector<float> coat(size_t(kMapPixels) * 3);
    forEachChunk(kMapPixels, kTexelsPerChunk, kTexelsPerSlice, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            double rgb[3] = {look.base.red, look.base.green, look.base.blue};
            double point[3], normal[3];
            if (own && surface.face[i] >= 0) own(surface.face[i], &surface.weights[i * 3], rgb);
            else if (!own && texelPoint(mesh, surface, static_cast<int>(i), point, normal))
                bodyCoatColour(pattern, point, normal, rgb);
            for (int c = 0; c < 3; ++c) coat[i * 3 + c] = static_cast<float>(rgb[c]);
        }
    });
    return coat;
}
}  // namespace

std::vector<unsigned char> paintBodyColourMap(const FurLook& look, const std::vector<Strand>& strands,
                                              const MeshArrays& mesh, const TexelSurface& surface,
                                              double texelsPerUnit, const BodyColour& own) {
    const BodyPattern pattern = bodyPattern(look, texelsPerUnit);
    std::vector<float> coat;
    std::vector<int> owners;
    // The strands on top need only the strands: found beside the painting.
    runBoth([&] { coat = paintTexels(pattern, mesh, surface, own); }, [&] { owners = strandOwners(strands); });
    return shadeColourMap(look, strands, owners, coat, surface.piece, surface.border);
}
