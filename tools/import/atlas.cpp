// Texture coordinates that give every point of the surface a texel of its
// own: the faces grouped into charts (connected faces that look along one
// axis), each chart projected onto that axis's plane and the charts packed
// side by side into one map, with a gutter between them that the colour
// map's padding fills. Texel density is even to within a face's slant to
// its plane, as with the box projection.
#include "atlas.h"

#include <algorithm>
#include <cmath>
#include <memory>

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

// The unit normal face t's winding gives it, from the positions as stored.
Vec3 faceNormal(const FurMesh& mesh, size_t t) {
    const MeshVertex &a = mesh.vertices[mesh.faces[t * 6]], &b = mesh.vertices[mesh.faces[t * 6 + 1]],
                     &c = mesh.vertices[mesh.faces[t * 6 + 2]];
    Vec3 f = cross(edgeVector(a, b), edgeVector(a, c));
    const double len = length(f);
    if (len > 0) f = {f.x / len, f.y / len, f.z / len};
    return f;
}

uint32_t findRoot(std::vector<uint32_t>& parent, uint32_t x) {
    while (parent[x] != x) x = parent[x] = parent[parent[x]];
    return x;
}

// The axis each face's chart starts from: the one its smooth normals
// (averaged over the corners) lie nearest, which is the same for
// neighbours on a noisy surface, unless the face itself turns too far from
// it; then the face's own nearest axis. With each face's area.
void faceAxes(const FurMesh& mesh, std::vector<uint8_t>* axes, std::vector<double>* areas) {
    const size_t n = mesh.faces.size() / 6;
    axes->resize(n);
    areas->resize(n);
    constexpr size_t kFacesPerChunk = 16384;
    forEachChunk(n, kFacesPerChunk, kSliceMinimum, [&](size_t from, size_t to) {
        for (size_t t = from; t < to; ++t) {
            const MeshVertex* v[3];
            for (int k = 0; k < 3; ++k) v[k] = &mesh.vertices[mesh.faces[t * 6 + k]];
            const Vec3 smooth = {double(v[0]->nx) + v[1]->nx + v[2]->nx, double(v[0]->ny) + v[1]->ny + v[2]->ny,
                                 double(v[0]->nz) + v[1]->nz + v[2]->nz};
            const Vec3 f = faceNormal(mesh, t);
            int axis = nearestAxis(smooth);
            if (facing(f, axis) < kLeastFacing) axis = nearestAxis(f);
            (*axes)[t] = static_cast<uint8_t>(axis);
            (*areas)[t] = 0.5 * std::sqrt(faceArea2(mesh, t));
        }
    });
}

// The root of x's set, read while no set is joined.
uint32_t rootOf(const std::vector<uint32_t>& parent, uint32_t x) {
    while (parent[x] != x) x = parent[x];
    return x;
}

