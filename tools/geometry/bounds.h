// The bounding box of many points, worked out in slices side by side
// (parallel.h). Header only, for the import's placement and weld.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "parallel.h"

// Smallest and largest of coordinate(i, axis) over i in [0, count), worked
// out in slices side by side.
template <typename Coordinate>
void boundsOf(size_t count, Coordinate coordinate, double lo[3], double hi[3]) {
    struct Box {
        double lo[3], hi[3];
    };
    const Box box = reduceSlices(
        count,
        [&](size_t from, size_t to) {
            Box part = {{INFINITY, INFINITY, INFINITY}, {-INFINITY, -INFINITY, -INFINITY}};
            for (size_t i = from; i < to; ++i)
                for (int a = 0; a < 3; ++a) {
                    const double x = coordinate(i, a);
                    part.lo[a] = std::min(part.lo[a], x);
                    part.hi[a] = std::max(part.hi[a], x);
                }
            return part;
        },
        [](Box a, const Box& b) {
            for (int k = 0; k < 3; ++k) a.lo[k] = std::min(a.lo[k], b.lo[k]), a.hi[k] = std::max(a.hi[k], b.hi[k]);
            return a;
        });
    for (int a = 0; a < 3; ++a) lo[a] = box.lo[a], hi[a] = box.hi[a];
}

// Smallest and largest coordinates over the points that indices name
// (positions holds x, y, z per point), each named point as often as named.
inline void indexedBounds(const std::vector<float>& positions, const std::vector<uint32_t>& indices, double lo[3],
                          double hi[3]) {
    boundsOf(
        indices.size(), [&](size_t i, int a) { return double(positions[size_t(indices[i]) * 3 + a]); }, lo, hi);
}
