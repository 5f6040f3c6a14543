// The texels of the fur maps found on a mesh's surface: each face drawn
// into the repeating map, the owner of every texel centre, whether other
// places of the body share it, the gutter round each piece, the pieces and
// their borders.
#include "texel_surface.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>
#include <numeric>

#include "geometry.h"
#include "key_table.h"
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
// The smallest slice of a loop whose every element costs tens of reads
// spread over memory (a texel and those round it, a probe of a hash
// table): small enough that the map's texels keep every thread busy.
constexpr size_t kCostlySlice = 8192;

using Corner = TexelCorner;

Corner texelCorner(const MeshArrays& mesh, size_t t, int k) {
    const TexCoord& uv = mesh.texCoords[mesh.faces[t * 6 + 3 + k]];
    return {uv.u * kTexelsPerCoordinate, uv.v * kTexelsPerCoordinate};
}

int wrap(int i) { return ((i % kMapSize) + kMapSize) % kMapSize; }

// What drawing face t finds: nothing (no area, or not finite), texels, or
// a face too large to draw once (it spans more than the map).
enum class Drawn { nothing, texels, oversized };

// A face's texture triangle in texels, wound with positive area, and the
// columns x0..x1 and rows y0..y1 (unwrapped) of the texels whose centres
// its bounding box holds.
struct FaceTexels {
    Corner c[3];
    int x0, x1, y0, y1;
};

Drawn faceTexels(const MeshArrays& mesh, size_t t, FaceTexels* f) {
    Corner* c = f->c;
    for (int k = 0; k < 3; ++k) c[k] = texelCorner(mesh, t, k);
    const double area = texelEdge(c[0], c[1], c[2].x, c[2].y);
    if (!(area != 0) || !std::isfinite(area)) return Drawn::nothing;
    for (int k = 0; k < 3; ++k)
        if (!(std::fabs(c[k].x) <= kFarthest && std::fabs(c[k].y) <= kFarthest)) return Drawn::nothing;
    if (area < 0) std::swap(c[1], c[2]);
    const double lx = std::min({c[0].x, c[1].x, c[2].x}), hx = std::max({c[0].x, c[1].x, c[2].x});
    const double ly = std::min({c[0].y, c[1].y, c[2].y}), hy = std::max({c[0].y, c[1].y, c[2].y});
    // A face exactly one map across still holds each texel centre once.
    if (hx - lx > kMapSize || hy - ly > kMapSize) return Drawn::oversized;
    // The texels whose centres (x + 0.5, y + 0.5) lie in the bounding box.
    f->x0 = static_cast<int>(std::ceil(lx - 0.5)), f->x1 = static_cast<int>(std::floor(hx - 0.5));
    f->y0 = static_cast<int>(std::ceil(ly - 0.5)), f->y1 = static_cast<int>(std::floor(hy - 0.5));
    return Drawn::texels;
}

// Calls mark(texel, x, y) for the texels whose centres lie in face t's
// texture triangle, row by row: x, y unwrapped, texel their place in the map.
template <typename Mark>
Drawn drawFace(const MeshArrays& mesh, size_t t, Mark mark) {
    FaceTexels f;
    const Drawn drawn = faceTexels(mesh, t, &f);
    if (drawn == Drawn::texels)
        visitTexelCentres(f.c, f.x0, f.x1, f.y0, f.y1, [&](int x, int y) { mark(wrap(y) * kMapSize + wrap(x), x, y); });
    return drawn;
}

