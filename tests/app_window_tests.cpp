// The built viewer started in folders of fixture assets, as a user starts
// it: its one window (title, size, position) and the picture read back from
// the window, for geometry that the 45-degree projection places and for
// one-colour, patterned, opaque, half and hidden layers, and on the
// generated sample assets.
#include "app_fixture.h"

#include <cstdlib>
#include <filesystem>

namespace apptest {
namespace {

TEST_F(ViewerApp, OpensOneWindowTitledVelundaAt20x20Of512x512) {
    // The square's centre is off the origin: the view turns about it and
    // draws it at the window centre, 240 units in front of the eye.
    ASSERT_NO_FATAL_FAILURE(start(fixtures::squareMesh(50, 40, -30, 5), kNoFur, fixtures::colourMap(200, 100, 50)));
    EXPECT_EQ(appdriver::topLevelWindows(dpy, "Velunda").size(), 1u) << "exactly one top-level window";
    const appdriver::Geometry g = appdriver::windowGeometry(dpy, window);
    EXPECT_EQ(g.x, 20);
    EXPECT_EQ(g.y, 20);
    EXPECT_EQ(g.width, 512);
    EXPECT_EQ(g.height, 512);

    EXPECT_EQ(probe(picture, fixtures::centredSquareProbes(512, 512, 50, 240, "base mesh centre at the window centre",
                                                           kLitFront, kClear)),
              "");
    EXPECT_EQ(viewerStderr(), "") << "start-up prints nothing when all is well";
}

struct PictureCase {
    const char* what;
    std::array<unsigned char, 6> alphas;
    bool quadrants;  // the four-quadrant colour map instead of one colour (200, 100, 50)
    std::vector<Probe> probes;
};

// Offsets of quadrant centres from the window centre: the square spans
// 257.5 px, texture coordinates doubled give two repeats of 128.8 px, each
// quadrant 64.4 px wide.
const std::vector<PictureCase> kPictures = {
    {"opaque layers over one colour: (200, 100, 50) x 0.84", {255, 255, 255, 255, 255, 255}, false,
     {{"square centre", 256, 256, {168, 84, 42}}, {"off the square", 40, 256, kClear}}},
    {"one half layer: 128/255 of (168, 84, 42) over 127/255 of the base's 214", {128, 0, 0, 0, 0, 0}, false,
     {{"square centre", 256, 256, {191, 149, 128}}}},
    {"only layer 6 opaque: it is never drawn, the base shows", {0, 0, 0, 0, 0, 255}, false,
     {{"square centre", 256, 256, kLitFront}}},
    {"four quadrants, repeated twice and upright: first stored row at the bottom", {255, 255, 255, 255, 255, 0}, true,
     {{"bottom-left quadrant of the first repeat: red", 256 - 97, 256 - 97, {214, 0, 0}},
      {"bottom-right quadrant of the first repeat: green", 256 - 32, 256 - 97, {0, 214, 0}},
      {"top-left quadrant of the first repeat: blue", 256 - 97, 256 - 32, {0, 0, 214}},
      {"top-right quadrant of the first repeat: white", 256 - 32, 256 - 32, {214, 214, 214}},
      {"bottom-left quadrant of the second repeat: red", 256 + 32, 256 + 32, {214, 0, 0}},
      {"top-right quadrant of the second repeat: white", 256 + 97, 256 + 97, {214, 214, 214}},
      {"second repeat, bottom right: green", 256 + 97, 256 + 32, {0, 214, 0}},
      {"second repeat, top left: blue", 256 + 32, 256 + 97, {0, 0, 214}}}},
};

TEST_F(ViewerApp, ShowsTheLayersOfItsAssets) {
    for (const PictureCase& c : kPictures) {
        SCOPED_TRACE(c.what);
        stop();
        ASSERT_NO_FATAL_FAILURE(start(fixtures::squareMesh(50), c.alphas,
                                      c.quadrants ? fixtures::colourMap(fixtures::quadrantColour)
                                                  : fixtures::colourMap(200, 100, 50)));
        EXPECT_EQ(probe(picture, c.probes), "");
    }
}

TEST_F(ViewerApp, StartsOnTheGeneratedSampleAssets) {
    std::filesystem::copy(VELUNDA_SAMPLE_ASSETS, assets.path, std::filesystem::copy_options::recursive);
    ASSERT_NO_FATAL_FAILURE(launch());
    // The torus fills most of the window at the start view: count the
    // pixels that are not the clear colour.
    long covered = 0;
    for (size_t i = 0; i + 2 < picture.rgb.size(); i += 3) {
        const bool clear = std::abs(picture.rgb[i] - kClear.r) <= kTolerance &&
                           std::abs(picture.rgb[i + 1] - kClear.g) <= kTolerance &&
                           std::abs(picture.rgb[i + 2] - kClear.b) <= kTolerance;
        if (!clear) ++covered;
    }
    EXPECT_GT(covered, 512 * 512 / 4) << "the sample torus covers under a quarter of the window";
    EXPECT_EQ(viewerStderr(), "");
}

}  // namespace
}  // namespace apptest
