// velunda-tool import MODEL OUTDIR: turns a model file of any format Assimp
// reads into a folder the viewer shows in fur (OUTDIR/testobj.msh and the
// maps in OUTDIR/maps/), written whole or not at all.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <new>
#include <string>
#include <thread>

#include "bmp_file.h"
#include "fur_maps.h"
#include "fur_options.h"
#include "import.h"
#include "output.h"
#include "progress_line.h"
#include "tool.h"

namespace fs = std::filesystem;

namespace {
// The options of the import command, filled by the command line.
struct ImportOptions {
    std::string model;
    std::string outDir;
    bool force = false;
    bool quiet = false;
    double scale = 0;
    bool noFit = false;
    UvMode uv = UvMode::Auto;
    bool keepNormals = false;
    bool noTurn = false;
    bool keepWinding = false;
    std::string upName;  // empty: the file's own up, or y
    bool noViewHint = false;  // for velunda-tool view, which views the folder itself
    size_t maxTriangles = 0;
    FurLook look;  // the fur maps' look, from the fur designer's options
    std::string coat = "preset";  // where the coat's colour comes from: preset or model
} options;

// Triangles above which the viewer's frame gets slow on a software renderer.
constexpr size_t kSlowTriangles = 200000;

const char* uvModeName(UvMode mode) {
    switch (mode) {
        case UvMode::Keep: return "the model's own";
        case UvMode::Box: return "box projection";
        case UvMode::Sphere: return "sphere projection";
        case UvMode::Cylinder: return "cylinder projection";
        case UvMode::Atlas: return "charts of the body";
        default: return "automatic";
    }
}

// What the import made, for the summary.
struct Imported {
    SceneMesh scene;  // kept for the model's own colours, else emptied
    FurMesh mesh;
    Surface surface;
    PlacementResult placed{};
    UpAxis up = UpAxis::PlusY;
    UpSource upSource = UpSource::None;  // where up came from, when not from --up
    bool simplified = false;
    bool faithful = true;
    std::string coat;                // what the colour map was painted from, or empty for the tiling coat
    std::vector<std::string> notes;  // warnings about the coat, one line each
    size_t turned = 0;         // faces turned outward, or (with --keep-winding) that would be
    size_t facesOriented = 0;  // the faces they are counted among
};

// The --up names, in UpAxis order.
const char* const kUpNames[] = {"x", "y", "z", "-x", "-y", "-z"};

const char* upName(UpAxis up) { return kUpNames[static_cast<int>(up)]; }

// Why the model's up is the one used.
std::string upReason(const Imported& imported) {
    if (!options.upName.empty()) return "from --up";
    switch (imported.upSource) {
        case UpSource::Setting: return "the file's own UpAxis setting; --up sets another";
        case UpSource::Collada: return "the COLLADA reader has turned the file's own up axis to y; --up sets another";
        case UpSource::Gltf: return "glTF models are Y-up; --up sets another";
        case UpSource::None: break;
    }
    return "the default, as the file names none; --up z for a Z-up model, as CAD and 3D-printing tools write";
}

void printSummary(const Imported& imported) {
    const Surface& surface = imported.surface;
    const FurMesh& mesh = imported.mesh;
    const PlacementResult& placed = imported.placed;
    const bool simplified = imported.simplified, faithful = imported.faithful;
    const DensityReport& density = mesh.density;
    const size_t triangles = mesh.faces.size() / 6;
    std::printf("Imported %s into %s\n", options.model.c_str(), options.outDir.c_str());
    std::printf("  triangles            %zu", triangles);
    if (surface.degenerateDropped > 0) std::printf(" (%zu without area left out)", surface.degenerateDropped);
    if (simplified) std::printf(" (simplified%s)", faithful ? "" : " coarsely: the shape allowed no finer way");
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
    if (options.noFit)
        std::printf("  scale                1 (as in the file: bounding sphere radius %.4g)\n", placed.radius);
    else
        std::printf("  scale                %.6g (bounding sphere radius %.4g)\n", placed.scale, placed.radius);
    std::printf("  density evenness     %.2f (95th over 5th percentile of texels per unit area; median %.3g, "
                "sample torus %.3g)\n",
                density.evenness, density.median, kTorusTexelDensity);
    if (!imported.coat.empty()) std::printf("  coat                 %s\n", imported.coat.c_str());
    std::printf("  up                   %s (%s)\n", upName(imported.up), upReason(imported).c_str());
    if (placed.lean != 0)
        std::printf("  turned               %sits top leaned %g degrees towards the view, as the sample's is "
                    "(--no-turn keeps it upright as it stands)\n",
                    placed.turn == Turn::AboutVertical ? "a quarter turn about the vertical to show its broad side, "
                                                         "then "
                                                       : "",
                    placed.lean);
    const size_t faces = imported.facesOriented;
    if (imported.turned > 0 && !options.keepWinding)
        std::printf("  orientation          turned %zu of %zu faces outward (--keep-winding keeps the file's)\n",
                    imported.turned, faces);
    if (imported.turned > 0 && options.keepWinding)
        std::printf("warning: %zu of %zu faces are wound inward or against their neighbours, so their fur grows "
                    "inside the model and they show dark; leave out --keep-winding to turn them outward\n",
                    imported.turned, faces);
    if (triangles > kSlowTriangles && !simplified)
        std::printf("warning: %zu triangles turn slowly in the viewer (about half a second a frame at a million "
                    "on a software renderer); --max-triangles %zu simplifies the model\n",
                    triangles, kSlowTriangles);
    if (placed.radius < kFitRadius / 10 || placed.radius > kFitRadius * 10)
        std::printf("warning: at a radius of %.4g the model shows %s at the start view, which frames a radius "
                    "of %g; leave out --no-fit and --scale to fit it\n",
                    placed.radius, placed.radius < kFitRadius ? "very small" : "larger than the window", kFitRadius);
    for (const std::string& note : imported.notes) std::printf("warning: %s\n", note.c_str());
    if (!options.noViewHint) std::printf("View it with: %s\n", viewCommand(options.outDir).c_str());
}

// OUTDIR, resolved and checked before the model is read, and held until
// the new folder is put in its place.
Output outFolder;

// Writes the mesh and the maps into a staging folder beside OUTDIR and puts
// it in OUTDIR's place; false with *error on failure, nothing left behind.
// paint, run first on the maps' thread, finishes the maps (the colour map
// painted from the body) while the mesh is written.
bool writeOutput(const FurMesh& mesh, const std::vector<MapFile>& maps, const std::function<void()>& paint,
                 std::string* error) {
    beginStep("writing");
    return writeOpenFolderWhole(&outFolder, [&](const std::string& staged, std::string* fillError) {
        // The maps go to disk beside the mesh, so that waiting for the one
        // overlaps with writing the other.
        std::string mapsError;
        bool mapsWritten = false;
        std::thread mapWriter([&] {
            try {
                paint();
            } catch (const std::bad_alloc&) {
                mapsError = "the colour map: out of memory";
                return;
            }
            if (::mkdir((staged + "/maps").c_str(), 0777) != 0)
                mapsError = outFolder.shown + "/maps: cannot create (" + std::strerror(errno) + ")";
            else
                mapsWritten = writeMapFiles(maps, staged + "/maps", &mapsError);
        });
        bool ok = writeFurMesh(mesh, meshNameFor(options.model), staged + "/testobj.msh", fillError, showProgress);
        mapWriter.join();
        if (ok && !mapsWritten) ok = false, *fillError = mapsError;
        return ok;
    }, error);
}

// Takes the model from the reader's child, then welds, fits, simplifies and
// textures it; false with *error (naming the model) when it cannot be used.
bool importModel(ReadInChild* reader, Imported* out, std::string* error) {
    SceneMesh& scene = out->scene;
    if (!finishReadInChild(reader, &scene, error)) {
        *error = options.model + ": " + *error;
        return false;
    }
    beginStep("welding");
    out->upSource = scene.upSource;
    out->up = scene.upSource == UpSource::Setting ? scene.fileUp : UpAxis::PlusY;
    for (int a = 0; a < 6; ++a)
        if (options.upName == kUpNames[a]) out->up = static_cast<UpAxis>(a);
    out->placed = placeModel(&scene, {!options.noFit, options.scale, !options.noTurn, out->up});
    out->surface = weldSurface(scene);
    out->facesOriented = out->surface.corners.size() / 3;
    if (options.keepWinding)
        out->turned = outwardOrientation(out->surface.positions, out->surface.corners).turned;
    else
        out->turned = orientSurface(&out->surface);
    out->simplified = options.maxTriangles > 0 && out->surface.corners.size() / 3 > options.maxTriangles;
    if (out->simplified) {
        beginStep("simplifying");
        out->faithful = simplifySurface(&out->surface, scene, options.uv == UvMode::Keep || options.coat == "model",
                                        options.maxTriangles);
    }
    beginStep("normals and texture coordinates");
    if (out->surface.corners.empty()) {
        *error = out->simplified ? "--max-triangles " + std::to_string(options.maxTriangles) +
                                       " leaves the model no triangle with an area; allow more"
                                 : options.model + ": has no triangles with an area";
        return false;
    }
    if (!buildFurMesh(out->surface, scene, options.uv, options.keepNormals, &out->mesh, error)) {
        *error = options.model + ": " + *error;
        return false;
    }
    leanTowardsView(&out->mesh, out->placed.lean);
    if (options.coat != "model") scene = SceneMesh();
    return true;
}

// With charts of the body, paints the colour map from the body: the look's
// pattern laid on it, or the model's own colours (a model with none says so
// and gets the pattern). maps' last file is the colour map. Runs on the
// maps' thread while the mesh is written; it reads imported's mesh, scene
// and surface and sets only its coat and notes.
void paintCoat(Imported* imported, std::vector<MapFile>* maps, const std::vector<Strand>& strands) {
    const bool model = options.coat == "model";
    if (imported->mesh.uvMode != UvMode::Atlas) {
        if (model)
            imported->notes.push_back("the model's own colours are laid only on charts of the body (--uv auto or "
                                      "atlas); the coat is the preset's");
        return;
    }
    ModelCoat own;
    ModelColourSource source{&own, &imported->scene, &imported->surface};
    bool useModel = false;
    imported->coat = "the preset's pattern laid on the body";
    if (model) {
        own = modelCoat(imported->scene, options.model);
        for (const std::string& problem : own.problems) imported->notes.push_back("texture " + problem);
        useModel = own.usable();
        if (!own.textures.empty()) {
            imported->coat = "the model's own texture (";
            for (size_t i = 0; i < own.textures.size(); ++i)
                imported->coat += (i > 0 ? ", " : "") + own.textures[i];
            imported->coat += own.vertexColours ? "; elsewhere its vertex colours)" : ")";
        } else if (own.vertexColours) {
            imported->coat = "the model's own vertex colours";
        } else {
            imported->notes.push_back(options.model + " has neither a texture nor vertex colours to take the coat "
                                                      "from; the coat is the preset's");
        }
    }
    const double texelsPerUnit = boxUvPerUnit() * kTexelsPerUv * kFitRadius / imported->placed.radius;
    const std::vector<unsigned char> colour =
        bodyColourMap(imported->mesh, options.look, strands, texelsPerUnit, useModel ? &source : nullptr);
    maps->back().bytes = colourBitmapFile(colour.data(), kMapSize, kMapSize);
}

int runImport() {
    // The model's own folder, and every folder above it, is never replaced.
    protectInput(options.model);
    const OutputRequest request{OutputKind::ViewerFolder, true, options.force, "import"};
    std::string refused;
    if (!openOutput(options.outDir, request, &outFolder, &refused)) return failJob("import", refused);
    beginProgress();
    // The model is read in a child process with a budget of memory and
    // time: a file that claims more than it holds, or one that crashes the
    // reader, costs one line, not this process or the machine. It is
    // started before the maps' thread, so that the fork copies a process of
    // one thread (a lock held by another thread would stay locked in the
    // child).
    beginStep("reading");
    ReadInChild reader;
    std::string error;
    if (!startSceneReadInChild(options.model, ReadBudget(), &reader, &error, kMaxElements, showProgress,
                               options.keepNormals, options.coat == "model")) {
        endProgress();
        return failJob("import", options.model + ": " + error);
    }
    // The maps do not depend on the model, so they are made while it is
    // read (a tenth of the time of a million-triangle import).
    std::vector<MapFile> maps;
    std::vector<Strand> strands;
    bool mapsMade = false;
    std::thread mapMaker([&] {
        try {
            maps = furMapFiles(options.look, &strands);
            mapsMade = true;
        } catch (const std::bad_alloc&) {
        }
    });
    Imported imported;
    bool ok = false;
    try {
        ok = importModel(&reader, &imported, &error);
        mapMaker.join();
        if (ok && !mapsMade) ok = false, error = "the maps: out of memory";
        if (ok) ok = writeOutput(imported.mesh, maps, [&] { paintCoat(&imported, &maps, strands); }, &error);
    } catch (const std::bad_alloc&) {
        if (mapMaker.joinable()) mapMaker.join();
        error = options.model + ": too large to import: out of memory";
    } catch (...) {
        // Ends in the tool's one line (a thread that could not be made, say)
        // once the maker is done.
        if (mapMaker.joinable()) mapMaker.join();
        throw;
    }
    endProgress();
    closeOutput(&outFolder);
    if (!ok) return failJob("import", error);
    if (!options.quiet) printSummary(imported);
    return kExitDone;
}
}  // namespace

