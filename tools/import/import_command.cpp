// velunda-tool import MODEL OUTDIR: turns a model file of any format Assimp
// reads into a folder the viewer shows in fur (OUTDIR/testobj.msh and the
// maps in OUTDIR/maps/), written whole or not at all.
#include "import_command.h"

#include <future>
#include <map>
#include <new>
#include <string>

#include "fur_options.h"
#include "import_job.h"
#include "parallel.h"
#include "progress_line.h"
#include "tool.h"
#include "viewer_facts.h"

namespace {
// The options, filled by the command line before runImport runs, and the
// command the import runs for when snapshot or view runs it.
ImportOptions options;
std::string forCommand;

// Makes the maps while the model is read (they do not depend on it: a
// tenth of the time of a million-triangle import), then imports the model
// and writes the folder; false with *error when either fails.
bool importAndWrite(ReadInChild* reader, Output* outFolder, Imported* imported, std::string* error) {
    std::vector<Strand> strands;
    // Whatever ends this function, the future's end waits for the maker.
    std::future<std::vector<MapFile>> madeMaps = startBeside([&strands] {
        const double started = stepClock();
        std::vector<MapFile> made = furMapFiles(options.look, &strands);
        stepTimed("fur maps (beside the read)", started);
        return made;
    });
    bool ok = false;
    try {
        ok = importModel(options, reader, imported, error);
        std::vector<MapFile> maps;
        if (ok) {
            try {
                maps = madeMaps.get();
            } catch (const std::bad_alloc&) {
                ok = false, *error = "the maps: out of memory" + withinOwnMemoryLimit();
            }
        }
        double started = stepClock();
        if (ok && groomed(options)) ok = groomMaps(options, imported, &maps, &strands, error);
        stepTimed("grooming", started);
        started = stepClock();
        if (ok)
            ok = writeImportFolder(options, outFolder, imported->mesh, maps,
                                   [&] { paintCoat(options, imported, &maps, strands); }, error);
        stepTimed("folder written", started);
    } catch (const std::bad_alloc&) {
        *error = options.model + ": too large to import: out of memory" + withinOwnMemoryLimit();
    }
    return ok;
}

int runImport() {
    // The model's own folder, and every folder above it, is never replaced.
    protectInput(options.model);
    const OutputRequest request{OutputKind::ViewerFolder, true, options.force};
    // OUTDIR, resolved and checked before the model is read, and held until
    // the new folder is put in its place.
    Output outFolder;
    std::string refused;
    if (!openOutput(options.outDir, request, &outFolder, &refused)) return failJob(refused);
    beginProgress();
    // The model is read in a child process with a budget of memory and
    // time: a file that claims more than it holds, or one that crashes the
    // reader, costs one line, not this process or the machine. It is
    // started before the maps' thread, so that the fork copies a process of
    // one thread (a lock held by another thread would stay locked in the
    // child).
    beginStep("reading");
    const double started = stepClock();
    ReadInChild reader;
    std::string error;
    if (!startSceneReadInChild(options.model, ReadBudget(), &reader, &error, kMaxElements, showProgress,
                               options.keepNormals, coatFromModel(options))) {
        endProgress();
        return failJob(options.model + ": " + error);
    }
    Imported imported;
    const bool ok = importAndWrite(&reader, &outFolder, &imported, &error);
    endProgress();
    closeOutput(&outFolder);
    stepTimed("the whole import", started);
    printStepTimes();
    if (!ok) return failJob(error);
    if (!options.quiet) printSummary(options, imported);
    return kExitDone;
}
}  // namespace

