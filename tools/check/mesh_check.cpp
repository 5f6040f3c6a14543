// The mesh side of the check: the file through Mesh::load, then what the
// start view makes of what was read: its size on screen, normals that are
// zero, vertices no face uses, faces without area.
#include "check.h"

#include "mesh.h"
#include "sample_facts.h"
#include "viewer_facts.h"
#include "orientation.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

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
    int firstTexCoordLine() const { return 6 + vertices; }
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
    const double eyeDistance = kEyeDistance - kStartZoom;
    if (radius >= eyeDistance) return INFINITY;
    const double pi = std::acos(-1.0);
    const double halfAngle = std::asin(radius / eyeDistance);
    return kWindowSize * std::tan(halfAngle) / std::tan(kFieldOfView * pi / 360.0);
}

// The width and height in pixels of what the start view shows of the
// vertices: unturned, centred, eyeDistance in front of the eye. False when
// a vertex lies at or behind the near plane (then no such extent exists).
bool startViewExtent(const Mesh& mesh, double& width, double& height) {
    const double eyeDistance = kEyeDistance - kStartZoom;
    const double focal = kWindowSize / 2.0 / std::tan(kFieldOfView * std::acos(-1.0) / 360.0);
    double left = INFINITY, right = -INFINITY, bottom = INFINITY, top = -INFINITY;
    for (int32_t i = 0; i < mesh.vertexCount; ++i) {
        const MeshVertex& v = mesh.vertices[i];
        const double depth = eyeDistance - (v.z - static_cast<double>(mesh.centre[2]));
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

// The size findings: how big the mesh shows at the start view and whether
// the shells read as fur at that size.
void checkSize(const Mesh& mesh, FileCheck& check) {
    const double radius = boundingRadius(mesh);
    const double across = pixelsAcross(radius);
    double width = 0, height = 0;
    const bool framed = std::isfinite(across) && startViewExtent(mesh, width, height);
    const double fur = kShellOffsets[kShellCount - 1];
    const double largest = (kEyeDistance - kStartZoom) * std::sin(kFieldOfView * std::acos(-1.0) / 360.0);
    check.details.push_back({"radius", jsonNumber(radius)});
    check.details.push_back({"pixelsAcross", jsonNumber(across)});
    check.details.push_back({"importScale", jsonNumber(radius > 0 ? kFitRadius / radius : NAN)});
    if (framed) {
        check.details.push_back({"startWidth", jsonNumber(width)});
        check.details.push_back({"startHeight", jsonNumber(height)});
    }
    const std::string size =
        framed ? "about " + number(std::lround(width)) + " x " + number(std::lround(height)) +
                     " pixels at the start view, up to " + number(std::lround(across)) +
                     " across as it turns (bounding sphere radius " + real(radius) + " units)"
               : "bounding sphere radius " + real(radius) + " units, more than the " +
                     real(kEyeDistance - kStartZoom) + " units from the eye to its centre at the start view";
    const std::string scale = radius > 0 ? "; velunda-tool import would scale it by " + real(kFitRadius / radius) +
                                               " (radius " + real(kFitRadius) + " units)"
                                         : std::string();
    if (!(radius >= kSmallestFurRadius)) {
        check.findings.push_back({Severity::warning, 0, "too-small",
                                  size + ": too small for fur, the shells (0.5 to " + real(fur) +
                                      " units out) stand out as a thick halo" + scale});
    } else if (!framed || std::max(width, height) > kWindowSize) {
        check.findings.push_back({Severity::warning, 0, "too-large",
                                  size + ": larger than the " + number(kWindowSize) + "-pixel window, so the start "
                                         "view shows only part of it and its fur (shells 0.5 to " + real(fur) +
                                      " units out) is thin beside it" + scale});
    } else if (radius > largest) {
        check.findings.push_back({Severity::warning, 0, "too-large",
                                  size + ": as it turns, parts of it leave the " + number(kWindowSize) +
                                      "-pixel window" + scale});
    } else {
        check.findings.push_back({Severity::note, 0, "size", size});
    }
}

// Coordinates beyond the float range (1e39 reads as infinity) or not a
// number. A vertex position among them puts the centre, and so the whole
// view, at infinity: the viewer shows nothing. A texture coordinate among
// them spoils only its own faces' fur. False when a position is not finite.
bool checkFiniteCoordinates(const Mesh& mesh, const LineMap& lines, FileCheck& check) {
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
        check.findings.push_back({Severity::error, lines.firstVertexLine() + badVertex, "not-finite",
                                  "vertex " + number(badVertex + 1) + " is at " +
                                      pointText(&mesh.vertices[badVertex].x) + why +
                                      ", which puts the whole mesh out of sight: the viewer shows nothing but its "
                                      "blue background"});
    }
    if (badTexCoord >= 0) {
        check.findings.push_back({Severity::warning, lines.firstTexCoordLine() + badTexCoord, "not-finite",
                                  "texture coordinate " + number(badTexCoord + 1) + " is (" +
                                      real(mesh.texCoords[badTexCoord].u) + ", " +
                                      real(mesh.texCoords[badTexCoord].v) + ")" + why +
                                      ": the fur of the faces that use it is not drawn as meant"});
    }
    return badVertex < 0;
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

// Faces of closed pieces whose normals point inward: the viewer pushes
// each shell out along the vertex normals and lights by them, so such a
// face grows its fur inside the model and shows dark. A face counts when
// every corner's vertex normal points to its inner side (so that smooth
// normals bending round a sharp crease do not); its outer side is the one
// from which its closed piece encloses a positive volume. Vertices at one
// position count as one, so pieces join across split normals and seams.
// False when there are such faces: the viewer cannot show them as meant.
bool checkWinding(const Mesh& mesh, FileCheck& check) {
    const size_t count = static_cast<size_t>(std::max(mesh.vertexCount, 0));
    for (size_t i = 0; i < count; ++i) {
        const MeshVertex& v = mesh.vertices[i];
        if (!std::isfinite(v.x) || !std::isfinite(v.y) || !std::isfinite(v.z)) return true;  // no volume to measure
    }
    auto at = [&](uint32_t i) { return std::array<float, 3>{mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z}; };
    std::vector<uint32_t> order(count), weldOf(count);
    for (size_t i = 0; i < count; ++i) order[i] = static_cast<uint32_t>(i);
    std::sort(order.begin(), order.end(), [&](uint32_t a, uint32_t b) { return at(a) < at(b); });
    std::vector<float> positions;
    for (size_t k = 0; k < count; ++k) {
        if (k == 0 || at(order[k - 1]) != at(order[k])) {
            const std::array<float, 3> p = at(order[k]);
            positions.insert(positions.end(), p.begin(), p.end());
        }
        weldOf[order[k]] = static_cast<uint32_t>(positions.size() / 3 - 1);
    }
    std::vector<uint32_t> corners, faceOf;
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        uint32_t c[3];
        for (int k = 0; k < 3; ++k) c[k] = weldOf[mesh.faces[f].vertexRef[k] - mesh.vertices];
        if (c[0] == c[1] || c[1] == c[2] || c[0] == c[2]) continue;
        corners.insert(corners.end(), c, c + 3);
        faceOf.push_back(static_cast<uint32_t>(f));
    }
    const Orientation o = outwardOrientation(positions, corners);
    long long closed = 0, inward = 0, first = -1;
    for (size_t t = 0; t < faceOf.size(); ++t) {
        if (!o.closed[t]) continue;
        ++closed;
        const MeshFace& face = mesh.faces[faceOf[t]];
        const MeshVertex *a = face.vertexRef[0], *b = face.vertexRef[1], *c = face.vertexRef[2];
        const double e1[3] = {double(b->x) - a->x, double(b->y) - a->y, double(b->z) - a->z};
        const double e2[3] = {double(c->x) - a->x, double(c->y) - a->y, double(c->z) - a->z};
        const double n[3] = {e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2],
                             e1[0] * e2[1] - e1[1] * e2[0]};
        const double side = o.turn[t] ? -1 : 1;
        bool against = true;
        for (const MeshVertex* v : {a, b, c})
            against = against && (n[0] * v->nx + n[1] * v->ny + n[2] * v->nz) * side < 0;
        if (against && inward++ == 0) first = faceOf[t];
    }
    if (closed == 0) return true;
    check.details.push_back({"inwardFaces", number(inward)});
    check.details.push_back({"closedPieceFaces", number(closed)});
    if (inward == 0) return true;
    const LineMap lines = {std::max(mesh.vertexCount, 0), std::max(mesh.texCoordCount, 0)};
    check.findings.push_back(
        {Severity::warning, lines.firstFaceLine() + static_cast<int>(first), "inward-normals",
         "the normals of " + number(inward) + " of the " + number(closed) + " faces of its closed pieces (" +
             real(100.0 * inward / closed) + "%) point inward, starting at face " + number(first + 1) +
             ": their fur grows inside the model and they show dark; importing the model again with velunda-tool "
             "import turns them outward"});
    return false;
}

