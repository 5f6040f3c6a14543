// The view arithmetic behind the mouse callbacks, without a window: presses,
// releases and drags applied to a ViewState, checked field by field against
// values worked out from one degree per pixel and two zoom units per pixel.
#include "viewer.h"

#include <GL/freeglut.h>
#include <gtest/gtest.h>

#include <vector>

namespace {

// One step of a scripted sequence. The helpers below fill it by position, so its fields must stay
// in the order kind, button, x, y.
struct MouseEvent {
    enum Kind { kPress, kRelease, kMotion } kind;
    int button;  // GLUT button number; unused for a motion
    int x, y;
};

MouseEvent press(int button, int x, int y) { return {MouseEvent::kPress, button, x, y}; }
MouseEvent release(int button, int x, int y) { return {MouseEvent::kRelease, button, x, y}; }
// The -1 only fills the button slot: the test loop passes a motion's x and y on and drops its
// button.
MouseEvent motion(int x, int y) { return {MouseEvent::kMotion, -1, x, y}; }

// Starts from a default ViewState and overwrites the six fields the test compares. Mode 0 turns
// the view and 1 zooms; angleX comes first although vertical movement drives it.
ViewState state(double angleX, double angleY, double zoom, int lastX, int lastY, int dragMode) {
    ViewState v;
    v.angleX = angleX;
    v.angleY = angleY;
    v.zoom = zoom;
    v.lastX = lastX;
    v.lastY = lastY;
    v.dragMode = dragMode;
    return v;
}

// One row: events are applied in order to a copy of start, and expected is the whole resulting
// state, including fields that must not change.
struct MouseCase {
    const char* what;
    ViewState start;
    std::vector<MouseEvent> events;
    ViewState expected;
};

// Takes its values from ViewState's own defaults, so changing those shifts the result of each row
// that starts here.
const ViewState kStart;  // angles 0, zoom 60, last position (0, 0), rotate mode
// Every field differs from kStart, so a release or press that reset one would show. The
// still-motion row relies on the position being (5, 6).
const ViewState kTurned = state(12, -7, 70, 5, 6, 1);

// Rows copy kStart and kTurned during initialisation, so both must be defined above. Each motion
// is measured from the previous stored position: in the held-button row, y goes 0, 10, 20, 30, 40,
// giving -10 degrees, +20, +20 zoom, then -10 degrees.
const MouseCase kMouseCases[] = {
    {"left press (100, 100), motion (110, 130): dy 30 and dx 10 subtracted",
     kStart, {press(GLUT_LEFT_BUTTON, 100, 100), motion(110, 130)}, state(-30, -10, 60, 110, 130, 0)},
    {"angleX 350 and 20 px up: 370 wraps to 10",
     state(350, 0, 60, 0, 0, 0), {press(GLUT_LEFT_BUTTON, 0, 100), motion(0, 80)}, state(10, 0, 60, 0, 80, 0)},
    {"angleX -350 and 20 px down: -370 wraps to -10, keeping its sign",
     state(-350, 0, 60, 0, 0, 0), {press(GLUT_LEFT_BUTTON, 0, 100), motion(0, 120)}, state(-10, 0, 60, 0, 120, 0)},
    {"725 px down in one event: fmod(-725, 360) = -5",
     kStart, {press(GLUT_LEFT_BUTTON, 0, 0), motion(0, 725)}, state(-5, 0, 60, 0, 725, 0)},
    {"right press and 10 px down: zoom 60 + 2 * 10",
     kStart, {press(GLUT_RIGHT_BUTTON, 50, 50), motion(50, 60)}, state(0, 0, 80, 50, 60, 1)},
    {"middle press and 10 px down: zoom 80",
     kStart, {press(GLUT_MIDDLE_BUTTON, 50, 50), motion(50, 60)}, state(0, 0, 80, 50, 60, 1)},
    {"a further button number (wheel, 3) zooms too",
     kStart, {press(3, 50, 50), motion(50, 40)}, state(0, 0, 40, 50, 40, 1)},
    {"horizontal zoom drag changes only lastX",
     kStart, {press(GLUT_RIGHT_BUTTON, 50, 50), motion(90, 50)}, state(0, 0, 60, 90, 50, 1)},
    {"a release of any button changes nothing",
     kTurned, {release(GLUT_LEFT_BUTTON, 300, 300), release(GLUT_RIGHT_BUTTON, 1, 2),
               release(GLUT_MIDDLE_BUTTON, -4, 9)}, kTurned},
    {"a press changes only the position and the mode",
     kTurned, {press(GLUT_LEFT_BUTTON, 7, 8)}, state(12, -7, 70, 7, 8, 0)},
    {"a press while another button is held switches the mode until the next press",
     kStart, {press(GLUT_LEFT_BUTTON, 0, 0), motion(0, 10),      // turn: angleX -10
              press(GLUT_RIGHT_BUTTON, 0, 10), motion(0, 20),    // zoom: 80
              release(GLUT_RIGHT_BUTTON, 0, 20), motion(0, 30),  // still zoom: 100
              press(GLUT_LEFT_BUTTON, 0, 30), motion(0, 40)},    // turn again: angleX -20
     state(-20, 0, 100, 0, 40, 0)},
    {"a motion with no press is measured from (0, 0) at start",
     kStart, {motion(15, 20)}, state(-20, -15, 60, 15, 20, 0)},
    {"a motion with no press is measured from the last stored position",
     kStart, {press(GLUT_LEFT_BUTTON, 40, 40), release(GLUT_LEFT_BUTTON, 40, 40), motion(45, 43)},
     state(-3, -5, 60, 45, 43, 0)},
    {"a motion that does not move changes nothing",
     kTurned, {motion(5, 6)}, kTurned},
};

TEST(MouseArithmetic, EventSequencesFromKnownStates) {
    for (const MouseCase& c : kMouseCases) {
        SCOPED_TRACE(c.what);
        // Working on a copy keeps rows independent.
        ViewState v = c.start;
        for (const MouseEvent& e : c.events) {
            if (e.kind == MouseEvent::kMotion) {
                // Whether this turns or zooms depends on the mode an earlier press left in v.
                applyMouseDrag(v, e.x, e.y);
            } else {
                // Any kind other than kPress arrives here as a release.
                applyMouseButton(v, e.button, e.kind == MouseEvent::kPress ? GLUT_DOWN : GLUT_UP, e.x, e.y);
            }
        }
        // Exact comparison of doubles works because the table uses small whole numbers and fmod is
        // exact.
        EXPECT_EQ(v.angleX, c.expected.angleX);
        EXPECT_EQ(v.angleY, c.expected.angleY);
        EXPECT_EQ(v.zoom, c.expected.zoom);
        EXPECT_EQ(v.lastX, c.expected.lastX);
        EXPECT_EQ(v.lastY, c.expected.lastY);
        EXPECT_EQ(v.dragMode, c.expected.dragMode);
    }
}

}  // namespace
