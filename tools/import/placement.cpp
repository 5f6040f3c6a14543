// Placing the model in the viewer's start view: its up turned to +Y, a
// quarter turn about the vertical when the view would see its narrow side,
// centred and scaled to the sample's size; and, once its texture
// coordinates are made, leaned towards the view as the sample is.
#include "placement.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "bounds.h"
#include "fur_mesh.h"
#include "geometry.h"
#include "parallel.h"
#include "rotation.h"
#include "sample_facts.h"
#include "surface.h"

namespace {
// The quarter or half turn that brings the up axis to +Y. From +Z (the
// up of CAD tools, whose models face -Y) the front comes to face the view.
Rotation upRotation(UpAxis up) {
    switch (up) {
        case UpAxis::PlusX: return {0, -1, 0, 1, 0, 0, 0, 0, 1};
        case UpAxis::MinusX: return {0, 1, 0, -1, 0, 0, 0, 0, 1};
        case UpAxis::PlusZ: return {1, 0, 0, 0, 0, 1, 0, -1, 0};
        case UpAxis::MinusZ: return {1, 0, 0, 0, 0, -1, 0, 1, 0};
        case UpAxis::MinusY: return {1, 0, 0, 0, -1, 0, 0, 0, -1};
        case UpAxis::PlusY: break;
    }
    return kNoRotation;
}

// A quarter turn about the vertical: -X comes to face the view.
const Rotation kQuarterAboutVertical = {0, 0, 1, 0, 1, 0, -1, 0, 0};

// A turn about X by degrees: the top (+Y) leans towards the view (+Z).
Rotation leanRotation(double degrees) { return rotationAboutX(degrees); }

// Turns the x, y, z triples of values by r, side by side.
void rotateAll(const Rotation& r, std::vector<float>* values) {
    if (r == kNoRotation) return;
    float* v = values->data();
    forEachSlice(values->size() / 3, [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            const Vec3 p = rotated(r, {v[i * 3], v[i * 3 + 1], v[i * 3 + 2]});
            v[i * 3] = static_cast<float>(p.x), v[i * 3 + 1] = static_cast<float>(p.y);
            v[i * 3 + 2] = static_cast<float>(p.z);
        }
    });
}

// Whether the start view, looking along -Z at the upright model whose box
// has these extents, sees less than two thirds of its broader upright side
// (the one along X or the one along Z).
bool seesNarrowSide(const double extent[3]) { return extent[2] > 1.5 * extent[0]; }
}  // namespace

PlacementResult placeModel(SceneMesh* scene, const Placement& placement) {
    double lo[3], hi[3];
    indexedBounds(scene->positions, scene->triangles, lo, hi);
    Rotation upright = upRotation(placement.up);
    // The extents once upright: the turn only permutes the axes.
    double extent[3];
    for (int a = 0; a < 3; ++a)
        extent[a] = std::fabs(upright[a * 3] * (hi[0] - lo[0]) + upright[a * 3 + 1] * (hi[1] - lo[1]) +
                              upright[a * 3 + 2] * (hi[2] - lo[2]));
    const Turn turn = placement.turn && seesNarrowSide(extent) ? Turn::AboutVertical : Turn::None;
    if (turn == Turn::AboutVertical) upright = matrixProduct<3>(kQuarterAboutVertical, upright);
    rotateAll(upright, &scene->positions);
    rotateAll(upright, &scene->normals);
    // The box and sphere are those of the model as it will stand, leaned:
    // the view turns about the box centre of what is written.
    const double lean = placement.turn ? kStartLeanDegrees : 0;
    const Rotation leaned = leanRotation(lean);
    boundsOf(
        scene->triangles.size(),
        [&](size_t i, int a) {
            const float* p = &scene->positions[size_t(scene->triangles[i]) * 3];
            return leaned[a * 3] * p[0] + leaned[a * 3 + 1] * p[1] + leaned[a * 3 + 2] * p[2];
        },
        lo, hi);
    // The leaned box centre, taken back to the upright model (the lean's
    // inverse is its transpose).
    const Vec3 mid = {(lo[0] + hi[0]) * 0.5, (lo[1] + hi[1]) * 0.5, (lo[2] + hi[2]) * 0.5};
    const Vec3 c = rotated(inverseRotation(leaned), mid);
    const double centre[3] = {c.x, c.y, c.z};
    const double radius2 = reduceSlices(
        scene->triangles.size(),
        [&](size_t from, size_t to) {
            double r2 = 0;
            for (size_t i = from; i < to; ++i) {
                const float* p = &scene->positions[size_t(scene->triangles[i]) * 3];
                double d2 = 0;
                for (int a = 0; a < 3; ++a) {
                    const double d = p[a] - centre[a];
                    d2 += d * d;
                }
                r2 = std::max(r2, d2);
            }
            return r2;
        },
        [](double a, double b) { return std::max(a, b); });
    const double radius = std::sqrt(radius2);
    double scale = 1;
    if (placement.fit) {
        scale = placement.scale > 0 ? placement.scale : kFitRadius / radius;
        float* positions = scene->positions.data();
        forEachSlice(scene->positions.size() / 3, [&](size_t from, size_t to) {
            for (size_t i = from * 3; i < to * 3; ++i)
                positions[i] = static_cast<float>((positions[i] - centre[i % 3]) * scale);
        });
    }
    return {scale, radius * scale, turn, lean};
}

void leanTowardsView(FurMesh* mesh, double degrees) {
    if (degrees == 0) return;
    const Rotation r = leanRotation(degrees);
    const Vec3 up = rotated(r, {mesh->up[0], mesh->up[1], mesh->up[2]});
    mesh->up[0] = up.x, mesh->up[1] = up.y, mesh->up[2] = up.z;
    forEachSlice(mesh->vertices.size(), [&](size_t from, size_t to) {
        for (size_t i = from; i < to; ++i) {
            MeshVertex& m = mesh->vertices[i];
            const Vec3 p = rotated(r, {m.x, m.y, m.z}), n = rotated(r, {m.nx, m.ny, m.nz});
            m.x = static_cast<float>(p.x), m.y = static_cast<float>(p.y), m.z = static_cast<float>(p.z);
            float normal[3] = {static_cast<float>(n.x), static_cast<float>(n.y), static_cast<float>(n.z)};
            settleNormal(normal);
            m.nx = normal[0], m.ny = normal[1], m.nz = normal[2];
        }
    });
}
