// The grooming a command line asks for, on the layout it is worn on.
#include "coat_grooming.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <map>

#include "body_thickness.h"
#include "length_map.h"
#include "noise.h"
#include "option_values.h"

// Turns grooming options into per-texel data: a lean for combing and a keep factor that shortens
// the fur. The options fill a GroomRequest, which then goes to tilingGrooming, where a texel
// serves several places of the body, or to bodyGrooming, where each texel has one place and
// directions and thickness can be measured. Both refuse by setting an error and returning false,
// possibly after lean has been filled, so the grooming is only to be used on true. An array left
// empty means that nothing was asked of it.
void addGroomOptions(CLI::App& command, GroomRequest* request, const std::string& mapOver) {
    command
        .add_option("--length-map", request->lengthMap,
                    "A grey image (PNG, JPEG or BMP) of the fur's length, laid over " + mapOver +
                        ": white full length, black only the undercoat, grey in between in proportion")
        ->option_text("IMAGE");
    command
        .add_option("--length-by", request->byThickness,
                    "thickness: the fur shortens where the body is thin compared with the fur's length (legs, ears, "
                    "tails, fingers), from the body's thickness measured by rays through it at each texel's place")
        ->option_text("WHAT")
        ->transform(nameFrom(std::map<std::string, bool>{{"thickness", true}}, "thickness"));
    // Looked up by name, so the command must already have its --comb option when this function is
    // called; the pointer later tells a comb typed by the user from one that came with the preset.
    request->comb = command.get_option("--comb");
}

std::string combSource(const GroomRequest& request) {
    return request.combGiven() ? "--comb" : "the preset's comb";
}

bool tilingGrooming(const FurLook& look, const GroomRequest& request, double texelsPerUnit, const std::string& layout,
                    Grooming* grooming, std::vector<std::string>* notes, std::string* error) {
    if (request.byThickness) {
        *error = "--length-by thickness measures the body at each texel's place, but " + layout +
                 " (one texel serves several places of the body)";
        return false;
    }
    // A comb angle of 0 passes whatever its space, since no lean is built for it.
    if (look.comb.space == CombSpace::Model && look.combAngle > 0) {
        // A comb the user typed is refused, but one from the preset is only dropped with a note,
        // so that a preset still works on a repeating layout. Its space stays Model, so the next
        // test skips it and lean is left as it was.
        if (request.combGiven()) {
            *error = "--comb " + combText(look.comb) + " is a direction of the model, but " + layout +
                     " (one texel serves several places of the body, each facing its own way): comb along the "
                     "map with --comb u, -u, v or -v";
            return false;
        }
        notes->push_back("the preset's comb (" + combText(look.comb) + ") left out, as " + layout +
                         " (--comb u, -u, v or -v combs along the map)");
    }
    if (look.comb.space == CombSpace::Map && look.combAngle > 0) grooming->lean = mapLean(look.comb, texelsPerUnit);
    if (!request.lengthMap.empty()) {
        GreyImage image;
        std::string why;
        if (!readLengthMap(request.lengthMap, &image, &why)) {
            *error = "--length-map " + request.lengthMap + ": " + why;
            return false;
        }
        grooming->keep = greyOverMap(image);
    }
    return true;
}

