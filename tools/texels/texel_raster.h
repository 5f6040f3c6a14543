// The texels whose centres lie in a triangle of the map's texel space, the
// one rule every drawing of faces into the fur maps follows, so that the
// texel finder and the atlas's fold check agree texel for texel. Plain
// inline functions on plain values.
#pragma once

#include <utility>

// A corner in texels: texture coordinates times the map's texels per unit.
struct TexelCorner {
    double x, y;
};

// Twice the signed area of (a, b, (x, y)): positive when the point lies to
// the left of the edge from a to b.
inline double texelEdge(TexelCorner a, TexelCorner b, double x, double y) {
    return (b.x - a.x) * (y - a.y) - (b.y - a.y) * (x - a.x);
}

// Whether a texel centre on the edge from a to b (the face wound with
// positive area) belongs to this face: of two faces sharing an edge,
// exactly one owns the centres on it.
inline bool ownsTexelEdge(TexelCorner a, TexelCorner b) { return b.y < a.y || (b.y == a.y && b.x > a.x); }

// Calls visit(x, y) for each texel of columns x0..x1 and rows y0..y1 whose
// centre (x + 0.5, y + 0.5) lies in the triangle c, wound with positive area.
template <typename Visit>
void visitTexelCentres(const TexelCorner c[3], int x0, int x1, int y0, int y1, Visit visit) {
    const bool owns[3] = {ownsTexelEdge(c[1], c[2]), ownsTexelEdge(c[2], c[0]), ownsTexelEdge(c[0], c[1])};
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x) {
            const double px = x + 0.5, py = y + 0.5;
            const double e[3] = {texelEdge(c[1], c[2], px, py), texelEdge(c[2], c[0], px, py),
                                 texelEdge(c[0], c[1], px, py)};
            bool inside = true;
            for (int k = 0; k < 3 && inside; ++k) inside = e[k] > 0 || (e[k] == 0 && owns[k]);
            if (inside) visit(x, y);
        }
}
