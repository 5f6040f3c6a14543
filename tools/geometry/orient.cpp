// Which way each face of a welded surface should be wound: the same way as
// its neighbours across every edge it shares with exactly one other face,
// and, for a closed piece or one that is closed but for holes, so that the
// piece encloses a positive volume (its faces wound counter-clockwise seen
// from outside). The shells of the
// fur are pushed out along the normals the winding gives, so a piece wound
// inward would grow its fur inside itself and be lit from behind.
#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

#include "orientation.h"

#include "key_table.h"
#include "parallel.h"
#include "geometry.h"

namespace {

// The face across the edge from a to b of face f: the one other face that
// has both ends, when there is exactly one (kNoEntry on a border or where
// three or more faces meet). *sameWay tells whether it runs from a to b too.
uint32_t faceAcross(const FacesAtVertex& at, const std::vector<uint32_t>& corners, uint32_t f, uint32_t a,
                    uint32_t b, bool* sameWay) {
    uint32_t found = kNoEntry;
    int count = 0;
    for (uint32_t j = at.first[a]; j < at.first[a + 1]; ++j) {
        const uint32_t g = at.faces[j];
        if (g == f) continue;
        const uint32_t* c = &corners[size_t(g) * 3];
        for (int k = 0; k < 3; ++k) {
            if (c[k] != a) continue;
            if (c[(k + 1) % 3] == b) ++count, found = g, *sameWay = true;
            else if (c[(k + 2) % 3] == b) ++count, found = g, *sameWay = false;
        }
    }
    return count == 1 ? found : kNoEntry;
}

// Six times the volume a piece's faces enclose as they would be wound,
// measured from ref (for a closed piece the same from any point), the sum
// of its faces' shares of it taken without their signs, its area (twice
// over) and the area of its faces that would be turned.
struct PieceSums {
    double volume = 0, unsignedVolume = 0, area = 0, turnedArea = 0;
};

// A face's share of its piece's sums as it is wound in the file: six times
// the volume it spans with ref, and twice its area.
struct FaceShare {
    double volume, area;
};

FaceShare faceShare(const std::vector<float>& positions, const uint32_t* c, Vec3 ref) {
    const Vec3 p0 = pointAt(positions, c[0]) - ref, p1 = pointAt(positions, c[1]) - ref,
               p2 = pointAt(positions, c[2]) - ref;
    const Vec3 n = cross(p1 - p0, p2 - p0);
    return {dot(p0, cross(p1, p2)), std::sqrt(dot(n, n))};
}

void addFace(const FaceShare& share, bool turn, PieceSums* sums) {
    sums->volume += turn ? -share.volume : share.volume;
    sums->unsignedVolume += std::fabs(share.volume);
    sums->area += share.area;
    if (turn) sums->turnedArea += share.area;
}

// The face across each corner's edge (to the next corner), twice over and
// one more when it runs the same way, found side by side: the look-ups are
// most of the pass's time, the walk only reads them. (The array is left
// unset where it is made, so that its pages are first touched by the
// slices side by side, not all by one thread; so is the shares'.)
std::unique_ptr<uint32_t[]> facesAcrossEdges(const FacesAtVertex& at, const std::vector<uint32_t>& corners) {
    std::unique_ptr<uint32_t[]> across(new uint32_t[corners.size()]);
    constexpr size_t kFacesPerChunk = 16384;
    forEachChunk(corners.size() / 3, kFacesPerChunk, kSliceMinimum, [&](size_t from, size_t to) {
        for (size_t f = from; f < to; ++f)
            for (int k = 0; k < 3; ++k) {
                bool sameWay = false;
                const uint32_t g = faceAcross(at, corners, static_cast<uint32_t>(f), corners[f * 3 + k],
                                              corners[f * 3 + (k + 1) % 3], &sameWay);
                across[f * 3 + k] = g == kNoEntry ? kNoEntry : g * 2 + (sameWay ? 1 : 0);
            }
    });
    return across;
}

// Spreads the winding of the piece's first face (*queue holds it, numbered
// id in piece) over the piece, breadth first, as turn says each face is to
// be wound, adding each face's share to *sums as it is met; *queue
// receives the piece's faces. False when the piece is open: a border, an
// edge of three or more faces or a neighbour that cannot agree (a piece
// with one side only, like a Moebius strip) leaves it so.
bool spreadWinding(const uint32_t* across, const FaceShare* shares, uint32_t id,
                   std::vector<uint32_t>* piece, std::vector<char>* turn, std::vector<uint32_t>* queue,
                   PieceSums* sums) {
    bool closed = true;
    // Faces ahead in the queue whose neighbours and shares are fetched into
    // the cache early: the walk goes all over the arrays.
    constexpr size_t kLookAhead = 8;
    for (size_t q = 0; q < queue->size(); ++q) {
        if (q + kLookAhead < queue->size()) {
            const uint32_t ahead = (*queue)[q + kLookAhead];
            __builtin_prefetch(&across[size_t(ahead) * 3]);
            __builtin_prefetch(&shares[ahead]);
        }
        const uint32_t f = (*queue)[q];
        addFace(shares[f], (*turn)[f] != 0, sums);
        for (int k = 0; k < 3; ++k) {
            const uint32_t edge = across[size_t(f) * 3 + k];
            if (edge == kNoEntry) {
                closed = false;
                continue;
            }
            const uint32_t g = edge / 2;
            const bool sameWay = edge & 1;
            // Neighbours agree when they run along their shared edge in
            // opposite directions.
            const char agreeing = static_cast<char>((*turn)[f] ^ (sameWay ? 1 : 0));
            if ((*piece)[g] == kNoEntry) {
                (*piece)[g] = id;
                (*turn)[g] = agreeing;
                queue->push_back(g);
            } else if ((*turn)[g] != agreeing) {
                closed = false;
            }
        }
    }
    return closed;
}

// Whether a piece with these sums is turned round as a whole; *enclosing
// tells whether it is closed and encloses a volume. A closed piece turns to
// enclose a positive volume. An open one does when seen from the model's
// centre most of its faces' share of the volume has one sign (it faces away
// from the centre or towards it); one that encloses next to none (two faces
// back to back, a flat sheet through the centre) keeps the winding of most
// of its area in the file.
bool reversesPiece(const PieceSums& sums, bool closed, bool* enclosing) {
    const double extent = std::pow(sums.area, 1.5);
    *enclosing = closed && std::fabs(sums.volume) > 1e-9 * extent;
    const bool facing = *enclosing || (std::fabs(sums.volume) > 0.5 * sums.unsignedVolume &&
                                       std::fabs(sums.volume) > 1e-9 * extent);
    return facing ? sums.volume < 0 : sums.turnedArea > sums.area - sums.turnedArea;
}
}  // namespace

