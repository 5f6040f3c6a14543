// The seven fur maps of a look as BMP file bytes, and writing them into a folder.
#include "fur_maps.h"

#include <cstdio>
#include <utility>
#include <system_error>

#include "bmp_file.h"
#include "coat.h"
#include "strands.h"
#include "output.h"
#include "viewer_facts.h"

MapFile layerMapFile(const FurLook& look, const std::vector<Strand>& strands, int layer) {
    std::vector<unsigned char> alpha = buildLayerAlpha(look, strands, layer);
    return {mapFileName(kLayerMapPaths[layer - 1]), greyBitmapFile(alpha.data(), kMapSize, kMapSize)};
}

MapFile colourMapFile(const FurLook& look, const std::vector<Strand>& strands) {
    std::vector<unsigned char> colour = buildColourMap(look, strands);
    return {mapFileName(kColourMapPath), colourBitmapFile(colour.data(), kMapSize, kMapSize)};
}

std::vector<MapFile> furMapFiles(const FurLook& look, std::vector<Strand>* placed) {
    std::vector<Strand> strands = placeStrands(look);
    std::vector<MapFile> files;
    for (int layer = 1; layer <= kLayerCount; ++layer) files.push_back(layerMapFile(look, strands, layer));
    files.push_back(colourMapFile(look, strands));
    if (placed != nullptr) *placed = std::move(strands);
    return files;
}

bool writeMapFiles(const std::vector<MapFile>& files, const std::filesystem::path& folder,
                      std::string* error) {
    std::error_code ec;
    std::filesystem::create_directories(folder, ec);
    for (const MapFile& file : files)
        if (!writeFileWhole(folder / file.name, file.bytes.data(), file.bytes.size(), error)) return false;
    return true;
}

bool writeFurMaps(const FurLook& look, const std::filesystem::path& folder, std::string* error) {
    return writeMapFiles(furMapFiles(look), folder, error);
}
