// The texels of the fur maps found on a mesh's surface: each face drawn
// into the repeating map, the owner of every texel centre, whether other
// places of the body share it, the gutter round each piece, the pieces and
// their borders.
#include "texel_surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>

#include "geometry.h"
#include "parallel.h"
#include "texel_raster.h"
#include "viewer_facts.h"

namespace {
// Texels per unit of u or v, as the frame scales the coordinates.
constexpr double kTexelsPerCoordinate = double(kTexCoordScale) * kMapSize;
// The gutter round a piece whose texels take the nearest face of the piece.
constexpr int kGutter = 2;
// Two faces at one texel lie at one place when their points there are
// closer than this share of the mesh's box diagonal (a seam's rounding).
constexpr double kSamePlace = 1e-3;
// Corners farther out than this many texels hold no texel: a float there
// no longer tells one texel from the next.
constexpr double kFarthest = double(1 << 24);

using Corner = TexelCorner;

Corner texelCorner(const MeshArrays& mesh, size_t t, int k) {
    const TexCoord& uv = mesh.texCoords[mesh.faces[t * 6 + 3 + k]];
    return {uv.u * kTexelsPerCoordinate, uv.v * kTexelsPerCoordinate};
}

int wrap(int i) { return ((i % kMapSize) + kMapSize) % kMapSize; }

// What drawing face t finds: nothing (no area, or not finite), texels, or
// a face too large to draw once (it spans more than the map).
enum class Drawn { nothing, texels, oversized };

// Calls mark(texel, x, y) for the texels whose centres lie in face t's
// texture triangle: x, y unwrapped, texel their place in the map.
template <typename Mark>
Drawn drawFace(const MeshArrays& mesh, size_t t, Mark mark) {
    Corner c[3] = {texelCorner(mesh, t, 0), texelCorner(mesh, t, 1), texelCorner(mesh, t, 2)};
    const double area = texelEdge(c[0], c[1], c[2].x, c[2].y);
    if (!(area != 0) || !std::isfinite(area)) return Drawn::nothing;
    for (const Corner& corner : c)
        if (!(std::fabs(corner.x) <= kFarthest && std::fabs(corner.y) <= kFarthest)) return Drawn::nothing;
    if (area < 0) std::swap(c[1], c[2]);
    const double lx = std::min({c[0].x, c[1].x, c[2].x}), hx = std::max({c[0].x, c[1].x, c[2].x});
    const double ly = std::min({c[0].y, c[1].y, c[2].y}), hy = std::max({c[0].y, c[1].y, c[2].y});
    // A face exactly one map across still holds each texel centre once.
    if (hx - lx > kMapSize || hy - ly > kMapSize) return Drawn::oversized;
    // The texels whose centres (x + 0.5, y + 0.5) lie in the bounding box.
    const int x0 = static_cast<int>(std::ceil(lx - 0.5)), x1 = static_cast<int>(std::floor(hx - 0.5));
    const int y0 = static_cast<int>(std::ceil(ly - 0.5)), y1 = static_cast<int>(std::floor(hy - 0.5));
    visitTexelCentres(c, x0, x1, y0, y1, [&](int x, int y) { mark(wrap(y) * kMapSize + wrap(x), x, y); });
    return Drawn::texels;
}

// The weights of face t's corners at the unwrapped texel (x, y)'s centre.
void cornerWeights(const MeshArrays& mesh, size_t t, int x, int y, double w[3]) {
    const Corner c[3] = {texelCorner(mesh, t, 0), texelCorner(mesh, t, 1), texelCorner(mesh, t, 2)};
    const double px = x + 0.5, py = y + 0.5;
    const double area = texelEdge(c[0], c[1], c[2].x, c[2].y);
    if (!(area != 0)) {
        w[0] = w[1] = w[2] = 1.0 / 3;
        return;
    }
    w[0] = texelEdge(c[1], c[2], px, py) / area;
    w[1] = texelEdge(c[2], c[0], px, py) / area;
    w[2] = 1.0 - w[0] - w[1];
}

Vec3 blendedPoint(const MeshArrays& mesh, size_t t, const double w[3]) {
    Vec3 p = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const MeshVertex& v = mesh.vertices[mesh.faces[t * 6 + k]];
        p = p + Vec3{v.x, v.y, v.z} * w[k];
    }
    return p;
}

