// How thick a body is at points of its surface: a shape-diameter estimate,
// rays from the point into the body in a cone round the inward normal,
// each as long as the way to the surface's far side, and the median of
// their lengths. A tree of boxes over the triangles lets each ray test only
// the few it may meet. Plain arrays in, plain numbers out; the caller owns
// the mesh, the tree owns copies of what it needs.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

// The triangles of a surface in boxes within boxes.
struct RayTree {
    struct Node {
        float low[3], high[3];
        uint32_t first, count;  // a leaf: triangles [first, first + count) of order; else count 0, children first and first + 1
    };
    std::vector<Node> nodes;
    std::vector<uint32_t> order;   // triangle numbers, grouped by leaf
    std::vector<float> corners;    // the nine coordinates of each triangle
};

// The tree of the triangles (three vertex numbers from 0 each) of
// positions (x, y, z per vertex).
RayTree buildRayTree(const std::vector<float>& positions, const std::vector<uint32_t>& triangles);

// The body's thickness at point (its unit outward normal normal), in model
// units: the median way through the body of the rays that meet its far
// side; infinite where fewer than a third of them do (an open sheet, a
// point at a hole's edge).
double bodyThickness(const RayTree& tree, const double point[3], const double normal[3]);

// The thickness at each vertex (x, y, z then nx, ny, nz per vertex, every
// `stride` floats) of the surface the tree was built from (triangles its
// three vertex numbers each), on several threads. At most `most` vertices
// spread over the surface are measured; each other one takes the value of
// the measured vertex nearest to it along the surface's edges, so a large
// mesh costs no more than one of `most` vertices.
constexpr size_t kMostThicknessPoints = 20000;
std::vector<float> vertexThickness(const RayTree& tree, const float* vertices, size_t count, size_t stride,
                                   const std::vector<uint32_t>& triangles, size_t most = kMostThicknessPoints);
