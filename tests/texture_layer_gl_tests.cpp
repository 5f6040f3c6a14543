// The layer texture builder on a real GL context (Mesa under Xvfb), in a
// scratch working directory holding a maps/ folder of fixture bitmaps:
// names, texture parameters and context state, the uploaded image read back,
// a textured quad drawn 1:1, and what broken or missing maps leave behind.
#include "box_counter.h"
#include "gl_support.h"
#include "temp_dir.h"
#include "texture_bmp_fixture.h"
#include "layer_texture.h"
#include "viewer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

using namespace bmpfixture;

namespace {

// The watched slot, and the name in it when the first box came up.
const unsigned int* watchedSlot = nullptr;
unsigned int slotAtFirstBox = 0;

void noteSlotAtFirstBox() {
    if (testsupport::boxes.count == 1 && watchedSlot != nullptr) slotAtFirstBox = *watchedSlot;
}

// How many maps a build told its caller it could not use.
int unusableTold = 0;
void noteUnusableMap() { ++unusableTold; }

// The header size of every fixture map: 14-byte file header plus info header
// (and the 8-bit maps' 1024-byte colour table).
constexpr std::size_t kLayerPixelsAt = 14 + 40 + 1024;
constexpr std::size_t kColourPixelsAt = 14 + 40;

// The RGBA image that a layer map and colour map fixture must give.
std::vector<unsigned char> expectedImage(const std::vector<unsigned char>& layerFile,
                                         const std::vector<unsigned char>& colourFile) {
    std::vector<unsigned char> texels(kMapPixels * 4);
    assembleLayerTexels(colourFile.data() + kColourPixelsAt, layerFile.data() + kLayerPixelsAt,
                        texels.data());
    return texels;
}

std::vector<unsigned char> readTexture(unsigned int name) {
    std::vector<unsigned char> image(kMapPixels * 4, 0xEE);
    glBindTexture(GL_TEXTURE_2D, name);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, image.data());
    return image;
}

// Checks the per-texture parameters and the level-0 size of one texture.
void expectLayerTextureParameters(unsigned int name) {
    glBindTexture(GL_TEXTURE_2D, name);
    const struct {
        GLenum parameter;
        GLint expected;
        const char* what;
    } parameters[] = {
        {GL_TEXTURE_WRAP_S, GL_REPEAT, "wrap S"},
        {GL_TEXTURE_WRAP_T, GL_REPEAT, "wrap T"},
        {GL_TEXTURE_MAG_FILTER, GL_LINEAR, "magnification filter"},
        {GL_TEXTURE_MIN_FILTER, GL_LINEAR, "minification filter"},
    };
    for (const auto& p : parameters) {
        GLint value = 0;
        glGetTexParameteriv(GL_TEXTURE_2D, p.parameter, &value);
        EXPECT_EQ(value, p.expected) << p.what << " of texture " << name;
    }
    GLint width = 0, height = 0;
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_WIDTH, &width);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, 0, GL_TEXTURE_HEIGHT, &height);
    EXPECT_EQ(width, 512);
    EXPECT_EQ(height, 512);
}

class LayerTexture : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::ensureGlWindow()) << "no X display";
        previousDir = std::filesystem::current_path();
        std::filesystem::create_directory(dir.path + "/maps");
        std::filesystem::current_path(dir.path);
        watchedSlot = nullptr;
        slotAtFirstBox = 0;
        testsupport::countBoxes(noteSlotAtFirstBox);
    }
    // The textures go with the test: the GL context outlives it, and the
    // leak check at exit would count them.
    void TearDown() override {
        testsupport::stopCountingBoxes();
        if (!built.empty()) glDeleteTextures(static_cast<GLsizei>(built.size()), built.data());
        std::filesystem::current_path(previousDir);
    }
    void build(const std::string& path, unsigned int* slot, UnusableMap unusable = showBitmapError) {
        buildLayerTexture(path.c_str(), slot, unusable);
        built.push_back(*slot);
    }
    static std::string layerPath(int layer) { return "maps/fur0" + std::to_string(layer) + ".bmp"; }

    testsupport::TempDir dir;
    std::filesystem::path previousDir;
    std::vector<unsigned int> built;
};