// Pieces: faces joined through corners at one texture coordinate (one
// number, or two numbers of the same value), numbered in face order.
std::vector<int32_t> facePieces(const MeshArrays& mesh) {
    const size_t n = mesh.faces.size() / 6, uvs = mesh.texCoords.size();
    // Each texture coordinate's first number of the same value.
    std::vector<uint32_t> order(uvs), same(uvs);
    std::iota(order.begin(), order.end(), 0u);
    auto key = [&](uint32_t i) {
        uint32_t u, v;
        std::memcpy(&u, &mesh.texCoords[i].u, 4), std::memcpy(&v, &mesh.texCoords[i].v, 4);
        return (uint64_t(u) << 32) | v;
    };
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return key(a) < key(b); });
    for (size_t i = 0; i < uvs; ++i)
        same[order[i]] = i > 0 && key(order[i]) == key(order[i - 1]) ? same[order[i - 1]] : order[i];
    std::vector<uint32_t> parent(uvs);
    std::iota(parent.begin(), parent.end(), 0u);
    auto root = [&](uint32_t i) {
        while (parent[i] != i) i = parent[i] = parent[parent[i]];
        return i;
    };
    for (size_t t = 0; t < n; ++t) {
        const uint32_t a = root(same[mesh.faces[t * 6 + 3]]);
        for (int k = 1; k < 3; ++k) {
            const uint32_t b = root(same[mesh.faces[t * 6 + 3 + k]]);
            if (a != b) parent[std::max(a, b)] = std::min(a, b);
        }
    }
    std::vector<int32_t> numbered(uvs, -1), piece(n);
    int32_t next = 0;
    for (size_t t = 0; t < n; ++t) {
        int32_t& number = numbered[root(same[mesh.faces[t * 6 + 3]])];
        if (number < 0) number = next++;
        piece[t] = number;
    }
    return piece;
}

double boxDiagonal(const MeshArrays& mesh) {
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const MeshVertex& v : mesh.vertices) {
        const double p[3] = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
    }
    return mesh.vertices.empty() ? 0 : length(Vec3{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}
}  // namespace

TexelSurface locateTexels(const MeshArrays& mesh) {
    const size_t n = mesh.faces.size() / 6;
    TexelSurface s;
    // The lowest face holding each texel centre, and how many hold it.
    std::vector<int32_t> own(kMapPixels, -1);
    std::vector<uint32_t> hits(kMapPixels, 0);
    bool oversized = false;
    forEachSlice(n, [&](size_t from, size_t to) {
        bool large = false;
        for (size_t t = from; t < to; ++t)
            large |= drawFace(mesh, t, [&](int i, int, int) {
                         __atomic_add_fetch(&hits[size_t(i)], 1u, __ATOMIC_RELAXED);
                         int32_t seen = __atomic_load_n(&own[size_t(i)], __ATOMIC_RELAXED);
                         const int32_t mine = static_cast<int32_t>(t);
                         while ((seen < 0 || mine < seen) &&
                                !__atomic_compare_exchange_n(&own[size_t(i)], &seen, mine, true, __ATOMIC_RELAXED,
                                                             __ATOMIC_RELAXED)) {
                         }
                     }) == Drawn::oversized;
        if (large) __atomic_store_n(&oversized, true, __ATOMIC_RELAXED);
    });
    s.oversized = oversized;
    // Where in the unwrapped map each owner holds its texel, and which
    // texels another face holds at another place.
    std::vector<int32_t> at(size_t(kMapPixels) * 2, 0);
    forEachSlice(n, [&](size_t from, size_t to) {
        for (size_t t = from; t < to; ++t)
            drawFace(mesh, t, [&](int i, int x, int y) {
                if (own[size_t(i)] == static_cast<int32_t>(t)) at[size_t(i) * 2] = x, at[size_t(i) * 2 + 1] = y;
            });
    });
    std::vector<char> shared(kMapPixels, 0);
    if (std::any_of(hits.begin(), hits.end(), [](uint32_t h) { return h > 1; })) {
        const double near = kSamePlace * boxDiagonal(mesh);
        forEachSlice(n, [&](size_t from, size_t to) {
            for (size_t t = from; t < to; ++t)
                drawFace(mesh, t, [&](int i, int x, int y) {
                    const int32_t owner = own[size_t(i)];
                    if (owner == static_cast<int32_t>(t) || shared[size_t(i)]) return;
                    double w[3], v[3];
                    cornerWeights(mesh, t, x, y, w);
                    cornerWeights(mesh, size_t(owner), at[size_t(i) * 2], at[size_t(i) * 2 + 1], v);
                    if (length(blendedPoint(mesh, t, w) - blendedPoint(mesh, size_t(owner), v)) > near)
                        __atomic_store_n(&shared[size_t(i)], 1, __ATOMIC_RELAXED);
                });
        });
    }
    for (int i = 0; i < kMapPixels; ++i) s.usedTexels += own[size_t(i)] >= 0, s.sharedTexels += shared[size_t(i)];

    // Each gutter texel takes the nearest texel of a piece within the
    // gutter's width, and that texel's face, its plane carried on.
    const std::vector<int32_t> piece = facePieces(mesh);
    s.face.assign(kMapPixels, -1);
    s.weights.assign(size_t(kMapPixels) * 3, 0.0);
    s.piece.assign(kMapPixels, -1);
    forEachSlice(kMapPixels, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const int x = static_cast<int>(i % kMapSize), y = static_cast<int>(i / kMapSize);
            int best = -1, bestDistance = 1 << 30, bx = 0, by = 0;
            for (int dy = -kGutter; dy <= kGutter && own[i] < 0; ++dy)
                for (int dx = -kGutter; dx <= kGutter; ++dx) {
                    const size_t j = size_t(wrap(y + dy)) * kMapSize + wrap(x + dx);
                    if (own[j] >= 0 && dx * dx + dy * dy < bestDistance)
                        best = static_cast<int>(j), bestDistance = dx * dx + dy * dy, bx = dx, by = dy;
                }
            if (own[i] >= 0) best = static_cast<int>(i);
            if (best < 0) continue;
            const int32_t t = own[size_t(best)];
            s.face[i] = t;
            s.piece[i] = piece[size_t(t)];
            cornerWeights(mesh, size_t(t), at[size_t(best) * 2] - bx, at[size_t(best) * 2 + 1] - by, &s.weights[i * 3]);
        }
    });
    s.border.assign(kMapPixels, 0);
    forEachSlice(kMapPixels, [&](size_t from, size_t to) {
        auto ownPiece = [&](size_t j) { return own[j] >= 0 ? piece[size_t(own[j])] : -1; };
        for (size_t i = from; i < to; ++i) {
            const int x = static_cast<int>(i % kMapSize), y = static_cast<int>(i / kMapSize);
            const int32_t mine = ownPiece(i);
            for (int dy = -1; dy <= 1 && !s.border[i]; ++dy)
                for (int dx = -1; dx <= 1; ++dx)
                    if (ownPiece(size_t(wrap(y + dy)) * kMapSize + wrap(x + dx)) != mine) {
                        s.border[i] = 1;
                        break;
                    }
        }
    });
    return s;
}

