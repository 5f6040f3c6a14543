// The fur layer texture builder: one colour map and one layer map combined
// into a 512 x 512 RGBA image and uploaded into a new texture object.
#include "layer_texture.h"

#include <GL/gl.h>

#include <cstdlib>

namespace {

constexpr std::size_t kTexelBytes = kMapPixels * 4;  // red, green, blue, alpha

// Uploaded instead of the work buffer when a map cannot be used or the
// buffer cannot be allocated: every texel fully transparent black, so a
// broken layer shows nothing. Never written.
unsigned char transparentImage[kTexelBytes];

}  // namespace

unsigned char* readLayerMap(const char* path, int bitsPerPixel, unsigned char** headerBlock) {
    BitmapReport report;
    unsigned char* header = nullptr;
    unsigned char* pixels = readBitmap(path, &header, &report);
    if (pixels == nullptr) return nullptr;
    if (layerMapFit(report.layout, bitsPerPixel) != MapFit::fits) {
        std::free(pixels);
        std::free(header);
        return nullptr;
    }
    *headerBlock = header;
    return pixels;
}

// A map is usable when it is 512 x 512 (bottom-up or top-down) at the given
// depth and its pixel block holds at least the bytes the builder takes.
MapFit layerMapFit(const BitmapLayout& layout, int bitsPerPixel) {
    if (layout.width != kMapSize || (layout.height != kMapSize && layout.height != -kMapSize)) {
        return MapFit::wrongSize;
    }
    if (layout.bitsPerPixel != bitsPerPixel) return MapFit::wrongDepth;
    const std::size_t bytesNeeded = kMapPixels * static_cast<std::size_t>(bitsPerPixel / 8);
    return layout.pixelLength >= bytesNeeded ? MapFit::fits : MapFit::tooFewBytes;
}

void assembleLayerTexels(const unsigned char* colourPixels, const unsigned char* layerPixels,
                         unsigned char* texels) {
    for (std::size_t i = 0; i < kMapPixels; ++i) {
        texels[4 * i] = colourPixels[3 * i + 2];
        texels[4 * i + 1] = colourPixels[3 * i + 1];
        texels[4 * i + 2] = colourPixels[3 * i];
        texels[4 * i + 3] = layerPixels[i];
    }
}

void buildLayerTexture(const char* layerMapPath, unsigned int* slot, UnusableMap unusable) {
    glGenTextures(1, slot);
    unsigned char* layerHeader = nullptr;
    unsigned char* colourHeader = nullptr;
    unsigned char* layer = readLayerMap(layerMapPath, kLayerMapDepth, &layerHeader);
    if (layer == nullptr) unusable();
    unsigned char* colour = readLayerMap(kColourMapPath, kColourMapDepth, &colourHeader);
    if (colour == nullptr) unusable();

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
    glTexImage2D(GL_TEXTURE_2D, 0, 4, kMapSize, kMapSize, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, workBuffer != nullptr ? workBuffer : transparentImage);

    std::free(layer);
    std::free(layerHeader);
    std::free(colour);
    std::free(colourHeader);
    std::free(workBuffer);
}
