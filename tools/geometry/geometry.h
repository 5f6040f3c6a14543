// The tools' small geometry on positions in double precision: pi, a
// three-component vector with its sums, differences, scaling, cross and dot
// products and length, the product of two square matrices, and what counts
// as a triangle without area. Header
// only, for the import, the check, the fur and the samples alike.
#pragma once

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

constexpr double kPi = 3.14159265358979323846;

struct Vec3 {
    double x, y, z;
};
inline Vec3 operator+(Vec3 a, Vec3 b) { return {a.x + b.x, a.y + b.y, a.z + b.z}; }
inline Vec3 operator-(Vec3 a, Vec3 b) { return {a.x - b.x, a.y - b.y, a.z - b.z}; }
inline Vec3 operator*(Vec3 a, double s) { return {a.x * s, a.y * s, a.z * s}; }
inline Vec3 cross(Vec3 a, Vec3 b) { return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x}; }
inline double dot(Vec3 a, Vec3 b) { return a.x * b.x + a.y * b.y + a.z * b.z; }
inline double length(Vec3 a) { return std::sqrt(dot(a, a)); }
// The three numbers at p (a position or normal stored as x, y, z).
template <class T>
inline Vec3 vec3At(const T* p) { return {double(p[0]), double(p[1]), double(p[2])}; }
// The product a b of two n x n matrices stored row after row.
template <size_t n>
inline std::array<double, n * n> matrixProduct(const std::array<double, n * n>& a, const std::array<double, n * n>& b) {
    std::array<double, n * n> r{};
    for (size_t i = 0; i < n; ++i)
        for (size_t j = 0; j < n; ++j)
            for (size_t k = 0; k < n; ++k) r[i * n + j] += a[i * n + k] * b[k * n + j];
    return r;
}
// The position of vertex v of positions (x, y, z per vertex).
inline Vec3 pointAt(const std::vector<float>& positions, uint32_t v) { return vec3At(&positions[size_t(v) * 3]); }

// Whether the triangle a, b, c of a mesh whose bounding box has this
// diagonal has no area: twice its area (the length of the cross product of
// two of its edges) is at most 1e-14 of the diagonal squared, so what area
// it has is rounding and its normal is noise. Two corners at one point, or
// all three on a line, have none. The import leaves such faces out and the
// check reports them.
inline bool hasNoArea(Vec3 a, Vec3 b, Vec3 c, double diagonal) {
    return !(length(cross(b - a, c - a)) > 1e-14 * diagonal * diagonal);
}
