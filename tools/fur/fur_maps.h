// The seven fur maps of a look as the viewer reads them: fur01.bmp ..
// fur06.bmp (8-bit grey, each texel that layer's alpha) and torus.bmp
// (24-bit, the colour every layer shares), all 512 x 512, the same bytes
// for the same look.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

#include "fur_look.h"
#include "strands.h"

// One map as the bytes of its BMP file.
struct MapFile {
    std::string name;  // fur01.bmp .. fur06.bmp, torus.bmp
    std::vector<unsigned char> bytes;
};

// The seven files' names and bytes, the six layers first; strands, when
// set, receives the strands they were made from.
std::vector<MapFile> furMapFiles(const FurLook& look, std::vector<Strand>* strands = nullptr);

// furMapFiles's pieces, for a caller that keeps the strands of a look and
// makes again only the maps a change reaches: layer 1..kLayerCount's file
// and the colour map's, of strands placed for look (placeStrands).
MapFile layerMapFile(const FurLook& look, const std::vector<Strand>& strands, int layer);
MapFile colourMapFile(const FurLook& look, const std::vector<Strand>& strands);

// Writes the seven maps of the look into folder (created when missing),
// each file whole or not at all. Returns false on failure, with *error
// naming the file and why.
bool writeFurMaps(const FurLook& look, const std::filesystem::path& folder, std::string* error);

// Writes files made by furMapFiles into folder; as writeFurMaps.
bool writeMapFiles(const std::vector<MapFile>& files, const std::filesystem::path& folder,
                      std::string* error);