Vec3 positionOf(const MeshVertex* v) { return {v->x, v->y, v->z}; }

// Faces without area, as the import tells them (hasNoArea): they draw nothing.
void checkDegenerateFaces(const Mesh& mesh, const LineMap& lines, FileCheck& check) {
    const double diagonal = length(vec3At(mesh.boundsMax) - vec3At(mesh.boundsMin));
    int count = 0, first = -1;
    for (int32_t f = 0; f < mesh.faceCount; ++f) {
        const MeshVertex* const* corner = mesh.faces[f].vertexRef;
        if (hasNoArea(positionOf(corner[0]), positionOf(corner[1]), positionOf(corner[2]), diagonal) && count++ == 0)
            first = f;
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

// False when the viewer cannot show the mesh as meant.
bool checkLoadedMesh(const Mesh& mesh, FileCheck& check) {
    check.findings.push_back({Severity::note, 0, "ok",
                              "mesh \"" + printable(mesh.name) + "\": " + number(mesh.vertexCount) +
                                  " vertices, " + number(mesh.texCoordCount) + " texture coordinates, " +
                                  number(mesh.faceCount) + " faces"});
    if (mesh.vertexCount > 0) {
        check.findings.push_back({Severity::note, 0, "bounds",
                                  "bounds " + pointText(mesh.boundsMin) + " to " + pointText(mesh.boundsMax) +
                                      ", centre " + pointText(mesh.centre)});
    }
    const LineMap lines = {std::max(mesh.vertexCount, 0), std::max(mesh.texCoordCount, 0)};
    if (!checkFiniteCoordinates(mesh, lines, check)) return false;
    if (mesh.faceCount <= 0) {
        check.findings.push_back({Severity::warning, 0, "no-faces",
                                  "no faces: the viewer shows only its blue background"});
        return true;
    }
    checkSize(mesh, check);
    checkNormals(mesh, lines, check);
    checkUnusedVertices(mesh, lines, check);
    checkDegenerateFaces(mesh, lines, check);
    return checkWinding(mesh, check);
}


// The keyword of each section's count line and of its element lines, and
// the element's name in words.
struct SectionWords {
    const char* countKeyword;
    const char* elementKeyword;
    const char* element;   // "vertex"
    const char* elements;  // "vertices"
};

SectionWords wordsOf(MeshSection section) {
    switch (section) {
        case MeshSection::vertices: return {"VERTICES", "VERTEX", "vertex", "vertices"};
        case MeshSection::texCoords: return {"UVCOORDS", "UV", "texture coordinate", "texture coordinates"};
        case MeshSection::faces: return {"FACES", "FACE", "face", "faces"};
        case MeshSection::name: break;
    }
    return {"NAME", "NAME", "name", "names"};
}

// The line's text as a quoted string, cut to fit on one line of the report.
std::string foundText(const char* text) {
    constexpr size_t kShown = 36;
    const std::string line = text;
    std::string shown = printable(line.substr(0, kShown));
    if (line.size() > kShown) shown += " ...";
    return "\"" + shown + "\"";
}

// True when text holds word in another case: a keyword written in lower case.
bool holdsIgnoringCase(const char* text, const char* word) {
    std::string upper;
    for (const char* p = text; *p != '\0'; ++p) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return upper.find(word) != std::string::npos && std::strstr(text, word) == nullptr;
}

// Where the section's count line stands, from the counts of the sections before it.
int countLineOf(const Mesh& mesh, MeshSection section) {
    const int vertices = std::max(mesh.vertexCount, 0);
    const int texCoords = std::max(mesh.texCoordCount, 0);
    if (section == MeshSection::vertices) return 2;
    if (section == MeshSection::texCoords) return 4 + vertices;
    return 6 + vertices + texCoords;
}

// Whether the file's last line has no line feed: a file cut off inside a
// line, which the reader reads (its missing values as 0) before it finds
// nothing where the next line belongs.
bool endsInsideALine(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    const bool last = std::fseek(file, -1, SEEK_END) == 0;
    const int byte = last ? std::fgetc(file) : EOF;
    std::fclose(file);
    return byte != EOF && byte != '\n';
}

// The reason for a file cut off inside its last line, said of that line:
// it is the line cut short, and what belongs after it is missing.
std::string cutInsideLine(const Mesh& mesh, const MeshReport& r) {
    const SectionWords words = wordsOf(r.section);
    std::string text = "the file ends inside this line, before its line end, and ";
    if (r.atElement)
        return text + "the \"" + r.expected + "\" lines from " + words.element + " " + std::to_string(r.index + 1) +
               " of the " + std::to_string(r.count) + " that the count on line " +
               std::to_string(countLineOf(mesh, r.section)) + " gives are missing";
    return text + "the \"" + r.expected + "\" line that belongs after it is missing";
}

// The reason for a line that lacks its keyword, with a hint where one fits.
std::string lacksKeyword(const Mesh& mesh, const MeshReport& r) {
    const SectionWords words = wordsOf(r.section);
    const std::string expected = std::string("expected \"") + r.expected + "\"";
    if (r.pastEnd) {
        std::string text = std::string(r.endByteOffset >= 0 ? "the text ends (at the 0x1A byte on line " +
                                                                  std::to_string(r.endByteLine) + ")"
                                                            : "the file ends") +
                           " where a \"" + r.expected + "\" line belongs";
        if (r.atElement) {
            text += ": " + std::string(words.element) + " " + std::to_string(r.index + 1) + " of the " +
                    std::to_string(r.count) + " that the count on line " +
                    std::to_string(countLineOf(mesh, r.section)) + " gives";
        }
        return text;
    }
    std::string text = expected;
    if (holdsIgnoringCase(r.lineText, r.expected)) text += " (keywords are upper case)";
    text += ", found " + foundText(r.lineText);
    if (r.cutShort) text += std::string(" (the ") + (r.endByteOffset >= 0 ? "text" : "file") + " ends inside this line)";
    if (r.atElement) {
        // The next count line where an element line belongs: fewer lines than the count.
        const char* next = r.section == MeshSection::vertices ? "UVCOORDS"
                           : r.section == MeshSection::texCoords ? "FACES" : nullptr;
        if (next != nullptr && std::strstr(r.lineText, next) != nullptr) {
            text += ": the count on line " + std::to_string(countLineOf(mesh, r.section)) + " gives " +
                    std::to_string(r.count) + " " + words.elements + ", but " + std::to_string(r.index) +
                    " \"" + words.elementKeyword + "\" lines follow it";
        }
    } else if (r.section != MeshSection::vertices && r.section != MeshSection::name) {
        // An element line of the section before where this count line belongs.
        const char* previous = r.section == MeshSection::texCoords ? "VERTEX" : "UV";
        const int32_t previousCount = r.section == MeshSection::texCoords ? mesh.vertexCount : mesh.texCoordCount;
        if (std::strstr(r.lineText, previous) != nullptr) {
            text += std::string(": more \"") + previous + "\" lines than the " + std::to_string(previousCount) +
                    " that their count line gives";
        }
    }
    return text;
}

// The reason for a face that names an element outside its section, with
// the hint when the whole face list counts from 0.
std::string faceOutOfRange(const Mesh& mesh, const MeshReport& r) {
    const int32_t number = r.faceNumbers[r.badCorner + (r.badTexCoord ? 3 : 0)];
    const int32_t count = r.badTexCoord ? mesh.texCoordCount : mesh.vertexCount;
    std::string text = "face " + std::to_string(r.index + 1) + " names " +
                       (r.badTexCoord ? "texture coordinate " : "vertex ") + std::to_string(number) +
                       " at corner " + std::to_string(r.badCorner + 1) + ", outside 1 to " + std::to_string(count) +
                       " (numbers count from 1)";
    if (r.cutShort) text += std::string(": the ") + (r.endByteOffset >= 0 ? "text" : "file") + " ends inside this line";
    const bool fromZero = r.faceLinesSeen == r.count && !r.cutShort && r.minVertexNumber == 0 && r.maxVertexNumber < mesh.vertexCount &&
                          r.minTexCoordNumber >= 0 && r.maxTexCoordNumber < std::max(mesh.texCoordCount, 1);
    if (fromZero) {
        text += "; every face line names vertices 0 to " + std::to_string(r.maxVertexNumber) +
                ": the faces count from 0, add 1 to each of their six numbers";
    }
    return text;
}

std::string stopReason(const Mesh& mesh, const MeshReport& r, std::string& code) {
    const SectionWords words = wordsOf(r.section);
    switch (r.stop) {
        case MeshStop::cannotOpen:
            code = r.openError == ENOENT ? "missing" : "cannot-open";
            return r.openError == ENOENT ? "missing: there is no such file"
                                         : std::string("cannot be opened: ") + std::strerror(r.openError);
        case MeshStop::cannotRead:
            code = r.openError == ENOMEM ? "out-of-memory" : "cannot-read";
            return std::string("cannot be read: ") +
                   (r.openError == EISDIR ? "it is a folder, not a file" : std::strerror(r.openError));
        case MeshStop::notRegularFile:
            code = "not-regular";
            return notRegularFault(r.fileType);
        case MeshStop::lacksKeyword:
            code = r.pastEnd ? "ends-early" : "lacks-keyword";
            return lacksKeyword(mesh, r);
        case MeshStop::endsAfterCount:
            code = "ends-early";
            return std::string("the file ends after the \"") + words.countKeyword +
                   "\" count line: one more line (any text) must follow it";
        case MeshStop::faceOutOfRange:
            code = "face-out-of-range";
            return faceOutOfRange(mesh, r);
        case MeshStop::countTooLarge:
            code = "count-too-large";
            return "the count gives " + std::to_string(r.count) + " " + words.elements +
                   ", more lines than the rest of the file holds";
        case MeshStop::outOfMemory:
            code = "out-of-memory";
            return "the count gives " + std::to_string(r.count) + " " + words.elements +
                   ", more than fit in memory";
        case MeshStop::none:
            break;
    }
    code = "";
    return "";
}

// A count larger than the text could hold, noted beside the line where the
// reader then stopped.
void noteImpossibleCount(const Mesh& mesh, const MeshReport& r, FileCheck& check) {
    if (!r.atElement || r.count <= 0 || r.fillable >= r.count) return;
    const SectionWords words = wordsOf(r.section);
    check.findings.push_back({Severity::error, countLineOf(mesh, r.section), "count-too-large",
                              "the count gives " + std::to_string(r.count) + " " + words.elements +
                                  ", but the rest of the file can hold at most " + std::to_string(r.fillable) +
                                  " \"" + words.elementKeyword + "\" lines"});
}

// What the viewer draws after the stop: the elements read before it.
std::string whatIsDrawn(const Mesh& mesh) {
    if (mesh.faceCount <= 0) return "the viewer draws nothing but its blue background";
    if (mesh.faceCount == 1) return "the viewer draws the one face read before it";
    return "the viewer draws the " + std::to_string(mesh.faceCount) + " faces read before it";
}

// The oddities: accepted by the reader, rarely meant.
void noteOddities(const MeshReport& r, FileCheck& check) {
    if (r.longLines > 0) {
        check.findings.push_back({Severity::warning, r.firstLongLine, "long-line",
                                  "a line longer than 228 characters is read as two or more lines" +
                                      (r.longLines > 1 ? " (" + std::to_string(r.longLines) + " in all)"
                                                       : std::string())});
    }
    if (r.nulLines > 0) {
        check.findings.push_back({Severity::warning, r.firstNulLine, "nul-byte",
                                  "a NUL byte: the rest of the line after it is not read" +
                                      (r.nulLines > 1 ? " (" + std::to_string(r.nulLines) + " lines in all)"
                                                      : std::string())});
    }
    if (r.endByteOffset >= 0) {
        check.findings.push_back({Severity::warning, r.endByteLine, "eof-byte",
                                  "a 0x1A byte at byte " + std::to_string(r.endByteOffset) +
                                      " ends the text: nothing after it is read"});
    }
    if (r.trailingLine > 0) {
        check.findings.push_back({Severity::warning, r.trailingLine, "text-after-faces",
                                  "text after the last face line: the reader never reads it (the \"FACES\" count "
                                  "gives " + std::to_string(r.count) + ")"});
    }
}

}  // namespace

FileCheck checkMesh(const std::string& folder, const char* file) {
    FileCheck check;
    check.file = file;
    check.role = "the mesh, loaded six times (base and five shells)";
    const std::string path = folder + "/" + file;
    Mesh mesh("");
    MeshReport report;
    check.loads = mesh.load(path.c_str(), &report) == 0;
    check.usable = check.loads;
    describeContents(mesh, check);
    if (check.loads) {
        check.usable = checkLoadedMesh(mesh, check);
    } else {
        std::string code;
        std::string reason = stopReason(mesh, report, code);
        const bool opened = report.stop != MeshStop::cannotOpen && report.stop != MeshStop::cannotRead &&
                            report.stop != MeshStop::notRegularFile;
        int line = opened ? report.line : 0;
        // A file cut off inside a line: the finding names that line, the
        // one cut short, not the missing one after it.
        if (report.stop == MeshStop::lacksKeyword && report.pastEnd && report.endByteOffset < 0 && line > 1 &&
            endsInsideALine(path)) {
            reason = cutInsideLine(mesh, report);
            --line;
        }
        const std::string drawn = opened ? whatIsDrawn(mesh) : "the viewer draws nothing but its blue background";
        if (opened) noteImpossibleCount(mesh, report, check);
        check.findings.push_back({Severity::error, line, code, reason + "; " + drawn});
    }
    noteOddities(report, check);
    // In line order, the findings without a line first.
    std::stable_sort(check.findings.begin(), check.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return check;
}
