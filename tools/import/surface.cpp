// The model's geometry made ready for shells: welded (positions that
// coincide share one vertex; welding closes no hole), its faces without
// area dropped, wound outward and given smooth normals.
#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <utility>

#include "surface.h"

#include "bounds.h"
#include "geometry.h"
#include "key_table.h"
#include "orientation.h"
#include "parallel.h"

namespace {

// The grid cell of a weld, its three coordinates packed in 21 bits each.
uint64_t cellKey(int64_t x, int64_t y, int64_t z) {
    const uint64_t m = (uint64_t(1) << 21) - 1;
    return (uint64_t(x + 1) & m) | (uint64_t(y + 1) & m) << 21 | (uint64_t(z + 1) & m) << 42;
}

// The key of the cell next to a cell along axis (0, 1, 2 for x, y, z), one
// step down (-1) or up (1): the same key cellKey gives that cell.
uint64_t neighbourKey(uint64_t key, int axis, int step) {
    const uint64_t m = (uint64_t(1) << 21) - 1;
    const int shift = 21 * axis;
    const uint64_t moved = (((key >> shift) & m) + uint64_t(int64_t(step))) & m;
    return (key & ~(m << shift)) | moved << shift;
}
// Per axis, two bits of a vertex's sides: whether it lies within eps of a
// face of its cell, and whether that is the upper face.
constexpr uint8_t kNearSide = 1, kNearUpper = 2;

double diagonalOf(const std::vector<float>& positions) {
    double lo[3], hi[3];
    boundsOf(positions.size() / 3, [&](size_t i, int a) { return double(positions[i * 3 + a]); }, lo, hi);
    if (positions.empty()) return 0;
    return length(vec3At(hi) - vec3At(lo));
}
}  // namespace

size_t dropDegenerateFaces(Surface* s) {
    const double diagonal = diagonalOf(s->positions);
    size_t kept = 0;
    const size_t n = s->corners.size() / 3;
    std::vector<char> flat(n);
    const size_t flats = reduceSlices(
        n,
        [&](size_t from, size_t to) {
            size_t count = 0;
            for (size_t t = from; t < to; ++t) {
                const uint32_t* c = &s->corners[t * 3];
                flat[t] = hasNoArea(pointAt(s->positions, c[0]), pointAt(s->positions, c[1]),
                                    pointAt(s->positions, c[2]), diagonal);
                count += flat[t];
            }
            return count;
        },
        [](size_t a, size_t b) { return a + b; });
    if (flats == 0) return 0;
    for (size_t t = 0; t < n; ++t) {
        if (flat[t]) continue;
        for (int k = 0; k < 3; ++k) {
            s->corners[kept * 3 + k] = s->corners[t * 3 + k];
            s->sources[kept * 3 + k] = s->sources[t * 3 + k];
        }
        ++kept;
    }
    s->corners.resize(kept * 3);
    s->sources.resize(kept * 3);
    return n - kept;
}

double weldEpsilon(double diagonal) { return 1e-5 * diagonal; }