TEST_F(LayerTexture, SixBuildsGiveSixTexturesOfTheirOwnLayers) {
    const std::vector<unsigned char> colour = colourMap(7);
    testsupport::writeFile("maps/torus.bmp", colour);
    std::vector<std::vector<unsigned char>> layers;
    for (int layer = 1; layer <= 6; ++layer) {
        layers.push_back(layerMap(static_cast<unsigned>(layer)));
        testsupport::writeFile(layerPath(layer), layers.back());
    }
    // Context state the builder must reset.
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 3);
    glPixelStorei(GL_UNPACK_SKIP_ROWS, 2);
    glPixelStorei(GL_UNPACK_SKIP_PIXELS, 1);
    glEnable(GL_TEXTURE_GEN_S);
    glEnable(GL_TEXTURE_GEN_T);
    glTexEnvi(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, GL_REPLACE);

    unsigned int slots[6] = {};
    for (int layer = 1; layer <= 6; ++layer) build(layerPath(layer), &slots[layer - 1]);
    EXPECT_EQ(testsupport::boxes.count, 0);

    // Mesa hands out the lowest unused names in ascending order, so names
    // generated in call order ascend.
    for (int k = 0; k < 6; ++k) {
        EXPECT_NE(slots[k], 0u);
        if (k > 0) {
            EXPECT_GT(slots[k], slots[k - 1]) << "slot " << k;
        }
    }
    GLint value = 0;
    glGetTexEnviv(GL_TEXTURE_ENV, GL_TEXTURE_ENV_MODE, &value);
    EXPECT_EQ(value, GL_MODULATE);
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_S));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_GEN_T));
    for (GLenum unpack : {GL_UNPACK_ROW_LENGTH, GL_UNPACK_SKIP_ROWS, GL_UNPACK_SKIP_PIXELS}) {
        glGetIntegerv(unpack, &value);
        EXPECT_EQ(value, 0) << "unpack setting " << unpack;
    }
    for (int k = 0; k < 6; ++k) {
        SCOPED_TRACE("layer texture " + std::to_string(k + 1));
        expectLayerTextureParameters(slots[k]);
        EXPECT_TRUE(readTexture(slots[k]) == expectedImage(layers[k], colour))
            << "uploaded image differs from the assembled one";
    }
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// Drawn 1:1 over the 512 x 512 window, each pixel centre samples one texel
// centre, so linear filtering returns that texel exactly.
TEST_F(LayerTexture, FirstStoredPixelDrawsAtTheBottomLeft) {
    // Fixture maps with marked corner pixels (colour bytes blue, green, red).
    std::vector<unsigned char> colour = colourMap(0);
    std::vector<unsigned char> layer = layerMap(0);
    const struct {
        std::size_t pixel;
        unsigned char blue, green, red;
    } marks[] = {{0, 10, 20, 30}, {511, 200, 0, 0}, {511 * 512, 0, 200, 0}, {512 * 512 - 1, 0, 0, 200}};
    for (const auto& m : marks) {
        colour[kColourPixelsAt + 3 * m.pixel] = m.blue;
        colour[kColourPixelsAt + 3 * m.pixel + 1] = m.green;
        colour[kColourPixelsAt + 3 * m.pixel + 2] = m.red;
        layer[kLayerPixelsAt + m.pixel] = 255;
    }
    testsupport::writeFile("maps/torus.bmp", colour);
    testsupport::writeFile("maps/fur01.bmp", layer);
    unsigned int name = 0;
    build("maps/fur01.bmp", &name);

    glViewport(0, 0, 512, 512);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, 512, 0, 512, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_LIGHTING);
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_BLEND);
    glDisable(GL_FOG);
    glEnable(GL_TEXTURE_2D);
    glClearColor(0, 0, 0, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    glColor4f(1, 1, 1, 1);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0), glVertex2f(0, 0);
    glTexCoord2f(1, 0), glVertex2f(512, 0);
    glTexCoord2f(1, 1), glVertex2f(512, 512);
    glTexCoord2f(0, 1), glVertex2f(0, 512);
    glEnd();
    glDisable(GL_TEXTURE_2D);
    glFinish();

    // White fragment colour modulated by the texel: the texel's own red, green, blue.
    const std::vector<testsupport::Probe> probes = {
        {"first stored pixel (10, 20, 30 as B, G, R) at s = 0, t = 0", 0, 0, {30, 20, 10}},
        {"end of the first stored row at s = 1, t = 0", 511, 0, {0, 0, 200}},
        {"start of the last stored row at s = 0, t = 1", 0, 511, {0, 200, 0}},
        {"last stored pixel at the top right", 511, 511, {200, 0, 0}},
    };
    const std::string image = (previousDir / "layer_texture_corners.ppm").string();
    EXPECT_EQ(testsupport::checkProbes(probes, 2, false, image), "");
}

