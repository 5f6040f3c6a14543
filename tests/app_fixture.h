// A viewer started from the built executable in a folder of fixture assets
// on the test run's X display, with its window found and first picture read.
#pragma once

#include "app_driver.h"
#include "asset_fixtures.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace apptest {

using testsupport::Probe;
using testsupport::Rgb;

constexpr int kStartTimeoutMs = 30000;
constexpr int kChangeTimeoutMs = 10000;
constexpr int kTolerance = 3;

using fixtures::kClear;
using fixtures::kLitBack;
using fixtures::kLitFront;

const std::array<unsigned char, 6> kNoFur = {0, 0, 0, 0, 0, 0};

class ViewerApp : public ::testing::Test {
protected:
    void TearDown() override { stop(); }

    void stop() {
        appdriver::stopViewer(viewer);
        appdriver::closeDisplay(dpy);
        dpy = nullptr;
        window = 0;
    }

    // Writes the assets, starts the viewer on them and waits for its first
    // picture. Call through ASSERT_NO_FATAL_FAILURE.
    void start(const std::string& meshText, const std::array<unsigned char, 6>& alphas,
               const std::vector<unsigned char>& colourMap) {
        fixtures::writeAssets(assets.path, meshText, alphas, colourMap);
        launch();
    }

    // Starts the viewer on the assets already written and waits for its
    // first picture. Call through ASSERT_NO_FATAL_FAILURE.
    void launch() {
        dpy = appdriver::openDisplay();
        ASSERT_NE(dpy, nullptr) << "cannot open the X display";
        ASSERT_TRUE(appdriver::topLevelWindows(dpy, "Velunda").empty())
            << "a window titled Velunda is already open on this display";
        viewer = appdriver::startViewer(assets.path);
        ASSERT_GT(viewer.pid, 0) << "fork failed";
        bool errorBox = false;
        window = appdriver::waitForWindow(dpy, "Velunda", kStartTimeoutMs, &errorBox);
        ASSERT_FALSE(errorBox) << "the viewer showed its bitmap error box for valid fixture maps";
        ASSERT_NE(window, 0u) << "no window titled Velunda appeared; viewer stderr:\n" << viewerStderr();
        picture = appdriver::waitForPicture(dpy, window, kClear, kStartTimeoutMs);
        ASSERT_FALSE(appdriver::dismissErrorBoxes(dpy))
            << "the viewer showed its bitmap error box for valid fixture maps";
    }

    // Probes an image; on a miss the image is saved as <test name>.ppm.
    std::string probe(const appdriver::Image& image, const std::vector<Probe>& probes) {
        std::string misses =
            testsupport::checkProbesInImage(probes, kTolerance, image.rgb, image.width, image.height);
        if (!misses.empty()) {
            appdriver::saveImage(image, ::testing::UnitTest::GetInstance()->current_test_info()->name());
        }
        return misses;
    }

    std::string viewerStderr() const {
        std::ifstream f(viewer.stderrPath);
        std::stringstream s;
        s << f.rdbuf();
        return s.str();
    }

    testsupport::TempDir assets;
    appdriver::Display* dpy = nullptr;
    appdriver::Viewer viewer;
    appdriver::Window window = 0;
    appdriver::Image picture;
};

}  // namespace apptest
