// What the render state initRenderState leaves does to the picture: flat
// squares drawn under it with identity matrices and an orthographic view,
// each with colours worked out by hand from the state (lighting, blending,
// depth, the alpha test, the layer textures) and probed; and the six layer
// textures it builds from a folder of fixture maps, read back.
#include "asset_fixtures.h"
#include "box_counter.h"
#include "gl_support.h"
#include "temp_dir.h"
#include "viewer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each layer map has its own uniform alpha, so a texture tells which map it
// came from: layer 1 opaque, layer 2 half, layer 3 fully transparent.
const std::array<unsigned char, 6> kLayerAlphas = {255, 128, 0, 44, 55, 66};
// The colour map every layer shares, as stored (red, green, blue).
constexpr unsigned char kMapRed = 200, kMapGreen = 100, kMapBlue = 50;

// A square of side 0.5 centred at (x, y), at depth z (nearer for larger z:
// the view is glOrtho(-1, 1, -1, 1, -1, 1)), with the normal (nx, 0, nz);
// one whose normal points away is wound clockwise, as a back face is seen.
void drawSquare(double x, double y, double z, double nx, double nz) {
    const double corners[4][2] = {{-0.25, -0.25}, {0.25, -0.25}, {0.25, 0.25}, {-0.25, 0.25}};
    glNormal3d(nx, 0, nz);
    glBegin(GL_QUADS);
    for (int i = 0; i < 4; ++i) {
        const double* c = corners[nz < 0 ? 3 - i : i];
        glTexCoord2d(c[0] + 0.25, c[1] + 0.25);
        glVertex3d(x + c[0], y + c[1], z);
    }
    glEnd();
}

// The window pixel at the centre of the square centred at (x, y).
int pixelOf(double coordinate) { return static_cast<int>((coordinate + 1.0) * 256.0); }

class RenderState : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::ensureGlWindow()) << "no X display";
        fixtures::writeAssets(assets.path, fixtures::emptyMesh(), kLayerAlphas,
                              fixtures::colourMap(kMapRed, kMapGreen, kMapBlue));
        const std::string home = std::filesystem::current_path().string();
        // Error boxes are counted while the textures are built (none
        // expected: the maps are valid).
        testsupport::countBoxes();
        ASSERT_EQ(chdir(assets.path.c_str()), 0);
        initRenderState(showBitmapError);
        ASSERT_EQ(chdir(home.c_str()), 0);
        testsupport::stopCountingBoxes();
    }
    void TearDown() override {
        glDeleteTextures(kLayerCount, scene.layerTextures);
        scene = Scene();
    }
    testsupport::TempDir assets;
};

// Expected colours, each channel 0..255, from the state initRenderState
// leaves and OpenGL's initial light and material: global ambient 0.2 x
// material ambient 0.2 = 0.04, plus light 0's diffuse 1 x material diffuse
// 0.8 x N.L, N.L with the light at infinity towards the viewer (0, 0, 1).
// The material's diffuse alpha, 1, is the fragment's: an untextured square
// is opaque.
const testsupport::Rgb kClear = {51, 128, 255};  // 0.2, 0.5, 1.0 x 255
// Facing the light (N.L 1): 0.04 + 0.8 = 0.84.
const testsupport::Rgb kFacing = {214, 214, 214};
// Turned 60 degrees (N.L 0.5): 0.04 + 0.4 = 0.44.
const testsupport::Rgb kTurned = {112, 112, 112};
// Facing away (N.L below 0, one-sided lighting): the ambient 0.04 alone;
// a back face, still drawn, as no face is culled.
const testsupport::Rgb kAway = {10, 10, 10};
// The colour of the facing square is the light's, not the current colour
// (colour material is off): the red set before drawing it shows nowhere.