// The charts the faces start in, faces that share a vertex and start from
// one axis, numbered in the order of their first faces: the chart of each
// face; *chartAxis receives each chart's axis. At each vertex a face joins
// the one before it there that starts from its axis. The joins are made
// side by side, each slice of the faces joining its own faces to earlier
// ones of its own (a set's root is its least face, as it is for joins in
// any order), and the joins across slices after them.
std::vector<uint32_t> axisCharts(const FacesAtVertex& at, const std::vector<uint32_t>& corners,
                                 const std::vector<uint8_t>& axes, std::vector<uint8_t>* chartAxis) {
    const size_t n = axes.size();
    std::vector<uint32_t> parent(n);
    const size_t slices = sliceCount(n);
    std::vector<std::vector<std::pair<uint32_t, uint32_t>>> across(slices);
    runSlices(n, slices, [&](size_t slice, size_t from, size_t to) {
        for (size_t t = from; t < to; ++t) parent[t] = static_cast<uint32_t>(t);
        for (size_t t = from; t < to; ++t)
            for (int k = 0; k < 3; ++k) {
                const uint32_t w = corners[t * 3 + k];
                uint32_t before = kNoEntry;
                for (uint32_t j = at.first[w]; j < at.first[w + 1] && at.faces[j] < t; ++j)
                    if (axes[at.faces[j]] == axes[t]) before = at.faces[j];
                if (before == kNoEntry) continue;
                if (before < from) {
                    across[slice].emplace_back(before, static_cast<uint32_t>(t));
                    continue;
                }
                const uint32_t a = findRoot(parent, before), b = findRoot(parent, static_cast<uint32_t>(t));
                if (a != b) parent[std::max(a, b)] = std::min(a, b);
            }
    });
    for (const auto& pairs : across)
        for (const auto& [g, t] : pairs) {
            const uint32_t a = findRoot(parent, g), b = findRoot(parent, t);
            if (a != b) parent[std::max(a, b)] = std::min(a, b);
        }
    // Each face's root side by side, then the roots numbered in face order.
    std::vector<uint32_t> chart(n);
    forEachSlice(n, [&](size_t from, size_t to) {
        for (size_t t = from; t < to; ++t) chart[t] = rootOf(parent, static_cast<uint32_t>(t));
    });
    chartAxis->clear();
    for (size_t t = 0; t < n; ++t)
        if (chart[t] == t) {
            parent[t] = static_cast<uint32_t>(chartAxis->size());
            chartAxis->push_back(axes[t]);
        }
    forEachSlice(n, [&](size_t from, size_t to) {
        for (size_t t = from; t < to; ++t) chart[t] = parent[chart[t]];
    });
    return chart;
}

// The faces of each chart marked in wanted, chart by chart in face order:
// those of chart c from (*first)[c] to (*first)[c + 1].
std::vector<uint32_t> facesOfCharts(const std::vector<uint32_t>& chart, const std::vector<char>& wanted,
                                    std::vector<uint32_t>* first) {
    first->assign(wanted.size() + 1, 0);
    for (uint32_t c : chart)
        if (wanted[c]) ++(*first)[c + 1];
    for (size_t c = 0; c < wanted.size(); ++c) (*first)[c + 1] += (*first)[c];
    std::vector<uint32_t> members((*first)[wanted.size()]), filled(first->begin(), first->end() - 1);
    for (size_t t = 0; t < chart.size(); ++t)
        if (wanted[chart[t]]) members[filled[chart[t]]++] = static_cast<uint32_t>(t);
    return members;
}

// Joins each chart smaller than minArea to the neighbour it touches most
// whose axis sees every face of it from the front; the neighbour must be
// large itself, so that a chart's faces and axis change once at most.
// chart gives each face's chart, area each chart's (the joined ones' added
// to their neighbours'); returns each chart's parent in the sets of joined
// charts (findRoot).
std::vector<uint32_t> joinSmallCharts(const FurMesh& mesh, const Surface& s, const FacesAtVertex& at,
                                      const std::vector<uint8_t>& axes, const std::vector<uint32_t>& chart,
                                      const std::vector<uint8_t>& chartAxis, std::vector<double>& area,
                                      double minArea) {
    const size_t count = area.size();
    std::vector<uint32_t> parent(count);
    for (size_t c = 0; c < count; ++c) parent[c] = static_cast<uint32_t>(c);
    std::vector<char> small(count);
    bool any = false;
    for (size_t c = 0; c < count; ++c) any |= (small[c] = area[c] < minArea);
    if (!any) return parent;
    std::vector<uint32_t> first;
    const std::vector<uint32_t> members = facesOfCharts(chart, small, &first);
    std::vector<uint32_t> contacts;  // neighbour charts met, with repeats
    std::vector<Vec3> normals;       // of the chart's faces
    for (uint32_t r = 0; r < count; ++r) {
        if (!small[r]) continue;
        contacts.clear();
        normals.clear();
        for (uint32_t j = first[r]; j < first[r + 1]; ++j) {
            const uint32_t t = members[j];
            normals.push_back(faceNormal(mesh, t));
            for (int k = 0; k < 3; ++k) {
                // The last face at the vertex that starts from each axis.
                const uint32_t w = s.corners[size_t(t) * 3 + k];
                uint32_t last[6] = {kNoEntry, kNoEntry, kNoEntry, kNoEntry, kNoEntry, kNoEntry};
                for (uint32_t i = at.first[w]; i < at.first[w + 1]; ++i) last[axes[at.faces[i]]] = at.faces[i];
                for (uint32_t f : last) {
                    if (f == kNoEntry) continue;
                    const uint32_t other = findRoot(parent, chart[f]);
                    if (other != r && area[other] >= minArea) contacts.push_back(other);
                }
            }
        }
        std::sort(contacts.begin(), contacts.end());
        uint32_t best = kNoEntry;
        size_t bestCount = 0;
        for (size_t i = 0; i < contacts.size();) {
            size_t j = i;
            while (j < contacts.size() && contacts[j] == contacts[i]) ++j;
            bool seen = true;
            for (size_t m = 0; m < normals.size() && seen; ++m)
                seen = facing(normals[m], chartAxis[contacts[i]]) >= kLeastFacing;
            if (seen && j - i > bestCount) best = contacts[i], bestCount = j - i;
            i = j;
        }
        if (best == kNoEntry) continue;
        parent[r] = best;
        area[best] += area[r];
    }
    return parent;
}
bool layOutCharts(FurMesh* mesh, const std::vector<int>& chartAxes, double finest, const FacesAtVertex& at,
                  const std::vector<uint32_t>& corners, std::string* error);