// Where in the unwrapped map face t, drawn, holds texel i, which it is
// known to hold: the one place in its box that wraps to i, or, for a face
// about the map's size whose box wraps to i more than once, the last
// place drawFace marks it at.
void placeOf(const MeshArrays& mesh, size_t t, int i, int* x, int* y) {
    FaceTexels f{};
    faceTexels(mesh, t, &f);
    const int firstX = f.x0 + wrap(i % kMapSize - f.x0), firstY = f.y0 + wrap(i / kMapSize - f.y0);
    *x = firstX, *y = firstY;
    if (firstX + kMapSize > f.x1 && firstY + kMapSize > f.y1) return;
    for (int py = firstY; py <= f.y1; py += kMapSize)
        for (int px = firstX; px <= f.x1; px += kMapSize)
            visitTexelCentres(f.c, px, px, py, py, [&](int cx, int cy) { *x = cx, *y = cy; });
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

// A texture coordinate's value as one number: the bits of its two floats,
// so that coordinates are one value exactly when their bits are equal.
uint64_t coordinateBits(const TexCoord& uv) {
    uint32_t u, v;
    std::memcpy(&u, &uv.u, 4), std::memcpy(&v, &uv.v, 4);
    return (uint64_t(u) << 32) | v;
}

// A set of numbers joined together as a forest in parent, each tree's
// root its lowest number, shared by threads that join and look up at the
// same time: a link is made only from a root, by an atomic exchange, and a
// lookup halves its path as it goes (storing an ancestor, which is only
// ever lower and of the same set).
uint32_t rootOf(uint32_t* parent, uint32_t i) {
    for (;;) {
        const uint32_t up = readShared(&parent[i]);
        if (up == i) return i;
        const uint32_t above = readShared(&parent[up]);
        if (above != up) setShared(&parent[i], above);
        i = above;
    }
}

void join(uint32_t* parent, uint32_t a, uint32_t b) {
    for (;;) {
        a = rootOf(parent, a), b = rootOf(parent, b);
        if (a == b) return;
        if (a < b) std::swap(a, b);
        // The higher root goes under the lower, unless a join elsewhere
        // has just given it a parent: then look again.
        if (swapShared(&parent[a], a, b)) return;
    }
}

// Numbers for each of n elements, made without touching them: a loop in
// slices then fills them, so that the pages are made by every thread.
std::unique_ptr<uint32_t[]> numbers(size_t n) { return std::unique_ptr<uint32_t[]>(new uint32_t[n]); }

// Each texture coordinate in a set of its own (parent, uvs numbers), then
// joined to the first one of the same value that a hash table of their
// values met (which one does not matter: only the sets are kept).
void joinSameValues(const MeshArrays& mesh, uint32_t* parent) {
    const size_t uvs = mesh.texCoords.size();
    constexpr uint32_t kEmpty = UINT32_MAX;
    size_t slots = 1;
    while (slots < 2 * uvs) slots *= 2;
    std::unique_ptr<uint32_t[]> slot = numbers(slots);
    forEachSlice(slots, [&](size_t from, size_t to) {
        std::fill(&slot[from], &slot[0] + to, kEmpty);
        for (size_t i = from; i < std::min(to, uvs); ++i) parent[i] = uint32_t(i);
    });
    forEachChunk(
        uvs, 8192, kCostlySlice,
        [&](size_t from, size_t to) {
            for (size_t i = from; i < to; ++i) {
                const uint64_t key = coordinateBits(mesh.texCoords[i]);
                for (size_t h = stirredKey(key) & (slots - 1);; h = (h + 1) & (slots - 1)) {
                    if (swapShared(&slot[h], kEmpty, uint32_t(i))) break;
                    // The slot is taken (and stays so): by the same value, or
                    // by another one to step past.
                    const uint32_t seen = readShared(&slot[h]);
                    if (coordinateBits(mesh.texCoords[seen]) == key) {
                        join(parent, uint32_t(i), seen);
                        break;
                    }
                }
            }
        });
}

// The pieces of the layout: faces joined through corners at one texture
// coordinate (one number, or two numbers of the same value), each named by
// the lowest texture coordinate of it: each coordinate's piece.
using Pieces = std::unique_ptr<uint32_t[]>;

int32_t pieceOf(const MeshArrays& mesh, const Pieces& pieces, int32_t t) {
    return static_cast<int32_t>(pieces[mesh.faces[size_t(t) * 6 + 3]]);
}

Pieces facePieces(const MeshArrays& mesh) {
    const size_t n = mesh.faces.size() / 6, uvs = mesh.texCoords.size();
    Pieces parent = numbers(uvs);
    joinSameValues(mesh, parent.get());
    forEachChunk(n, 32768, kSliceMinimum, [&](size_t from, size_t to) {
        for (size_t t = from; t < to; ++t) {
            const uint32_t* uv = &mesh.faces[t * 6 + 3];
            join(parent.get(), uv[0], uv[1]);
            join(parent.get(), uv[0], uv[2]);
        }
    });
    // Every coordinate straight under its set's root, which no longer moves.
    forEachSlice(uvs, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            uint32_t root = uint32_t(i);
            while (readShared(&parent[root]) != root) root = readShared(&parent[root]);
            setShared(&parent[i], root);
        }
    });
    return parent;
}

double boxDiagonal(const MeshArrays& mesh) {
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (const MeshVertex& v : mesh.vertices) {
        const double p[3] = {v.x, v.y, v.z};
        for (int a = 0; a < 3; ++a) lo[a] = std::min(lo[a], p[a]), hi[a] = std::max(hi[a], p[a]);
    }
    return mesh.vertices.empty() ? 0 : length(Vec3{hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2]});
}

