// Placing the strands of a coat over the map, and the layer maps they make.
#include "strands.h"

namespace {
// The seed of the sample coat's strands, and of the tufts' lattice.
const uint64_t kStrandSeed = 0x56656c756e646131ull;
const uint32_t kTuftSeed = 53;
// Brightness of a strand of length 0 with no variation; every layer it
// reaches makes it a little lighter (its tip catches more light).
const double kStrandShade = 0.97, kShadePerLayer = 0.03;

// The length of a strand for a pick in [0, 1): the first whose running
// share exceeds it, the longest when rounding leaves the shares short of 1.
int pickLength(const FurLook& look, double pick) {
    double share = 0.0;
    for (int k = 0; k < kLayerCount; ++k) {
        share += look.lengthShare[k];
        if (pick < share) return k + 1;
    }
    return kLayerCount;
}

// Moves the strand towards the nearest tuft centre: one centre in each
// cell of a lattice that fits the map a whole number of times.
void drawIntoTuft(const FurLook& look, uint32_t seed, Strand& s) {
    int cells = std::max(1, static_cast<int>(std::lround(kMapSize / look.tuftSize)));
    double cellSize = static_cast<double>(kMapSize) / cells;
    int cx = static_cast<int>(std::floor(s.x / cellSize)), cy = static_cast<int>(std::floor(s.y / cellSize));
    double bestX = s.x, bestY = s.y, best = 1e300;
    for (int dy = -1; dy <= 1; ++dy) {
        for (int dx = -1; dx <= 1; ++dx) {
            int ix = wrapIndex(cx + dx, cells), iy = wrapIndex(cy + dy, cells);
            double tx = (cx + dx + 0.2 + 0.6 * latticeValue(ix, iy, seed)) * cellSize;
            double ty = (cy + dy + 0.2 + 0.6 * latticeValue(ix, iy, seed + 1)) * cellSize;
            double d = (tx - s.x) * (tx - s.x) + (ty - s.y) * (ty - s.y);
            if (d < best) best = d, bestX = tx, bestY = ty;
        }
    }
    auto wrap = [](double v) {
        v = std::fmod(v, static_cast<double>(kMapSize));
        return v < 0.0 ? v + kMapSize : v;
    };
    s.x = wrap(s.x + look.clumping * (bestX - s.x));
    s.y = wrap(s.y + look.clumping * (bestY - s.y));
}

// Radius and alpha (0..1) of a strand in layer 1..length; towards the tip
// the dot gets smaller and fainter.
void strandAtLayer(const FurLook& look, const Strand& s, int layer, double* radius, double* alpha) {
    double h = s.length > 1 ? static_cast<double>(layer - 1) / (s.length - 1) : 1.0;
    *radius = s.radius * (1.0 - look.taper * h);
    *alpha = 1.0 - look.taper * h * h;
}
}  // namespace

unsigned char toByte(double value) {
    return static_cast<unsigned char>(std::lround(std::clamp(value, 0.0, 1.0) * 255.0));
}

std::vector<Strand> placeStrands(const FurLook& look) {
    uint64_t state = look.seed ? look.seed : kStrandSeed;
    uint32_t tuftSeed = kTuftSeed + static_cast<uint32_t>(look.seed);
    const double lowest = look.thickness - look.thicknessSpread, highest = look.thickness + look.thicknessSpread;
    const double darkest = kStrandShade - look.variation / 2;
    std::vector<Strand> strands(static_cast<size_t>(look.density));
    for (Strand& s : strands) {
        s.x = randomUnit(&state) * kMapSize;
        s.y = randomUnit(&state) * kMapSize;
        s.length = pickLength(look, randomUnit(&state));
        s.radius = std::max(kMinStrandRadius, lowest + (highest - lowest) * randomUnit(&state));
        s.shade = darkest + look.variation * randomUnit(&state) + kShadePerLayer * s.length;
        if (look.clumping > 0.0) drawIntoTuft(look, tuftSeed, s);
    }
    return strands;
}

bool sameStrands(const FurLook& a, const FurLook& b) {
    // Every field placeStrands and buildLayerAlpha read (the length's mean
    // and spread only through the share table they set), and the comb that
    // moves them in the layers.
    return a.seed == b.seed && a.density == b.density && a.thickness == b.thickness &&
           a.thicknessSpread == b.thicknessSpread && a.lengthShare == b.lengthShare && a.taper == b.taper &&
           a.undercoat == b.undercoat && a.clumping == b.clumping && a.tuftSize == b.tuftSize &&
           a.variation == b.variation && a.comb.space == b.comb.space && a.comb.x == b.comb.x &&
           a.comb.y == b.comb.y && a.comb.z == b.comb.z && a.combAngle == b.combAngle;
}

std::vector<unsigned char> buildLayerAlpha(const FurLook& look, const std::vector<Strand>& strands, int layer) {
    std::vector<double> alpha(kMapPixels, layer == 1 ? look.undercoat : 0.0);
    for (const Strand& s : strands) {
        if (s.length < layer) continue;
        double radius, strength;
        strandAtLayer(look, s, layer, &radius, &strength);
        splatDot(s.x, s.y, radius, [&](int i, double coverage) {
            alpha[i] = std::max(alpha[i], strength * coverage);
        });
    }
    std::vector<unsigned char> bytes(kMapPixels);
    for (int i = 0; i < kMapPixels; ++i) bytes[i] = toByte(alpha[i]);
    return bytes;
}
