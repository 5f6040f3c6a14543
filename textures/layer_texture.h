// Builds one 512 x 512 RGBA fur layer texture: colour from the shared
// colour map, alpha from one layer map.
#pragma once

#include "bitmap.h"
#include "viewer_facts.h"

// Depths the builder takes: one alpha byte per layer-map pixel, blue, green
// and red per colour-map pixel.
constexpr int kLayerMapDepth = 8;
constexpr int kColourMapDepth = 24;

// Whether a map that loaded can be used, and if not, the first test it fails.
enum class MapFit {
    fits,
    wrongSize,    // not 512 x 512 (bottom-up or top-down)
    wrongDepth,   // not the depth asked for
    tooFewBytes,  // the pixel block is shorter than 512 x 512 pixels of that depth
};
// The builder's test of a loaded map against the depth it needs it in.
MapFit layerMapFit(const BitmapLayout& layout, int bitsPerPixel);

// Fills the 1048576-byte RGBA work buffer from a 24-bit colour pixel block
// (blue, green, red per pixel) and an 8-bit layer pixel block (alpha),
// rows in stored order. Touches no GL.
void assembleLayerTexels(const unsigned char* colourPixels, const unsigned char* layerPixels,
                         unsigned char* texels);

// Reads one map as the builder takes it, showing nothing: the pixel block
// (the header block in *headerBlock), or null when the map cannot be read
// or does not fit at bitsPerPixel (layerMapFit); nothing is then handed out.
unsigned char* readLayerMap(const char* path, int bitsPerPixel, unsigned char** headerBlock);

// Says that a map cannot be used; called once for each such map, as the
// builder meets it. The viewer's shows its bitmap error box.
using UnusableMap = void (*)();

// Generates a texture name into *slot, reads the layer map and the colour
// map, and uploads the combined image into that texture. Needs a current
// GL context. Each map that cannot be used is told to unusable, and leaves
// a defined image: every texel transparent black.
void buildLayerTexture(const char* layerMapPath, unsigned int* slot, UnusableMap unusable);
