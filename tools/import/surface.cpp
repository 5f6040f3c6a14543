// The model's geometry made ready for shells: placed in the view, welded
// into closed shells, simplified on request and given smooth normals.
#include <algorithm>
#include <cmath>

#include "tools/import/import.h"
#include "tools/import/key_table.h"

namespace {
struct Vec3 {
    double x, y, z;
};
Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
double length(Vec3 a) { return std::sqrt(dot(a, a)); }

Vec3 pointAt(const std::vector<float>& positions, uint32_t v) {
    const float* p = &positions[size_t(v) * 3];
    return {p[0], p[1], p[2]};
}

// Smallest and largest coordinates over the vertices the triangles use.
void usedBounds(const SceneMesh& scene, double lo[3], double hi[3]) {
    for (int a = 0; a < 3; ++a) lo[a] = INFINITY, hi[a] = -INFINITY;
    for (uint32_t v : scene.triangles)
        for (int a = 0; a < 3; ++a) {
            const double x = scene.positions[size_t(v) * 3 + a];
            lo[a] = std::min(lo[a], x);
            hi[a] = std::max(hi[a], x);
        }
}

// The grid cell of a weld, its three coordinates packed in 21 bits each.
uint64_t cellKey(int64_t x, int64_t y, int64_t z) {
    const uint64_t m = (uint64_t(1) << 21) - 1;
    return (uint64_t(x + 1) & m) | (uint64_t(y + 1) & m) << 21 | (uint64_t(z + 1) & m) << 42;
}

// Twice the area of a triangle, relative to which a face counts as flat.
double flatArea(double diagonal) { return 1e-14 * diagonal * diagonal; }

double diagonalOf(const std::vector<float>& positions) {
    double lo[3] = {INFINITY, INFINITY, INFINITY}, hi[3] = {-INFINITY, -INFINITY, -INFINITY};
    for (size_t i = 0; i < positions.size(); ++i) {
        lo[i % 3] = std::min(lo[i % 3], double(positions[i]));
        hi[i % 3] = std::max(hi[i % 3], double(positions[i]));
    }
    if (positions.empty()) return 0;
    return std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                     (hi[2] - lo[2]) * (hi[2] - lo[2]));
}
}  // namespace

