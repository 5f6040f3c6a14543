// The seven fur maps of a look as BMP file bytes.
#include "fur_maps.h"

#include <utility>

#include "bmp_file.h"
#include "coat.h"
#include "strands.h"
#include "viewer_facts.h"

// Turns a look into BMP files in memory. The strands are placed once, shortened where the grooming
// has a keep, and the one list then feeds the layer maps and the colour map, so a strand stands at
// the same spot in each. Layers count from 1, the name table from 0.
MapFile layerMapFile(const FurLook& look, const std::vector<Strand>& strands, int layer, const Grooming* grooming) {
    std::vector<unsigned char> alpha = buildLayerAlpha(look, strands, layer);
    // At an angle of 0 the lean would move nothing, so the resampling is skipped.
    if (grooming != nullptr && !grooming->lean.empty() && look.combAngle > 0.0)
        alpha = combLayer(alpha, grooming->lean, leanAtLayer(layer, look.combAngle));
    return {kLayerMapNames[layer - 1], greyBitmapFile(alpha.data(), kMapSize, kMapSize)};
}

MapFile colourMapFile(const FurLook& look, const std::vector<Strand>& strands) {
    std::vector<unsigned char> colour = buildColourMap(look, strands);
    return {kColourMapName, colourBitmapFile(colour.data(), kMapSize, kMapSize)};
}

std::vector<Strand> groomedStrands(const FurLook& look, const Grooming* grooming) {
    std::vector<Strand> strands = placeStrands(look);
    if (grooming != nullptr && !grooming->keep.empty()) shortenStrands(&strands, grooming->keep);
    return strands;
}

std::vector<MapFile> furMapFiles(const FurLook& look, std::vector<Strand>* placed, const Grooming* grooming) {
    std::vector<Strand> strands = groomedStrands(look, grooming);
    std::vector<MapFile> files;
    for (int layer = 1; layer <= kLayerCount; ++layer) files.push_back(layerMapFile(look, strands, layer, grooming));
    files.push_back(colourMapFile(look, strands));
    // Moved out last, because the maps above are still made from the list.
    if (placed != nullptr) *placed = std::move(strands);
    return files;
}