void addImportCommand(CLI::App& tool, int* exitStatus) {
    CLI::App* import = tool.add_subcommand(
        "import", "Turn a model file (OBJ, PLY, STL, OFF, glTF 2, COLLADA, 3DS, FBX and whatever else Assimp "
                  "reads) into a folder the viewer shows in fur.");
    import->footer("Examples:\n"
                   "  velunda-tool import bunny.ply ~/bunny && cd ~/bunny && velunda\n"
                   "  velunda-tool import bunny.ply ~/bunny --force --preset tiger --max-triangles 50000\n"
                   "\n"
                   "Exit status: 0 done, 1 the model could not be used or the folder written, 2 a bad option or "
                   "value.");
    import->add_option("MODEL", options.model, "Model file to read; every mesh of its scene is used")->required();
    import->add_option("OUTDIR", options.outDir, "Folder to write testobj.msh and maps/ into (created)")->required();
    import->add_flag("--force", options.force,
                     "Replace OUTDIR when it is not empty but holds only a viewer folder (testobj.msh, maps/), "
                     "as an earlier import left it");
    CLI::Option* scale =
        import->add_option("--scale", options.scale,
                           "Centre the model and scale it by S, from 0.000001 to 1000000, instead of fitting it to "
                           "the view")
            ->option_text("S")
            ->transform(realNumber(1e-6, 1e6, ""));
    import->add_flag("--no-fit", options.noFit, "Keep the model's own position and size (the view frames radius 70)")
        ->excludes(scale);
    const std::map<std::string, UvMode> uvModes = {{"auto", UvMode::Auto},   {"atlas", UvMode::Atlas},
                                                   {"keep", UvMode::Keep},   {"box", UvMode::Box},
                                                   {"sphere", UvMode::Sphere}, {"cylinder", UvMode::Cylinder}};
    import->add_option("--uv", options.uv,
                       "Texture coordinates: auto (atlas, or box when the model's surface is too large for one map "
                       "of fur), atlas (charts of the body packed into one map, the coat's markings laid on the "
                       "body without seams), keep (the model's own), box (per-face box projection, the coat "
                       "tiling), sphere or cylinder (around the up axis)")
        ->option_text("MODE")
        ->transform(sayingTakes(CLI::CheckedTransformer(uvModes), "auto, atlas, keep, box, sphere or cylinder"));
    import->add_option("--up", options.upName,
                       "Which of the model's axes points up: x, y, z, -x, -y or -z (default: the file's own where "
                       "the format carries one, as FBX, COLLADA and glTF do, else y); it is turned to the view's up")
        ->option_text("AXIS")
        ->check(sayingTakes(CLI::IsMember({"x", "y", "z", "-x", "-y", "-z"}), "x, y, z, -x, -y or -z"));
    import->add_flag("--no-turn", options.noTurn,
                     "Keep the model as it stands once upright (by default a quarter turn about the vertical shows "
                     "the start view its broad side, and its top leans towards the view as the sample's does)");
    import->add_flag("--keep-winding", options.keepWinding,
                     "Keep the file's winding of the faces (by default each piece is wound one way throughout, a "
                     "closed one outward, so that its fur grows out of it)");
    import->add_flag("--keep-normals", options.keepNormals,
                     "Use the file's normals instead of smooth ones (hard edges then crack the fur)");
    import->add_option("--max-triangles", options.maxTriangles,
                       "Simplify the model to at most N triangles, keeping its outline and texture layout")
        ->option_text("N")
        ->transform(wholeNumber(4, kMaxElements, "triangles"));
    import->add_option("--coat", options.coat,
                       "Where the coat's colour comes from: preset (the look's colours and pattern) or model (the "
                       "model's own texture or vertex colours, with the look's strands)")
        ->option_text("FROM")
        ->check(sayingTakes(CLI::IsMember({"preset", "model"}), "preset or model"));
    // Not listed: velunda-tool view and snapshot import into a folder they show themselves.
    import->add_flag("--no-view-hint", options.noViewHint, "Leave out the line that says how to view OUTDIR")
        ->group("");
    addFurLookOptions(*import, options.look);
    addQuietFlag(*import, &options.quiet);
    import->callback([exitStatus] { *exitStatus = runImport(); });
}