std::vector<CLI::Option*> addModelOptions(CLI::App& command, ImportOptions& options) {
    const size_t before = command.get_options().size();
    CLI::Option* scale =
        command.add_option("--scale", options.scale,
                           "Centre the model and scale it by S, from 0.000001 to 1000000, instead of fitting it to "
                           "the view")
            ->option_text("S")
            ->transform(realNumber(1e-6, 1e6, ""));
    command.add_flag("--no-fit", options.noFit,
                     "Keep the model's own position and size (the view frames radius " +
                         std::to_string(static_cast<int>(kFitRadius)) + ")")
        ->excludes(scale);
    const std::map<std::string, UvMode> uvModes = {{"auto", UvMode::Auto},   {"atlas", UvMode::Atlas},
                                                   {"keep", UvMode::Keep},   {"box", UvMode::Box},
                                                   {"sphere", UvMode::Sphere}, {"cylinder", UvMode::Cylinder}};
    command.add_option("--uv", options.uv,
                       "Texture coordinates: auto (atlas, or box when the model's surface is too large for one map "
                       "of fur), atlas (charts of the body packed into one map, the coat's markings laid on the "
                       "body without seams), keep (the model's own), box (per-face box projection, the coat "
                       "tiling), sphere or cylinder (around the up axis)")
        ->option_text("MODE")
        ->transform(nameFrom(uvModes, "auto, atlas, keep, box, sphere or cylinder"));
    std::map<std::string, UpAxis> upAxes;
    for (int a = 0; a < 6; ++a) upAxes[kUpNames[a]] = static_cast<UpAxis>(a);
    CLI::Option* up =
        command.add_option("--up", options.up,
                           "Which of the model's axes points up: x, y, z, -x, -y or -z (default: the file's own "
                           "where the format carries one, as FBX, COLLADA and glTF do; z for STL, 3MF and AMF, whose "
                           "files are Z-up by habit; else y); it is turned to the view's up")
            ->option_text("AXIS")
            ->transform(nameFrom(upAxes, "x, y, z, -x, -y or -z"));
    command.add_flag("--no-turn", options.noTurn,
                     "Keep the model as it stands once upright (by default a quarter turn about the vertical shows "
                     "the start view its broad side, and its top leans towards the view as the sample's does)");
    command.add_flag("--keep-winding", options.keepWinding,
                     "Keep the file's winding of the faces (by default each piece is wound one way throughout, a "
                     "closed one outward, so that its fur grows out of it)");
    command.add_flag("--keep-normals", options.keepNormals,
                     "Use the file's normals instead of smooth ones (hard edges then crack the fur)");
    command.add_option("--max-triangles", options.maxTriangles,
                       "Simplify the model to at most N triangles, keeping its outline and texture layout")
        ->option_text("N")
        ->transform(wholeNumber(4, kMaxElements, "triangles"));
    command.add_option("--coat", options.coat,
                       "Where the coat's colour comes from: preset (the look's colours and pattern) or model (the "
                       "model's own texture or vertex colours, with the look's strands; each texture is read once, "
                       "however many materials name it, and all of a model's textures together are decoded up to "
                       "64 million texels, 192 MB)")
        ->option_text("FROM")
        ->transform(nameFrom(std::map<std::string, CoatFrom>{{"preset", CoatFrom::Preset}, {"model", CoatFrom::Model}},
                             "preset or model"));
    addFurLookOptions(command, options.look);
    addGroomOptions(command, &options.groom,
                    "the model's own texture coordinates (as --coat model lays its texture; with --uv atlas, the "
                    "default)");
    // --up given sets upGiven, whichever command it stands on.
    up->each([&options](const std::string&) { options.upGiven = true; });
    std::vector<CLI::Option*> added;
    const std::vector<CLI::Option*> all = command.get_options();
    added.assign(all.begin() + static_cast<long>(before), all.end());
    return added;
}

void addImportCommand(CLI::App& tool, int* exitStatus) {
    CLI::App* import = tool.add_subcommand(
        "import", "Turn a model file (OBJ, PLY, STL, OFF, glTF 2, COLLADA, 3DS, FBX and whatever else Assimp "
                  "reads, and the viewer's own " + std::string(kMeshFile) + ") into a folder the viewer shows in fur.");
    import->footer("Examples:\n"
                   "  velunda-tool import bunny.ply ~/bunny && cd ~/bunny && velunda\n"
                   "  velunda-tool import bunny.ply ~/bunny --force --preset tiger --max-triangles 50000\n"
                   "\n"
                   "Exit status: 0 done, 1 the model could not be used or the folder written, 2 a bad option or "
                   "value.");
    import->add_option("MODEL", options.model, "Model file to read; every mesh of its scene is used")->required();
    import->add_option("OUTDIR", options.outDir, "Folder to write " + viewerFolderFiles() + " into (created)")
        ->required();
    import->add_flag("--force", options.force,
                     "Replace OUTDIR when it is not empty but holds only a viewer folder (" + std::string(kMeshFile) +
                         ", " + kMapFolder + kPathSeparator + "), as an earlier import left it");
    addModelOptions(*import, options);
    // Not listed: velunda-tool view and snapshot import into a folder they
    // show themselves, for the command the user typed.
    import->add_flag("--no-view-hint", options.noViewHint, "Leave out the line that says how to view OUTDIR")
        ->group("");
    import->add_option(kImportForOption, forCommand, "The command the import runs for (snapshot, view)")
        ->check(CLI::IsMember({"snapshot", "view"}))
        ->group("");
    addQuietFlag(*import, &options.quiet);
    import->callback([exitStatus] {
        if (!forCommand.empty())
            setTypedCommand(forCommand), options.noViewHint = true, options.warningsOnStderr = true;
        *exitStatus = runImport();
    });
}
