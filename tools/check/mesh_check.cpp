// The mesh side of the check: the file through Mesh::load, then what the
// start view makes of what was read: its size on screen, normals that are
// zero, vertices no face uses, faces without area.
#include "tools/check/check.h"

#include "mesh/mesh.h"
#include "viewer/viewer.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>
#include <vector>

namespace {

// The radius the import command fits a mesh's bounding sphere to.
constexpr double kImportRadius = 70.0;
// Below this bounding-sphere radius the outermost shell is more than a
// tenth of the radius out, and the shells read as a thick halo, not as fur.
constexpr double kSmallestFurRadius = 25.0;

std::string number(long long value) { return std::to_string(value); }

// A float as a person reads it: up to six significant digits.
std::string real(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string pointText(const float* p) {
    return "(" + real(p[0]) + ", " + real(p[1]) + ", " + real(p[2]) + ")";
}

std::string pointJson(const float* p) {
    return "[" + jsonNumber(p[0]) + ", " + jsonNumber(p[1]) + ", " + jsonNumber(p[2]) + "]";
}

// Line numbers of a mesh that loaded: every element took exactly one line.
struct LineMap {
    int vertices, texCoords;
    int firstVertexLine() const { return 4; }
    int firstFaceLine() const { return 8 + vertices + texCoords; }
};

// Largest distance of a vertex from the centre: the sphere the view turns
// the mesh within.
double boundingRadius(const Mesh& mesh) {
    double radius = 0.0;
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        const MeshVertex& v = mesh.vertices[i];
        const double dx = v.x - static_cast<double>(mesh.centre[0]);
        const double dy = v.y - static_cast<double>(mesh.centre[1]);
        const double dz = v.z - static_cast<double>(mesh.centre[2]);
        radius = std::max(radius, std::sqrt(dx * dx + dy * dy + dz * dz));
    }
    return radius;
}

// How many pixels across a sphere of this radius shows in the start view:
// its centre sits eyeDistance in front of the eye, and the window's height
// covers the field of view. Infinite once the eye is inside the sphere.
double pixelsAcross(double radius) {
    const double eyeDistance = kEyeDistance - ViewState{}.zoom;
    if (radius >= eyeDistance) return INFINITY;
    const double pi = std::acos(-1.0);
    const double halfAngle = std::asin(radius / eyeDistance);
    return kWindowSize * std::tan(halfAngle) / std::tan(kFieldOfView * pi / 360.0);
}

// The size findings: how big the mesh shows at the start view and whether
// the shells read as fur at that size.
void checkSize(const Mesh& mesh, FileCheck& check) {
    const double radius = boundingRadius(mesh);
    const double across = pixelsAcross(radius);
    const double fur = Scene{}.shellOffsets[kShellCount - 1];
    const double largest = (kEyeDistance - ViewState{}.zoom) * std::sin(kFieldOfView * std::acos(-1.0) / 360.0);
    check.details.push_back({"radius", jsonNumber(radius)});
    check.details.push_back({"pixelsAcross", jsonNumber(across)});
    check.details.push_back({"importScale", jsonNumber(radius > 0 ? kImportRadius / radius : NAN)});
    const std::string size = "bounding sphere radius " + real(radius) + " units, " +
                             (std::isfinite(across) ? "about " + number(std::lround(across)) + " pixels across"
                                                    : std::string("larger than the distance to the eye")) +
                             " at the start view";
    const std::string scale = radius > 0 ? "; velunda-tool import would scale it by " + real(kImportRadius / radius) +
                                               " (radius " + real(kImportRadius) + " units)"
                                         : std::string();
    if (!(radius >= kSmallestFurRadius)) {
        check.findings.push_back({Severity::warning, 0, "too-small",
                                  size + ": too small for fur, the shells (0.5 to " + real(fur) +
                                      " units out) stand out as a thick halo" + scale});
    } else if (radius > largest) {
        check.findings.push_back({Severity::warning, 0, "too-large",
                                  size + ": larger than the window, so the start view shows only part of it and "
                                         "the shells (0.5 to " + real(fur) + " units out) are too thin to show" +
                                      scale});
    } else {
        check.findings.push_back({Severity::note, 0, "size", size});
    }
}

// Vertices whose normal is zero (or not a number) after loading: they are
// lit black and their shells do not move off the surface.
void checkNormals(const Mesh& mesh, const LineMap& lines, FileCheck& check) {
    int count = 0, first = -1;
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        const MeshVertex& v = mesh.vertices[i];
        const bool zero = !(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz > 0.0f);
        if (zero && count++ == 0) first = i;
    }
    if (count == 0) return;
    check.details.push_back({"zeroNormals", number(count)});
    check.findings.push_back({Severity::warning, lines.firstVertexLine() + first, "zero-normal",
                              "vertex " + number(first + 1) + " has a zero-length normal" +
                                  (count > 1 ? " (" + number(count) + " vertices in all)" : std::string()) +
                                  ": it is lit black and its fur shells do not move off the surface"});
}

