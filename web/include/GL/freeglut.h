// The browser's GLUT has the standard API only; the viewer uses nothing of
// freeglut's extensions that this platform layer does not stand in for.
#pragma once

#include <GL/glut.h>
