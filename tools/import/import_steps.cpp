// The steps of one import between reading and the summary: the model taken
// from the reader's child and made into the output mesh, the colour map
// painted from its body, and the folder written whole.
#include "import_job.h"

#include <sys/stat.h>

#include <cerrno>
#include <chrono>
#include <cmath>
#include <cstring>
#include <future>
#include <new>

#include "bmp_file.h"
#include "coat_map.h"
#include "fur_map_writer.h"
#include "orientation.h"
#include "parallel.h"
#include "progress_line.h"
#include "simplify.h"
#include "texture_layout.h"
#include "tool.h"
#include "viewer_facts.h"

namespace {
// The model's up: --up's, else the file's own where it has a setting of
// its own (the COLLADA reader has turned the file's up to +Y already) or
// its format's habit (Z-up STL, 3MF and AMF), else +Y.
UpAxis chosenUp(const ImportOptions& options, const SceneMesh& scene) {
    if (options.upGiven) return options.up;
    // A Collada, glTF or noted source gets +Y here even when the file names an axis in fileUp;
    // just these two sources let fileUp through.
    return scene.upSource == UpSource::Setting || scene.upSource == UpSource::FormatHabit ? scene.fileUp
                                                                                          : UpAxis::PlusY;
}

// Welds the placed scene and winds it outward (or, with --keep-winding,
// counts the faces that would be turned), then simplifies it to
// --max-triangles when it has more.
void makeSurface(const ImportOptions& options, const SceneMesh& scene, Imported* out) {
    double started = stepClock();
    out->surface = weldSurface(scene);
    stepTimed("weld", started);
    started = stepClock();
    // Counted before any simplifying, three corners to a face (36 corners are 12 faces), so the
    // summary's "turned n of m faces" speaks of the welded model, not of the reduced one.
    out->facesOriented = out->surface.corners.size() / 3;
    // Both branches fill facesAt, but this one hands over positions and corners and takes back no
    // more than the count, which the summary then gives as a warning.
    if (options.keepWinding)
        out->turned = outwardOrientation(out->surface.positions, out->surface.corners, &out->facesAt).turned;
    else
        out->turned = orientSurface(&out->surface, &out->facesAt);
    stepTimed("orientation", started);
    // Zero means no limit, and a model of exactly maxTriangles faces is left as it is.
    out->simplified = options.maxTriangles > 0 && out->surface.corners.size() / 3 > options.maxTriangles;
    if (out->simplified) {
        // The table numbers faces that simplifying replaces; kept, it would lead the mesh step to
        // wrong neighbours. importModel passes null in its place.
        out->facesAt = FacesAtVertex();  // of the faces before
        beginStep("simplifying");
        out->faithful = simplifySurface(&out->surface, scene, options.uv == UvMode::Keep || usesModelUvs(options),
                                        options.maxTriangles);
    }
}

// What the coat is painted from when the model's own colours are asked
// for: imported's coat and notes say so, and whether they can be used.
bool describeModelCoat(const ImportOptions& options, const ModelCoat& own, Imported* imported) {
    // These become warnings in the summary even when other textures could be used.
    for (const std::string& problem : own.problems) imported->notes.push_back("texture " + problem);
    // Textures come first and vertex colours fill in where there are none. Textures a.png and
    // b.png with vertex colours read "the model's own texture (a.png, b.png; elsewhere its vertex
    // colours)".
    if (!own.textures.empty()) {
        imported->coat = "the model's own texture (";
        for (size_t i = 0; i < own.textures.size(); ++i) imported->coat += (i > 0 ? ", " : "") + own.textures[i];
        imported->coat += own.vertexColours ? "; elsewhere its vertex colours)" : ")";
    } else if (own.vertexColours) {
        imported->coat = "the model's own vertex colours";
    } else if (!own.problems.empty()) {
        const bool several = own.problems.size() > 1;
        imported->notes.push_back(std::string(several ? "none of the textures of " : "the texture of ") +
                                  options.model + (several ? " could" : " could not") +
                                  " be used (above), and it has no vertex colours to take the coat from; the coat "
                                  "is the preset's");
    } else {
        // Only a colour map is a coat: a model with a specular or bump map alone has none.
        imported->notes.push_back(options.model + " has neither a colour texture (a diffuse or base colour map) "
                                                  "nor vertex colours to take the coat from; the coat is the "
                                                  "preset's");
    }
    // When neither branch above set coat, it still holds the preset's wording that paintCoat put
    // there before the call.
    return own.usable();
}
}  // namespace