// Vertices that no face names: harmless, but often a sign of a wrong export.
void checkUnusedVertices(const Mesh& mesh, const LineMap& lines, FileCheck& check) {
    if (mesh.vertexCount <= 0) return;
    std::vector<bool> used(static_cast<size_t>(mesh.vertexCount), false);
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        for (int corner = 0; corner < 3; ++corner) used[mesh.faces[f].vertexRef[corner] - mesh.vertices] = true;
    }
    const auto first = std::find(used.begin(), used.end(), false);
    if (first == used.end()) return;
    const long long count = std::count(used.begin(), used.end(), false);
    const int index = static_cast<int>(first - used.begin());
    check.details.push_back({"unusedVertices", number(count)});
    check.findings.push_back({Severity::warning, lines.firstVertexLine() + index, "unused-vertex",
                              "vertex " + number(index + 1) + " is named by no face" +
                                  (count > 1 ? " (" + number(count) + " vertices in all)" : std::string())});
}

// True when the triangle has no area: two corners on one vertex, or three
// positions on one line.
bool degenerate(const MeshFace& face) {
    const MeshVertex* a = face.vertexRef[0];
    const MeshVertex* b = face.vertexRef[1];
    const MeshVertex* c = face.vertexRef[2];
    if (a == b || b == c || a == c) return true;
    const double ux = b->x - a->x, uy = b->y - a->y, uz = b->z - a->z;
    const double vx = c->x - a->x, vy = c->y - a->y, vz = c->z - a->z;
    const double cx = uy * vz - uz * vy, cy = uz * vx - ux * vz, cz = ux * vy - uy * vx;
    return cx * cx + cy * cy + cz * cz == 0.0;
}

void checkDegenerateFaces(const Mesh& mesh, const LineMap& lines, FileCheck& check) {
    int count = 0, first = -1;
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        if (degenerate(mesh.faces[f]) && count++ == 0) first = f;
    }
    if (count == 0) return;
    check.details.push_back({"degenerateFaces", number(count)});
    check.findings.push_back({Severity::warning, lines.firstFaceLine() + first, "degenerate-face",
                              "face " + number(first + 1) + " has no area (two corners on one vertex, or all "
                              "three on a line)" +
                                  (count > 1 ? " (" + number(count) + " faces in all)" : std::string()) +
                                  ": it draws nothing"});
}

// The summary of what was read, loaded or not.
void describeContents(const Mesh& mesh, FileCheck& check) {
    check.details.push_back({"name", jsonText(mesh.name)});
    check.details.push_back({"vertices", number(std::max(mesh.vertexCount, 0))});
    check.details.push_back({"texCoords", number(std::max(mesh.texCoordCount, 0))});
    check.details.push_back({"faces", number(std::max(mesh.faceCount, 0))});
    if (mesh.vertexCount > 0) {
        check.details.push_back({"boundsMin", pointJson(mesh.boundsMin)});
        check.details.push_back({"boundsMax", pointJson(mesh.boundsMax)});
        check.details.push_back({"centre", pointJson(mesh.centre)});
    }
}

void checkLoadedMesh(const Mesh& mesh, FileCheck& check) {
    check.findings.push_back({Severity::note, 0, "ok",
                              "mesh \"" + std::string(mesh.name) + "\": " + number(mesh.vertexCount) +
                                  " vertices, " + number(mesh.texCoordCount) + " texture coordinates, " +
                                  number(mesh.faceCount) + " faces"});
    if (mesh.vertexCount > 0) {
        check.findings.push_back({Severity::note, 0, "bounds",
                                  "bounds " + pointText(mesh.boundsMin) + " to " + pointText(mesh.boundsMax) +
                                      ", centre " + pointText(mesh.centre)});
    }
    if (mesh.faceCount <= 0) {
        check.findings.push_back({Severity::warning, 0, "no-faces",
                                  "no faces: the viewer shows only its blue background"});
        return;
    }
    const LineMap lines = {std::max(mesh.vertexCount, 0), std::max(mesh.texCoordCount, 0)};
    checkSize(mesh, check);
    checkNormals(mesh, lines, check);
    checkUnusedVertices(mesh, lines, check);
    checkDegenerateFaces(mesh, lines, check);
}

}  // namespace

FileCheck checkMesh(const std::string& folder, const char* file) {
    FileCheck check;
    check.file = file;
    check.role = "the mesh, loaded six times (base and five shells)";
    const std::string path = folder + "/" + file;
    Mesh mesh("");
    check.loads = mesh.load(path.c_str()) == 0;
    check.usable = check.loads;
    describeContents(mesh, check);
    if (check.loads) {
        checkLoadedMesh(mesh, check);
    } else {
        check.findings.push_back({Severity::error, 0, "stops", "the reader stops before the end of the faces"});
    }
    return check;
}
