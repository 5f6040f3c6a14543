// Combing and shortening a coat's strands for the body it is worn on.
#include "groom.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry.h"
#include "noise.h"
#include "viewer_facts.h"

// Works out how far strands lean and how long they stay, then applies both to a coat. mapLean or
// bodyLean gives the texels moved per model unit, leanAtLayer the model units for one layer, and
// combLayer multiplies the two to shift that layer's alpha. Separately, meanStrandReach and
// keepForThickness turn a body's thickness into a share of length, which shortenStrands applies to
// the strands. Shortening has to come before the layers are drawn, combing after.
double layerOffset(int layer) {
    const double step = kShellOffsets[1] - kShellOffsets[0];
    return layer <= kShellCount ? kShellOffsets[layer - 1]
                                : kShellOffsets[kShellCount - 1] + step * (layer - kShellCount);
}

// The offset is the height and the tangent turns it into a sideways distance: at 45 degrees the
// two are equal. The tangent grows without limit towards 90, so degrees must stay well below that.
double leanAtLayer(int layer, double degrees) { return layerOffset(layer) * std::tan(degrees * kPi / 180.0); }

// Only the direction of x and y counts, not their size: (3, 4) at 10 texels per unit gives 6 and 8
// at every texel. They must not both be 0, as their length is divided by.
std::vector<float> mapLean(const Comb& comb, double texelsPerUnit) {
    const double size = std::hypot(comb.x, comb.y);
    std::vector<float> lean(size_t(kMapPixels) * 2);
    for (size_t i = 0; i < size_t(kMapPixels); ++i) {
        lean[2 * i] = static_cast<float>(comb.x / size * texelsPerUnit);
        lean[2 * i + 1] = static_cast<float>(comb.y / size * texelsPerUnit);
    }
    return lean;
}

// At least one part must be nonzero. For example 0,-2,-2 is first scaled to 0,-1,-1 and then to
// about 0,-0.707,-0.707.
void combDirection(const Comb& comb, double direction[3]) {
    // Scaled by the largest part first, so that no square overflows.
    const double largest = std::max({std::fabs(comb.x), std::fabs(comb.y), std::fabs(comb.z)});
    const Vec3 d = {comb.x / largest, comb.y / largest, comb.z / largest};
    const double size = length(d);
    direction[0] = d.x / size, direction[1] = d.y / size, direction[2] = d.z / size;
}

void bodyLean(const double direction[3], const double normal[3], const double perTexelX[3],
              const double perTexelY[3], float lean[2]) {
    const Vec3 d = vec3At(direction), n = vec3At(normal), x = vec3At(perTexelX), y = vec3At(perTexelY);
    const Vec3 along = d - n * dot(d, n);
    // The texel steps (a, b) whose sum a x + b y comes nearest to along.
    const double xx = dot(x, x), xy = dot(x, y), yy = dot(y, y), det = xx * yy - xy * xy;
    lean[0] = lean[1] = 0.0f;
    // The limit is relative to xx * yy, so it does not depend on the model's scale. It catches
    // steps that are zero or nearly parallel, where the division would blow up; the test is
    // negated so that a NaN lands here too. The lean then stays 0.
    if (!(det > 1e-12 * xx * yy) || !std::isfinite(det)) return;
    const double ax = dot(x, along), ay = dot(y, along);
    lean[0] = static_cast<float>((yy * ax - xy * ay) / det);
    lean[1] = static_cast<float>((xx * ay - xy * ax) / det);
}

void shortenStrands(std::vector<Strand>* strands, const std::vector<float>& keep) {
    // The rounding's own random numbers, the same for the same strands.
    uint64_t state = 0x73686f7274656e21ull;
    for (Strand& s : *strands) {
        const int root = wrapIndex(static_cast<int>(s.y), kMapSize) * kMapSize + wrapIndex(static_cast<int>(s.x), kMapSize);
        const double kept = std::clamp(static_cast<double>(keep[size_t(root)]), 0.0, 1.0) * s.length;
        // Drawn for every strand, even one that keeps its full length, so changing keep at one
        // texel does not shift the random numbers of the strands after it.
        const double pick = randomUnit(&state);
        // A strand of 3 layers with a keep of 0.5 has kept at 1.5: a pick below 0.5 gives 1 layer,
        // any other 2. The minimum makes sure that no strand grows.
        s.length = std::min(s.length, static_cast<int>(std::floor(kept + pick)));
    }
}

std::vector<unsigned char> combLayer(const std::vector<unsigned char>& alpha, const std::vector<float>& lean,
                                     double over) {
    std::vector<unsigned char> moved(alpha.size());
    for (int row = 0; row < kMapSize; ++row) {
        for (int col = 0; col < kMapSize; ++col) {
            const size_t i = size_t(row) * kMapSize + col;
            // Looks backwards from the target so that every texel gets a value, without holes. A
            // lean of 2 with over at 0.5 reads one texel back.
            const double x = col - lean[2 * i] * over, y = row - lean[2 * i + 1] * over;
            const double fx = std::floor(x), fy = std::floor(y), tx = x - fx, ty = y - fy;
            const int x0 = wrapIndex(static_cast<int>(fx), kMapSize), y0 = wrapIndex(static_cast<int>(fy), kMapSize);
            const int x1 = wrapIndex(x0 + 1, kMapSize), y1 = wrapIndex(y0 + 1, kMapSize);
            auto at = [&](int r, int c) { return static_cast<double>(alpha[size_t(r) * kMapSize + c]); };
            const double value = (at(y0, x0) * (1 - tx) + at(y0, x1) * tx) * (1 - ty) +
                                 (at(y1, x0) * (1 - tx) + at(y1, x1) * tx) * ty;
            moved[i] = static_cast<unsigned char>(std::lround(std::clamp(value, 0.0, 255.0)));
        }
    }
    return moved;
}

double meanStrandReach(const FurLook& look) {
    double reach = 0;
    // An average weighted by the share of strands that end at each layer.
    for (int k = 1; k <= kLayerCount; ++k) reach += look.lengthShare[k - 1] * layerOffset(k);
    return reach;
}

float keepForThickness(double thickness, double reach) {
    // Fur without height and a thickness that is infinite or NaN keep everything, which also
    // avoids dividing by 0.
    if (!(reach > 0) || !(thickness < std::numeric_limits<double>::infinity())) return 1.0f;
    // A thickness of 2 and a reach of 1 allow 0.5 units of fur, so half the length stays.
    return static_cast<float>(std::clamp(kFurPerThickness * thickness / reach, 0.0, 1.0));
}

ThicknessReport thicknessReport(const std::vector<float>& thickness, const std::vector<float>& keep,
                                const std::vector<char>& used, double reach) {
    ThicknessReport report;
    report.below = reach / kFurPerThickness;
    std::vector<float> measured;
    size_t shorter = 0;
    double kept = 0;
    for (size_t i = 0; i < thickness.size(); ++i) {
        if (!used[i]) continue;
        measured.push_back(thickness[i]);
        if (keep[i] < 1.0f) ++shorter, kept += keep[i];
    }
    if (!measured.empty()) {
        report.shortenedShare = static_cast<double>(shorter) / measured.size();
        // The thinnest place, as the thinnest hundredth of the texels have
        // it: a lone ray that grazes a crease does not count.
        std::nth_element(measured.begin(), measured.begin() + long(measured.size() / 100), measured.end());
        // Of 250 measured texels this is the third smallest; below 100 texels it is the smallest.
        report.thinnest = measured[measured.size() / 100];
    }
    if (shorter > 0) report.meanKeep = kept / shorter;
    return report;
}