bool importModel(const ImportOptions& options, ReadInChild* reader, Imported* out, std::string* error) {
    SceneMesh& scene = out->scene;
    const double waited = stepClock();
    if (!finishReadInChild(reader, &scene, error)) {
        *error = options.model + ": " + *error;
        return false;
    }
    // Puts the moment of the child's answer, taken on steady_clock, on stepClock's scale by going
    // back from now: at 1000 ms, with an answer 40 ms ago, it gives 960. The hand-over is then
    // timed from the answer and not from the start of the wait.
    const double answered =
        stepClock() - std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - reader->answered)
                          .count();
    stepTimed("waiting for the reader's child", waited);
    stepTimed("hand-over from the child", answered);
    beginStep("welding");
    double started = stepClock();
    // Copied out because the scene may be emptied at the end, while the summary still has to say
    // where up came from.
    out->upSource = scene.upSource;
    out->up = chosenUp(options, scene);
    // Must come before the weld, which takes its surface from the placed scene. The "no" options
    // are negated, as the request says what to do: fit, scale, turn, up.
    out->placed = placeModel(&scene, {!options.noFit, options.scale, !options.noTurn, out->up});
    stepTimed("placement", started);
    makeSurface(options, scene, out);
    beginStep("normals and texture coordinates");
    // An empty surface has two causes, told apart by simplified: a limit too low for the shape, or
    // a model with no usable triangle to begin with.
    if (out->surface.corners.empty()) {
        *error = out->simplified ? "--max-triangles " + std::to_string(options.maxTriangles) +
                                       " leaves the model no triangle with an area; allow more"
                                 : options.model + ": has no triangles with an area";
        return false;
    }
    started = stepClock();
    const bool built = buildFurMesh(out->surface, scene, options.uv, options.keepNormals, &out->mesh, error,
                                    out->simplified ? nullptr : &out->facesAt);
    // Dropped before the result is looked at, so the table is released on failure too.
    out->facesAt = FacesAtVertex();
    if (!built) {
        *error = options.model + ": " + *error;
        return false;
    }
    stepTimed("normals and texture coordinates", started);
    started = stepClock();
    // Leans just the finished mesh; the surface and scene stay upright, so what later steps read
    // from them is in the pose before the lean.
    leanTowardsView(&out->mesh, out->placed.lean);
    stepTimed("lean", started);
    // scene refers to out->scene, so this frees the model's data in the result itself. It stays
    // when groomMaps or paintCoat will need its texture coordinates or colours.
    if (!usesModelUvs(options)) scene = SceneMesh();
    return true;
}

bool groomMaps(const ImportOptions& options, Imported* imported, std::vector<MapFile>* maps,
               std::vector<Strand>* strands, std::string* error) {
    const FurMesh& mesh = imported->mesh;
    Grooming grooming;
    std::vector<std::string>& lines = imported->grooming;
    if (mesh.uvMode == UvMode::Atlas) {
        const MeshArrays arrays{mesh.vertices, mesh.texCoords, mesh.faces};
        const SceneMesh& scene = imported->scene;
        const Surface& surface = imported->surface;
        // A point of the body in the model's own texture coordinates.
        ModelUv modelUv = [&scene, &surface](int32_t t, const double w[3], double* u, double* v) {
            if (scene.uvs.empty()) return false;
            *u = 0, *v = 0;
            // Weighs the three corners' coordinates: weights 0.5, 0.25, 0.25 on u of 0, 0.4, 0.8
            // give 0.3.
            for (int k = 0; k < 3; ++k) {
                // Welding renumbers vertices, so each corner's source leads back to the scene's
                // own uv pair. Corner 2 of triangle 5 is entry 17; if that holds 40, its u and v
                // are at 80 and 81. t must therefore number the surface's triangles.
                const size_t source = surface.sources[size_t(t) * 3 + k];
                *u += w[k] * scene.uvs[source * 2], *v += w[k] * scene.uvs[source * 2 + 1];
            }
            return true;
        };
        if (!bodyGrooming(options.look, options.groom, arrays, locateTexels(arrays), modelUv, &grooming, &lines,
                          error))
            return false;
    } else {
        const std::string layout =
            std::string("the texture coordinates (") + uvModeName(mesh.uvMode) + ") lay the map tiling over the body";
        if (!options.groom.lengthMap.empty()) {
            *error = "--length-map is laid over the model's own texture coordinates through the body's charts, but " +
                     layout + ": use --uv atlas";
            return false;
        }
        // The density is in texels per unit area, so its root is texels per unit length: a median
        // of 10000 gives 100.
        if (!tilingGrooming(options.look, options.groom, std::sqrt(mesh.density.median), layout, &grooming, &lines,
                            error))
            return false;
    }
    *strands = groomedStrands(options.look, &grooming);
    // Layers count from 1 and files from 0. maps must already have a further entry after the
    // layers, or the colour map below would overwrite the last of them.
    for (int layer = 1; layer <= kLayerCount; ++layer)
        (*maps)[size_t(layer - 1)] = layerMapFile(options.look, *strands, layer, &grooming);
    // Made from the same strands as the layers, so colour and fur line up. paintCoat later
    // replaces its bytes when the body has charts.
    maps->back() = colourMapFile(options.look, *strands);
    const std::string line = groomingLine(options.look, options.groom, grooming);
    // Goes ahead of the lines the grooming itself added, as their heading.
    if (!line.empty()) lines.insert(lines.begin(), line);
    return true;
}