namespace {
// The length map read and laid over the map or, with modelUv, over the
// model's own texture coordinates at each texel's place.
bool lengthMapKeep(const std::string& path, const TexelSurface& surface, const ModelUv& modelUv,
                   std::vector<float>* keep, std::string* error) {
    GreyImage image;
    std::string why;
    if (!readLengthMap(path, &image, &why)) {
        *error = "--length-map " + path + ": " + why;
        return false;
    }
    if (!modelUv) {
        *keep = greyOverMap(image);
        return true;
    }
    // Texels off the body, or on faces without coordinates of their own, stay at 1, full length.
    keep->assign(kMapPixels, 1.0f);
    size_t placed = 0;
    for (size_t i = 0; i < size_t(kMapPixels); ++i) {
        double u = 0, v = 0;
        // The face is tested first, so modelUv is never asked about a texel that no face covers.
        if (surface.face[i] < 0 || !modelUv(surface.face[i], &surface.weights[i * 3], &u, &v)) continue;
        (*keep)[i] = static_cast<float>(sampleGrey(image, u, v));
        ++placed;
    }
    // Without this test a model lacking coordinates would come out at full length everywhere, as
    // if the image had been ignored.
    if (placed == 0) {
        *error = "--length-map " + path + " is laid over the model's own texture coordinates, and it has none";
        return false;
    }
    return true;
}

// The body's thickness at each texel's place: measured at the mesh's
// vertices (at most kMostThicknessPoints of them, the others taking their
// nearest's), blended across each face by the texel's weights (a corner
// whose rays found no far side, on an open sheet, counts as no limit).
std::vector<float> texelThickness(const MeshArrays& mesh, const TexelSurface& surface) {
    std::vector<float> positions(mesh.vertices.size() * 3);
    for (size_t v = 0; v < mesh.vertices.size(); ++v)
        positions[v * 3] = mesh.vertices[v].x, positions[v * 3 + 1] = mesh.vertices[v].y,
                      positions[v * 3 + 2] = mesh.vertices[v].z;
    // Each face holds six indices, of which the first three are vertices, so half the array's size
    // is enough: two faces give 12 indices and 6 triangle corners.
    std::vector<uint32_t> triangles(mesh.faces.size() / 2);
    for (size_t t = 0; t < mesh.faces.size() / 6; ++t)
        for (int k = 0; k < 3; ++k) triangles[t * 3 + k] = mesh.faces[t * 6 + k];
    const RayTree tree = buildRayTree(positions, triangles);
    // The vertices are read in place as floats, the stride being the size of a MeshVertex counted
    // in floats.
    const std::vector<float> atVertex =
        vertexThickness(tree, &mesh.vertices[0].x, mesh.vertices.size(), sizeof(MeshVertex) / sizeof(float), triangles);
    // Infinity stands for no limit. It remains at texels off the body and where none of the face's
    // corners has a finite thickness.
    std::vector<float> thickness(kMapPixels, std::numeric_limits<float>::infinity());
    for (size_t i = 0; i < size_t(kMapPixels); ++i) {
        const int32_t face = surface.face[i];
        if (face < 0) continue;
        double sum = 0, weight = 0;
        for (int k = 0; k < 3; ++k) {
            const float t = atVertex[mesh.faces[size_t(face) * 6 + k]];
            // A slightly negative weight, from a texel centre just outside its face, counts as
            // zero so that it cannot pull the blend outside the corners' range.
            const double w = std::max(0.0, surface.weights[i * 3 + k]);
            if (std::isfinite(t)) sum += w * t, weight += w;
        }
        // Dividing by the weight of the finite corners alone keeps an open corner from thinning
        // the result. Corners of 2, 4 and infinity at weights 0.5, 0.25 and 0.25 give (1 + 1) /
        // 0.75, about 2.67.
        if (weight > 0) thickness[i] = static_cast<float>(sum / weight);
    }
    return thickness;
}

// A strand rooted off the body (in the gaps between the charts) is seen
// only where it reaches over a chart's edge, and the map repeats at its
// edges: each texel off the body takes the keep of the nearest texel on
// it, the map wrapping, so that no full-length strand from a gap reaches
// over a part of the body whose fur is short.
void spreadKeepOffBody(const TexelSurface& surface, std::vector<float>* keep) {
    // A breadth-first flood starting from all body texels at once, so the first to reach a gap
    // texel is the nearest, counted in steps along rows and columns.
    std::vector<int> queue;
    std::vector<char> reached(kMapPixels, 0);
    queue.reserve(kMapPixels);
    for (int i = 0; i < kMapPixels; ++i)
        if (surface.face[size_t(i)] >= 0) queue.push_back(i), reached[size_t(i)] = 1;
    // With no texel on the body there is nothing to spread, and keep stays as it is.
    if (queue.empty()) return;
    const int steps[4][2] = {{1, 0}, {-1, 0}, {0, 1}, {0, -1}};
    // The queue grows while it is read, so the size is checked afresh on each turn and entries are
    // taken by index.
    for (size_t next = 0; next < queue.size(); ++next) {
        const int from = queue[next], row = from / kMapSize, col = from % kMapSize;
        for (const auto& step : steps) {
            const int to = wrapIndex(row + step[1], kMapSize) * kMapSize + wrapIndex(col + step[0], kMapSize);
            if (reached[size_t(to)]) continue;
            // Marked when queued rather than when read, so each texel enters once and the queue
            // never outgrows the space reserved.
            reached[size_t(to)] = 1;
            (*keep)[size_t(to)] = (*keep)[size_t(from)];
            queue.push_back(to);
        }
    }
}

// The summary's line on the length by thickness.
std::string thicknessLine(const ThicknessReport& report) {
    char text[320];
    if (report.shortenedShare <= 0)
        std::snprintf(text, sizeof text,
                      "length by thickness: the body is at least %.3g units thick everywhere, the fur keeps its "
                      "length", report.below);
    else
        std::snprintf(text, sizeof text,
                      "length by thickness: shorter on %.0f%% of the body, where it is under %.3g units thick "
                      "(down to %.3g): %.0f%% of its length kept there on average",
                      100 * report.shortenedShare, report.below, report.thinnest, 100 * report.meanKeep);
    return text;
}
}  // namespace