// One broken case: what is in maps/, and how many boxes one build shows.
struct BrokenCase {
    const char* what;
    std::vector<unsigned char> layer, colour;  // empty: file missing
    int boxes;
};

std::vector<unsigned char> shortImageSize() {
    std::vector<unsigned char> b = colourMap(1);
    putU32(b, 34, 1000);  // image size: a pixel block of only 1000 bytes
    return b;
}

TEST_F(LayerTexture, UnusableMapsLeaveATransparentImage) {
    const std::vector<BrokenCase> cases = {
        {"missing layer map", {}, colourMap(1), 1},
        {"missing colour map", layerMap(1), {}, 1},
        {"both missing", {}, {}, 2},
        {"layer map not a bitmap", std::vector<unsigned char>(2000, 'x'), colourMap(1), 1},
        {"layer map 256 x 256", bmpFile(256, 256, 8, 0, 1064, 65536), colourMap(1), 1},
        {"layer map 512 x 512 at 24 bits", colourMap(2), colourMap(1), 1},
        {"colour map 512 x 512 at 8 bits", layerMap(1), layerMap(2), 1},
        {"colour map 512 x 300", layerMap(1), bmpFile(512, 300, 24, 0, 40, 512 * 300 * 3), 1},
        {"colour map pixel block shorter than 786432 bytes", layerMap(1), shortImageSize(), 1},
    };
    const std::vector<unsigned char> transparent(kMapPixels * 4, 0);
    for (const BrokenCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::filesystem::remove("maps/fur01.bmp");
        std::filesystem::remove("maps/torus.bmp");
        if (!c.layer.empty()) testsupport::writeFile("maps/fur01.bmp", c.layer);
        if (!c.colour.empty()) testsupport::writeFile("maps/torus.bmp", c.colour);
        testsupport::countBoxes(noteSlotAtFirstBox);
        unsigned int name = 0;
        build("maps/fur01.bmp", &name);
        EXPECT_EQ(testsupport::boxes.count, c.boxes);
        ASSERT_NE(name, 0u);
        expectLayerTextureParameters(name);
        EXPECT_TRUE(readTexture(name) == transparent) << "image is not all zero";

        // A tool's own word for an unusable map takes the place of the box.
        testsupport::countBoxes();
        unusableTold = 0;
        unsigned int toolName = 0;
        build("maps/fur01.bmp", &toolName, noteUnusableMap);
        EXPECT_EQ(testsupport::boxes.count, 0) << "a box beside the tool's own word";
        EXPECT_EQ(unusableTold, c.boxes);
        EXPECT_TRUE(readTexture(toolName) == transparent) << "image is not all zero";
    }
}

// A top-down map (height -512) has 512 rows too; its rows are used as stored.
TEST_F(LayerTexture, TopDownMapsAreUsedAsStored) {
    std::vector<unsigned char> layer = layerMap(3);
    std::vector<unsigned char> colour = colourMap(4);
    putU32(layer, 22, static_cast<std::uint32_t>(-512));
    putU32(colour, 22, static_cast<std::uint32_t>(-512));
    testsupport::writeFile("maps/fur01.bmp", layer);
    testsupport::writeFile("maps/torus.bmp", colour);
    unsigned int name = 0;
    build("maps/fur01.bmp", &name);
    EXPECT_EQ(testsupport::boxes.count, 0);
    EXPECT_TRUE(readTexture(name) == expectedImage(layer, colour));
}

TEST_F(LayerTexture, MissingColourMapShowsTheBoxAfterTheSlotGotItsName) {
    for (int layer = 1; layer <= 6; ++layer) testsupport::writeFile(layerPath(layer), layerMap(static_cast<unsigned>(layer)));
    unsigned int slots[6] = {};
    watchedSlot = &slots[0];
    build(layerPath(1), &slots[0]);
    EXPECT_EQ(testsupport::boxes.count, 1) << "one box during the first build";
    EXPECT_NE(slotAtFirstBox, 0u) << "slot had no name yet when the box came up";
    EXPECT_EQ(slotAtFirstBox, slots[0]);
    for (int layer = 2; layer <= 6; ++layer) build(layerPath(layer), &slots[layer - 1]);
    EXPECT_EQ(testsupport::boxes.count, 6) << "one box for each build";
    for (int k = 0; k < 6; ++k) {
        EXPECT_TRUE(readTexture(slots[k]) == std::vector<unsigned char>(kMapPixels * 4, 0))
            << "layer texture " << k + 1;
    }
}

}  // namespace
