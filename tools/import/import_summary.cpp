// The summary an import prints: what the output mesh holds, how the model
// was placed and textured, and the warnings about what the viewer will
// make of it.
#include "import_job.h"

#include <cmath>
#include <cstdio>
#include <string>

#include "error_line.h"
#include "tool.h"

namespace {
// Triangles above which the viewer's frame gets slow on a software renderer.
constexpr size_t kSlowTriangles = 200000;


// The enum's value is the index, so a new UpAxis value needs its name at the same place in
// kUpNames: index 1 gives "y", index 3 "-x".
const char* upName(UpAxis up) { return kUpNames[static_cast<int>(up)]; }

// Why the model's up is the one used.
std::string upReason(const ImportOptions& options, const Imported& imported) {
    if (options.upGiven) return "from --up";
    switch (imported.upSource) {
        case UpSource::Setting: return "the file's own UpAxis setting; --up sets another";
        case UpSource::Collada: return "the COLLADA reader has turned the file's own up axis to y; --up sets another";
        case UpSource::Gltf: return "glTF models are Y-up; --up sets another";
        case UpSource::Noted: return "as the mesh notes it, the tool that wrote it having placed it; --up sets another";
        case UpSource::FormatHabit:
            return "STL, 3MF and AMF files are Z-up by habit, as CAD and 3D-printing tools write them; --up y for one "
                   "that is not";
        case UpSource::None: break;
    }
    return "the default, as the file names none; --up z for a Z-up model, as CAD and 3D-printing tools write";
}

// What the density means for the strands: they are a fixed number of
// texels wide, so their width on the body goes as one over the square root
// of the texels per unit area, against the sample torus's.
std::string strandWidth(UvMode mode, const DensityReport& density) {
    if (!(density.median > 0)) return "no texels on the body";
    const double wider = std::sqrt(kTorusTexelDensity / density.median);
    char text[160];
    if (wider >= 0.9 && wider <= 1.1) return "strands about as wide as on the sample torus";
    std::snprintf(text, sizeof text, "strands about %.1f\u00d7 %s than on the sample torus", wider >= 1 ? wider : 1 / wider,
                  wider >= 1 ? "wider" : "finer");
    std::string words = text;
    if (mode == UvMode::Atlas && wider > 1)
        words += ": the whole body shares one " + std::to_string(kMapSize) + " \u00d7 " + std::to_string(kMapSize) + " map";
    if (mode == UvMode::Keep) words += ", as the model's own texture coordinates lay the map";
    return words;
}

// What the mesh holds: its triangles, vertices, texture coordinates and normals.
void printMesh(const ImportOptions& options, const Imported& imported) {
    const Surface& surface = imported.surface;
    const FurMesh& mesh = imported.mesh;
    const size_t triangles = mesh.faces.size() / 6;
    // For view, which shows the folder itself, the temporary folder is no
    // place the user will go to.
    if (options.noViewHint) std::printf("Imported %s\n", options.model.c_str());
    else std::printf("Imported %s into %s\n", options.model.c_str(), options.outDir.c_str());
    std::printf("  triangles            %zu", triangles);
    if (surface.degenerateDropped > 0) std::printf(" (%zu without area left out)", surface.degenerateDropped);
    if (imported.simplified)
        std::printf(" (simplified%s)", imported.faithful ? "" : " coarsely: the shape allowed no finer way");
    std::printf("\n  vertices             %zu (welded from %zu)\n", mesh.vertices.size(), surface.weldedFrom);
    if (mesh.uvMode == UvMode::Atlas)
        std::printf("  texture coordinates  %zu (%s: %zu, the markings laid on the body)\n", mesh.texCoords.size(),
                    uvModeName(mesh.uvMode), mesh.chartCount);
    else
        std::printf("  texture coordinates  %zu (%s%s)\n", mesh.texCoords.size(), uvModeName(mesh.uvMode),
                    mesh.atlasTooCoarse   ? "; charts of the body would make the fur coarse, --uv atlas lays them"
                    : mesh.atlasTooBroken ? "; the surface is in too many pieces for charts of the body in one map"
                                          : "");
    if (options.keepNormals)
        std::printf("  normals              %s\n",
                    mesh.fileNormals ? "the file's" : "smooth: the file has none to keep");
}

// How the model was placed, textured, coated, turned and wound.
void printPlacement(const ImportOptions& options, const Imported& imported) {
    const PlacementResult& placed = imported.placed;
    const DensityReport& density = imported.mesh.density;
    if (options.noFit)
        std::printf("  scale                1 (as in the file: bounding sphere radius %.4g)\n", placed.radius);
    else
        std::printf("  scale                %.6g (bounding sphere radius %.4g)\n", placed.scale, placed.radius);
    std::printf("  density              %s (texels per unit area: median %.3g, sample torus %.3g; evenness %.2f, "
                "the 95th over the 5th percentile)\n",
                strandWidth(imported.mesh.uvMode, density).c_str(), density.median, kTorusTexelDensity,
                density.evenness);
    if (!imported.coat.empty()) std::printf("  coat                 %s\n", imported.coat.c_str());
    for (const std::string& line : imported.grooming) std::printf("  grooming             %s\n", line.c_str());
    std::printf("  up                   %s (%s)\n", upName(imported.up), upReason(options, imported).c_str());
    if (placed.lean != 0)
        std::printf("  turned               %sits top leaned %g degrees towards the view, as the sample's is "
                    "(--no-turn keeps it upright as it stands)\n",
                    placed.turn == Turn::AboutVertical ? "a quarter turn about the vertical to show its broad side, "
                                                         "then "
                                                       : "",
                    placed.lean);
    if (imported.turned > 0 && !options.keepWinding)
        std::printf("  orientation          turned %zu of %zu faces outward (--keep-winding keeps the file's)\n",
                    imported.turned, imported.facesOriented);
}

// One warning: a line of the summary, or for snapshot and view (whose
// summary is not shown, or is shown apart) a line on standard error.
void warn(const ImportOptions& options, const std::string& what) {
    if (!options.warningsOnStderr) {
        std::printf("warning: %s\n", what.c_str());
        return;
    }
    std::fflush(stdout);  // after the summary's lines, where both go to one place
    printError("warning: " + what);
}

// What the viewer will not show as meant: faces wound inward, a frame
// slow to draw, a model too small or too large for the start view, a coat
// not taken from the model as asked.
void printWarnings(const ImportOptions& options, const Imported& imported) {
    const PlacementResult& placed = imported.placed;
    const size_t triangles = imported.mesh.faces.size() / 6;
    char text[320];
    if (imported.turned > 0 && options.keepWinding) {
        std::snprintf(text, sizeof text,
                      "%zu of %zu faces are wound inward or against their neighbours, so their fur grows inside the "
                      "model and they show dark; leave out --keep-winding to turn them outward",
                      imported.turned, imported.facesOriented);
        warn(options, text);
    }
    if (triangles > kSlowTriangles && !imported.simplified) {
        std::snprintf(text, sizeof text,
                      "%zu triangles turn slowly in the viewer (about half a second a frame at a million on a "
                      "software renderer); --max-triangles %zu simplifies the model",
                      triangles, kSlowTriangles);
        warn(options, text);
    }
    if (placed.radius < kFitRadius / 10 || placed.radius > kFitRadius * 10) {
        std::snprintf(text, sizeof text,
                      "at a radius of %.4g the model shows %s at the start view, which frames a radius of %g; leave "
                      "out --no-fit and --scale to fit it",
                      placed.radius, placed.radius < kFitRadius ? "very small" : "larger than the window", kFitRadius);
        warn(options, text);
    }
    for (const std::string& note : imported.notes) warn(options, note);
}
}  // namespace

// The words go in brackets on the texture coordinates line of printMesh, where Atlas has its chart
// count added after them.
const char* uvModeName(UvMode mode) {
    switch (mode) {
        case UvMode::Keep: return "the model's own";
        case UvMode::Box: return "box projection";
        case UvMode::Sphere: return "sphere projection";
        case UvMode::Cylinder: return "cylinder projection";
        case UvMode::Atlas: return "charts of the body";
        // Auto ends up here, and so would a mode added to UvMode without a case of its own.
        default: return "automatic";
    }
}

// Call it only after writeImportFolder has returned: paintCoat fills coat and notes on the maps'
// thread, which is joined there.
void printSummary(const ImportOptions& options, const Imported& imported) {
    printMesh(options, imported);
    printPlacement(options, imported);
    printWarnings(options, imported);
    if (!options.noViewHint) std::printf("View it with: %s\n", viewCommand(options.outDir).c_str());
}