// The lowest face holding each texel centre, whether other places of the
// body share it, and the room for the rest of s.
std::vector<int32_t> claimTexels(const MeshArrays& mesh, TexelSurface* surface) {
    TexelSurface& s = *surface;
    const size_t n = mesh.faces.size() / 6;
    // The owners, and whether some texel is held more than once (by
    // several faces, or by one face twice).
    std::vector<int32_t> own(kMapPixels, -1);
    bool oversized = false, twice = false;
    forEachChunk(n, 16384, kSliceMinimum, [&](size_t from, size_t to) {
        bool large = false, again = false;
        for (size_t t = from; t < to; ++t)
            large |= drawFace(mesh, t, [&](int i, int, int) {
                         int32_t seen = __atomic_load_n(&own[size_t(i)], __ATOMIC_RELAXED);
                         again |= seen >= 0;
                         const int32_t mine = static_cast<int32_t>(t);
                         while ((seen < 0 || mine < seen) &&
                                !__atomic_compare_exchange_n(&own[size_t(i)], &seen, mine, true, __ATOMIC_RELAXED,
                                                             __ATOMIC_RELAXED)) {
                             again |= seen >= 0;
                         }
                     }) == Drawn::oversized;
        if (large) __atomic_store_n(&oversized, true, __ATOMIC_RELAXED);
        if (again) __atomic_store_n(&twice, true, __ATOMIC_RELAXED);
    });
    s.oversized = oversized;
    // The texels another face holds at another place.
    std::vector<char> shared(kMapPixels, 0);
    if (twice) {
        const double near = kSamePlace * boxDiagonal(mesh);
        forEachSlice(n, [&](size_t from, size_t to) {
            for (size_t t = from; t < to; ++t)
                drawFace(mesh, t, [&](int i, int x, int y) {
                    const int32_t owner = own[size_t(i)];
                    if (owner == static_cast<int32_t>(t) || shared[size_t(i)]) return;
                    double w[3], v[3];
                    int ox, oy;
                    placeOf(mesh, size_t(owner), i, &ox, &oy);
                    cornerWeights(mesh, t, x, y, w);
                    cornerWeights(mesh, size_t(owner), ox, oy, v);
                    if (length(blendedPoint(mesh, t, w) - blendedPoint(mesh, size_t(owner), v)) > near)
                        __atomic_store_n(&shared[size_t(i)], 1, __ATOMIC_RELAXED);
                });
        });
    }
    for (int i = 0; i < kMapPixels; ++i) s.usedTexels += own[size_t(i)] >= 0, s.sharedTexels += shared[size_t(i)];

    s.face.assign(kMapPixels, -1);
    s.weights.assign(size_t(kMapPixels) * 3, 0.0);
    s.piece.assign(kMapPixels, -1);
    s.border.assign(kMapPixels, 0);
    return own;
}
}  // namespace

TexelSurface locateTexels(const MeshArrays& mesh) {
    TexelSurface s;
    std::vector<int32_t> own;
    Pieces pieces;
    // The pieces need only the mesh: they are found beside the owners.
    runBoth([&] { own = claimTexels(mesh, &s); }, [&] { pieces = facePieces(mesh); });
    // Each gutter texel takes the nearest texel of a piece within the
    // gutter's width, and that texel's face, its plane carried on.
    forEachChunk(
        kMapPixels, 4096, kCostlySlice,
        [&](size_t from, size_t to) {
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
                int px, py;
                placeOf(mesh, size_t(t), best, &px, &py);
                s.face[i] = t;
                s.piece[i] = pieceOf(mesh, pieces, t);
                cornerWeights(mesh, size_t(t), px - bx, py - by, &s.weights[i * 3]);
            }
        });
    forEachChunk(
        kMapPixels, 4096, kCostlySlice,
        [&](size_t from, size_t to) {
            auto ownPiece = [&](size_t j) { return own[j] >= 0 ? s.piece[j] : -1; };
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

namespace {
// The point and unit normal at texel's weights on its face t.
void pointAndNormal(const MeshArrays& mesh, const TexelSurface& surface, int texel, Vec3* point, Vec3* normal) {
    const int32_t t = surface.face[size_t(texel)];
    const double* w = &surface.weights[size_t(texel) * 3];
    const uint32_t* corner = &mesh.faces[size_t(t) * 6];
    Vec3 p = {0, 0, 0}, n = {0, 0, 0};
    for (int k = 0; k < 3; ++k) {
        const MeshVertex& v = mesh.vertices[corner[k]];
        p = p + Vec3{v.x, v.y, v.z} * w[k];
        n = n + Vec3{v.nx, v.ny, v.nz} * w[k];
    }
    const double len = length(n);
    *point = p;
    *normal = len > 0 ? n * (1.0 / len) : Vec3{0, 0, 1};
}
}  // namespace

bool texelPoint(const MeshArrays& mesh, const TexelSurface& surface, int texel, double point[3], double normal[3]) {
    if (surface.face[size_t(texel)] < 0) return false;
    Vec3 p, n;
    pointAndNormal(mesh, surface, texel, &p, &n);
    point[0] = p.x, point[1] = p.y, point[2] = p.z;
    normal[0] = n.x, normal[1] = n.y, normal[2] = n.z;
    return true;
}

bool texelFrame(const MeshArrays& mesh, const TexelSurface& surface, int texel, TexelFrame* frame) {
    const int32_t t = surface.face[size_t(texel)];
    if (t < 0) return false;
    Vec3 p, n;
    pointAndNormal(mesh, surface, texel, &p, &n);
    const uint32_t* corner = &mesh.faces[size_t(t) * 6];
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
