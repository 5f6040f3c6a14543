// The output mesh: its vertices with their normals and the texture
// coordinates that spread the fur map over the surface, and how even the
// texel density they give is.
#include "texture_layout.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <memory>

#include "atlas.h"
#include "key_table.h"
#include "parallel.h"

namespace {
// The output number of each welded vertex a corner uses (one with faces
// at it), in welded order.
std::vector<uint32_t> compactVertices(const FacesAtVertex& at, uint32_t* count) {
    std::vector<uint32_t> number(at.first.size() - 1);
    *count = 0;
    for (size_t w = 0; w < number.size(); ++w) number[w] = at.first[w + 1] > at.first[w] ? (*count)++ : kNoEntry;
    return number;
}

bool isUsableNormal(const float* n) {
    const double len2 = double(n[0]) * n[0] + double(n[1]) * n[1] + double(n[2]) * n[2];
    return std::isfinite(len2) && len2 > 1e-12;
}

// The dot product of n with the normal the winding of face t gives.
double faceNormalDot(const Surface& s, size_t t, const float* n) {
    const Vec3 a = pointAt(s.positions, s.corners[t * 3]), b = pointAt(s.positions, s.corners[t * 3 + 1]),
               c = pointAt(s.positions, s.corners[t * 3 + 2]);
    return dot(cross(b - a, c - a), vec3At(n));
}

// Vertices with the smooth normals, one per welded vertex; with the file's
// normals, one per welded vertex and distinct file normal. Fills the
// corners' vertex numbers (faces[t * 6 + k]).
void buildVertices(const Surface& s, const FacesAtVertex& at, const SceneMesh& scene, bool keepNormals,
                   FurMesh* mesh) {
    uint32_t count = 0;
    const std::vector<uint32_t> number = compactVertices(at, &count);
    const std::vector<float> smooth = smoothNormals(s, at);
    mesh->vertices.resize(count);
    const size_t corners = s.corners.size();
    mesh->faces.resize(corners * 2);
    // The vertices and, with the smooth normals, the corners' vertex
    // numbers, in one pass side by side.
    const bool smoothOnly = !keepNormals || scene.normals.empty();
    const size_t faces = smoothOnly ? corners / 3 : 0;
    forEachSlice(std::max(number.size(), faces), [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            if (i < number.size() && number[i] != kNoEntry) {
                const float* p = &s.positions[i * 3];
                const float* n = &smooth[i * 3];
                mesh->vertices[number[i]] = {p[0], p[1], p[2], n[0], n[1], n[2]};
            }
            if (i < faces)
                for (int k = 0; k < 3; ++k) mesh->faces[i * 6 + k] = number[s.corners[i * 3 + k]];
        }
    });
    if (smoothOnly) return;
    mesh->fileNormals = true;
    // Each vertex chains the copies made of it for other normals.
    std::vector<uint32_t> nextCopy(count, kNoEntry);
    std::vector<char> fromFile(count, 0);
    for (size_t i = 0; i < corners; ++i) {
        float n[3];
        std::memcpy(n, &scene.normals[size_t(s.sources[i]) * 3], sizeof n);
        uint32_t v = number[s.corners[i]];
        if (isUsableNormal(n)) {
            // A normal on the back of its face (the face was turned outward,
            // or the file's normals disagree with its winding) would grow the
            // fur into the model: it is turned to the face's front.
            if (faceNormalDot(s, i / 3, n) < 0) n[0] = -n[0], n[1] = -n[1], n[2] = -n[2];
            settleNormal(n);
            uint32_t last = v;
            for (; v != kNoEntry; last = v, v = nextCopy[v]) {
                const MeshVertex& m = mesh->vertices[v];
                if (!fromFile[v] || (m.nx == n[0] && m.ny == n[1] && m.nz == n[2])) break;
            }
            if (v == kNoEntry) {  // a new normal at this position
                v = static_cast<uint32_t>(mesh->vertices.size());
                mesh->vertices.push_back(mesh->vertices[last]);
                nextCopy.push_back(kNoEntry);
                fromFile.push_back(0);
                nextCopy[last] = v;
            }
            MeshVertex& m = mesh->vertices[v];
            m.nx = n[0], m.ny = n[1], m.nz = n[2];
            fromFile[v] = 1;
        }
        mesh->faces[i / 3 * 6 + i % 3] = v;
    }
}

