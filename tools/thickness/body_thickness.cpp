// The tree of boxes over a surface's triangles, and rays through the body.
#include "body_thickness.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "geometry.h"
#include "parallel.h"

namespace {
// Triangles a leaf holds at most, and the rays cast from each point: in a
// cone of this half-angle (degrees) round the inward normal.
constexpr uint32_t kLeafTriangles = 4;
constexpr int kRayCount = 16;
constexpr double kConeDegrees = 60.0;

struct Box {
    double low[3], high[3];
};

Box emptyBox() {
    const double big = std::numeric_limits<double>::infinity();
    return {{big, big, big}, {-big, -big, -big}};
}

void grow(Box& box, const double p[3]) {
    for (int a = 0; a < 3; ++a) box.low[a] = std::min(box.low[a], p[a]), box.high[a] = std::max(box.high[a], p[a]);
}

// Splits order[first, first + count) at the median of the triangles'
// centres along their box's longest side, and so on down to leaves.
void buildNode(RayTree& tree, const std::vector<double>& centres, uint32_t node, uint32_t first, uint32_t count) {
    Box box = emptyBox(), middle = emptyBox();
    for (uint32_t i = first; i < first + count; ++i) {
        const uint32_t t = tree.order[i];
        for (int c = 0; c < 3; ++c) {
            const double p[3] = {tree.corners[t * 9 + c * 3], tree.corners[t * 9 + c * 3 + 1], tree.corners[t * 9 + c * 3 + 2]};
            grow(box, p);
        }
        grow(middle, &centres[size_t(t) * 3]);
    }
    RayTree::Node& n = tree.nodes[node];
    for (int a = 0; a < 3; ++a)
        n.low[a] = static_cast<float>(box.low[a]) - 1e-4f, n.high[a] = static_cast<float>(box.high[a]) + 1e-4f;
    if (count <= kLeafTriangles) {
        n.first = first, n.count = count;
        return;
    }
    int axis = 0;
    for (int a = 1; a < 3; ++a)
        if (middle.high[a] - middle.low[a] > middle.high[axis] - middle.low[axis]) axis = a;
    const uint32_t half = count / 2;
    std::nth_element(tree.order.begin() + first, tree.order.begin() + first + half, tree.order.begin() + first + count,
                     [&](uint32_t a, uint32_t b) { return centres[size_t(a) * 3 + axis] < centres[size_t(b) * 3 + axis]; });
    const uint32_t children = static_cast<uint32_t>(tree.nodes.size());
    tree.nodes.resize(tree.nodes.size() + 2);
    tree.nodes[node].first = children, tree.nodes[node].count = 0;
    buildNode(tree, centres, children, first, half);
    buildNode(tree, centres, children + 1, first + half, count - half);
}

// Where the ray from o along d (its inverse inv) enters the box, or
// infinity when it misses it or enters beyond nearest.
double boxEntry(const RayTree::Node& n, const Vec3& o, const Vec3& inv, double nearest) {
    double t0 = 0, t1 = nearest;
    const double oo[3] = {o.x, o.y, o.z}, ii[3] = {inv.x, inv.y, inv.z};
    for (int a = 0; a < 3; ++a) {
        double ta = (n.low[a] - oo[a]) * ii[a], tb = (n.high[a] - oo[a]) * ii[a];
        if (ta > tb) std::swap(ta, tb);
        t0 = std::max(t0, ta), t1 = std::min(t1, tb);
        if (t0 > t1) return std::numeric_limits<double>::infinity();
    }
    return t0;
}

// The distance along the ray to the nearest triangle it meets from its
// back (the inside of the far wall), beyond skip; infinite when the
// nearest it meets faces it, or it meets none.
double farWall(const RayTree& tree, Vec3 o, Vec3 d, double skip) {
    const Vec3 inv = {1.0 / d.x, 1.0 / d.y, 1.0 / d.z};
    double nearest = std::numeric_limits<double>::infinity();
    bool fromBack = false;
    uint32_t stack[64];
    int top = 0;
    stack[top++] = 0;
    while (top > 0) {
        const RayTree::Node& n = tree.nodes[stack[--top]];
        if (boxEntry(n, o, inv, nearest) == std::numeric_limits<double>::infinity()) continue;
        if (n.count == 0) {
            if (top + 2 <= 64) stack[top++] = n.first, stack[top++] = n.first + 1;
            continue;
        }
        for (uint32_t i = n.first; i < n.first + n.count; ++i) {
            const float* c = &tree.corners[size_t(tree.order[i]) * 9];
            const Vec3 a = vec3At(c), e1 = vec3At(c + 3) - a, e2 = vec3At(c + 6) - a;
            const Vec3 p = cross(d, e2);
            const double det = dot(e1, p);
            if (std::fabs(det) < 1e-18) continue;
            const Vec3 s = o - a;
            const double u = dot(s, p) / det;
            if (u < 0 || u > 1) continue;
            const Vec3 q = cross(s, e1);
            const double v = dot(d, q) / det;
            if (v < 0 || u + v > 1) continue;
            const double t = dot(e2, q) / det;
            if (t > skip && t < nearest) nearest = t, fromBack = dot(cross(e1, e2), d) > 0;
        }
    }
    return fromBack ? nearest : std::numeric_limits<double>::infinity();
}
}  // namespace

