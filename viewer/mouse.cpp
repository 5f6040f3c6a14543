// Turning and zooming the view by dragging: left button turns, any other
// button zooms. The arithmetic is GL-free; the callbacks wrap it.
#include "viewer.h"

#include <GL/freeglut.h>

#include <cmath>

namespace {
constexpr double kZoomPerPixel = 2.0;
}  // namespace

void applyMouseButton(ViewState& view, int button, int state, int x, int y) {
    if (state != GLUT_DOWN) return;
    view.lastX = x;
    view.lastY = y;
    view.dragMode = (button == GLUT_LEFT_BUTTON) ? kRotateMode : kZoomMode;
}

void applyMouseDrag(ViewState& view, int x, int y) {
    // Differences in 64 bits: positions far outside the window cannot overflow.
    const double dx = static_cast<double>(static_cast<long long>(x) - view.lastX);
    const double dy = static_cast<double>(static_cast<long long>(y) - view.lastY);
    view.lastX = x;
    view.lastY = y;
    if (view.dragMode == kRotateMode) {
        view.angleX = std::fmod(view.angleX - dy * kTurnDegreesPerPixel, kFullTurnDegrees);
        view.angleY = std::fmod(view.angleY - dx * kTurnDegreesPerPixel, kFullTurnDegrees);
    } else {
        view.zoom = view.zoom + kZoomPerPixel * dy;
    }
}

// Store where a press happened and pick the drag mode from its button.
void onMouseButton(int button, int state, int x, int y) {
    applyMouseButton(viewState, button, state, x, y);
}

// Turn or zoom the view while a button is held.
void onMouseDrag(int x, int y) {
    applyMouseDrag(viewState, x, y);
    glutPostRedisplay();
}