namespace {
// The weld's grid: cells of 16 eps from the low corner of the box of the
// used vertices. Points within eps of a point lie in its own cell unless it
// is within eps of a face of the cell (a quarter of the points or so), and
// even dense meshes keep their vertices hundreds of eps apart, so a cell
// holds one or two.
struct WeldGrid {
    double lo[3];
    double eps, cell, edge;  // edge: eps as a fraction of a cell
    size_t columns = 0;      // cells across the box along x
};

WeldGrid weldGrid(const SceneMesh& scene) {
    WeldGrid grid;
    double hi[3];
    indexedBounds(scene.positions, scene.triangles, grid.lo, hi);
    const double diagonal = length(vec3At(hi) - vec3At(grid.lo));
    grid.eps = weldEpsilon(diagonal);
    grid.cell = 16 * grid.eps;
    grid.edge = grid.eps / grid.cell;
    grid.columns = grid.cell > 0 ? static_cast<size_t>(std::min((hi[0] - grid.lo[0]) / grid.cell, 4e6)) + 1 : 1;
    return grid;
}

// Each used vertex's cell and the sides of it that lie within eps, worked
// out side by side before the weld, which then only looks them up.
void locateInCells(const SceneMesh& scene, const std::vector<char>& used, const WeldGrid& grid,
                   std::vector<uint64_t>* cellOf, std::vector<uint8_t>* sidesOf) {
    const size_t n = used.size();
    cellOf->resize(n);
    sidesOf->resize(n);
    forEachSlice(n, [&](size_t from, size_t to) {
        for (size_t v = from; v < to; ++v) {
            if (!used[v]) continue;
            const Vec3 p = pointAt(scene.positions, static_cast<uint32_t>(v));
            const double q[3] = {(p.x - grid.lo[0]) / grid.cell, (p.y - grid.lo[1]) / grid.cell,
                                 (p.z - grid.lo[2]) / grid.cell};
            int64_t c[3];
            uint8_t sides = 0;
            for (int a = 0; a < 3; ++a) {
                c[a] = static_cast<int64_t>(std::floor(q[a]));
                const double f = q[a] - c[a];
                // The neighbour cell within eps, if any.
                if (f <= grid.edge) sides |= kNearSide << (2 * a);
                else if (f >= 1 - grid.edge) sides |= (kNearSide | kNearUpper) << (2 * a);
            }
            (*cellOf)[v] = cellKey(c[0], c[1], c[2]);
            (*sidesOf)[v] = sides;
        }
    });
}

// The welded vertices so far, by cell: the head of each cell's chain in
// cells, and the next welded vertex of the same cell in nextInCell.
struct WeldedCells {
    KeyTable cells = makeKeyTable(0);
    std::vector<uint32_t> nextInCell;
};

// The welded vertex within eps of p, whose cell is own with the sides
// near it: its own cell first (where an exact duplicate is), then the up
// to seven neighbours that points within eps can lie in. kNoEntry when
// there is none.
uint32_t weldedNear(const WeldedCells& welded, const std::vector<float>& positions, Vec3 p, uint64_t own,
                    uint8_t sides, double eps) {
    for (int k = 0; k < 8; ++k) {
        bool skip = false;
        uint64_t key = own;
        for (int a = 0; a < 3 && !skip; ++a) {
            if (!(k & (1 << a))) continue;
            const unsigned side = sides >> (2 * a);
            if (!(side & kNearSide)) skip = true;
            else key = neighbourKey(key, a, side & kNearUpper ? 1 : -1);
        }
        if (skip) continue;
        for (uint32_t w = findEntry(welded.cells, key); w != kNoEntry; w = welded.nextInCell[w]) {
            const Vec3 d = pointAt(positions, w) - p;
            if (dot(d, d) <= eps * eps) return w;
        }
    }
    return kNoEntry;
}
}  // namespace