TEST_F(RenderState, LightsAndDepthTestsWhatIsDrawn) {
    EXPECT_EQ(testsupport::boxes.count, 0) << "a fixture map was refused";
    glViewport(0, 0, 512, 512);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_TEXTURE_2D);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);

    glColor3d(1, 0, 0);
    drawSquare(-0.5, 0.5, 0, 0, 1);           // facing
    drawSquare(0.5, 0.5, 0, 0.8660254, 0.5);  // turned 60 degrees
    drawSquare(-0.5, -0.5, 0, 0, -1);         // facing away
    // Depth: a facing square at depth 0.5, then one facing away behind it at
    // -0.5 and shifted right by half its side: where they overlap the
    // nearer one stays.
    drawSquare(0.5, -0.5, 0.5, 0, 1);
    drawSquare(0.75, -0.5, -0.5, 0, -1);

    const double px = 0.125;  // a quarter of a square's side
    EXPECT_EQ(testsupport::checkProbes(
                  {
                      {"clear colour outside every square", pixelOf(0), pixelOf(0), kClear},
                      {"facing the light, red ignored", pixelOf(-0.5), pixelOf(0.5), kFacing},
                      {"turned 60 degrees from the light", pixelOf(0.5), pixelOf(0.5), kTurned},
                      {"facing away, ambient only", pixelOf(-0.5), pixelOf(-0.5), kAway},
                      {"nearer square, drawn first, keeps the overlap", pixelOf(0.5 + px), pixelOf(-0.5), kFacing},
                      {"farther square where nothing is in front of it", pixelOf(0.75 + px), pixelOf(-0.5), kAway},
                  },
                  3, false, "render_state_lighting.ppm"),
              "");
}

// Textured with a layer texture (as a frame draws its shells), the lit
// colour of the facing square, 0.84, is modulated by the texel: the colour
// map's (200, 100, 50) / 255 and the layer map's alpha, and blended as
// alpha x fragment + (1 - alpha) x the clear colour (0.2, 0.5, 1.0).
// Layer 1 (alpha 1): 0.84 x (200, 100, 50), opaque.
const testsupport::Rgb kLayer1 = {168, 84, 42};
// Layer 2 (alpha 128/255 = 0.502): 0.502 x (168, 84, 42) + 0.498 x (51, 128, 255).
const testsupport::Rgb kLayer2 = {110, 106, 148};

TEST_F(RenderState, LayerTexturesModulateTheLitColourAndTheAlphaTestPassesEveryFragment) {
    EXPECT_EQ(testsupport::boxes.count, 0) << "a fixture map was refused";
    glViewport(0, 0, 512, 512);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glEnable(GL_TEXTURE_2D);

    glBindTexture(GL_TEXTURE_2D, scene.layerTextures[0]);
    drawSquare(-0.5, 0.5, 0, 0, 1);
    glBindTexture(GL_TEXTURE_2D, scene.layerTextures[1]);
    drawSquare(0.5, 0.5, 0, 0, 1);
    // Layer 3 is fully transparent, yet the alpha test lets its fragments
    // through: drawn first and nearer, it leaves the clear colour and its
    // depth, which hides the opaque square drawn after it behind.
    glBindTexture(GL_TEXTURE_2D, scene.layerTextures[2]);
    drawSquare(-0.5, -0.5, 0.5, 0, 1);
    glBindTexture(GL_TEXTURE_2D, scene.layerTextures[0]);
    drawSquare(-0.375, -0.5, -0.5, 0, 1);
    glDisable(GL_TEXTURE_2D);

    const double px = 0.125;
    EXPECT_EQ(testsupport::checkProbes(
                  {
                      {"layer 1, opaque", pixelOf(-0.5), pixelOf(0.5), kLayer1},
                      {"layer 2, half transparent", pixelOf(0.5), pixelOf(0.5), kLayer2},
                      {"layer 3 in front: the clear colour", pixelOf(-0.5), pixelOf(-0.5), kClear},
                      {"layer 1 behind, where nothing is in front", pixelOf(-0.25 + px / 2), pixelOf(-0.5), kLayer1},
                  },
                  3, false, "render_state_layers.ppm"),
              "");
}

TEST_F(RenderState, BuildsSixLayerTexturesInOrder) {
    EXPECT_EQ(testsupport::boxes.count, 0) << "a fixture map was refused";
    std::vector<unsigned char> texels(static_cast<size_t>(fixtures::kMapSize) * fixtures::kMapSize * 4);
    for (int k = 0; k < kLayerCount; ++k) {
        SCOPED_TRACE("layer texture " + std::to_string(k + 1));
        const GLuint name = scene.layerTextures[k];
        ASSERT_TRUE(glIsTexture(name)) << "slot holds no texture";
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        EXPECT_EQ(static_cast<int>(texels[3]), kLayerAlphas[k]) << "alpha of the first texel names the layer map";
        EXPECT_EQ(static_cast<int>(texels[texels.size() - 1]), kLayerAlphas[k]) << "alpha of the last texel";
        EXPECT_EQ(static_cast<int>(texels[0]), kMapRed) << "red from the colour map";
    }
}

}  // namespace