bool eachTexelOnePlace(const TexelSurface& surface) {
    return !surface.oversized && surface.usedTexels > 0 && surface.sharedTexels * 1000 <= surface.usedTexels;
}

bool texelFrame(const MeshArrays& mesh, const TexelSurface& surface, int texel, TexelFrame* frame) {
    const int32_t t = surface.face[size_t(texel)];
    if (t < 0) return false;
    const double* w = &surface.weights[size_t(texel) * 3];
    const uint32_t* corner = &mesh.faces[size_t(t) * 6];
    Vec3 p = {0, 0, 0}, n = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const MeshVertex& v = mesh.vertices[corner[k]];
        p = p + Vec3{v.x, v.y, v.z} * w[k];
        n = n + Vec3{v.nx, v.ny, v.nz} * w[k];
    }
    const double len = length(n);
    n = len > 0 ? n * (1.0 / len) : Vec3{0, 0, 1};
    // The corners' weights change by these amounts per texel in x and y.
    const Corner c[3] = {texelCorner(mesh, size_t(t), 0), texelCorner(mesh, size_t(t), 1),
                         texelCorner(mesh, size_t(t), 2)};
    const double area = texelEdge(c[0], c[1], c[2].x, c[2].y);
    Vec3 dx = {0, 0, 0}, dy = {0, 0, 0};
    if (area != 0) {
        const double gx[3] = {-(c[2].y - c[1].y) / area, -(c[0].y - c[2].y) / area, 0};
        const double gy[3] = {(c[2].x - c[1].x) / area, (c[0].x - c[2].x) / area, 0};
        for (int k = 0; k < 3; ++k) {
            const MeshVertex& v = mesh.vertices[corner[k]];
            const double wx = k < 2 ? gx[k] : -(gx[0] + gx[1]), wy = k < 2 ? gy[k] : -(gy[0] + gy[1]);
            dx = dx + Vec3{v.x, v.y, v.z} * wx;
            dy = dy + Vec3{v.x, v.y, v.z} * wy;
        }
    }
    const Vec3 all[4] = {p, n, dx, dy};
    double* out[4] = {frame->point, frame->normal, frame->perTexelX, frame->perTexelY};
    for (int k = 0; k < 4; ++k) out[k][0] = all[k].x, out[k][1] = all[k].y, out[k][2] = all[k].z;
    return true;
}