bool bodyGrooming(const FurLook& look, const GroomRequest& request, const MeshArrays& mesh,
                  const TexelSurface& surface, const ModelUv& modelUv, Grooming* grooming,
                  std::vector<std::string>* lines, std::string* error) {
    // Refused for a preset's comb as well as a typed one, unlike tilingGrooming, which drops a
    // preset comb that does not suit the layout.
    if (look.comb.space == CombSpace::Map && look.combAngle > 0) {
        *error = "--comb " + combText(look.comb) + " is a direction along the map, but the texture layout lays "
                 "each texel at one place of the body in pieces that each turn their own way: comb along the "
                 "model with x,y,z or down, up, front, back, left, right";
        return false;
    }
    if (look.comb.space == CombSpace::Model && look.combAngle > 0) {
        double direction[3];
        combDirection(look.comb, direction);
        // Two floats per texel, starting at zero, so a texel for which no frame can be made gets
        // no lean.
        grooming->lean.assign(size_t(kMapPixels) * 2, 0.0f);
        for (int i = 0; i < kMapPixels; ++i) {
            TexelFrame frame;
            if (texelFrame(mesh, surface, i, &frame))
                bodyLean(direction, frame.normal, frame.perTexelX, frame.perTexelY, &grooming->lean[size_t(i) * 2]);
        }
    }
    // Gathered in a local array and handed over at the end, so a length map that fails leaves the
    // grooming's keep untouched.
    std::vector<float> keep;
    if (!request.lengthMap.empty() && !lengthMapKeep(request.lengthMap, surface, modelUv, &keep, error)) return false;
    if (request.byThickness) {
        const std::vector<float> thickness = texelThickness(mesh, surface);
        const double reach = meanStrandReach(look);
        std::vector<float> byThickness(kMapPixels);
        std::vector<char> used(kMapPixels);
        for (size_t i = 0; i < size_t(kMapPixels); ++i) {
            byThickness[i] = keepForThickness(thickness[i], reach);
            used[i] = surface.face[i] >= 0;
        }
        // Reported before the length map is multiplied in, so the line tells of the shortening by
        // thickness alone.
        lines->push_back(thicknessLine(thicknessReport(thickness, byThickness, used, reach)));
        // With both sources the factors multiply: half length from the image and half from
        // thickness leave a quarter.
        if (keep.empty()) keep = std::move(byThickness);
        else
            for (size_t i = 0; i < keep.size(); ++i) keep[i] *= byThickness[i];
    }
    // Comes after the factors are combined, so gap texels take the final value of their neighbours
    // on the body, replacing whatever the image or the unlimited thickness gave them.
    if (!keep.empty()) spreadKeepOffBody(surface, &keep);
    grooming->keep = std::move(keep);
    return true;
}

// Goes by the lean actually built rather than by the look, so a preset comb that was left out is
// not reported as combed. The result is empty when neither a lean nor a length map is present;
// shortening by thickness is not mentioned, as bodyGrooming adds its own line for that.
std::string groomingLine(const FurLook& look, const GroomRequest& request, const Grooming& grooming) {
    std::string line;
    if (!grooming.lean.empty()) {
        char text[160];
        std::snprintf(text, sizeof text, "combed %s at %g degrees", combText(look.comb).c_str(), look.combAngle);
        line = text;
    }
    if (!request.lengthMap.empty())
        line += std::string(line.empty() ? "" : ", ") + "fur length from " + request.lengthMap;
    return line;
}
