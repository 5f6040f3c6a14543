// Turns of positions in double precision: a rotation as a row-major 3 x 3
// matrix, the turn about the X axis by an angle, a vector turned and a
// turn's inverse. Header only; plain values the caller owns.
#pragma once

#include <array>
#include <cmath>

#include "geometry.h"

// A turn, row-major: (x, y, z) goes to rows times (x, y, z).
using Rotation = std::array<double, 9>;

constexpr Rotation kNoRotation = {1, 0, 0, 0, 1, 0, 0, 0, 1};

// A turn about X by degrees: +Y turns towards +Z.
inline Rotation rotationAboutX(double degrees) {
    const double a = degrees * kPi / 180.0, c = std::cos(a), s = std::sin(a);
    return {1, 0, 0, 0, c, -s, 0, s, c};
}

inline Vec3 rotated(const Rotation& r, Vec3 v) {
    return {r[0] * v.x + r[1] * v.y + r[2] * v.z, r[3] * v.x + r[4] * v.y + r[5] * v.z,
            r[6] * v.x + r[7] * v.y + r[8] * v.z};
}

// The inverse of a turn, which is its transpose.
inline Rotation inverseRotation(const Rotation& r) { return {r[0], r[3], r[6], r[1], r[4], r[7], r[2], r[5], r[8]}; }