FacesAtVertex facesAtVertices(size_t vertices, const std::vector<uint32_t>& corners) {
    // One pass counts, the next fills, on one thread: slices side by side
    // cost more to start than the passes take.
    FacesAtVertex at;
    at.first.assign(vertices + 1, 0);
    for (uint32_t v : corners) ++at.first[v + 1];
    for (size_t v = 0; v < vertices; ++v) at.first[v + 1] += at.first[v];
    at.faces.resize(corners.size());
    std::vector<uint32_t> filled(at.first.begin(), at.first.end() - 1);
    for (size_t i = 0; i < corners.size(); ++i) at.faces[filled[corners[i]]++] = static_cast<uint32_t>(i / 3);
    return at;
}

namespace {
// Each face's share of its piece's sums, measured from the model's centre:
// its faces' centres weighted by their areas (an open piece whose faces face
// clearly away from it or towards it, a body with holes in it as scans and
// game models often have, turns to face away). The centre's sums are taken
// over slices that depend on the face count alone, not on the processors,
// so that every machine finds the same centre.
std::unique_ptr<FaceShare[]> faceShares(const std::vector<float>& positions, const std::vector<uint32_t>& corners) {
    const size_t faces = corners.size() / 3;
    struct Weighted {
        Vec3 sum;
        double weight;
    };
    const size_t slices = std::min<size_t>(kMostThreads, std::max<size_t>(1, faces / kSliceMinimum));
    std::vector<Weighted> parts(slices, Weighted{{0, 0, 0}, 0});
    runSlices(faces, slices, [&](size_t slice, size_t from, size_t to) {
        Weighted part = {{0, 0, 0}, 0};
        for (size_t f = from; f < to; ++f) {
            const Vec3 p0 = pointAt(positions, corners[f * 3]), p1 = pointAt(positions, corners[f * 3 + 1]),
                       p2 = pointAt(positions, corners[f * 3 + 2]);
            const double area = length(cross(p1 - p0, p2 - p0));
            part.sum = part.sum + (p0 + p1 + p2) * area;
            part.weight += 3 * area;
        }
        parts[slice] = part;
    });
    Weighted all = parts[0];
    for (size_t s = 1; s < slices; ++s) all = {all.sum + parts[s].sum, all.weight + parts[s].weight};
    const Vec3 centre = all.weight > 0 ? Vec3{all.sum.x / all.weight, all.sum.y / all.weight, all.sum.z / all.weight}
                                       : all.sum;
    std::unique_ptr<FaceShare[]> shares(new FaceShare[faces]);
    constexpr size_t kFacesPerChunk = 16384;
    forEachChunk(faces, kFacesPerChunk, kSliceMinimum, [&](size_t from, size_t to) {
        for (size_t f = from; f < to; ++f) shares[f] = faceShare(positions, &corners[f * 3], centre);
    });
    return shares;
}

// Walks the pieces (the faces' shares added up in the order the walk meets
// them), then turns each piece round as a whole where its sums say so.
Orientation walkPieces(size_t faces, const uint32_t* across, const FaceShare* shares) {
    Orientation o;
    o.turn.assign(faces, 0);
    o.closed.assign(faces, 0);
    std::vector<uint32_t> piece(faces, kNoEntry), queue;
    std::vector<char> reverse, enclosing;  // per piece
    queue.reserve(faces);
    for (size_t seed = 0; seed < faces; ++seed) {
        if (piece[seed] != kNoEntry) continue;
        const uint32_t id = static_cast<uint32_t>(o.pieces++);
        queue.assign(1, static_cast<uint32_t>(seed));
        piece[seed] = id;
        PieceSums sums;
        const bool closed = spreadWinding(across, shares, id, &piece, &o.turn, &queue, &sums);
        bool encloses = false;
        reverse.push_back(reversesPiece(sums, closed, &encloses));
        enclosing.push_back(encloses);
        o.closedPieces += encloses;
    }
    o.turned = reduceSlices(
        faces,
        [&](size_t from, size_t to) {
            size_t turned = 0;
            for (size_t f = from; f < to; ++f) {
                o.turn[f] ^= reverse[piece[f]];
                o.closed[f] = enclosing[piece[f]];
                turned += o.turn[f];
            }
            return turned;
        },
        [](size_t a, size_t b) { return a + b; });
    return o;
}
}  // namespace

Orientation outwardOrientation(const std::vector<float>& positions, const std::vector<uint32_t>& corners) {
    FacesAtVertex at;
    return outwardOrientation(positions, corners, &at);
}

Orientation outwardOrientation(const std::vector<float>& positions, const std::vector<uint32_t>& corners,
                               FacesAtVertex* at) {
    // The faces at each vertex are listed on one thread while the faces'
    // shares are worked out on the others (for a large surface: a thread
    // costs more than a small one's lists).
    std::unique_ptr<FaceShare[]> shares;
    auto list = [&] { *at = facesAtVertices(positions.size() / 3, corners); };
    auto share = [&] { shares = faceShares(positions, corners); };
    if (corners.size() / 3 >= kSliceMinimum) {
        runBoth(list, share);
    } else {
        list();
        share();
    }
    const std::unique_ptr<uint32_t[]> across = facesAcrossEdges(*at, corners);
    return walkPieces(corners.size() / 3, across.get(), shares.get());
}
