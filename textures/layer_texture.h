// Builds one 512 x 512 RGBA fur layer texture: colour from the shared
// colour map, alpha from one layer map.
#pragma once

#include <cstddef>

constexpr int kLayerTextureSize = 512;
constexpr std::size_t kLayerPixelCount = 512u * 512u;

// Path of the colour map shared by every layer, under the working directory.
extern const char* const kColourMapPath;

// Fills the 1048576-byte RGBA work buffer from a 24-bit colour pixel block
// (blue, green, red per pixel) and an 8-bit layer pixel block (alpha),
// rows in stored order. Touches no GL.
void assembleLayerTexels(const unsigned char* colourPixels, const unsigned char* layerPixels,
                         unsigned char* texels);

// Generates a texture name into *slot, reads the layer map and the colour
// map, and uploads the combined image into that texture. Needs a current
// GL context. A map that cannot be used leaves a defined image.
void buildLayerTexture(const char* layerMapPath, unsigned int* slot);