namespace {
// The weld runs in slabs of the grid side by side: each slab the cells of a
// run of x columns, its vertices welded in vertex order as one weld of the
// whole would weld them, against the vertices welded in that slab alone.
// That is the same weld wherever no vertex lies within eps of one across a
// slab's edge, so an edge is put only between columns where none does
// (checked with room to spare); where no such edge is near, fewer slabs.
uint32_t columnOf(uint64_t cell) { return static_cast<uint32_t>(cell & ((uint64_t(1) << 21) - 1)); }

// The columns where slabs begin (the first is 0): up to `slabs` runs with
// about as many used vertices each, every edge one that no pair of vertices
// within eps crosses.
std::vector<uint32_t> slabEdges(const SceneMesh& scene, const std::vector<char>& used,
                                const std::vector<uint64_t>& cellOf, const WeldGrid& grid, size_t slabs) {
    std::vector<uint32_t> edges = {0};
    const size_t n = used.size();
    if (slabs <= 1) return edges;
    // Vertices per column, counted per slice and added up; no column is
    // beyond the box's extent in cells (the key counts from 1).
    const uint32_t columns = static_cast<uint32_t>(grid.columns) + 2;
    const size_t slices = sliceCount(n);
    std::vector<size_t> sliceColumns(slices * columns, 0);
    runSlices(n, slices, [&](size_t slice, size_t from, size_t to) {
        size_t* count = &sliceColumns[slice * columns];
        for (size_t v = from; v < to; ++v)
            if (used[v]) ++count[std::min(columnOf(cellOf[v]), columns - 1)];
    });
    std::vector<size_t> perColumn(columns, 0);
    size_t total = 0;
    for (size_t slice = 0; slice < slices; ++slice)
        for (uint32_t c = 0; c < columns; ++c) {
            perColumn[c] += sliceColumns[slice * columns + c];
            total += sliceColumns[slice * columns + c];
        }
    // Candidate edges, a few columns either side of each even share.
    constexpr uint32_t kReach = 8;
    std::vector<char> candidate(columns + 1, 0);
    std::vector<uint32_t> wanted;
    size_t below = 0;
    uint32_t column = 0;
    for (size_t j = 1; j < slabs; ++j) {
        while (column < columns && below < total * j / slabs) below += perColumn[column++];
        wanted.push_back(column);
        for (uint32_t c = column > kReach ? column - kReach : 1; c <= std::min(columns, column + kReach); ++c)
            candidate[c] = 1;
    }
    // The vertices within twice eps of each candidate edge (the plane
    // between column c - 1 and column c), on either side of it, found per
    // slice and joined in slice order.
    const double reach = 2 * grid.eps;
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> sliceNear(slices);
    runSlices(n, slices, [&](size_t slice, size_t from, size_t to) {
        for (size_t v = from; v < to; ++v) {
            if (!used[v]) continue;
            const uint32_t c = std::min(columnOf(cellOf[v]), columns - 1);
            if (!candidate[c] && !candidate[c + 1]) continue;
            const double x = double(scene.positions[v * 3]) - grid.lo[0];
            // Column c holds x from (c - 1) cells to c cells.
            const double lower = x - (double(c) - 1) * grid.cell, upper = double(c) * grid.cell - x;
            if (candidate[c] && lower <= reach) sliceNear[slice].push_back({c, static_cast<uint32_t>(v)});
            if (candidate[c + 1] && upper <= reach) sliceNear[slice].push_back({c + 1, static_cast<uint32_t>(v)});
        }
    });
    std::vector<std::vector<uint32_t>> near(columns + 1);
    for (const auto& found : sliceNear)
        for (const auto& [c, v] : found) near[c].push_back(v);
    auto crossed = [&](uint32_t c) {
        const std::vector<uint32_t>& at = near[c];
        for (size_t i = 0; i < at.size(); ++i)
            for (size_t k = i + 1; k < at.size(); ++k) {
                if (columnOf(cellOf[at[i]]) == columnOf(cellOf[at[k]])) continue;
                const Vec3 d = pointAt(scene.positions, at[i]) - pointAt(scene.positions, at[k]);
                if (dot(d, d) <= reach * reach) return true;
            }
        return false;
    };
    for (uint32_t target : wanted) {
        for (uint32_t step = 0; step <= 2 * kReach; ++step) {
            const uint32_t c = step % 2 ? target + (step + 1) / 2 : target - std::min(target, step / 2);
            if (c <= edges.back() || c >= columns || !candidate[c]) continue;
            if (!crossed(c)) {
                edges.push_back(c);
                break;
            }
        }
    }
    return edges;
}

// One slab's weld so far: its welded vertices by cell, their positions, and
// the vertices that began them, in the order they did.
struct SlabWeld {
    WeldedCells welded;
    std::vector<float> positions;
    std::vector<uint32_t> starters;
};

// Welds one slab's vertices (in vertex order), giving each the number of its
// welded vertex within the slab (in number[v]).
void weldSlab(const SceneMesh& scene, const std::vector<uint32_t>& members, const std::vector<uint64_t>& cellOf,
              const std::vector<uint8_t>& sidesOf, double eps, std::vector<uint32_t>& number, SlabWeld* slab) {
    WeldedCells& welded = slab->welded;
    // Vertices ahead whose cell is fetched into the cache early: the look-ups
    // in a table of megabytes are most of the weld's time.
    constexpr size_t kLookAhead = 16;
    for (size_t i = 0; i < members.size(); ++i) {
        if (i + kLookAhead < members.size())
            __builtin_prefetch(&welded.cells.slots[slotOf(welded.cells, cellOf[members[i + kLookAhead]])]);
        const uint32_t v = members[i];
        uint32_t found = weldedNear(welded, slab->positions, pointAt(scene.positions, v), cellOf[v], sidesOf[v], eps);
        if (found == kNoEntry) {
            found = static_cast<uint32_t>(slab->starters.size());
            slab->starters.push_back(v);
            slab->positions.insert(slab->positions.end(), &scene.positions[size_t(v) * 3],
                                   &scene.positions[size_t(v) * 3] + 3);
            uint32_t& head = entryFor(welded.cells, cellOf[v]);
            welded.nextInCell.push_back(head);
            head = found;
        }
        number[v] = found;
    }
}
}  // namespace

