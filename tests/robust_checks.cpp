// The layer-build check itself: builders that name and bind their texture
// but skip the real upload, or upload another image than the maps make, are
// caught; the viewer's own builder passes. Without this, a broken check
// would let the corpus, the sweep and the hostile numbers all pass.
#include "input_checks.h"
#include "temp_dir.h"
#include "layer_texture.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Every texel transparent black, as a builder uploads for a broken map.
unsigned char transparent[kMapPixels * 4];

void nameAndBind(unsigned int* slot) {
    glGenTextures(1, slot);
    glBindTexture(GL_TEXTURE_2D, *slot);
}

void skipsTheUpload(const char*, unsigned int* slot, UnusableMap) { nameAndBind(slot); }

void uploadsTransparentWhateverTheMaps(const char*, unsigned int* slot, UnusableMap) {
    nameAndBind(slot);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, kMapSize, kMapSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 transparent);
}

void uploadsAQuarterOfTheImage(const char*, unsigned int* slot, UnusableMap) {
    nameAndBind(slot);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, kMapSize / 2, kMapSize / 2, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, transparent);
}

void uploadsTwice(const char* layerMapPath, unsigned int* slot, UnusableMap unusable) {
    buildLayerTexture(layerMapPath, slot, unusable);
    glTexImage2D(GL_TEXTURE_2D, 0, 4, kMapSize, kMapSize, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                 transparent);
}

TEST(LayerBuildCheck, CatchesABuilderThatSkipsOrChangesTheUpload) {
    const std::string folder = testsupport::scratchFolder();
    ASSERT_TRUE(inputcheck::prepareLayerScratch(folder));
    // A valid layer map: as the layer map it makes a textured image, as the
    // colour map (wrong depth) the transparent one.
    const std::vector<unsigned char> map = inputcheck::makeBitmap(kMapSize, kMapSize, 8);
    EXPECT_EQ(inputcheck::checkLayerBuilds(folder, map.data(), map.size()), "") << "the viewer's own builder";
    const struct {
        const char* what;
        inputcheck::LayerBuilder build;
    } broken[] = {
        {"names and binds its texture but uploads nothing", skipsTheUpload},
        {"uploads the transparent image for usable maps", uploadsTransparentWhateverTheMaps},
        {"uploads a 256 x 256 image", uploadsAQuarterOfTheImage},
        {"uploads a second image over the real one", uploadsTwice},
    };
    for (const auto& b : broken) {
        EXPECT_NE(inputcheck::checkLayerBuilds(folder, map.data(), map.size(), b.build), "") << b.what;
    }
}

}  // namespace
