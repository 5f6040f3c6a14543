// The sample assets written into a folder: the torus mesh and the fur maps.
#include "assets.h"

#include <sys/stat.h>

#include "fur_map_writer.h"
#include "output.h"
#include "temporaries.h"
#include "torus.h"
#include "viewer_facts.h"

namespace {
bool writeText(const std::string& path, const std::string& text, std::string* error) {
    return writeFileWhole(path, text.data(), text.size(), error);
}

// Writes testobj.msh and, unless only the mesh is wanted, maps/ into the
// folder being staged.
bool writeSampleFolder(const std::string& folder, const AssetOptions& options, const std::string& mesh,
                       std::string* error) {
    if (!writeText(folder + kPathSeparator + kMeshFile, mesh, error)) return false;
    return options.meshOnly || writeFurMaps(FurLook{}, folder + kPathSeparator + kMapFolder, error);
}

// Into an existing folder, the user's own (perhaps the shell's working
// folder, perhaps holding other files): testobj.msh and maps/ are staged
// beside their places, both written out before either goes in, then
// swapped in together, so the folder holds the old pair or the new one.
// Their names are the tool's choice, so a link, a device or a pipe at
// either is never written through (openOutput refuses it or replaces the
// link itself): both are always staged.
bool writeIntoFolder(const AssetOptions& options, const std::string& mesh, std::string* error) {
    const std::string dir = options.outDir;
    Output meshOut, mapsOut;
    const OutputRequest meshRequest{OutputKind::MeshFile, false, false, true};
    const OutputRequest mapsRequest{OutputKind::MapsFolder, false, false, true};
    bool ok = openOutput(dir + kPathSeparator + kMeshFile, meshRequest, &meshOut, error) &&
              (options.meshOnly || openOutput(dir + kPathSeparator + kMapFolder, mapsRequest, &mapsOut, error)) &&
              stageOutput(&meshOut, error) && writeText(meshOut.stagedPath, mesh, error) &&
              (options.meshOnly || (stageOutput(&mapsOut, error) && writeFurMaps(FurLook{}, mapsOut.stagedPath, error)));
    if (ok) {
        holdEndingSignals();
        ok = options.meshOnly || swapInOutput(&mapsOut, error);
        if (ok && !swapInOutput(&meshOut, error)) {
            swapBackOutput(&mapsOut);
            ok = false;
        }
        if (ok) {
            finishOutput(&mapsOut);
            finishOutput(&meshOut);
        }
        releaseEndingSignals();
    }
    if (!ok) {
        nameAsTarget(meshOut, error);
        nameAsTarget(mapsOut, error);
    }
    closeOutput(&meshOut);
    closeOutput(&mapsOut);
    return ok;
}
}  // namespace

// A folder that does not exist yet is built as a whole beside its place and
// put in it, so it appears complete or not at all; in an existing folder
// the two entries are put in together (writeIntoFolder).
bool writeAssets(const AssetOptions& options, std::string* error) {
    TorusShape shape = options.torusTriangles > 0 ? torusShapeForTriangles(options.torusTriangles)
                                                  : defaultTorusShape();
    const TorusMesh mesh = buildTorus(shape);
    const std::string meshFile = meshText(mesh, "torus");
    const OutputRequest objRequest{OutputKind::ObjFile, false, false};
    // The OBJ copy comes first, so a failed one leaves no samples folder
    // behind either; one that goes into a folder not there yet (the samples
    // folder itself, say) comes once that stands.
    const std::string& obj = options.objPath;
    const size_t slash = obj.find_last_of('/');
    struct stat st;
    const bool objFirst = !obj.empty() && (slash == std::string::npos ||
                                           ::stat(slash == 0 ? "/" : obj.substr(0, slash).c_str(), &st) == 0);
    const std::string objFile = obj.empty() ? std::string() : objText(mesh);
    if (objFirst && !writeFileWhole(obj, objRequest, objFile.data(), objFile.size(), error)) return false;
    bool written = false;
    if (!options.outDir.empty() && ::stat(options.outDir.c_str(), &st) == 0 && S_ISDIR(st.st_mode)) {
        written = writeIntoFolder(options, meshFile, error);
    } else {
        const OutputRequest request{OutputKind::ViewerFolder, false, false};
        written = writeFolderWhole(
            options.outDir, request,
            [&](const std::string& folder, std::string* fillError) {
                return writeSampleFolder(folder, options, meshFile, fillError);
            },
            error);
    }
    if (!written) return false;
    return objFirst || obj.empty() || writeFileWhole(obj, objRequest, objFile.data(), objFile.size(), error);
}