const MeshVertex& cornerVertex(const FurMesh& mesh, size_t t, int k) { return mesh.vertices[mesh.faces[t * 6 + k]]; }

// Per face, the projection onto the plane of the axis its normal is
// nearest: continuous over each side, even to within the slant of a face
// to its plane.
void boxUvs(FurMesh* mesh) {
    const double d = boxUvPerUnit();
    std::vector<uint32_t> made(mesh->vertices.size() * 3, kNoEntry);
    for (size_t t = 0; t < mesh->faces.size() / 6; ++t) {
        const MeshVertex &a = cornerVertex(*mesh, t, 0), &b = cornerVertex(*mesh, t, 1), &c = cornerVertex(*mesh, t, 2);
        const Vec3 normal = cross(edgeVector(a, b), edgeVector(a, c));
        const double n[3] = {std::fabs(normal.x), std::fabs(normal.y), std::fabs(normal.z)};
        const int axis = n[0] >= n[1] && n[0] >= n[2] ? 0 : (n[1] >= n[2] ? 1 : 2);
        for (int k = 0; k < 3; ++k) {
            const uint32_t v = mesh->faces[t * 6 + k];
            uint32_t& uv = made[size_t(v) * 3 + axis];
            if (uv == kNoEntry) {
                const MeshVertex& m = mesh->vertices[v];
                const double p[3] = {m.x, m.y, m.z};
                uv = static_cast<uint32_t>(mesh->texCoords.size());
                mesh->texCoords.push_back({static_cast<float>(p[(axis + 1) % 3] * d),
                                           static_cast<float>(p[(axis + 2) % 3] * d)});
            }
            mesh->faces[t * 6 + 3 + k] = uv;
        }
    }
}

// Around the Y axis (the viewer's up): u by longitude, v by latitude
// (sphere) or height (cylinder), at the box projection's density on the
// largest circle. u spans a whole number of map repeats, so it tiles
// across its seam; faces across the seam take the far copy of u.
void roundUvs(FurMesh* mesh, bool sphere) {
    const double d = boxUvPerUnit();
    double radius = 0;
    for (const MeshVertex& m : mesh->vertices)
        radius = std::max(radius, sphere ? std::sqrt(double(m.x) * m.x + double(m.y) * m.y + double(m.z) * m.z)
                                          : std::hypot(double(m.x), double(m.z)));
    const double repeat = 0.5;  // one repeat of the map in u, with the viewer's scale of 2
    const double uRange = std::max(repeat, std::round(2 * kPi * radius * d / repeat) * repeat);
    std::vector<uint32_t> made(mesh->vertices.size() * 2, kNoEntry);
    for (size_t t = 0; t < mesh->faces.size() / 6; ++t) {
        double u[3], v[3];
        bool pole[3];
        for (int k = 0; k < 3; ++k) {
            const MeshVertex& m = cornerVertex(*mesh, t, k);
            const double r = std::sqrt(m.x * m.x + m.y * m.y + m.z * m.z);
            pole[k] = std::hypot(m.x, m.z) <= 1e-6 * radius;
            u[k] = (std::atan2(m.x, m.z) / (2 * kPi) + 0.5) * uRange;
            v[k] = sphere ? (r > 0 ? std::acos(std::clamp(m.y / r, -1.0, 1.0)) * radius * d : 0) : m.y * d;
        }
        double lo = INFINITY, hi = -INFINITY;
        for (int k = 0; k < 3; ++k)
            if (!pole[k]) lo = std::min(lo, u[k]), hi = std::max(hi, u[k]);
        const bool acrossSeam = hi - lo > uRange / 2;
        double mean = 0;
        int counted = 0;
        for (int k = 0; k < 3; ++k) {
            if (pole[k]) continue;
            if (acrossSeam && u[k] < uRange / 2) u[k] += uRange;
            mean += u[k], ++counted;
        }
        for (int k = 0; k < 3; ++k) {
            const uint32_t vertex = mesh->faces[t * 6 + k];
            const TexCoord tc = {static_cast<float>(pole[k] ? (counted ? mean / counted : 0) : u[k]),
                                 static_cast<float>(v[k])};
            if (pole[k]) {  // a pole's u depends on the face
                mesh->faces[t * 6 + 3 + k] = static_cast<uint32_t>(mesh->texCoords.size());
                mesh->texCoords.push_back(tc);
                continue;
            }
            uint32_t& uv = made[size_t(vertex) * 2 + (acrossSeam ? 1 : 0)];
            if (uv == kNoEntry) {
                uv = static_cast<uint32_t>(mesh->texCoords.size());
                mesh->texCoords.push_back(tc);
            }
            mesh->faces[t * 6 + 3 + k] = uv;
        }
    }
}

