// Texture coordinates that give every point of the surface a texel of its
// own: the faces grouped into charts (connected faces that look along one
// axis), each chart projected onto that axis's plane and the charts packed
// side by side into one map, with a gutter between them that the colour
// map's padding fills. Texel density is even to within a face's slant to
// its plane, as with the box projection.
#include "atlas.h"

#include <algorithm>
#include <cmath>

#include "key_table.h"
#include "parallel.h"

namespace {
// Texels of padding on each side of a chart: bilinear filtering reads one
// texel beyond the chart's edge, the second keeps rounding on the safe side.
constexpr int kGutter = 2;
// A chart smaller than this many texels across joins a neighbour when the
// neighbour's axis still sees all its faces from the front.
constexpr double kSmallChartTexels = 8.0;
// How far from a chart's axis a face may turn and still be projected onto
// its plane: the cosine of the angle (about 72 degrees).
constexpr double kLeastFacing = 0.3;

// The six axis directions a chart can look along: +X, +Y, +Z, -X, -Y, -Z.
double facing(const Vec3& n, int axis) {
    const double c[3] = {n.x, n.y, n.z};
    return axis < 3 ? c[axis] : -c[axis - 3];
}

int nearestAxis(const Vec3& n) {
    int best = 0;
    for (int a = 1; a < 6; ++a)
        if (facing(n, a) > facing(n, best)) best = a;
    return best;
}

// Twice the area of face t, squared.
double faceArea2(const FurMesh& mesh, size_t t) {
    const MeshVertex &a = mesh.vertices[mesh.faces[t * 6]], &b = mesh.vertices[mesh.faces[t * 6 + 1]],
                     &c = mesh.vertices[mesh.faces[t * 6 + 2]];
    const Vec3 n = cross(edgeVector(a, b), edgeVector(a, c));
    return dot(n, n);
}

uint32_t findRoot(std::vector<uint32_t>& parent, uint32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
}

// The unit normal of each face and the axis its chart starts from: the one
// its smooth normals (averaged over the corners) lie nearest, which is the
// same for neighbours on a noisy surface, unless the face itself turns too
// far from it; then the face's own nearest axis.
void faceAxes(const FurMesh& mesh, std::vector<Vec3>* normals, std::vector<uint8_t>* axes) {
    const size_t n = mesh.faces.size() / 6;
    normals->resize(n);
    axes->resize(n);
    forEachSlice(n, [&](size_t from, size_t to) {
        for (size_t t = from; t < to; ++t) {
            const MeshVertex* v[3];
            for (int k = 0; k < 3; ++k) v[k] = &mesh.vertices[mesh.faces[t * 6 + k]];
            Vec3 f = cross(edgeVector(*v[0], *v[1]), edgeVector(*v[0], *v[2]));
            const double len = length(f);
            if (len > 0) f = {f.x / len, f.y / len, f.z / len};
            const Vec3 smooth = {double(v[0]->nx) + v[1]->nx + v[2]->nx, double(v[0]->ny) + v[1]->ny + v[2]->ny,
                                   double(v[0]->nz) + v[1]->nz + v[2]->nz};
            int axis = nearestAxis(smooth);
            if (facing(f, axis) < kLeastFacing) axis = nearestAxis(f);
            (*normals)[t] = f;
            (*axes)[t] = static_cast<uint8_t>(axis);
        }
    });
}

// One chart: its axis, its extent in its plane, where it lies in the map.
struct Chart {
    int axis = 0;
    double lo[2] = {INFINITY, INFINITY}, hi[2] = {-INFINITY, -INFINITY};
    double area = 0;
    bool turned = false;  // packed a quarter turn round, its plane's u along the map's rows
    int x = 0, y = 0;     // texel corner of its place, gutter included
};

// The point's coordinates in the plane of the axis, seen from its front.
void planeCoordinates(int axis, const MeshVertex& m, double uv[2]) {
    const double p[3] = {m.x, m.y, m.z};
    const int a = axis % 3;
    uv[0] = axis < 3 ? p[(a + 1) % 3] : -p[(a + 1) % 3];
    uv[1] = p[(a + 2) % 3];
}

// Texels a chart takes at scale s (texels per model unit), gutter included.
void chartSize(const Chart& c, double s, int* w, int* h) {
    const int a = static_cast<int>(std::ceil((c.hi[0] - c.lo[0]) * s)) + 1 + 2 * kGutter;
    const int b = static_cast<int>(std::ceil((c.hi[1] - c.lo[1]) * s)) + 1 + 2 * kGutter;
    *w = c.turned ? b : a;
    *h = c.turned ? a : b;
}

// Packs the charts in rows (tallest first) into the map at scale s; false
// when they do not fit. order lists the charts tallest first.
bool packCharts(std::vector<Chart>& charts, const std::vector<uint32_t>& order, double s) {
    int x = 0, y = 0, rowHeight = 0;
    for (uint32_t c : order) {
        int w, h;
        chartSize(charts[c], s, &w, &h);
        if (w > kMapSize) return false;
        if (x + w > kMapSize) y += rowHeight, x = 0, rowHeight = 0;
        if (y + h > kMapSize) return false;
        charts[c].x = x, charts[c].y = y;
        x += w;
        rowHeight = std::max(rowHeight, h);
    }
    return true;
}

// Joins each chart smaller than minArea to the neighbour it touches most
// whose axis sees every face of it from the front; the neighbour must be
// large itself, so that a chart's faces and axis change once at most.
void joinSmallCharts(const FurMesh& mesh, const Surface& s, const std::vector<Vec3>& normals,
                     std::vector<uint8_t>& axes, std::vector<uint32_t>& parent, const std::vector<uint32_t>& lastAt,
                     double minArea) {
    const size_t n = normals.size();
    std::vector<double> area(n, 0.0);
    for (size_t t = 0; t < n; ++t) area[findRoot(parent, static_cast<uint32_t>(t))] += 0.5 * std::sqrt(faceArea2(mesh, t));
    // The faces of each chart, chart by chart.
    std::vector<uint32_t> first(n + 1, 0), members(n);
    for (size_t t = 0; t < n; ++t) ++first[findRoot(parent, static_cast<uint32_t>(t)) + 1];
    for (size_t r = 0; r < n; ++r) first[r + 1] += first[r];
    {
        std::vector<uint32_t> filled(first.begin(), first.end() - 1);
        for (size_t t = 0; t < n; ++t) members[filled[findRoot(parent, static_cast<uint32_t>(t))]++] = uint32_t(t);
    }
    std::vector<uint32_t> small;
    for (size_t r = 0; r < n; ++r)
        if (first[r + 1] > first[r] && area[r] < minArea) small.push_back(static_cast<uint32_t>(r));
    std::vector<uint32_t> contacts;  // neighbour roots met, with repeats
    for (uint32_t r : small) {
        contacts.clear();
        for (uint32_t j = first[r]; j < first[r + 1]; ++j) {
            const uint32_t t = members[j];
            for (int k = 0; k < 3; ++k)
                for (int a = 0; a < 6; ++a) {
                    const uint32_t f = lastAt[size_t(s.corners[t * 3 + k]) * 6 + a];
                    if (f == kNoEntry) continue;
                    const uint32_t other = findRoot(parent, f);
                    if (other != r && area[other] >= minArea) contacts.push_back(other);
                }
        }
        std::sort(contacts.begin(), contacts.end());
        uint32_t best = kNoEntry;
        size_t bestCount = 0;
        for (size_t i = 0; i < contacts.size();) {
            size_t j = i;
            while (j < contacts.size() && contacts[j] == contacts[i]) ++j;
            bool seen = true;
            for (uint32_t m = first[r]; m < first[r + 1] && seen; ++m)
                seen = facing(normals[members[m]], axes[contacts[i]]) >= kLeastFacing;
            if (seen && j - i > bestCount) best = contacts[i], bestCount = j - i;
            i = j;
        }
        if (best == kNoEntry) continue;
        for (uint32_t m = first[r]; m < first[r + 1]; ++m) axes[members[m]] = axes[best];
        parent[r] = best;
        area[best] += area[r];
    }
}
bool layOutCharts(FurMesh* mesh, const std::vector<int>& chartAxes, double finest, std::string* error);

// Joins faces that share a vertex and start from one axis into one chart
// (parent's sets); lastAt, per vertex and axis, receives the last face seen
// there, which finds the others.
void joinByAxis(const Surface& s, const std::vector<uint8_t>& axes, std::vector<uint32_t>& parent,
                std::vector<uint32_t>& lastAt) {
    for (size_t t = 0; t < parent.size(); ++t)
        for (int k = 0; k < 3; ++k) {
            uint32_t& last = lastAt[size_t(s.corners[t * 3 + k]) * 6 + axes[t]];
            if (last != kNoEntry) {
                const uint32_t a = findRoot(parent, last), b = findRoot(parent, static_cast<uint32_t>(t));
                if (a != b) parent[std::max(a, b)] = std::min(a, b);
            }
            last = static_cast<uint32_t>(t);
        }
}

// Numbers the charts of parent's sets in face order into the mesh's
// faceCharts; the axis of each chart.
std::vector<int> numberCharts(std::vector<uint32_t>& parent, const std::vector<uint8_t>& axes, FurMesh* mesh) {
    const size_t n = parent.size();
    std::vector<uint32_t> chartOfRoot(n, kNoEntry);
    std::vector<int> chartAxes;
    mesh->faceCharts.resize(n);
    for (size_t t = 0; t < n; ++t) {
        const uint32_t r = findRoot(parent, static_cast<uint32_t>(t));
        if (chartOfRoot[r] == kNoEntry) {
            chartOfRoot[r] = static_cast<uint32_t>(chartAxes.size());
            chartAxes.push_back(axes[t]);
        }
        mesh->faceCharts[t] = chartOfRoot[r];
    }
    return chartAxes;
}

// Makes the folded faces charts of their own, joined where they share a
// vertex and were of one chart, each with its old chart's axis.
void splitFoldedFaces(const Surface& s, const std::vector<uint32_t>& folded, std::vector<uint32_t>& parent,
                      std::vector<uint32_t>& lastAt, std::vector<int>& chartAxes, FurMesh* mesh) {
    std::vector<uint32_t> newChart(parent.size(), kNoEntry);
    std::fill(lastAt.begin(), lastAt.end(), kNoEntry);
    for (uint32_t t : folded) parent[t] = t;
    for (uint32_t t : folded)
        for (int k = 0; k < 3; ++k) {
            uint32_t& last = lastAt[size_t(s.corners[t * 3 + k]) * 6 + chartAxes[mesh->faceCharts[t]]];
            if (last != kNoEntry && mesh->faceCharts[last] == mesh->faceCharts[t]) {
                const uint32_t x = findRoot(parent, last), y = findRoot(parent, t);
                if (x != y) parent[std::max(x, y)] = std::min(x, y);
            }
            last = t;
        }
    for (uint32_t t : folded) {
        const uint32_t r = findRoot(parent, t);
        if (newChart[r] == kNoEntry) {
            newChart[r] = static_cast<uint32_t>(chartAxes.size());
            chartAxes.push_back(chartAxes[mesh->faceCharts[t]]);
        }
    }
    for (uint32_t t : folded) mesh->faceCharts[t] = newChart[findRoot(parent, t)];
}
}  // namespace

