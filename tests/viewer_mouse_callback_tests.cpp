// The mouse callbacks on a real window: a drag posts a redisplay that
// freeglut then serves, a press or a release posts none (seen against a
// redisplay the test posts itself afterwards).
#include "gl_support.h"
#include "viewer.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

namespace {

// Display calls seen on the test window.
int displayCalls = 0;
void countDisplay() { ++displayCalls; }

// Runs freeglut's event processing for a while, so pending redisplays are served.
void pumpEvents(int rounds) {
    for (int i = 0; i < rounds; ++i) {
        glutMainLoopEvent();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

TEST(MouseCallbacks, DragPostsARedisplayAndButtonsDoNot) {
    ASSERT_TRUE(testsupport::ensureGlWindow()) << "no X display";
    glutDisplayFunc(countDisplay);
    // freeglut paints only a window it knows to be visible, so move the test
    // window clear of the other test programs' windows, which open at
    // (20, 20), and wait for its first paint.
    glutPositionWindow(720, 480);
    for (int i = 0; i < 400 && displayCalls == 0; ++i) {
        glutPostRedisplay();
        pumpEvents(1);
    }
    ASSERT_GT(displayCalls, 0) << "the test window never got painted";
    pumpEvents(20);

    // One pass of freeglut's loop serves every redisplay posted before it;
    // the test's own one, posted after that pass, is served by the next. So
    // the press and release asked for none when only the test's own is seen.
    displayCalls = 0;
    onMouseButton(GLUT_LEFT_BUTTON, GLUT_DOWN, 10, 10);
    onMouseButton(GLUT_LEFT_BUTTON, GLUT_UP, 10, 10);
    glutMainLoopEvent();
    glutPostRedisplay();
    glutMainLoopEvent();
    EXPECT_EQ(displayCalls, 1) << "a press or a release asked for a redraw (or the window was not served)";
    displayCalls = 0;
    onMouseDrag(10, 10);
    glutMainLoopEvent();
    EXPECT_EQ(displayCalls, 1) << "a drag, even one that did not move, asks for one redraw";
    viewState = ViewState();
}

}  // namespace