size_t dropDegenerateFaces(Surface* s) {
    const double diagonal = diagonalOf(s->positions);
    size_t kept = 0;
    const size_t n = s->corners.size() / 3;
    for (size_t t = 0; t < n; ++t) {
        const uint32_t* c = &s->corners[t * 3];
        bool flat = c[0] == c[1] || c[1] == c[2] || c[0] == c[2];
        if (!flat) {
            const Vec3 p0 = pointAt(s->positions, c[0]);
            const double area = length(cross(pointAt(s->positions, c[1]) - p0, pointAt(s->positions, c[2]) - p0));
            flat = !(area > flatArea(diagonal));
        }
        if (flat) continue;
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

namespace {
// The quarter turn, if any, that shows the start view (looking along -Z)
// the model's broadest side: the one whose box face is largest, when it is
// half as large again as the face seen now.
Turn broadsideTurn(const double lo[3], const double hi[3]) {
    const double x = hi[0] - lo[0], y = hi[1] - lo[1], z = hi[2] - lo[2];
    const double front = x * y, side = z * y, top = x * z;
    if (side > 1.5 * front && side >= top) return Turn::AboutVertical;
    if (top > 1.5 * front && top > side) return Turn::AboutHorizontal;
    return Turn::None;
}

// A quarter turn of the vector at v: about Y, -X comes to face the view;
// about X, +Y (a model's top) does. Turns keep the winding of faces.
void applyTurn(Turn turn, float* v) {
    const float x = v[0], y = v[1], z = v[2];
    if (turn == Turn::AboutVertical) v[0] = z, v[2] = -x;
    if (turn == Turn::AboutHorizontal) v[1] = -z, v[2] = y;
}
}  // namespace

PlacementResult placeModel(SceneMesh* scene, const Placement& placement) {
    double lo[3], hi[3];
    usedBounds(*scene, lo, hi);
    const Turn turn = placement.turn ? broadsideTurn(lo, hi) : Turn::None;
    if (turn != Turn::None) {
        for (size_t i = 0; i < scene->positions.size(); i += 3) applyTurn(turn, &scene->positions[i]);
        for (size_t i = 0; i < scene->normals.size(); i += 3) applyTurn(turn, &scene->normals[i]);
        usedBounds(*scene, lo, hi);
    }
    // The bounding sphere about the box centre: the view turns about it.
    double centre[3];
    for (int a = 0; a < 3; ++a) centre[a] = (lo[a] + hi[a]) * 0.5;
    double radius2 = 0;
    for (uint32_t v : scene->triangles) {
        double d2 = 0;
        for (int a = 0; a < 3; ++a) {
            const double d = scene->positions[size_t(v) * 3 + a] - centre[a];
            d2 += d * d;
        }
        radius2 = std::max(radius2, d2);
    }
    const double radius = std::sqrt(radius2);
    double scale = 1;
    if (placement.fit) {
        scale = placement.scale > 0 ? placement.scale : kFitRadius / radius;
        for (size_t i = 0; i < scene->positions.size(); ++i)
            scene->positions[i] = static_cast<float>((scene->positions[i] - centre[i % 3]) * scale);
    }
    return {scale, radius * scale, turn};
}

double weldEpsilon(double diagonal) { return 1e-5 * diagonal; }

Surface weldSurface(const SceneMesh& scene) {
    Surface s;
    double lo[3], hi[3];
    usedBounds(scene, lo, hi);
    const double diagonal = std::sqrt((hi[0] - lo[0]) * (hi[0] - lo[0]) + (hi[1] - lo[1]) * (hi[1] - lo[1]) +
                                      (hi[2] - lo[2]) * (hi[2] - lo[2]));
    // Cells of 16 eps: points within eps of a point lie in its own cell
    // unless it is within eps of a face of the cell (a quarter of the points
    // or so), and even dense meshes keep their vertices hundreds of eps
    // apart, so a cell holds one or two.
    const double eps = weldEpsilon(diagonal), cell = 16 * eps, edge = eps / cell;
    const size_t n = scene.positions.size() / 3;
    std::vector<uint32_t> remap(n, kNoEntry);
    std::vector<char> used(n, 0);
    for (uint32_t v : scene.triangles) used[v] = 1;
    size_t usedCount = 0;
    for (char u : used) usedCount += u;
    s.weldedFrom = usedCount;
    KeyTable cells = makeKeyTable(0);
    std::vector<uint32_t> nextInCell;  // the other welded vertices of a vertex's cell
    for (size_t v = 0; v < n; ++v) {
        if (!used[v]) continue;
        const Vec3 p = pointAt(scene.positions, static_cast<uint32_t>(v));
        const double q[3] = {(p.x - lo[0]) / cell, (p.y - lo[1]) / cell, (p.z - lo[2]) / cell};
        int64_t c[3], side[3];
        for (int a = 0; a < 3; ++a) {
            c[a] = static_cast<int64_t>(std::floor(q[a]));
            const double f = q[a] - c[a];
            side[a] = f <= edge ? -1 : (f >= 1 - edge ? 1 : 0);  // the neighbour cell within eps, if any
        }
        // Its own cell first (where an exact duplicate is), then the up to
        // seven neighbours that points within eps can lie in.
        uint32_t found = kNoEntry;
        for (int k = 0; k < 8 && found == kNoEntry; ++k) {
            if (((k & 1) && !side[0]) || ((k & 2) && !side[1]) || ((k & 4) && !side[2])) continue;
            uint32_t w = findEntry(cells, cellKey(c[0] + (k & 1 ? side[0] : 0), c[1] + (k & 2 ? side[1] : 0),
                                                  c[2] + (k & 4 ? side[2] : 0)));
            for (; w != kNoEntry; w = nextInCell[w]) {
                const Vec3 d = pointAt(s.positions, w) - p;
                if (dot(d, d) <= eps * eps) {
                    found = w;
                    break;
                }
            }
        }
        if (found == kNoEntry) {
            found = static_cast<uint32_t>(s.positions.size() / 3);
            s.positions.insert(s.positions.end(), &scene.positions[v * 3], &scene.positions[v * 3] + 3);
            uint32_t& head = entryFor(cells, cellKey(c[0], c[1], c[2]));
            nextInCell.push_back(head);
            head = found;
        }
        remap[v] = found;
    }
    s.corners.resize(scene.triangles.size());
    for (size_t i = 0; i < scene.triangles.size(); ++i) s.corners[i] = remap[scene.triangles[i]];
    s.sources = scene.triangles;
    s.degenerateDropped = dropDegenerateFaces(&s);
    return s;
}

std::vector<float> smoothNormals(const Surface& s) {
    const size_t n = s.positions.size() / 3;
    std::vector<double> sum(n * 3, 0.0);
    for (size_t t = 0; t < s.corners.size() / 3; ++t) {
        const uint32_t* c = &s.corners[t * 3];
        const Vec3 p[3] = {pointAt(s.positions, c[0]), pointAt(s.positions, c[1]), pointAt(s.positions, c[2])};
        Vec3 normal = cross(p[1] - p[0], p[2] - p[0]);
        const double len = length(normal);
        if (!(len > 0)) continue;
        normal = {normal.x / len, normal.y / len, normal.z / len};
        for (int k = 0; k < 3; ++k) {
            // Each face counts by its angle at the corner, so the result does
            // not depend on how a flat side is cut into triangles.
            const Vec3 a = p[(k + 1) % 3] - p[k], b = p[(k + 2) % 3] - p[k];
            const double angle = std::atan2(length(cross(a, b)), dot(a, b));
            sum[c[k] * 3] += normal.x * angle;
            sum[c[k] * 3 + 1] += normal.y * angle;
            sum[c[k] * 3 + 2] += normal.z * angle;
        }
    }
    std::vector<float> normals(n * 3);
    for (size_t v = 0; v < n; ++v) {
        Vec3 d = {sum[v * 3], sum[v * 3 + 1], sum[v * 3 + 2]};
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