bool atlasUvs(const Surface& s, FurMesh* mesh, std::string* error) {
    const size_t n = mesh->faces.size() / 6;
    std::vector<Vec3> normals;
    std::vector<uint8_t> axes;
    faceAxes(*mesh, &normals, &axes);
    std::vector<uint32_t> parent(n), lastAt(s.positions.size() / 3 * 6, kNoEntry);
    for (size_t t = 0; t < n; ++t) parent[t] = static_cast<uint32_t>(t);
    joinByAxis(s, axes, parent, lastAt);
    double totalArea = 0;
    for (size_t t = 0; t < n; ++t) totalArea += 0.5 * std::sqrt(faceArea2(*mesh, t));
    // The scale the map allows when half of it is filled, never finer than
    // the box projection's; a chart under a few texels across joins others.
    const double finest = boxUvPerUnit() * kTexelsPerUv;
    const double likely = std::min(finest, std::sqrt(0.5 * kMapPixels / totalArea));
    joinSmallCharts(*mesh, s, normals, axes, parent,
                    lastAt, (kSmallChartTexels / likely) * (kSmallChartTexels / likely));
    std::vector<int> chartAxes = numberCharts(parent, axes, mesh);
    // A chart that folds over itself (a fold of the surface behind another
    // part of it, seen along the chart's axis) would give two places one
    // texel: the faces that meet texels taken already become charts of
    // their own, until none do.
    for (int pass = 0;; ++pass) {
        if (!layOutCharts(mesh, chartAxes, finest, error)) return false;
        const std::vector<uint32_t> folded = overlappingFaces(*mesh);
        if (folded.empty() || pass == 8) break;
        splitFoldedFaces(s, folded, parent, lastAt, chartAxes, mesh);
    }
    return true;
}