Surface weldSurface(const SceneMesh& scene, size_t mostSlabs) {
    Surface s;
    const WeldGrid grid = weldGrid(scene);
    const size_t n = scene.positions.size() / 3;
    std::vector<char> used(n, 0);
    for (uint32_t v : scene.triangles) used[v] = 1;
    size_t usedCount = 0;
    for (char u : used) usedCount += u;
    s.weldedFrom = usedCount;
    std::vector<uint64_t> cellOf;
    std::vector<uint8_t> sidesOf;
    locateInCells(scene, used, grid, &cellOf, &sidesOf);
    // The slabs, and each one's used vertices in vertex order: counted per
    // slice of the vertices, then placed slice after slice.
    const std::vector<uint32_t> edges =
        slabEdges(scene, used, cellOf, grid, mostSlabs > 0 ? mostSlabs : sliceCount(usedCount));
    const size_t slabs = edges.size();
    s.weldSlabs = slabs;
    std::vector<uint32_t> slabOfColumn;
    for (size_t j = 0; j < slabs; ++j) {
        const size_t end = j + 1 < slabs ? edges[j + 1] : edges[j];
        if (slabOfColumn.size() < end) slabOfColumn.resize(end, static_cast<uint32_t>(j));
    }
    auto slabOf = [&](size_t v) {
        const uint32_t c = columnOf(cellOf[v]);
        return c < slabOfColumn.size() ? slabOfColumn[c] : static_cast<uint32_t>(slabs - 1);
    };
    std::vector<std::vector<uint32_t>> members(slabs);
    if (slabs == 1) {
        members[0].reserve(usedCount);
        for (size_t v = 0; v < n; ++v)
            if (used[v]) members[0].push_back(static_cast<uint32_t>(v));
    } else {
        const size_t slices = sliceCount(n);
        std::vector<size_t> counts(slices * slabs, 0);
        runSlices(n, slices, [&](size_t slice, size_t from, size_t to) {
            for (size_t v = from; v < to; ++v)
                if (used[v]) ++counts[slice * slabs + slabOf(v)];
        });
        std::vector<size_t> at(slices * slabs, 0);
        for (size_t j = 0; j < slabs; ++j) {
            size_t sum = 0;
            for (size_t slice = 0; slice < slices; ++slice) at[slice * slabs + j] = sum, sum += counts[slice * slabs + j];
            members[j].resize(sum);
        }
        runSlices(n, slices, [&](size_t slice, size_t from, size_t to) {
            for (size_t v = from; v < to; ++v)
                if (used[v]) {
                    const uint32_t j = slabOf(v);
                    members[j][at[slice * slabs + j]++] = static_cast<uint32_t>(v);
                }
        });
    }
    // Each slab's tables are made here, so that their memory comes from this
    // thread's heap (faulted in ahead while the model was read), with room
    // for a welded vertex per four vertices before they grow.
    std::vector<SlabWeld> slab(slabs);
    for (size_t j = 0; j < slabs; ++j) {
        const size_t room = members[j].size() / 4 + 16;
        slab[j].welded.cells = makeKeyTable(room);
        slab[j].welded.nextInCell.reserve(room);
        slab[j].positions.reserve(room * 3);
        slab[j].starters.reserve(room);
    }
    std::vector<uint32_t> remap(n, kNoEntry);
    runSlices(slabs, slabs, [&](size_t j, size_t, size_t) {
        weldSlab(scene, members[j], cellOf, sidesOf, grid.eps, remap, &slab[j]);
    });
    members.clear();
    // The welded vertices numbered in the order of the vertices that began
    // them, as one weld of the whole numbers them: each slice of the
    // vertices counts its beginners, then numbers them from its start.
    std::vector<uint32_t> numberOf(n, kNoEntry);
    for (const SlabWeld& own : slab)
        for (uint32_t v : own.starters) numberOf[v] = 0;
    const size_t slices = sliceCount(n);
    std::vector<size_t> begun(slices + 1, 0);
    runSlices(n, slices, [&](size_t slice, size_t from, size_t to) {
        size_t count = 0;
        for (size_t v = from; v < to; ++v) count += numberOf[v] != kNoEntry;
        begun[slice + 1] = count;
    });
    for (size_t slice = 0; slice < slices; ++slice) begun[slice + 1] += begun[slice];
    s.positions.resize(begun[slices] * 3);
    runSlices(n, slices, [&](size_t slice, size_t from, size_t to) {
        uint32_t next = static_cast<uint32_t>(begun[slice]);
        for (size_t v = from; v < to; ++v)
            if (numberOf[v] != kNoEntry) {
                std::memcpy(&s.positions[size_t(next) * 3], &scene.positions[v * 3], 3 * sizeof(float));
                numberOf[v] = next++;
            }
    });
    forEachSlice(n, [&](size_t from, size_t to) {
        for (size_t v = from; v < to; ++v)
            if (used[v]) remap[v] = numberOf[slab[slabOf(v)].starters[remap[v]]];
    });
    s.corners.resize(scene.triangles.size());
    forEachSlice(scene.triangles.size(), [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) s.corners[i] = remap[scene.triangles[i]];
    });
    s.sources = scene.triangles;
    s.degenerateDropped = dropDegenerateFaces(&s);
    return s;
}

