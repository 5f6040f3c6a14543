// The sample assets written into a folder: the torus mesh and the fur maps.
#include "assets.h"

#include <filesystem>
#include <system_error>

#include "fur_maps.h"
#include "output.h"
#include "torus.h"

namespace fs = std::filesystem;

namespace {
bool writeWhole(const fs::path& path, const std::string& text, std::string* error) {
    return writeFileWhole(path, text.data(), text.size(), error);
}

// Writes testobj.msh and, unless only the mesh is wanted, maps/ into the
// existing folder dir, each file whole; files of other names are left alone.
bool writeSampleFiles(const fs::path& dir, const AssetOptions& options, const TorusMesh& mesh,
                      std::string* error) {
    if (!writeWhole(dir / "testobj.msh", meshText(mesh, "torus"), error)) return false;
    return options.meshOnly || writeFurMaps(FurLook{}, dir / "maps", error);
}
}  // namespace

// A folder that does not exist yet is built as a whole beside its place and
// renamed into it, so it appears complete or not at all. An existing folder
// (the user's own, perhaps the shell's working directory) is written into
// file by file instead: renaming it away would leave a shell that stands in
// it in a removed folder, and would take along files the user put there.
bool writeAssets(const AssetOptions& options, std::string* error) {
    const fs::path dir(options.outDir);
    TorusShape shape = options.torusTriangles > 0 ? torusShapeForTriangles(options.torusTriangles)
                                                  : defaultTorusShape();
    TorusMesh mesh = buildTorus(shape);
    // The OBJ copy comes first, so a failed one leaves no samples folder
    // behind either; one that goes into a folder not there yet (the samples
    // folder itself, say) comes once that stands.
    std::error_code ec;
    const fs::path objFolder = fs::absolute(options.objPath, ec).parent_path();
    const bool objFirst = !options.objPath.empty() && fs::is_directory(objFolder, ec);
    if (objFirst && !writeWhole(options.objPath, objText(mesh), error)) return false;
    const fs::file_status status = fs::status(dir, ec);
    if (fs::is_directory(status)) {
        if (!writeSampleFiles(dir, options, mesh, error)) return false;
    } else if (fs::exists(status)) {
        *error = options.outDir + ": exists and is not a folder";
        return false;
    } else {
        const fs::path staged = makeStagingFolder(dir, error);
        if (staged.empty()) return false;
        if (!writeSampleFiles(staged, options, mesh, error)) {
            discardStagingFolder(staged, dir, error);
            return false;
        }
        if (!commitStagingFolder(staged, dir, false, error)) return false;
    }
    return objFirst || options.objPath.empty() || writeWhole(options.objPath, objText(mesh), error);
}