namespace {
// The charts of the mesh's faceCharts, each with its axis and its extent in
// its plane, turned a quarter round when it is taller than wide.
std::vector<Chart> chartsOf(const FurMesh& mesh, const std::vector<int>& chartAxes) {
    std::vector<Chart> charts(chartAxes.size());
    for (size_t c = 0; c < charts.size(); ++c) charts[c].axis = chartAxes[c];
    for (size_t t = 0; t < mesh.faces.size() / 6; ++t) {
        Chart& chart = charts[mesh.faceCharts[t]];
        for (int k = 0; k < 3; ++k) {
            double uv[2];
            planeCoordinates(chart.axis, mesh.vertices[mesh.faces[t * 6 + k]], uv);
            for (int i = 0; i < 2; ++i) chart.lo[i] = std::min(chart.lo[i], uv[i]), chart.hi[i] = std::max(chart.hi[i], uv[i]);
        }
    }
    for (Chart& chart : charts) chart.turned = chart.hi[1] - chart.lo[1] > chart.hi[0] - chart.lo[0];
    return charts;
}

// The charts' numbers, tallest (as packed) first.
std::vector<uint32_t> tallestFirst(const std::vector<Chart>& charts) {
    std::vector<uint32_t> order(charts.size());
    for (size_t c = 0; c < charts.size(); ++c) order[c] = static_cast<uint32_t>(c);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) {
        const Chart &p = charts[a], &q = charts[b];
        const double hp = p.turned ? p.hi[0] - p.lo[0] : p.hi[1] - p.lo[1];
        const double hq = q.turned ? q.hi[0] - q.lo[0] : q.hi[1] - q.lo[1];
        return hp != hq ? hp > hq : a < b;
    });
    return order;
}