bool hasFiniteUvs(const SceneMesh& scene) {
    if (scene.uvs.empty()) return false;
    for (float x : scene.uvs)
        if (!std::isfinite(x)) return false;
    return true;
}

void keptUvs(const Surface& s, const SceneMesh& scene, FurMesh* mesh) {
    const std::vector<uint32_t> numbers = fileUvNumbers(scene, s, &mesh->texCoords);
    for (size_t i = 0; i < numbers.size(); ++i) mesh->faces[i / 3 * 6 + 3 + i % 3] = numbers[i];
}

// Texels per unit area of one face, with the face's area (0 for a face
// that counts for nothing).
struct FaceDensity {
    double density;
    double area;
};

// The diagonal of the box of the mesh's vertices.
double meshDiagonal(const FurMesh& mesh) {
    if (mesh.vertices.empty()) return 0;
    Vec3 lo = vertexPosition(mesh.vertices[0]), hi = lo;
    for (const MeshVertex& m : mesh.vertices) {
        lo = {std::min(lo.x, double(m.x)), std::min(lo.y, double(m.y)), std::min(lo.z, double(m.z))};
        hi = {std::max(hi.x, double(m.x)), std::max(hi.y, double(m.y)), std::max(hi.z, double(m.z))};
    }
    return length(hi - lo);
}

FaceDensity faceDensity(const FurMesh& mesh, size_t t, double diagonal) {
    const MeshVertex &a = cornerVertex(mesh, t, 0), &b = cornerVertex(mesh, t, 1), &c = cornerVertex(mesh, t, 2);
    const double area = length(cross(edgeVector(a, b), edgeVector(a, c)));
    const TexCoord &ta = mesh.texCoords[mesh.faces[t * 6 + 3]], &tb = mesh.texCoords[mesh.faces[t * 6 + 4]],
                   &tc = mesh.texCoords[mesh.faces[t * 6 + 5]];
    const double uvArea =
        std::fabs((double(tb.u) - ta.u) * (double(tc.v) - ta.v) - (double(tc.u) - ta.u) * (double(tb.v) - ta.v));
    const double density = uvArea * kTexelsPerUv * kTexelsPerUv / area;
    if (hasNoArea(vertexPosition(a), vertexPosition(b), vertexPosition(c), diagonal) || !std::isfinite(density))
        return {0, 0};
    return {density, area};
}

// Bins of the density histogram, evenly spaced in its logarithm: between
// the least and the largest density of a model, each bin spans a ratio of
// at most (largest / least)^(1/4096), under 0.4% for a millionfold range.
constexpr int kDensityBins = 4096;
}  // namespace

