/*
 * Writes a generated torus mesh and, unless just the mesh is asked for, the fur layer maps and
 * their colour map under one output folder. Folders come first, then the mesh, then the maps. The
 * first failed write ends the run with its path in *error, and files written before it stay.
 */
#include "tools/assets.h"

#include <cstdio>
#include <filesystem>
#include <system_error>

#include "tools/bmp_file.h"
#include "tools/fur_maps.h"
#include "tools/torus.h"

static bool writeMaps(const std::filesystem::path& mapDir, std::string* error) {
    // One set of strands feeds the layer maps and the colour map, so they all describe the same
    // fur.
    std::vector<Strand> strands = placeStrands(0);
    for (int layer = 1; layer <= kFurLayers; ++layer) {
        char name[16];
        std::snprintf(name, sizeof name, "fur%02d.bmp", layer);
        std::vector<unsigned char> alpha = buildLayerAlpha(strands, layer);
        std::string path = (mapDir / name).string();
        if (!writeBytes(path, greyBitmapFile(alpha.data(), kMapSize, kMapSize))) {
            *error = path;
            return false;
        }
    }
    std::vector<unsigned char> colour = buildColourMap(strands);
    std::string path = (mapDir / "torus.bmp").string();
    if (!writeBytes(path, colourBitmapFile(colour.data(), kMapSize, kMapSize))) {
        *error = path;
        return false;
    }
    return true;
}

bool writeAssets(const AssetOptions& options, std::string* error) {
    std::filesystem::path dir(options.outDir);
    std::error_code ignored;
    // A failure here is left to show as a failed write into the absent folder. Making dir/maps
    // makes dir as well.
    std::filesystem::create_directories(options.meshOnly ? dir : dir / "maps", ignored);
    // Zero or a negative count selects the default shape.
    TorusShape shape = options.torusTriangles > 0 ? torusShapeForTriangles(options.torusTriangles)
                                                  : defaultTorusShape();
    TorusMesh mesh = buildTorus(shape);
    std::string meshPath = (dir / "testobj.msh").string();
    if (!writeMeshText(mesh, "torus", meshPath)) {
        *error = meshPath;
        return false;
    }
    if (!options.objPath.empty() && !writeObj(mesh, options.objPath)) {
        *error = options.objPath;
        return false;
    }
    if (options.meshOnly) return true;
    return writeMaps(dir / "maps", error);
}
