// The sample torus built from its shape, and its mesh text and OBJ forms.
#include "torus.h"

#include <charconv>
#include <cmath>
#include <cstdint>
#include <initializer_list>

#include "mesh_writer.h"
#include "sample_facts.h"

// The default torus: its radii and uv ranges are the sample's facts
// (sample_facts.h, which says how they suit the start view).
//
// Seen at the tilt below, the slanted faces shrink on screen: over the faces
// turned to the eye the median is about 2.1 texels per pixel.
//
// Segments: 96 around the ring and 48 around the tube keep the silhouette's
// chord error below 0.15 pixel (180 px x (1 - cos(pi / 96)) = 0.10 and
// 59 px x (1 - cos(pi / 48)) = 0.13) and the per-vertex lighting smooth:
// 9216 triangles.
//
// The tilt of 60 degrees about X (the ring's axis leaned 30 degrees from
// upright towards the eye) shows the hole and the top of the tube at the
// start view, which looks down -Z at the unrotated file geometry.
TorusShape defaultTorusShape() {
    return TorusShape{kTorusMajorRadius, kTorusMinorRadius, -(90.0 - kStartLeanDegrees), 96, 48, kTorusURange,
                      kTorusVRange};
}

TorusShape torusShapeForTriangles(long triangles) {
    TorusShape shape = defaultTorusShape();
    // 2 x (2m) x m = triangles, so m = sqrt(triangles / 4).
    long minor = std::lround(std::sqrt(static_cast<double>(triangles > 0 ? triangles : 0) / 4.0));
    if (minor < 3) minor = 3;
    if (minor > 10000) minor = 10000;  // 200 million triangles; counts stay 32-bit
    shape.minorSegments = static_cast<int>(minor);
    shape.majorSegments = static_cast<int>(2 * minor);
    return shape;
}

TorusMesh buildTorus(const TorusShape& shape) {
    const int major = shape.majorSegments;
    const int minor = shape.minorSegments;
    const double twoPi = 2.0 * kPi;
    const double tilt = shape.tiltDegrees * kPi / 180.0;
    const double ct = std::cos(tilt), st = std::sin(tilt);
    TorusMesh mesh;
    mesh.vertices.reserve(static_cast<size_t>(major) * minor);
    for (int i = 0; i < major; ++i) {
        double theta = twoPi * i / major;
        for (int j = 0; j < minor; ++j) {
            double phi = twoPi * j / minor;
            // Ring in the XY plane, axis along Z, then tilted about X.
            double nx = std::cos(phi) * std::cos(theta);
            double ny = std::cos(phi) * std::sin(theta);
            double nz = std::sin(phi);
            double ring = shape.majorRadius + shape.minorRadius * std::cos(phi);
            double x = ring * std::cos(theta);
            double y = ring * std::sin(theta);
            double z = shape.minorRadius * nz;
            mesh.vertices.push_back({x, y * ct - z * st, y * st + z * ct,
                                     nx, ny * ct - nz * st, ny * st + nz * ct});
        }
    }
    // The seams get their own coordinates: u = uRange at i = major and
    // v = vRange at j = minor, while the vertices there are shared.
    mesh.uvs.reserve(static_cast<size_t>(major + 1) * (minor + 1));
    for (int i = 0; i <= major; ++i)
        for (int j = 0; j <= minor; ++j)
            mesh.uvs.push_back({shape.uRange * i / major, shape.vRange * j / minor});
    mesh.faces.reserve(static_cast<size_t>(major) * minor * 2);
    for (int i = 0; i < major; ++i) {
        for (int j = 0; j < minor; ++j) {
            int inext = (i + 1) % major, jnext = (j + 1) % minor;
            int a = i * minor + j, b = inext * minor + j;
            int c = inext * minor + jnext, d = i * minor + jnext;
            int ta = i * (minor + 1) + j, tb = (i + 1) * (minor + 1) + j;
            int tc = tb + 1, td = ta + 1;
            // Theta then phi turns counter-clockwise seen from outside.
            mesh.faces.push_back({{a, b, c}, {ta, tb, tc}});
            mesh.faces.push_back({{a, c, d}, {ta, tc, td}});
        }
    }
    return mesh;
}

std::string meshText(const TorusMesh& mesh, const char* name) {
    const auto face = [&mesh](size_t i, uint64_t numbers[6]) {
        const TorusFace& f = mesh.faces[i];
        for (int k = 0; k < 3; ++k) numbers[k] = uint64_t(f.vertex[k]), numbers[3 + k] = uint64_t(f.uv[k]);
    };
    return meshText(meshElementsOf(mesh.vertices, mesh.uvs, mesh.faces.size(), face, MeshDigits::sixDecimals), name);
}

// Numbers onto the end of the OBJ text: coordinates in the mesh text's six
// decimals, indices after a separator.
static void putReal(std::string& out, double value) {
    char digits[kLongestReal];
    out.append(digits, putReal(digits, value, MeshDigits::sixDecimals));
}

static void putInt(std::string& out, char separator, long value) {
    char digits[32];
    auto result = std::to_chars(digits, digits + sizeof digits, value);
    out += separator;
    out.append(digits, result.ptr);
}

// One OBJ line of a keyword and coordinates.
static void putRealsLine(std::string& out, const char* keyword, std::initializer_list<double> values) {
    out += keyword;
    for (double value : values) putReal(out, value);
    out += '\n';
}

std::string objText(const TorusMesh& mesh) {
    std::string out = "# torus\no torus\n";
    for (const TorusVertex& v : mesh.vertices) putRealsLine(out, "v", {v.x, v.y, v.z});
    for (const TorusUv& t : mesh.uvs) putRealsLine(out, "vt", {t.u, t.v});
    for (const TorusVertex& v : mesh.vertices) putRealsLine(out, "vn", {v.nx, v.ny, v.nz});
    // Normals are indexed like the vertices they belong to.
    for (const TorusFace& f : mesh.faces) {
        out += 'f';
        for (int k = 0; k < 3; ++k) {
            putInt(out, ' ', f.vertex[k] + 1L);
            putInt(out, '/', f.uv[k] + 1L);
            putInt(out, '/', f.vertex[k] + 1L);
        }
        out += '\n';
    }
    return out;
}