RayTree buildRayTree(const std::vector<float>& positions, const std::vector<uint32_t>& triangles) {
    RayTree tree;
    const size_t count = triangles.size() / 3;
    tree.corners.resize(count * 9);
    tree.order.resize(count);
    std::vector<double> centres(count * 3);
    for (size_t t = 0; t < count; ++t) {
        tree.order[t] = static_cast<uint32_t>(t);
        for (int c = 0; c < 3; ++c)
            for (int a = 0; a < 3; ++a) {
                const float value = positions[size_t(triangles[t * 3 + c]) * 3 + a];
                tree.corners[t * 9 + c * 3 + a] = value;
                centres[t * 3 + a] += value / 3.0;
            }
    }
    if (count == 0) return tree;
    tree.nodes.reserve(2 * count / kLeafTriangles + 2);
    tree.nodes.resize(1);
    buildNode(tree, centres, 0, 0, static_cast<uint32_t>(count));
    return tree;
}

double bodyThickness(const RayTree& tree, const double point[3], const double normal[3]) {
    const double infinite = std::numeric_limits<double>::infinity();
    if (tree.nodes.empty()) return infinite;
    const Vec3 in = vec3At(normal) * -1.0;
    // Two directions across the inward one, for the cone's rays.
    const Vec3 side = std::fabs(in.x) < 0.9 ? Vec3{1, 0, 0} : Vec3{0, 1, 0};
    Vec3 across = cross(in, side);
    across = across * (1.0 / length(across));
    const Vec3 other = cross(in, across);
    const RayTree::Node& root = tree.nodes[0];
    const double size = std::max({root.high[0] - root.low[0], root.high[1] - root.low[1], root.high[2] - root.low[2]});
    const double skip = 1e-5 * size;
    const Vec3 o = vec3At(point);
    double lengths[kRayCount];
    int met = 0;
    const double cosCone = std::cos(kConeDegrees * kPi / 180.0), golden = kPi * (3.0 - std::sqrt(5.0));
    for (int r = 0; r < kRayCount; ++r) {
        // Evenly over the cone's cap: heights evenly in cos, turns by the golden angle.
        const double c = 1.0 - (1.0 - cosCone) * (r + 0.5) / kRayCount, s = std::sqrt(std::max(0.0, 1.0 - c * c));
        const Vec3 d = in * c + across * (s * std::cos(r * golden)) + other * (s * std::sin(r * golden));
        const double t = farWall(tree, o, d, skip);
        if (t < infinite) lengths[met++] = t * c;
    }
    if (met * 3 < kRayCount) return infinite;
    std::nth_element(lengths, lengths + met / 2, lengths + met);
    return lengths[met / 2];
}

std::vector<float> vertexThickness(const RayTree& tree, const float* vertices, size_t count, size_t stride,
                                   const std::vector<uint32_t>& triangles, size_t most) {
    // Every step-th vertex is measured.
    const size_t step = std::max<size_t>(1, (count + most - 1) / std::max<size_t>(1, most));
    const size_t measured = (count + step - 1) / step;
    std::vector<float> thickness(count, std::numeric_limits<float>::quiet_NaN());
    runSlices(measured, threadsFor(measured / 256), [&](size_t, size_t from, size_t to) {
        for (size_t m = from; m < to; ++m) {
            const float* p = vertices + m * step * stride;
            const double point[3] = {p[0], p[1], p[2]}, normal[3] = {p[3], p[4], p[5]};
            thickness[m * step] = static_cast<float>(bodyThickness(tree, point, normal));
        }
    });
    if (step == 1) return thickness;
    // The others, from the measured ones outwards along the edges.
    std::vector<std::vector<uint32_t>> around(count);
    for (size_t t = 0; t + 2 < triangles.size(); t += 3)
        for (int k = 0; k < 3; ++k) {
            const uint32_t a = triangles[t + k], b = triangles[t + (k + 1) % 3];
            if (a < count && b < count) around[a].push_back(b), around[b].push_back(a);
        }
    std::vector<uint32_t> queue;
    for (size_t v = 0; v < count; v += step) queue.push_back(static_cast<uint32_t>(v));
    for (size_t head = 0; head < queue.size(); ++head)
        for (const uint32_t next : around[queue[head]])
            if (std::isnan(thickness[next])) thickness[next] = thickness[queue[head]], queue.push_back(next);
    // A piece with no measured vertex of its own: no limit.
    for (float& t : thickness)
        if (std::isnan(t)) t = std::numeric_limits<float>::infinity();
    return thickness;
}
