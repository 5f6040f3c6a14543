// What the check makes of a mesh that loaded: its contents in words, then
// the lint: coordinates that are not finite, normals that are zero,
// vertices no face uses, faces without area, closed pieces wound inward.
#include "mesh_lint.h"

#include "finding_words.h"
#include "geometry.h"
#include "orientation.h"
#include "start_view.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <string>
#include <vector>

namespace {

Vec3 positionOf(const MeshVertex* v) { return {v->x, v->y, v->z}; }
Vec3 normalOf(const MeshVertex* v) { return {v->nx, v->ny, v->nz}; }

// Coordinates beyond the float range (1e39 reads as infinity) or not a
// number. A vertex position among them puts the centre, and so the whole
// view, at infinity: the viewer shows nothing. A texture coordinate among
// them spoils only its own faces' fur. False when a position is not finite.
bool checkFiniteCoordinates(const Mesh& mesh, FileCheck& check) {
    int32_t badVertex = -1, badTexCoord = -1;
    for (int32_t i = 0; i < mesh.vertexCount && badVertex < 0; ++i) {
        const MeshVertex& v = mesh.vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) badVertex = i;
    }
    for (int32_t i = 0; i < mesh.texCoordCount && badTexCoord < 0; ++i) {
        if (!std::isfinite(mesh.texCoords[i].u) || !std::isfinite(mesh.texCoords[i].v)) badTexCoord = i;
    }
    const std::string why = ": a value beyond the float range (about 3.4e38) reads as infinity";
    if (badVertex >= 0) {
        check.findings.push_back({Severity::error, meshElementLine(mesh, MeshSection::vertices, badVertex),
                                  "not-finite",
                                  "vertex " + std::to_string(badVertex + 1) + " is at " +
                                      pointText(&mesh.vertices[badVertex].x) + why +
                                      ", which puts the whole mesh out of sight: the viewer shows nothing but its "
                                      "blue background"});
    }
    if (badTexCoord >= 0) {
        check.findings.push_back({Severity::warning, meshElementLine(mesh, MeshSection::texCoords, badTexCoord),
                                  "not-finite",
                                  "texture coordinate " + std::to_string(badTexCoord + 1) + " is (" +
                                      realText(mesh.texCoords[badTexCoord].u) + ", " +
                                      realText(mesh.texCoords[badTexCoord].v) + ")" + why +
                                      ": the fur of the faces that use it is not drawn as meant"});
    }
    return badVertex < 0;
}

// Vertices whose normal is zero (or not a number) after loading: they are
// lit black and their shells do not move off the surface.
void checkNormals(const Mesh& mesh, FileCheck& check) {
    int count = 0, first = -1;
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        const MeshVertex& v = mesh.vertices[i];
        const bool zero = !(v.nx * v.nx + v.ny * v.ny + v.nz * v.nz > 0.0f);
        if (zero && count++ == 0) first = i;
    }
    if (count == 0) return;
    check.details.push_back({"zeroNormals", static_cast<long long>(count)});
    check.findings.push_back({Severity::warning, meshElementLine(mesh, MeshSection::vertices, first),
                              "zero-normal",
                              "vertex " + std::to_string(first + 1) + " has a zero-length normal" +
                                  (count > 1 ? " (" + std::to_string(count) + " vertices in all)" : std::string()) +
                                  ": it is lit black and its fur shells do not move off the surface"});
}

// Vertices that no face names: harmless, but often a sign of a wrong export.
void checkUnusedVertices(const Mesh& mesh, FileCheck& check) {
    if (mesh.vertexCount <= 0) return;
    std::vector<bool> used(static_cast<size_t>(mesh.vertexCount), false);
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        for (int corner = 0; corner < 3; ++corner) used[mesh.faces[f].vertexRef[corner] - mesh.vertices] = true;
    }
    const auto first = std::find(used.begin(), used.end(), false);
    if (first == used.end()) return;
    const long long count = std::count(used.begin(), used.end(), false);
    const int index = static_cast<int>(first - used.begin());
    check.details.push_back({"unusedVertices", count});
    check.findings.push_back({Severity::warning, meshElementLine(mesh, MeshSection::vertices, index),
                              "unused-vertex",
                              "vertex " + std::to_string(index + 1) + " is named by no face" +
                                  (count > 1 ? " (" + std::to_string(count) + " vertices in all)" : std::string())});
}

// The mesh's triangles on welded positions, as the winding pass takes
// them: vertices at one position count as one, so pieces join across
// split normals and seams; triangles with two corners on one position are
// left out, and faceOf names the face of each triangle kept.
struct WeldedFaces {
    std::vector<float> positions;
    std::vector<uint32_t> corners, faceOf;
};

