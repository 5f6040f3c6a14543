// An OpenGL context without a window: Mesa's surfaceless EGL platform, a
// desktop compatibility context and a pbuffer of the viewer's window format
// (8-bit red, green, blue and destination alpha, a depth buffer, no
// multisampling). Needs no X server and never opens a display connection.
// This module owns the one EGL display, context and surface of the process.
#pragma once

#include "image_files.h"

#include <string>

// Largest width and height of the drawing surface (Mesa's pbuffer limit).
constexpr int kOffscreenMaxSize = 4096;

// Creates the context with a width x height surface and makes it current on
// this thread. On failure nothing is left open and *error says why in one
// phrase. Call once, and closeOffscreenContext before calling again.
bool openOffscreenContext(int width, int height, std::string* error);

// Releases the context, the surface and the display.
void closeOffscreenContext();

// Reads the current surface's colour (red, green, blue; alpha dropped) into
// picture, width x height pixels, rows top first as in an image file.
void readOffscreenPicture(int width, int height, Picture* picture);