// Numbers the joined charts in the order of their first faces into the
// mesh's faceCharts; the axis of each.
std::vector<int> numberCharts(const std::vector<uint32_t>& chart, std::vector<uint32_t>& parent,
                              const std::vector<uint8_t>& chartAxis, FurMesh* mesh) {
    // The charts come in the order of their first faces, so a set of joined
    // ones is first met at its first face.
    std::vector<uint32_t> number(parent.size(), kNoEntry);
    std::vector<int> chartAxes;
    for (size_t c = 0; c < parent.size(); ++c) {
        const uint32_t r = findRoot(parent, static_cast<uint32_t>(c));
        if (number[r] == kNoEntry) {
            number[r] = static_cast<uint32_t>(chartAxes.size());
            chartAxes.push_back(chartAxis[r]);
        }
        number[c] = number[r];
    }
    mesh->faceCharts.resize(chart.size());
    forEachSlice(chart.size(), [&](size_t from, size_t to) {
        for (size_t t = from; t < to; ++t) mesh->faceCharts[t] = number[chart[t]];
    });
    return chartAxes;
}

// Makes the folded faces charts of their own, joined where they share a
// vertex and were of one chart, each with its old chart's axis: at each
// corner a folded face joins the last folded face before it at that
// vertex whose chart has the same axis, when that is of its own chart.
void splitFoldedFaces(const Surface& s, const FacesAtVertex& at, const std::vector<uint32_t>& folded,
                      std::vector<int>& chartAxes, FurMesh* mesh) {
    const std::vector<uint32_t>& charts = mesh->faceCharts;
    std::vector<uint32_t> place(charts.size(), kNoEntry);  // each folded face's in folded
    for (size_t i = 0; i < folded.size(); ++i) place[folded[i]] = static_cast<uint32_t>(i);
    std::vector<uint32_t> parent(folded.size());
    for (size_t i = 0; i < folded.size(); ++i) parent[i] = static_cast<uint32_t>(i);
    for (size_t i = 0; i < folded.size(); ++i) {
        const uint32_t t = folded[i];
        const int axis = chartAxes[charts[t]];
        for (int k = 0; k < 3; ++k) {
            const uint32_t w = s.corners[size_t(t) * 3 + k];
            uint32_t last = kNoEntry;
            for (uint32_t j = at.first[w]; j < at.first[w + 1] && at.faces[j] < t; ++j) {
                const uint32_t g = at.faces[j];
                if (place[g] != kNoEntry && chartAxes[charts[g]] == axis) last = g;
            }
            if (last == kNoEntry || charts[last] != charts[t]) continue;
            const uint32_t x = findRoot(parent, place[last]), y = findRoot(parent, static_cast<uint32_t>(i));
            if (x != y) parent[std::max(x, y)] = std::min(x, y);
        }
    }
    std::vector<uint32_t> newChart(folded.size(), kNoEntry);
    for (size_t i = 0; i < folded.size(); ++i) {
        const uint32_t r = findRoot(parent, static_cast<uint32_t>(i));
        if (newChart[r] == kNoEntry) {
            newChart[r] = static_cast<uint32_t>(chartAxes.size());
            chartAxes.push_back(chartAxes[charts[folded[i]]]);
        }
    }
    for (size_t i = 0; i < folded.size(); ++i)
        mesh->faceCharts[folded[i]] = newChart[findRoot(parent, static_cast<uint32_t>(i))];
}
}  // namespace

