// Whole frames drawn by the viewer's own frame code on a real context, from
// fixture meshes and maps: the lit square, its back face, the blended layers,
// the texture's tiling and orientation, depth written by transparent texels,
// and the projection set on reshape (also for a window without height).
#include "asset_fixtures.h"
#include "box_counter.h"
#include "gl_support.h"
#include "temp_dir.h"
#include "viewer.h"

#include <GL/gl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace {

using testsupport::Probe;
using testsupport::Rgb;

constexpr int kWindow = 512;
constexpr int kTolerance = 3;
constexpr double kPi = 3.14159265358979323846;

using fixtures::kClear;
using fixtures::kLitBack;
using fixtures::kLitFront;
const Rgb kLitBrown = {168, 84, 42};    // colour map (200, 100, 50) modulated by the lit 0.84

class Frame : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_TRUE(testsupport::ensureGlWindow()) << "no X display";
        home = std::filesystem::current_path().string();
    }

    void TearDown() override {
        releaseScene();
        glDeleteTextures(kLayerCount, scene.layerTextures);
        scene = Scene();
        viewState = ViewState();
    }

    // Builds the render state and textures from the maps, then the scene
    // with the program's own set-up: six meshes from one file, shells extruded.
    void loadAssets(const std::string& meshText, const std::array<unsigned char, 6>& alphas,
                    const std::vector<unsigned char>& colourMap) {
        fixtures::writeAssets(assets.path, meshText, alphas, colourMap);
        inAssets([] {
            initRenderState(showBitmapError);
            loadScene("testobj.msh");
        });
    }

    // Runs f in the assets folder, counting error boxes (the fixtures are
    // valid: none).
    template <typename F>
    void inAssets(F f) {
        testsupport::countBoxes();
        ASSERT_EQ(chdir(assets.path.c_str()), 0);
        f();
        ASSERT_EQ(chdir(home.c_str()), 0);
        testsupport::stopCountingBoxes();
        EXPECT_EQ(testsupport::boxes.count, 0) << "a fixture map was refused";
    }

    // Draws one frame into the back buffer and probes it there; on a miss the
    // frame is written next to the test as <test name>.ppm.
    std::string drawAndProbe(const std::vector<Probe>& probes) {
        reshapeWindow(kWindow, kWindow);
        drawFrame();
        glFinish();
        const std::string image =
            home + "/" + ::testing::UnitTest::GetInstance()->current_test_info()->name() + ".ppm";
        return testsupport::checkProbes(probes, kTolerance, false, image);
    }

    testsupport::TempDir assets;
    std::string home;
};

const std::array<unsigned char, 6> kNoFur = {0, 0, 0, 0, 0, 0};

TEST_F(Frame, LitSquareAtThePivotWithClearColourAround) {
    // The square's centre is off the origin: the frame turns about it and
    // places it at the window centre, 240 units in front of the eye.
    loadAssets(fixtures::squareMesh(50, 40, -30, 5), kNoFur, fixtures::colourMap(200, 100, 50));
    std::vector<Probe> probes = fixtures::squareEdgeProbes(kWindow, kWindow, 50, 240, kLitFront, kClear);
    probes.push_back({"square centre at the window centre", 256, 256, kLitFront});
    probes.push_back({"bottom-left corner of the window", 2, 2, kClear});
    probes.push_back({"top-right corner of the window", 509, 509, kClear});
    EXPECT_EQ(drawAndProbe(probes), "");
}

TEST_F(Frame, BackFaceAfterAHalfTurnGetsAmbientOnly) {
    loadAssets(fixtures::squareMesh(50), kNoFur, fixtures::colourMap(200, 100, 50));
    viewState.angleY = 180;
    std::vector<Probe> probes = fixtures::squareEdgeProbes(kWindow, kWindow, 50, 240, kLitBack, kClear);
    probes.push_back({"back face centre", 256, 256, kLitBack});
    EXPECT_EQ(drawAndProbe(probes), "");
}

struct LayerCase {
    const char* what;
    std::array<unsigned char, 6> alphas;
    Rgb centre;
};

