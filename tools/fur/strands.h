// The strands of a coat and the six layer maps they make: each strand is a
// round dot in every layer it reaches, shrinking and fading towards its tip;
// layer 1 also holds the undercoat. Dots that cross a map edge wrap round to
// the other side, so the layer maps tile. Maps are plain byte vectors of
// kMapPixels bytes in stored row order (row 0 first), owned by the caller.
#pragma once

#include <algorithm>
#include <cmath>
#include <vector>

#include "fur_look.h"
#include "noise.h"

// One hair: its root centre in texels (0 <= x, y < kMapSize), the number of
// layers it reaches (1..kLayerCount), its root radius in texels and a
// brightness factor for its colour.
struct Strand {
    double x, y;
    int length;
    double radius;
    double shade;
};

// The look's strands, placed at random from its seed (0: the sample coat's
// seed) and drawn towards their tufts as far as its clumping says.
std::vector<Strand> placeStrands(const FurLook& look);

// Whether two looks place the same strands and make the same six layer
// maps: they differ at most in what only colours the strands (the colours,
// the pattern and the undercoat's shade).
bool sameStrands(const FurLook& a, const FurLook& b);

// Alpha of layer 1..kLayerCount: each strand reaching the layer as an
// anti-aliased dot, tapered as the look says; layer 1 starts from the
// look's undercoat alpha between the strands.
std::vector<unsigned char> buildLayerAlpha(const FurLook& look, const std::vector<Strand>& strands, int layer);

// A value 0..1 as the nearest of the bytes 0..255.
unsigned char toByte(double value);

// Calls paint(texelIndex, coverage) for each texel the dot touches in the
// map's rows top..bottom - 1, with coverage in (0, 1] from the distance of
// the texel centre to the dot's centre (one texel of anti-aliasing at the
// edge); wraps at the map edges.
template <typename Paint>
void splatDotRows(double cx, double cy, double radius, int top, int bottom, Paint paint) {
    int reach = static_cast<int>(std::ceil(radius + 0.5));
    int ix = static_cast<int>(std::floor(cx)), iy = static_cast<int>(std::floor(cy));
    for (int dy = -reach; dy <= reach; ++dy) {
        const int row = wrapIndex(iy + dy, kMapSize);
        if (row < top || row >= bottom) continue;
        for (int dx = -reach; dx <= reach; ++dx) {
            double px = ix + dx + 0.5 - cx, py = iy + dy + 0.5 - cy;
            double coverage = std::clamp(radius + 0.5 - std::sqrt(px * px + py * py), 0.0, 1.0);
            if (coverage <= 0.0) continue;
            paint(row * kMapSize + wrapIndex(ix + dx, kMapSize), coverage);
        }
    }
}

// The same over the whole map.
template <typename Paint>
void splatDot(double cx, double cy, double radius, Paint paint) {
    splatDotRows(cx, cy, radius, 0, kMapSize, paint);
}
