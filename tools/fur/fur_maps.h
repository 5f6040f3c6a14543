// The seven fur maps of a look as the viewer reads them: fur01.bmp ..
// fur06.bmp (8-bit grey, each texel that layer's alpha) and torus.bmp
// (24-bit, the colour every layer shares), all 512 x 512, the same bytes
// for the same look. Made in memory: writing them is the caller's
// (fur_map_writer.h for the tools, the page its own way).
#pragma once

#include <string>
#include <vector>

#include "fur_look.h"
#include "groom.h"
#include "strands.h"

// One map as the bytes of its BMP file.
struct MapFile {
    std::string name;  // fur01.bmp .. fur06.bmp, torus.bmp
    std::vector<unsigned char> bytes;
};

// The seven files' names and bytes, the six layers first; strands, when
// set, receives the strands they were made from. With grooming, the
// strands are shortened by its keep and lean by its lean as far as the
// look's comb angle says.
std::vector<MapFile> furMapFiles(const FurLook& look, std::vector<Strand>* strands = nullptr,
                                 const Grooming* grooming = nullptr);

// furMapFiles's pieces, for a caller that keeps the strands of a look and
// makes again only the maps a change reaches: the look's strands, placed
// and (with grooming) shortened; layer 1..kLayerCount's file (combed as
// grooming says) and the colour map's, of those strands.
std::vector<Strand> groomedStrands(const FurLook& look, const Grooming* grooming = nullptr);
MapFile layerMapFile(const FurLook& look, const std::vector<Strand>& strands, int layer,
                     const Grooming* grooming = nullptr);
MapFile colourMapFile(const FurLook& look, const std::vector<Strand>& strands);