const LayerCase kLayerCases[] = {
    {"opaque layers: the lit colour map", {255, 255, 255, 255, 255, 0}, kLitBrown},
    // 128/255 of (168, 84, 42) plus 127/255 of the base's 214.
    {"one half layer over the base", {128, 0, 0, 0, 0, 0}, {191, 149, 128}},
    // Drawn innermost first: the half outer layer blends over the opaque inner one.
    {"half outer layer over an opaque inner one", {255, 128, 0, 0, 0, 0}, kLitBrown},
    {"layer 6 is never drawn, however opaque", {0, 0, 0, 0, 0, 255}, kLitFront},
};

TEST_F(Frame, LayersBlendOverTheBaseInnermostFirst) {
    for (const LayerCase& c : kLayerCases) {
        SCOPED_TRACE(c.what);
        TearDown();
        loadAssets(fixtures::squareMesh(50), c.alphas, fixtures::colourMap(200, 100, 50));
        EXPECT_EQ(drawAndProbe({{c.what, 256, 256, c.centre},
                                {"off the square", 40, 256, kClear}}),
                  "");
    }
}

TEST_F(Frame, ColourMapRepeatsTwiceAcrossTheSquareAndIsUpright) {
    loadAssets(fixtures::squareMesh(50), {255, 255, 255, 255, 255, 255},
               fixtures::colourMap(fixtures::quadrantColour));
    // Each quadrant, modulated by the lit 0.84.
    const Rgb quadrant[2][2] = {{{214, 0, 0}, {0, 214, 0}},       // bottom row: red, green
                                {{0, 0, 214}, {214, 214, 214}}};  // top row: blue, white
    // The square spans 257.5 px; texture coordinates doubled give two repeats
    // of 128.8 px, each quadrant 64.4 px wide, centred 32.2 and 96.6 px off centre.
    const double offsets[4] = {-96.6, -32.2, 32.2, 96.6};
    static const char* const names[4] = {"left outer", "left inner", "right inner", "right outer"};
    std::vector<std::string> labels;
    std::vector<Probe> probes;
    labels.reserve(16);
    for (int j = 0; j < 4; ++j) {
        for (int i = 0; i < 4; ++i) {
            labels.push_back(std::string("column ") + names[i] + ", row " + names[j] + " (from the bottom)");
            probes.push_back({labels.back().c_str(), static_cast<int>(256 + offsets[i]),
                              static_cast<int>(256 + offsets[j]), quadrant[j % 2][i % 2]});
        }
    }
    EXPECT_EQ(drawAndProbe(probes), "");
}

TEST_F(Frame, TransparentTexelsStillHideWhatIsDrawnLaterBehindThem) {
    // Shell 1: a small square 10 units nearer, alpha 0. Shell 2: a larger
    // square behind it, opaque, drawn after it. Nothing else draws.
    fixtures::writeAssets(assets.path, fixtures::emptyMesh(), {0, 255, 0, 0, 0, 0},
                          fixtures::colourMap(200, 100, 50));
    fixtures::writeFile(assets.path + "/near.msh", fixtures::squareMesh(30, 0, 0, 10));
    fixtures::writeFile(assets.path + "/far.msh", fixtures::squareMesh(60));
    inAssets([] {
        initRenderState(showBitmapError);
        scene.baseMesh = new Mesh("testobj.msh");
        scene.shellMeshes[0] = new Mesh("near.msh");
        scene.shellMeshes[1] = new Mesh("far.msh");
        for (int k = 2; k < kShellCount; ++k) scene.shellMeshes[k] = new Mesh("testobj.msh");
    });
    // The near square (distance 230) reaches 30 x 2.69 = 81 px from the centre, the far one 60 x 2.58 = 154 px.
    EXPECT_EQ(drawAndProbe({{"behind the transparent square: clear colour kept", 256, 256, kClear},
                            {"far square where nothing is in front", 256 + 120, 256, kLitBrown},
                            {"far square below the transparent one", 256, 256 - 120, kLitBrown}}),
              "");
}