DensityReport densityReport(const FurMesh& mesh) {
    const size_t n = mesh.faces.size() / 6;
    const double diagonal = meshDiagonal(mesh);
    // Percentiles of the surface, not of the face count, so that many small
    // faces in one place do not outweigh the rest; read off a histogram of
    // the densities weighted by area. Faces with no texel area at all (all
    // their uvs on a line or a point) have density 0. The faces' densities,
    // the least and largest of them and their bins are found side by side
    // (the arrays left unset where they are made, so that the slices touch
    // their pages first); the areas are added up in face order, so that the
    // sums do not depend on how the faces were shared out.
    struct Range {
        double lo, hi;
    };
    std::unique_ptr<FaceDensity[]> faces(new FaceDensity[n]);
    const Range range = reduceSlices(
        n,
        [&](size_t from, size_t to) {
            Range part = {INFINITY, 0};
            for (size_t t = from; t < to; ++t) {
                const FaceDensity f = faces[t] = faceDensity(mesh, t, diagonal);
                if (f.density > 0) part.lo = std::min(part.lo, f.density), part.hi = std::max(part.hi, f.density);
            }
            return part;
        },
        [](Range a, Range b) { return Range{std::min(a.lo, b.lo), std::max(a.hi, b.hi)}; });
    const double lo = range.lo, hi = range.hi;
    const double span = hi > 0 ? std::log(hi / lo) : 0;
    std::unique_ptr<int[]> binOf(new int[n]);
    forEachSlice(n, [&](size_t from, size_t to) {
        for (size_t t = from; t < to; ++t) {
            const FaceDensity& f = faces[t];
            if (!(f.density > 0)) {
                binOf[t] = -1;
                continue;
            }
            const int b = span > 0 ? static_cast<int>(std::log(f.density / lo) / span * kDensityBins) : 0;
            binOf[t] = std::min(kDensityBins - 1, b);
        }
    });
    // The total is added up beside the bins (on a thread of its own for a
    // large surface).
    double total = 0, none = 0;
    std::vector<double> bins(kDensityBins, 0.0);
    auto addTotal = [&] {
        for (size_t t = 0; t < n; ++t) total += faces[t].area;
    };
    auto addBins = [&] {
        for (size_t t = 0; t < n; ++t)
            if (binOf[t] >= 0) bins[binOf[t]] += faces[t].area;
            else none += faces[t].area;
    };
    if (n >= kSliceMinimum) {
        runBoth(addTotal, addBins);
    } else {
        addTotal();
        addBins();
    }
    DensityReport r;
    if (!(total > 0)) return r;
    auto percentile = [&](double fraction) {
        double below = none;
        if (below >= fraction * total) return 0.0;
        int b = 0;
        for (; b < kDensityBins - 1; ++b) {
            below += bins[b];
            if (below >= fraction * total) break;
        }
        return lo * std::exp(span * (b + 0.5) / kDensityBins);
    };
    r.median = percentile(0.5);
    const double low = percentile(0.05);
    r.evenness = low > 0 ? percentile(0.95) / low : INFINITY;
    return r;
}

bool buildFurMesh(const Surface& s, const SceneMesh& scene, UvMode mode, bool keepNormals, FurMesh* mesh,
                  std::string* error, const FacesAtVertex* facesAt) {
    *mesh = FurMesh();
    FacesAtVertex own;
    if (facesAt == nullptr) own = facesAtVertices(s.positions.size() / 3, s.corners);
    const FacesAtVertex& at = facesAt != nullptr ? *facesAt : own;
    buildVertices(s, at, scene, keepNormals, mesh);
    const bool fileUvs = hasFiniteUvs(scene);
    if (mode == UvMode::Keep && !fileUvs) {
        *error = scene.uvs.empty() ? "has no texture coordinates to keep (try --uv box)"
                                   : "has texture coordinates that are not finite numbers (try --uv box)";
        return false;
    }
    // Auto lays the coat on the body, unless the surface is so large for
    // one map (or so broken up) that the strands would come out coarser
    // than at an eighth of the sample's density: then it boxes.
    if (mode == UvMode::Auto || mode == UvMode::Atlas) {
        std::string why;
        if (atlasUvs(s, at, mesh, &why)) {
            mesh->density = densityReport(*mesh);
            if (mode == UvMode::Atlas || mesh->density.median >= kTorusTexelDensity / 8) {
                mesh->uvMode = UvMode::Atlas;
                return true;
            }
            mesh->atlasTooCoarse = true;
        } else if (mode == UvMode::Atlas) {
            *error = why;
            return false;
        } else {
            mesh->atlasTooBroken = true;
        }
        mesh->texCoords.clear();
        mesh->faceCharts.clear();
        mesh->chartCount = 0;
    }
    if (mode == UvMode::Auto) mode = UvMode::Box;
    mesh->uvMode = mode;
    if (mode == UvMode::Keep) keptUvs(s, scene, mesh);
    if (mode == UvMode::Box) boxUvs(mesh);
    if (mode == UvMode::Sphere || mode == UvMode::Cylinder) roundUvs(mesh, mode == UvMode::Sphere);
    mesh->density = densityReport(*mesh);
    return true;
}
