// Opening the viewer's window through GLUT, as the viewer, the benchmarks
// and the tests that draw in one all do: its pixels, size and position from
// the viewer's facts (viewer_facts.h). glutInit must have run first.
#pragma once

// Sets GLUT's display mode to the viewer's window pixels (double-buffered
// RGBA with destination alpha and a depth buffer), the size to width x
// height and the position to the viewer's, then creates the window titled
// title; its context is then current. Returns GLUT's window number, 0
// when none was made.
int openViewerWindow(const char* title, int width, int height);
