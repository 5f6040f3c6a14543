// How big the mesh shows at the start view, and whether it fits the
// window and reads as fur at that size: the bounding sphere, its size on
// screen as the view turns, and the extent of the unturned mesh.
#include "start_view.h"

#include "finding_words.h"
#include "geometry.h"
#include "sample_facts.h"
#include "viewer_facts.h"

#include <algorithm>
#include <cmath>
#include <string>

namespace {

// Below this bounding-sphere radius the outermost shell is more than a
// tenth of the radius out, and the shells read as a thick halo, not as fur.
constexpr double kSmallestFurRadius = 25.0;

// At the start view the mesh's centre sits this far in front of the eye,
// and half the field of view spans from the middle of the window to its
// top edge.
constexpr double kStartEyeDistance = kEyeDistance - kStartZoom;
constexpr double kHalfFieldOfView = kFieldOfView * kPi / 360.0;

// Largest distance of a vertex from the centre: the sphere the view turns
// the mesh within.
double boundingRadius(const Mesh& mesh) {
    double radius = 0.0;
    for (int32_t i = 0; i < mesh.vertexCount; ++i)
        radius = std::max(radius, length(vec3At(&mesh.vertices[i].x) - vec3At(mesh.centre)));
    return radius;
}

// How many pixels across a sphere of this radius shows in the start view:
// the window's height covers the field of view. Infinite once the eye is
// inside the sphere.
double pixelsAcross(double radius) {
    if (radius >= kStartEyeDistance) return INFINITY;
    const double halfAngle = std::asin(radius / kStartEyeDistance);
    return kWindowSize * std::tan(halfAngle) / std::tan(kHalfFieldOfView);
}

// The width and height in pixels of what the start view shows of the
// vertices: unturned and centred. False when a vertex lies at or behind
// the near plane (then no such extent exists).
bool startViewExtent(const Mesh& mesh, double& width, double& height) {
    const double focal = kWindowSize / 2.0 / std::tan(kHalfFieldOfView);
    double left = INFINITY, right = -INFINITY, bottom = INFINITY, top = -INFINITY;
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        const MeshVertex& v = mesh.vertices[i];
        const double depth = kStartEyeDistance - (v.z - static_cast<double>(mesh.centre[2]));
        if (!(depth > 1.0)) return false;
        const double x = focal * (v.x - static_cast<double>(mesh.centre[0])) / depth;
        const double y = focal * (v.y - static_cast<double>(mesh.centre[1])) / depth;
        left = std::min(left, x);
        right = std::max(right, x);
        bottom = std::min(bottom, y);
        top = std::max(top, y);
    }
    width = right - left;
    height = top - bottom;
    return std::isfinite(width) && std::isfinite(height);
}

}  // namespace

void checkStartViewSize(const Mesh& mesh, const std::string& importCommand, FileCheck& check) {
    const double radius = boundingRadius(mesh);
    const double across = pixelsAcross(radius);
    double width = 0, height = 0;
    const bool framed = std::isfinite(across) && startViewExtent(mesh, width, height);
    const double fur = kShellOffsets[kShellCount - 1];
    const double largest = kStartEyeDistance * std::sin(kHalfFieldOfView);
    check.details.push_back({"radius", radius});
    check.details.push_back({"pixelsAcross", across});
    check.details.push_back({"importScale", radius > 0 ? kFitRadius / radius : NAN});
    if (framed) {
        check.details.push_back({"startWidth", width});
        check.details.push_back({"startHeight", height});
    }
    const std::string size =
        framed ? "about " + std::to_string(std::lround(width)) + " x " + std::to_string(std::lround(height)) +
                     " pixels at the start view, up to " + std::to_string(std::lround(across)) +
                     " across as it turns (bounding sphere radius " + realText(radius) + " units)"
               : "bounding sphere radius " + realText(radius) + " units, more than the " +
                     realText(kStartEyeDistance) + " units from the eye to its centre at the start view";
    const std::string scale = radius > 0 ? "; the import scales it by " + realText(kFitRadius / radius) + " (radius " +
                                               realText(kFitRadius) + " units) into a new folder: " + importCommand
                                         : std::string();
    if (!(radius >= kSmallestFurRadius)) {
        check.findings.push_back({Severity::warning, 0, "too-small",
                                  size + ": too small for fur, the shells (0.5 to " + realText(fur) +
                                      " units out) stand out as a thick halo" + scale});
    } else if (!framed || std::max(width, height) > kWindowSize) {
        check.findings.push_back({Severity::warning, 0, "too-large",
                                  size + ": larger than the " + std::to_string(kWindowSize) +
                                      "-pixel window, so the start view shows only part of it and its fur (shells "
                                      "0.5 to " + realText(fur) + " units out) is thin beside it" + scale});
    } else if (radius > largest) {
        check.findings.push_back({Severity::warning, 0, "too-large",
                                  size + ": as it turns, parts of it leave the " + std::to_string(kWindowSize) +
                                      "-pixel window" + scale});
    } else {
        check.findings.push_back({Severity::note, 0, "size", size});
    }
}