std::vector<float> smoothNormals(const Surface& s, const FacesAtVertex& at) {
    const size_t n = s.positions.size() / 3;
    // Each vertex adds up its faces in face order (at's), however the
    // vertices are shared out among threads.
    std::vector<float> normals(n * 3);
    // Each vertex costs a few faces' normals and angles: the vertices are
    // handed out in chunks, so that a thread the machine holds back delays
    // the loop by a chunk only.
    constexpr size_t kVerticesPerChunk = 4096;
    forEachChunk(
        n, kVerticesPerChunk, kVerticesPerChunk,
        [&](size_t from, size_t to) {
            for (size_t v = from; v < to; ++v) {
                Vec3 d = {0, 0, 0};
                for (uint32_t j = at.first[v]; j < at.first[v + 1]; ++j) {
                    const size_t t = at.faces[j];
                    const uint32_t* c = &s.corners[t * 3];
                    const int k = c[0] == v ? 0 : (c[1] == v ? 1 : 2);
                    const Vec3 p[3] = {pointAt(s.positions, c[0]), pointAt(s.positions, c[1]),
                                       pointAt(s.positions, c[2])};
                    Vec3 normal = cross(p[1] - p[0], p[2] - p[0]);
                    const double len = length(normal);
                    if (!(len > 0)) continue;
                    normal = {normal.x / len, normal.y / len, normal.z / len};
                    // Each face counts by its angle at the corner, so the result
                    // does not depend on how a flat side is cut into triangles.
                    const Vec3 a = p[(k + 1) % 3] - p[k], b = p[(k + 2) % 3] - p[k];
                    const double angle = std::atan2(length(cross(a, b)), dot(a, b));
                    d.x += normal.x * angle;
                    d.y += normal.y * angle;
                    d.z += normal.z * angle;
                }
                double len = length(d);
                if (!(len > 1e-12)) {
                    d = pointAt(s.positions, static_cast<uint32_t>(v));  // outward from the centre
                    len = length(d);
                    if (!(len > 0)) d = {0, 0, 1}, len = 1;
                }
                float* out = &normals[v * 3];
                out[0] = static_cast<float>(d.x / len);
                out[1] = static_cast<float>(d.y / len);
                out[2] = static_cast<float>(d.z / len);
                settleNormal(out);
            }
        });
    return normals;
}

