// velunda-tool snapshot against the viewer itself: the built viewer runs on
// the sample assets under Xvfb, its window is read back at several views
// and sizes reached with real drags and a resize, and each picture must
// equal the snapshot of the same view (within 2 a channel but for a handful
// of pixels). With a display present the tool still opens no box.
#include "app_fixture.h"
#include "temp_dir.h"
#include "tool_run.h"

#include <filesystem>
#include <string>
#include <vector>

namespace apptest {
namespace {

namespace fs = std::filesystem;

constexpr int kChannelTolerance = 2;
constexpr int kStrayPixels = 8;

// Pixels where some channel differs by more than the tolerance; 0 for
// pictures of different sizes is never returned (-1 then).
int differingPixels(const appdriver::Image& a, const appdriver::Image& b) {
    if (a.width != b.width || a.height != b.height) return -1;
    int count = 0;
    for (std::size_t i = 0; i + 2 < a.rgb.size(); i += 3) {
        for (int c = 0; c < 3; ++c) {
            if (std::abs(a.rgb[i + c] - b.rgb[i + c]) > kChannelTolerance) {
                ++count;
                break;
            }
        }
    }
    return count;
}

class SnapshotAgainstWindow : public ViewerApp {
protected:
    // The snapshot of the assets folder with the given options, read back.
    appdriver::Image snapshot(const std::vector<std::string>& options) {
        std::vector<std::string> args = {"snapshot", assets.path, work.path + "/snap.png"};
        args.insert(args.end(), options.begin(), options.end());
        const appdriver::ExitResult r = toolrun::runTool(args, work.path);
        EXPECT_TRUE(r.exited);
        EXPECT_EQ(r.exitCode, 0) << r.stderrText;
        return toolrun::readPng(work.path + "/snap.png");
    }

    // Compares the window's picture with the snapshot; keeps both on a miss.
    void expectSame(const appdriver::Image& window, const std::vector<std::string>& options, const char* tag) {
        SCOPED_TRACE(tag);
        const appdriver::Image snap = snapshot(options);
        const int differing = differingPixels(window, snap);
        EXPECT_GE(differing, 0) << "window " << window.width << "x" << window.height << ", snapshot " << snap.width
                                << "x" << snap.height;
        EXPECT_LE(differing, kStrayPixels) << "pixels beyond " << kChannelTolerance << " a channel";
        if (differing < 0 || differing > kStrayPixels) {
            appdriver::saveImage(window, std::string("window-") + tag);
            appdriver::saveImage(snap, std::string("snapshot-") + tag);
        }
    }

    testsupport::TempDir work;
};

TEST_F(SnapshotAgainstWindow, SamplePictureEqualsTheWindowAtEachViewAndSize) {
    fs::copy(VELUNDA_SAMPLE_ASSETS, assets.path, fs::copy_options::recursive | fs::copy_options::overwrite_existing);
    ASSERT_NO_FATAL_FAILURE(launch());
    expectSame(picture, {}, "start");

    // One degree per pixel: 60 right and 25 down turn it as --turn 60,25.
    appdriver::drag(dpy, window, 1, 100, 100, 160, 125);
    appdriver::Image seen = appdriver::waitForChange(dpy, window, picture, kChangeTimeoutMs);
    expectSame(seen, {"--turn", "60,25"}, "turned");

    // A right drag 30 px down: nearer, as --zoom 30.
    appdriver::drag(dpy, window, 3, 300, 200, 300, 230);
    seen = appdriver::waitForChange(dpy, window, seen, kChangeTimeoutMs);
    expectSame(seen, {"--turn", "60,25", "--zoom", "30"}, "zoomed");

    appdriver::resizeWindow(dpy, window, 400, 300);
    seen = appdriver::waitForChange(dpy, window, seen, kChangeTimeoutMs);
    ASSERT_EQ(seen.width, 400);
    expectSame(seen, {"--turn", "60,25", "--zoom", "30", "--size", "400x300"}, "resized");
}

TEST_F(SnapshotAgainstWindow, BadMapOnADisplayGoesToStderrWithoutABox) {
    fixtures::writeAssets(assets.path, fixtures::squareMesh(50), kNoFur, fixtures::colourMap(200, 100, 50));
    fs::remove(assets.path + "/maps/fur03.bmp");
    dpy = appdriver::openDisplay();
    ASSERT_NE(dpy, nullptr);
    const char* display = std::getenv("DISPLAY");
    ASSERT_NE(display, nullptr);
    // A box would wait for a click that never comes; the run must end on its own.
    const appdriver::ExitResult r =
        toolrun::runTool({"snapshot", assets.path, work.path + "/s.png"}, work.path, display);
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.exitCode, 3);
    EXPECT_NE(r.stderrText.find("Error: Could not load bmp file.\n"), std::string::npos) << r.stderrText;
    EXPECT_TRUE(appdriver::topLevelWindows(dpy, "Error").empty());
}

}  // namespace
}  // namespace apptest