WeldedFaces weldedFaces(const Mesh& mesh) {
    const size_t count = static_cast<size_t>(std::max(mesh.vertexCount, 0));
    auto at = [&](uint32_t i) { return std::array<float, 3>{mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z}; };
    std::vector<uint32_t> order(count), weldOf(count);
    for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return at(a) < at(b); });
    WeldedFaces welded;
    for (size_t k = 0; k < count; ++k) {
        if (k == 0 || at(order[k - 1]) != at(order[k])) {
            const std::array<float, 3> p = at(order[k]);
            welded.positions.insert(welded.positions.end(), p.begin(), p.end());
        }
        weldOf[order[k]] = static_cast<uint32_t>(welded.positions.size() / 3 - 1);
    }
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        uint32_t c[3];
        for (int k = 0; k < 3; ++k) c[k] = weldOf[mesh.faces[f].vertexRef[k] - mesh.vertices];
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
        welded.corners.insert(welded.corners.end(), c, c + 3);
        welded.faceOf.push_back(static_cast<uint32_t>(f));
    }
    return welded;
}

// Faces of closed pieces whose normals point inward: the viewer pushes
// each shell out along the vertex normals and lights by them, so such a
// face grows its fur inside the model and shows dark. A face counts when
// every corner's vertex normal points to its inner side (so that smooth
// normals bending round a sharp crease do not); its outer side is the one
// from which its closed piece encloses a positive volume.
// False when there are such faces: the viewer cannot show them as meant.
bool checkWinding(const Mesh& mesh, const std::string& importCommand, FileCheck& check) {
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        const MeshVertex& v = mesh.vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return true;  // no volume to measure
    }
    const WeldedFaces welded = weldedFaces(mesh);
    const std::vector<uint32_t>& faceOf = welded.faceOf;
    const Orientation o = outwardOrientation(welded.positions, welded.corners);
    long long closed = 0, inward = 0, first = -1;
    for (size_t t = 0; t < faceOf.size(); ++t) {
        if (!o.closed[t]) continue;
        ++closed;
        const MeshFace& face = mesh.faces[faceOf[t]];
        const MeshVertex *a = face.vertexRef[0], *b = face.vertexRef[1], *c = face.vertexRef[2];
        const Vec3 n = cross(positionOf(b) - positionOf(a), positionOf(c) - positionOf(a));
        const double side = o.turn[t] ? -1 : 1;
        bool against = true;
        for (const MeshVertex* v : {a, b, c}) against = against && dot(n, normalOf(v)) * side < 0;
        if (against && inward++ == 0) first = faceOf[t];
    }
    if (closed == 0) return true;
    check.details.push_back({"inwardFaces", inward});
    check.details.push_back({"closedPieceFaces", closed});
    if (inward == 0) return true;
    check.findings.push_back(
        {Severity::warning, meshElementLine(mesh, MeshSection::faces, static_cast<int32_t>(first)),
         "inward-normals",
         "the normals of " + std::to_string(inward) + " of the " + std::to_string(closed) +
             " faces of its closed pieces (" + realText(100.0 * inward / closed) + "%) point inward, starting at face " +
             std::to_string(first + 1) +
             ": their fur grows inside the model and they show dark; the import turns them outward into a new "
             "folder: " + importCommand});
    return false;
}

// Faces without area, as the import tells them (hasNoArea): they draw nothing.
void checkDegenerateFaces(const Mesh& mesh, FileCheck& check) {
    const double diagonal = length(vec3At(mesh.boundsMax) - vec3At(mesh.boundsMin));
    int count = 0, first = -1;
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        const MeshVertex* const* corner = mesh.faces[f].vertexRef;
        if (hasNoArea(positionOf(corner[0]), positionOf(corner[1]), positionOf(corner[2]), diagonal) && count++ == 0)
            first = f;
    }
    if (count == 0) return;
    check.details.push_back({"degenerateFaces", static_cast<long long>(count)});
    check.findings.push_back({Severity::warning, meshElementLine(mesh, MeshSection::faces, first),
                              "degenerate-face",
                              "face " + std::to_string(first + 1) + " has no area (two corners on one vertex, or all "
                              "three on a line)" +
                                  (count > 1 ? " (" + std::to_string(count) + " faces in all)" : std::string()) +
                                  ": it draws nothing"});
}

}  // namespace

bool checkLoadedMesh(const Mesh& mesh, const std::string& importCommand, FileCheck& check) {
    check.findings.push_back({Severity::note, 0, "ok",
                              "mesh \"" + printable(mesh.name) + "\": " + std::to_string(mesh.vertexCount) +
                                  " vertices, " + std::to_string(mesh.texCoordCount) + " texture coordinates, " +
                                  std::to_string(mesh.faceCount) + " faces"});
    if (mesh.vertexCount > 0) {
        check.findings.push_back({Severity::note, 0, "bounds",
                                  "bounds " + pointText(mesh.boundsMin) + " to " + pointText(mesh.boundsMax) +
                                      ", centre " + pointText(mesh.centre)});
    }
    if (!checkFiniteCoordinates(mesh, check)) return false;
    if (mesh.faceCount <= 0) {
        check.findings.push_back({Severity::warning, 0, "no-faces",
                                  "no faces: the viewer shows only its blue background"});
        return true;
    }
    checkStartViewSize(mesh, importCommand, check);
    checkNormals(mesh, check);
    checkUnusedVertices(mesh, check);
    checkDegenerateFaces(mesh, check);
    return checkWinding(mesh, importCommand, check);
}
