// The fur layer texture builder: one colour map and one layer map combined
// into a 512 x 512 RGBA image and uploaded into a new texture object.
#include "layer_texture.h"

#include "bitmap.h"

#include <GL/gl.h>

#include <cstdlib>

namespace {

constexpr std::size_t kTexelBytes = kLayerPixelCount * 4;  // red, green, blue, alpha

// Uploaded instead of the work buffer when a map cannot be used or the
// buffer cannot be allocated: every texel fully transparent black, so a
// broken layer shows nothing. Never written.
unsigned char transparentImage[kTexelBytes];

// Reads one map and returns its pixel block, or null when it cannot be read
// or does not fit; a map that loads but does not fit shows the same error
// box as one that does not load, so every unusable map is reported once.
unsigned char* readMap(const char* path, int bitsPerPixel, unsigned char** headerBlock) {
    BitmapLayout layout = {};
    unsigned char* pixels = loadBitmapWithLayout(path, headerBlock, &layout);
    if (pixels == nullptr) return nullptr;
    if (layerMapFit(layout, bitsPerPixel) == MapFit::fits) return pixels;
    std::free(pixels);
    std::free(*headerBlock);
    *headerBlock = nullptr;
    reportBitmapError();
    return nullptr;
}

}  // namespace

// A map is usable when it is 512 x 512 (bottom-up or top-down) at the given
// depth and its pixel block holds at least the bytes the builder takes.
MapFit layerMapFit(const BitmapLayout& layout, int bitsPerPixel) {
    if (layout.width != kLayerTextureSize ||
        (layout.height != kLayerTextureSize && layout.height != -kLayerTextureSize)) {
        return MapFit::wrongSize;
    }
    if (layout.bitsPerPixel != bitsPerPixel) return MapFit::wrongDepth;
    const std::size_t bytesNeeded = kLayerPixelCount * static_cast<std::size_t>(bitsPerPixel / 8);
    return layout.pixelLength >= bytesNeeded ? MapFit::fits : MapFit::tooFewBytes;
}

void assembleLayerTexels(const unsigned char* colourPixels, const unsigned char* layerPixels,
                         unsigned char* texels) {
    for (std::size_t i = 0; i < kLayerPixelCount; ++i) {
        texels[4 * i] = colourPixels[3 * i + 2];
        texels[4 * i + 1] = colourPixels[3 * i + 1];
        texels[4 * i + 2] = colourPixels[3 * i];
        texels[4 * i + 3] = layerPixels[i];
    }
}

void buildLayerTexture(const char* layerMapPath, unsigned int* slot) {
    glGenTextures(1, slot);
    unsigned char* layerHeader = nullptr;
    unsigned char* colourHeader = nullptr;
    unsigned char* layer = readMap(layerMapPath, kLayerMapDepth, &layerHeader);
    unsigned char* colour = readMap(kColourMapPath, kColourMapDepth, &colourHeader);

    unsigned char* workBuffer = nullptr;
    if (layer != nullptr && colour != nullptr) {
        workBuffer = static_cast<unsigned char*>(std::malloc(kTexelBytes));
        if (workBuffer != nullptr) assembleLayerTexels(colour, layer, workBuffer);
    }

    glBindTexture(GL_TEXTURE_2D, *slot);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_REPEAT);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 0);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 0);
    glDisable(GL_TEXTURE_GEN_S);
    glDisable(GL_TEXTURE_GEN_T);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_MODULATE);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, kLayerTextureSize, kLayerTextureSize, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, workBuffer != nullptr ? workBuffer : transparentImage);

    std::free(layer);
    std::free(layerHeader);
    std::free(colour);
    std::free(colourHeader);
    std::free(workBuffer);
}