namespace {
bool isSettled(const float* n) {
    float again[3] = {n[0], n[1], n[2]};
    normalizeVector(again);
    return again[0] == n[0] && again[1] == n[1] && again[2] == n[2];
}
}  // namespace

void settleNormal(float* n) {
    normalizeVector(n);
    if (isSettled(n)) return;
    // Some unit vectors go back and forth by one step of a float under the
    // reader's normalisation; a neighbour within two steps per component
    // that stays put is as good a normal.
    const float base[3] = {n[0], n[1], n[2]};
    for (int step = 1; step <= 2; ++step)
        for (int k = 0; k < 27; ++k) {
            const int offsets[3] = {k % 3 - 1, k / 3 % 3 - 1, k / 9 - 1};
            for (int a = 0; a < 3; ++a) {
                n[a] = base[a];
                for (int i = 0; i < step; ++i)
                    if (offsets[a] != 0) n[a] = std::nextafter(n[a], offsets[a] * INFINITY);
            }
            if (isSettled(n)) return;
        }
    std::copy(base, base + 3, n);
}

std::vector<uint32_t> fileUvNumbers(const SceneMesh& scene, const Surface& s, std::vector<TexCoord>* values) {
    // Most welded vertices carry one uv, a few along seams two or more:
    // each vertex chains the distinct uvs seen at it, which stays in cache
    // where a table of all uvs would not.
    std::vector<uint32_t> numbers(s.corners.size()), first(s.positions.size() / 3, kNoEntry), next;
    std::vector<TexCoord> own;
    std::vector<TexCoord>& uvs = values != nullptr ? *values : own;
    uvs.clear();
    for (size_t i = 0; i < s.corners.size(); ++i) {
        const float* uv = &scene.uvs[size_t(s.sources[i]) * 2];
        uint32_t k = first[s.corners[i]];
        while (k != kNoEntry && std::memcmp(&uvs[k], uv, sizeof(TexCoord)) != 0) k = next[k];
        if (k == kNoEntry) {
            k = static_cast<uint32_t>(uvs.size());
            uvs.push_back({uv[0], uv[1]});
            next.push_back(first[s.corners[i]]);
            first[s.corners[i]] = k;
        }
        numbers[i] = k;
    }
    return numbers;
}

size_t orientSurface(Surface* s, FacesAtVertex* at) {
    FacesAtVertex own;
    const Orientation o = outwardOrientation(s->positions, s->corners, at != nullptr ? at : &own);
    forEachSlice(o.turn.size(), [&](size_t from, size_t to) {
        for (size_t t = from; t < to; ++t) {
            if (!o.turn[t]) continue;
            std::swap(s->corners[t * 3 + 1], s->corners[t * 3 + 2]);
            std::swap(s->sources[t * 3 + 1], s->sources[t * 3 + 2]);
        }
    });
    return o.turned;
}