TEST_F(Frame, FrameLeavesItsMatricesAndTexturing) {
    loadAssets(fixtures::squareMesh(50, 40, -30, 5), kNoFur, fixtures::colourMap(200, 100, 50));
    viewState.angleX = 30;
    viewState.angleY = -50;
    viewState.zoom = 80;
    reshapeWindow(kWindow, kWindow);
    drawFrame();

    // Expected modelview: translate (0, 0, zoom - 300), rotate X, rotate Y,
    // translate by the negated centre; applied here to the point (1, 2, 3).
    const double ax = 30 * kPi / 180, ay = -50 * kPi / 180;
    double p[3] = {1 - 40.0, 2 + 30.0, 3 - 5.0};
    double q[3] = {p[0] * std::cos(ay) + p[2] * std::sin(ay), p[1], -p[0] * std::sin(ay) + p[2] * std::cos(ay)};
    double r[3] = {q[0], q[1] * std::cos(ax) - q[2] * std::sin(ax), q[1] * std::sin(ax) + q[2] * std::cos(ax) - 220};
    GLfloat m[16];
    glGetFloatv(GL_MODELVIEW_MATRIX, m);
    for (int row = 0; row < 3; ++row) {
        const double got = m[row] * 1 + m[4 + row] * 2 + m[8 + row] * 3 + m[12 + row];
        EXPECT_NEAR(got, r[row], 1e-3) << "modelview applied to (1, 2, 3), row " << row;
    }
    glGetFloatv(GL_TEXTURE_MATRIX, m);
    const float scale2[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 1};
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(m[i], scale2[i]) << "texture matrix element " << i;
    GLint mode = 0, bound = 0;
    glGetIntegerv(GL_MATRIX_MODE, &mode);
    EXPECT_EQ(mode, GL_TEXTURE) << "the frame ends in the texture matrix";
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_2D)) << "texturing is on after the shells";
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(static_cast<GLuint>(bound), scene.layerTextures[4]) << "layer texture 5 was bound last";
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_FLOAT_EQ(colour[0], 0.9f);
    EXPECT_FLOAT_EQ(colour[1], 0.4f);
    EXPECT_FLOAT_EQ(colour[2], 0.3f);
}

struct ReshapeCase {
    const char* what;
    int width, height;
    double aspect;  // 0: no finite aspect; only a finite projection is asked for
};

const ReshapeCase kReshapes[] = {
    {"first size 512 x 512: aspect 1", 512, 512, 1.0},
    {"300 x 200: aspect 1.5", 300, 200, 1.5},
    {"200 x 300: aspect 2/3", 200, 300, 2.0 / 3.0},
    {"no height", 512, 0, 0},
    {"no width", 0, 200, 0},
    {"nothing at all", 0, 0, 0},
};

TEST_F(Frame, ReshapeSetsViewportAndPerspectiveAndSurvivesAnEmptyWindow) {
    loadAssets(fixtures::squareMesh(50), kNoFur, fixtures::colourMap(200, 100, 50));
    const double f = 1.0 / std::tan(22.5 * kPi / 180.0);  // cotangent of half the field of view
    for (const ReshapeCase& c : kReshapes) {
        SCOPED_TRACE(c.what);
        reshapeWindow(c.width, c.height);
        GLint viewport[4], mode = 0;
        glGetIntegerv(GL_VIEWPORT, viewport);
        EXPECT_EQ(viewport[0], 0);
        EXPECT_EQ(viewport[1], 0);
        EXPECT_EQ(viewport[2], c.width);
        EXPECT_EQ(viewport[3], c.height);
        glGetIntegerv(GL_MATRIX_MODE, &mode);
        EXPECT_EQ(mode, GL_PROJECTION);
        GLfloat m[16];
        glGetFloatv(GL_PROJECTION_MATRIX, m);
        for (int i = 0; i < 16; ++i) EXPECT_TRUE(std::isfinite(m[i])) << "projection element " << i;
        if (c.aspect > 0) {
            EXPECT_NEAR(m[0], f / c.aspect, 1e-5);
            EXPECT_NEAR(m[5], f, 1e-5);
            EXPECT_NEAR(m[10], -501.0 / 499.0, 1e-5);  // -(far + near) / (far - near)
            EXPECT_NEAR(m[14], -1000.0 / 499.0, 1e-5);  // -2 far near / (far - near)
            EXPECT_FLOAT_EQ(m[11], -1.0f);
        }
        drawFrame();  // a frame in any window size must draw without fault
        glFinish();
    }
}

}  // namespace