void paintCoat(const ImportOptions& options, Imported* imported, std::vector<MapFile>* maps,
               const std::vector<Strand>& strands) {
    const bool model = coatFromModel(options);
    // Without charts a texel has no single place on the body, so the tiling colour map from the
    // strands stands.
    if (imported->mesh.uvMode != UvMode::Atlas) {
        if (model)
            imported->notes.push_back("the model's own colours are laid only on charts of the body (--uv auto or "
                                      "atlas); the coat is the preset's");
        return;
    }
    ModelCoat own;
    // Holds own's address, so the colours assigned to own further down are seen through it; own
    // must outlive the painting.
    ModelColourSource source{&own, &imported->scene, &imported->surface};
    bool useModel = false;
    imported->coat = "the preset's pattern laid on the body";
    if (model) {
        own = modelCoat(imported->scene, options.model);
        useModel = describeModelCoat(options, own, imported);
    }
    const std::vector<unsigned char> colour =
        bodyColourMap(imported->mesh, options.look, strands, useModel ? &source : nullptr);
    maps->back().bytes = colourBitmapFile(colour.data(), kMapSize, kMapSize);
}

bool writeImportFolder(const ImportOptions& options, Output* folder, const FurMesh& mesh,
                       const std::vector<MapFile>& maps, const std::function<void()>& paintMaps,
                       std::string* error) {
    beginStep("writing");
    return writeOpenFolderWhole(folder, [&](const std::string& staged, std::string* fillError) {
        // The maps go to disk beside the mesh, so that waiting for the one
        // overlaps with writing the other.
        std::string mapsError;
        std::future<bool> mapsWritten = startBeside([&] {
            double started = stepClock();
            try {
                // Has to finish before writeMapFiles, which would otherwise write the colour map
                // unpainted.
                paintMaps();
            } catch (const std::bad_alloc&) {
                mapsError = "the colour map: out of memory" + withinOwnMemoryLimit();
                return false;
            }
            stepTimed("coat (beside the mesh text)", started);
            started = stepClock();
            const std::string stagedMaps = staged + kPathSeparator + kMapFolder;
            if (::mkdir(stagedMaps.c_str(), 0777) != 0) {
                // Names the folder as the user knows it, not the staging path that failed.
                mapsError = folder->shown + kPathSeparator + kMapFolder + ": cannot create (" + std::strerror(errno) + ")";
                return false;
            }
            const bool written = writeMapFiles(maps, stagedMaps, &mapsError);
            stepTimed("maps written (beside the mesh text)", started);
            return written;
        });
        const double started = stepClock();
        bool ok = writeFurMesh(mesh, meshNameFor(options.model), staged + kPathSeparator + kMeshFile, fillError,
                               showProgress);
        stepTimed("mesh text", started);
        // get() stands first so that it runs even when the mesh failed: the other thread uses this
        // function's locals and must end before they go. If both fail, the mesh's error is the one
        // reported.
        if (!mapsWritten.get() && ok) ok = false, *fillError = mapsError;
        return ok;
    }, error);
}