// Packs the charts at the finest scale at which they fit, to a thousandth,
// and no finer than finest; false when they do not fit even at no size.
bool packFinest(std::vector<Chart>& charts, const std::vector<uint32_t>& order, double finest, double* scale) {
    *scale = finest;
    if (packCharts(charts, order, *scale)) return true;
    double fits = 0, fails = finest;
    if (!packCharts(charts, order, fits)) return false;
    while (fails - fits > 1e-3 * fails) {
        const double mid = 0.5 * (fits + fails);
        (packCharts(charts, order, mid) ? fits : fails) = mid;
    }
    *scale = fits;
    packCharts(charts, order, *scale);
    return true;
}

// The texture coordinates of the packed charts at scale: one per vertex
// and chart; the faces come chart by chart, so a vertex remembers the
// chart it last got one in.
void chartUvs(const std::vector<Chart>& charts, double scale, FurMesh* mesh) {
    const size_t n = mesh->faces.size() / 6;
    std::vector<uint32_t> byChart(n), firstOf(charts.size() + 1, 0);
    for (size_t t = 0; t < n; ++t) ++firstOf[mesh->faceCharts[t] + 1];
    for (size_t c = 0; c < charts.size(); ++c) firstOf[c + 1] += firstOf[c];
    for (size_t t = 0; t < n; ++t) byChart[firstOf[mesh->faceCharts[t]]++] = static_cast<uint32_t>(t);
    std::vector<uint32_t> madeIn(mesh->vertices.size(), kNoEntry), madeAs(mesh->vertices.size(), 0);
    mesh->texCoords.clear();
    for (uint32_t t : byChart) {
        const uint32_t c = mesh->faceCharts[t];
        const Chart& chart = charts[c];
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = mesh->faces[t * 6 + k];
            if (madeIn[v] != c) {
                double uv[2];
                planeCoordinates(chart.axis, mesh->vertices[v], uv);
                const double a = kGutter + (uv[0] - chart.lo[0]) * scale, b = kGutter + (uv[1] - chart.lo[1]) * scale;
                const double x = chart.x + (chart.turned ? b : a), y = chart.y + (chart.turned ? a : b);
                madeIn[v] = c;
                madeAs[v] = static_cast<uint32_t>(mesh->texCoords.size());
                mesh->texCoords.push_back(
                    {static_cast<float>(x / kTexelsPerUv), static_cast<float>(y / kTexelsPerUv)});
            }
            mesh->faces[t * 6 + 3 + k] = madeAs[v];
        }
    }
}

bool layOutCharts(FurMesh* mesh, const std::vector<int>& chartAxes, double finest, std::string* error) {
    std::vector<Chart> charts = chartsOf(*mesh, chartAxes);
    mesh->chartCount = charts.size();
    double scale = 0;
    if (!packFinest(charts, tallestFirst(charts), finest, &scale)) {
        *error = "splits into " + std::to_string(charts.size()) +
                 " pieces facing different ways, too many for one map (try --uv box)";
        return false;
    }
    chartUvs(charts, scale, mesh);
    return true;
}
}  // namespace