bool atlasUvs(const Surface& s, const FacesAtVertex& at, FurMesh* mesh, std::string* error) {
    const size_t n = mesh->faces.size() / 6;
    std::vector<uint8_t> axes;
    std::vector<double> faceAreas;  // added up in face order
    faceAxes(*mesh, &axes, &faceAreas);
    // The total area is added up beside the charts' joins (on a thread of
    // its own for a large surface), each chart's after them.
    std::vector<uint8_t> chartAxis;
    std::vector<uint32_t> chart;
    double totalArea = 0;
    auto join = [&] { chart = axisCharts(at, s.corners, axes, &chartAxis); };
    auto total = [&] {
        for (size_t t = 0; t < n; ++t) totalArea += faceAreas[t];
    };
    if (n >= kSliceMinimum) {
        runBoth(join, total);
    } else {
        join();
        total();
    }
    // Each chart's area, a run of faces of one chart at a time added up
    // apart from the others (the same additions in the same order).
    std::vector<double> area(chartAxis.size(), 0.0);
    for (size_t t = 0; t < n;) {
        const uint32_t c = chart[t];
        double sum = area[c];
        for (; t < n && chart[t] == c; ++t) sum += faceAreas[t];
        area[c] = sum;
    }
    // The scale the map allows when half of it is filled, never finer than
    // the box projection's; a chart under a few texels across joins others.
    const double finest = boxUvPerUnit() * kTexelsPerUv;
    const double likely = std::min(finest, std::sqrt(0.5 * kMapPixels / totalArea));
    std::vector<uint32_t> joined = joinSmallCharts(*mesh, s, at, axes, chart, chartAxis, area,
                                                   (kSmallChartTexels / likely) * (kSmallChartTexels / likely));
    std::vector<int> chartAxes = numberCharts(chart, joined, chartAxis, mesh);
    // Texture coordinates are shared at the mesh's vertices: the surface's,
    // unless the file's normals split them.
    std::vector<uint32_t> meshCorners;
    FacesAtVertex meshAt;
    if (mesh->fileNormals) {
        meshCorners.resize(n * 3);
        for (size_t i = 0; i < n * 3; ++i) meshCorners[i] = mesh->faces[i / 3 * 6 + i % 3];
        meshAt = facesAtVertices(mesh->vertices.size(), meshCorners);
    }
    const FacesAtVertex& uvAt = mesh->fileNormals ? meshAt : at;
    const std::vector<uint32_t>& uvCorners = mesh->fileNormals ? meshCorners : s.corners;
    // A chart that folds over itself (a fold of the surface behind another
    // part of it, seen along the chart's axis) would give two places one
    // texel: the faces that meet texels taken already become charts of
    // their own, until none do.
    for (int pass = 0;; ++pass) {
        if (!layOutCharts(mesh, chartAxes, finest, uvAt, uvCorners, error)) return false;
        const std::vector<uint32_t> folded = overlappingFaces(*mesh);
        if (folded.empty() || pass == 8) break;
        splitFoldedFaces(s, at, folded, chartAxes, mesh);
    }
    return true;
}

