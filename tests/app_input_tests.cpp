// The built viewer driven with real pointer and key events (XTest) and a
// window resize, its window read back after each step: a left drag turns the
// square to its back, a right drag brings it nearer, clicks and keys change
// nothing (seen once a zoom sent after them has come and gone), and a
// resized window keeps a square square.
#include "app_fixture.h"

#include <X11/keysym.h>
#include <sys/wait.h>

namespace apptest {
namespace {

// The clicks and keys are followed by a zoom in and out again (10 px down
// and up with the right button: zoom 60 + 20 - 20, exact): the viewer
// handles its events in order, so once the zoomed picture has come and gone
// it has handled the clicks and keys too, and what they changed shows.
TEST_F(ViewerApp, ClicksWithoutMovementAndKeysChangeNothing) {
    ASSERT_NO_FATAL_FAILURE(start(fixtures::squareMesh(50), kNoFur, fixtures::colourMap(200, 100, 50)));
    appdriver::click(dpy, window, 1, 256, 256);
    appdriver::click(dpy, window, 3, 300, 200);
    for (unsigned long key : {XK_a, XK_Escape, XK_space, XK_Left, XK_plus, XK_q}) appdriver::tapKey(dpy, key);
    appdriver::drag(dpy, window, 3, 300, 200, 300, 210);
    const appdriver::Image zoomed = appdriver::waitForChange(dpy, window, picture, kChangeTimeoutMs);
    ASSERT_FALSE(zoomed == picture) << "the zoom after the clicks and keys never showed";
    appdriver::drag(dpy, window, 3, 300, 210, 300, 200);
    const appdriver::Image after = appdriver::waitForChange(dpy, window, zoomed, kChangeTimeoutMs);
    EXPECT_TRUE(after == picture) << "the picture changed";
    int status = 0;
    EXPECT_EQ(waitpid(viewer.pid, &status, WNOHANG), 0) << "the viewer ended";
}

TEST_F(ViewerApp, LeftDragOf180PxTurnsTheSquareToItsBack) {
    ASSERT_NO_FATAL_FAILURE(start(fixtures::squareMesh(50), kNoFur, fixtures::colourMap(200, 100, 50)));
    ASSERT_EQ(probe(picture, {{"front before the drag", 256, 256, kLitFront}}), "");
    appdriver::drag(dpy, window, 1, 100, 256, 280, 256);  // one degree per pixel: angleY -180
    const appdriver::Image turned = appdriver::waitForChange(dpy, window, picture, kChangeTimeoutMs);
    std::vector<Probe> probes = fixtures::squareEdgeProbes(512, 512, 50, 240, kLitBack, kClear);
    probes.push_back({"back face centre", 256, 256, kLitBack});
    EXPECT_EQ(probe(turned, probes), "");
}

TEST_F(ViewerApp, RightDragOf10PxDownBringsTheSquareNearer) {
    ASSERT_NO_FATAL_FAILURE(start(fixtures::squareMesh(50), kNoFur, fixtures::colourMap(200, 100, 50)));
    // Between the edge at distance 240 (128.8 px) and at 220 (140.5 px).
    const Probe between = {"between the old and the new right edge", 256 + 134, 256, kClear};
    ASSERT_EQ(probe(picture, {between}), "");
    appdriver::drag(dpy, window, 3, 300, 200, 300, 210);  // zoom 60 + 2 x 10 = 80: distance 220
    const appdriver::Image nearer = appdriver::waitForChange(dpy, window, picture, kChangeTimeoutMs);
    std::vector<Probe> probes = fixtures::squareEdgeProbes(512, 512, 50, 220, kLitFront, kClear);
    probes.push_back({"between the old and the new right edge, now covered", between.x, between.y, kLitFront});
    EXPECT_EQ(probe(nearer, probes), "");
}

TEST_F(ViewerApp, ResizedWindowGetsAFullViewportAndKeepsASquareSquare) {
    ASSERT_NO_FATAL_FAILURE(start(fixtures::squareMesh(50), kNoFur, fixtures::colourMap(200, 100, 50)));
    appdriver::resizeWindow(dpy, window, 300, 200);
    const appdriver::Image resized = appdriver::waitForChange(dpy, window, picture, kChangeTimeoutMs);
    ASSERT_EQ(resized.width, 300);
    ASSERT_EQ(resized.height, 200);
    // Height 200 over 2 x 240 x tan 22.5 units: 1.006 px per unit in both
    // directions, so the square spans 100.6 px each way around (150, 100).
    EXPECT_EQ(probe(resized, fixtures::centredSquareProbes(300, 200, 50, 240, "square centre at the new window centre",
                                                           kLitFront, kClear)),
              "");
}

}  // namespace
}  // namespace apptest
