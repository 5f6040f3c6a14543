// The fixed-function state initRenderState leaves on a real context, read
// back with glGet*, including what it must leave at OpenGL's initial values,
// and the six layer textures it builds from a folder of fixture maps.
#include "asset_fixtures.h"
#include "box_counter.h"
#include "gl_support.h"
#include "temp_dir.h"
#include "viewer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

namespace {

// Each layer map gets its own uniform alpha, so a texture tells which map it came from.
const std::array<unsigned char, 6> kLayerAlphas = {11, 22, 33, 44, 55, 66};

// How a row reads its state back: glIsEnabled for a capability,
// glGetIntegerv for a value.
GLint enabled(GLenum cap) { return glIsEnabled(cap); }
GLint integer(GLenum name) {
    GLint value = -1;
    glGetIntegerv(name, &value);
    return value;
}

struct StateCase {
    const char* what;
    GLint (*read)(GLenum name);
    GLenum name;
    GLint expected;
};

const StateCase kStates[] = {
    {"depth test on", enabled, GL_DEPTH_TEST, GL_TRUE},
    {"alpha test on", enabled, GL_ALPHA_TEST, GL_TRUE},
    {"blending on", enabled, GL_BLEND, GL_TRUE},
    {"line smoothing on", enabled, GL_LINE_SMOOTH, GL_TRUE},
    {"light 0 on", enabled, GL_LIGHT0, GL_TRUE},
    {"lighting on", enabled, GL_LIGHTING, GL_TRUE},
    {"fog parameters stored but fog itself off", enabled, GL_FOG, GL_FALSE},
    {"face culling off", enabled, GL_CULL_FACE, GL_FALSE},
    {"colour material off", enabled, GL_COLOR_MATERIAL, GL_FALSE},
    {"no other light", enabled, GL_LIGHT1, GL_FALSE},
    {"fog mode exponential", integer, GL_FOG_MODE, GL_EXP},
    {"alpha function left at always", integer, GL_ALPHA_TEST_FUNC, GL_ALWAYS},
    {"blend source factor", integer, GL_BLEND_SRC, GL_SRC_ALPHA},
    {"blend destination factor", integer, GL_BLEND_DST, GL_ONE_MINUS_SRC_ALPHA},
    {"perspective correction hint", integer, GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST},
    {"smooth shading", integer, GL_SHADE_MODEL, GL_SMOOTH},
    {"depth function left at less", integer, GL_DEPTH_FUNC, GL_LESS},
    {"depth writes left on", integer, GL_DEPTH_WRITEMASK, GL_TRUE},
    {"one-sided lighting left alone", integer, GL_LIGHT_MODEL_TWO_SIDE, GL_FALSE},
};

void expectFloats(const char* what, const GLfloat* observed, std::vector<float> expected) {
    for (size_t i = 0; i < expected.size(); ++i) {
        EXPECT_NEAR(observed[i], expected[i], 1e-6) << what << ", component " << i;
    }
}

// How a row of floats reads its state back: a value of its own, one of
// light 0 or one of the front material.
void floats(GLenum name, GLfloat* v) { glGetFloatv(name, v); }
void light0(GLenum name, GLfloat* v) { glGetLightfv(GL_LIGHT0, name, v); }
void frontMaterial(GLenum name, GLfloat* v) { glGetMaterialfv(GL_FRONT, name, v); }

struct FloatsCase {
    const char* what;
    void (*read)(GLenum name, GLfloat* v);
    GLenum name;
    std::vector<float> expected;
};

const FloatsCase kFloatStates[] = {
    {"fog density", floats, GL_FOG_DENSITY, {0.001f}},
    {"fog colour", floats, GL_FOG_COLOR, {0.2f, 0.5f, 1.0f, 0.0f}},
    {"clear colour", floats, GL_COLOR_CLEAR_VALUE, {0.2f, 0.5f, 1.0f, 1.0f}},
    // Light, light model and material keep OpenGL's initial values.
    {"light model ambient", floats, GL_LIGHT_MODEL_AMBIENT, {0.2f, 0.2f, 0.2f, 1.0f}},
    {"light 0 ambient", light0, GL_AMBIENT, {0, 0, 0, 1}},
    {"light 0 diffuse", light0, GL_DIFFUSE, {1, 1, 1, 1}},
    {"light 0 position: towards the viewer, at infinity", light0, GL_POSITION, {0, 0, 1, 0}},
    {"material ambient", frontMaterial, GL_AMBIENT, {0.2f, 0.2f, 0.2f, 1.0f}},
    {"material diffuse", frontMaterial, GL_DIFFUSE, {0.8f, 0.8f, 0.8f, 1.0f}},
    {"material specular", frontMaterial, GL_SPECULAR, {0, 0, 0, 1}},
};

class RenderState : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::ensureGlWindow()) << "no X display";
        fixtures::writeAssets(assets.path, fixtures::emptyMesh(), kLayerAlphas, fixtures::colourMap(10, 20, 30));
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

TEST_F(RenderState, SetsItsStateAndLeavesTheRestAtInitialValues) {
    EXPECT_EQ(testsupport::boxes.count, 0) << "a fixture map was refused";
    for (const StateCase& c : kStates) EXPECT_EQ(c.read(c.name), c.expected) << c.what;
    GLint polygonMode[2] = {0, 0};
    glGetIntegerv(GL_POLYGON_MODE, polygonMode);
    EXPECT_EQ(polygonMode[0], GL_FILL) << "front faces filled";
    EXPECT_EQ(polygonMode[1], GL_FILL) << "back faces filled";

    for (const FloatsCase& c : kFloatStates) {
        GLfloat v[4] = {0, 0, 0, 0};
        c.read(c.name, v);
        expectFloats(c.what, v, c.expected);
    }
}

TEST_F(RenderState, BuildsSixLayerTexturesInOrderAndLeavesTheLastBound) {
    EXPECT_EQ(testsupport::boxes.count, 0) << "a fixture map was refused";
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), scene.layerTextures[5]) << "layer texture 6 is left bound";
    std::vector<unsigned char> texels(static_cast<size_t>(fixtures::kMapSize) * fixtures::kMapSize * 4);
    for (int k = 0; k < kLayerCount; ++k) {
        SCOPED_TRACE("layer texture " + std::to_string(k + 1));
        const GLuint name = scene.layerTextures[k];
        ASSERT_TRUE(glIsTexture(name)) << "slot holds no texture";
        // Names come from glGenTextures in call order, so they rise with the layer.
        if (k > 0) {
            EXPECT_GT(name, scene.layerTextures[k - 1]);
        }
        glBindTexture(GL_TEXTURE_2D, name);
        glPixelStorei(GL_PACK_ALIGNMENT, 1);
        glGetTexImage(GL_TEXTURE_2D, 0, GL_RGBA, GL_UNSIGNED_BYTE, texels.data());
        EXPECT_EQ(static_cast<int>(texels[3]), kLayerAlphas[k]) << "alpha of the first texel names the layer map";
        EXPECT_EQ(static_cast<int>(texels[texels.size() - 1]), kLayerAlphas[k]) << "alpha of the last texel";
        EXPECT_EQ(static_cast<int>(texels[0]), 10) << "red from the colour map";
    }
}

}  // namespace