namespace {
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

// The charts of the mesh's faceCharts, each with its axis and its extent in
// its plane, turned a quarter round when it is taller than wide. The
// extents are found side by side, a slice's own for each chart (when there
// are few charts for the faces), then the least and largest of them.
std::vector<Chart> chartsOf(const FurMesh& mesh, const std::vector<int>& chartAxes) {
    std::vector<Chart> charts(chartAxes.size());
    for (size_t c = 0; c < charts.size(); ++c) charts[c].axis = chartAxes[c];
    const size_t n = mesh.faces.size() / 6;
    size_t slices = sliceCount(n);
    if (slices * charts.size() > n) slices = 1;
    std::vector<std::vector<Chart>> parts(slices - 1, charts);
    runSlices(n, slices, [&](size_t slice, size_t from, size_t to) {
        std::vector<Chart>& part = slice == 0 ? charts : parts[slice - 1];
        for (size_t t = from; t < to; ++t) {
            Chart& chart = part[mesh.faceCharts[t]];
            for (int k = 0; k < 3; ++k) {
                double uv[2];
                planeCoordinates(chart.axis, mesh.vertices[mesh.faces[t * 6 + k]], uv);
                for (int i = 0; i < 2; ++i)
                    chart.lo[i] = std::min(chart.lo[i], uv[i]), chart.hi[i] = std::max(chart.hi[i], uv[i]);
            }
        }
    });
    for (const std::vector<Chart>& part : parts)
        for (size_t c = 0; c < charts.size(); ++c)
            for (int i = 0; i < 2; ++i) {
                charts[c].lo[i] = std::min(charts[c].lo[i], part[c].lo[i]);
                charts[c].hi[i] = std::max(charts[c].hi[i], part[c].hi[i]);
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
// and no finer than finest; false when they do not fit even at no size, or
// at none above a billionth of finest (charts that fit only as points: the
// halving towards no size would never end).
bool packFinest(std::vector<Chart>& charts, const std::vector<uint32_t>& order, double finest, double* scale) {
    *scale = finest;
    if (packCharts(charts, order, *scale)) return true;
    double fits = 0, fails = finest;
    if (!packCharts(charts, order, fits)) return false;
    while (fails - fits > 1e-3 * fails) {
        if (fits == 0 && fails < 1e-9 * finest) return false;
        const double mid = 0.5 * (fits + fails);
        (packCharts(charts, order, mid) ? fits : fails) = mid;
    }
    *scale = fits;
    packCharts(charts, order, *scale);
    return true;
}

// The faces chart by chart, each chart's in face order: a counting sort,
// its counts taken slice by slice side by side when there are few charts
// for the faces.
std::vector<uint32_t> facesByChart(const std::vector<uint32_t>& faceCharts, size_t chartCount) {
    const size_t n = faceCharts.size();
    size_t slices = sliceCount(n);
    if (slices * chartCount > n) slices = 1;
    // Per slice and chart, its faces' count, then where they go.
    std::vector<uint32_t> place(slices * chartCount, 0);
    runSlices(n, slices, [&](size_t slice, size_t from, size_t to) {
        uint32_t* count = &place[slice * chartCount];
        for (size_t t = from; t < to; ++t) ++count[faceCharts[t]];
    });
    uint32_t sofar = 0;
    for (size_t c = 0; c < chartCount; ++c)
        for (size_t slice = 0; slice < slices; ++slice) {
            const uint32_t count = place[slice * chartCount + c];
            place[slice * chartCount + c] = sofar;
            sofar += count;
        }
    std::vector<uint32_t> byChart(n);
    runSlices(n, slices, [&](size_t slice, size_t from, size_t to) {
        uint32_t* next = &place[slice * chartCount];
        for (size_t t = from; t < to; ++t) byChart[next[faceCharts[t]]++] = static_cast<uint32_t>(t);
    });
    return byChart;
}

// The corner whose texture coordinate corner k of face t shares: the
// first corner of t's chart at its vertex, the faces there taken in face
// order (t's own when t is the first face of its chart there). at lists
// the faces at each vertex that corners names.
uint32_t firstCornerOfChart(const FacesAtVertex& at, const std::vector<uint32_t>& corners,
                            const std::vector<uint32_t>& faceCharts, uint32_t t, int k) {
    const uint32_t v = corners[size_t(t) * 3 + k], c = faceCharts[t];
    uint32_t g = t;
    for (uint32_t j = at.first[v]; j < at.first[v + 1]; ++j)
        if (faceCharts[at.faces[j]] == c) {
            g = at.faces[j];
            break;
        }
    int first = 0;
    while (corners[size_t(g) * 3 + first] != v) ++first;
    return g * 3 + static_cast<uint32_t>(first);
}

// The texture coordinates of the packed charts at scale: one per vertex
// and chart, numbered chart by chart, each chart's faces in face order.
// Slice by slice of that order side by side, each corner finds the first
// corner of its chart at its vertex (noted for now in its own texture
// coordinate number) and the slice counts those that are their own; then
// each slice numbers its own and gives them their coordinates; then the
// others take their first corner's number.
void chartUvs(const std::vector<Chart>& charts, double scale, const FacesAtVertex& at,
              const std::vector<uint32_t>& corners, FurMesh* mesh) {
    const size_t n = mesh->faces.size() / 6;
    const std::vector<uint32_t> byChart = facesByChart(mesh->faceCharts, charts.size());
    std::unique_ptr<char[]> own(new char[n * 3]);  // the corner is its chart's first at its vertex
    const size_t slices = sliceCount(n);
    std::vector<uint32_t> start(slices + 1, 0);
    runSlices(n, slices, [&](size_t slice, size_t from, size_t to) {
        uint32_t count = 0;
        for (size_t j = from; j < to; ++j) {
            const uint32_t t = byChart[j];
            for (int k = 0; k < 3; ++k) {
                const uint32_t first = firstCornerOfChart(at, corners, mesh->faceCharts, t, k);
                own[size_t(t) * 3 + k] = first == t * 3 + static_cast<uint32_t>(k);
                count += own[size_t(t) * 3 + k];
                mesh->faces[size_t(t) * 6 + 3 + k] = first;
            }
        }
        start[slice + 1] = count;
    });
    for (size_t slice = 0; slice < slices; ++slice) start[slice + 1] += start[slice];
    mesh->texCoords.resize(start[slices]);
    runSlices(n, slices, [&](size_t slice, size_t from, size_t to) {
        uint32_t next = start[slice];
        for (size_t j = from; j < to; ++j) {
            const uint32_t t = byChart[j];
            const Chart& chart = charts[mesh->faceCharts[t]];
            for (int k = 0; k < 3; ++k) {
                if (!own[size_t(t) * 3 + k]) continue;
                double uv[2];
                planeCoordinates(chart.axis, mesh->vertices[mesh->faces[size_t(t) * 6 + k]], uv);
                const double a = kGutter + (uv[0] - chart.lo[0]) * scale, b = kGutter + (uv[1] - chart.lo[1]) * scale;
                const double x = chart.x + (chart.turned ? b : a), y = chart.y + (chart.turned ? a : b);
                mesh->texCoords[next] = {static_cast<float>(x / kTexelsPerUv), static_cast<float>(y / kTexelsPerUv)};
                mesh->faces[size_t(t) * 6 + 3 + k] = next++;
            }
        }
    });
    forEachSlice(n * 3, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (own[i]) continue;
            const uint32_t shared = mesh->faces[i / 3 * 6 + 3 + i % 3];
            mesh->faces[i / 3 * 6 + 3 + i % 3] = mesh->faces[size_t(shared) / 3 * 6 + 3 + shared % 3];
        }
    });
}

bool layOutCharts(FurMesh* mesh, const std::vector<int>& chartAxes, double finest, const FacesAtVertex& at,
                  const std::vector<uint32_t>& corners, std::string* error) {
    std::vector<Chart> charts = chartsOf(*mesh, chartAxes);
    mesh->chartCount = charts.size();
    double scale = 0;
    if (!packFinest(charts, tallestFirst(charts), finest, &scale)) {
        *error = "splits into " + std::to_string(charts.size()) +
                 " pieces facing different ways, too many for one map (try --uv box)";
        return false;
    }
    chartUvs(charts, scale, at, corners, mesh);
    return true;
}
}  // namespace
