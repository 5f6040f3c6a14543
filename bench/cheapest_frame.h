// The cheapest GL paths this renderer offers for the viewer's picture: the
// same six meshes, textures, states and matrices as drawFrame, drawn either
// from buffer objects (each mesh's corners in one buffer, one glDrawArrays
// each) or from one display list that holds the whole frame's geometry and
// state changes (one replay instead of six). The buffers and the list are
// GL objects of the current context; the module owns them.
#pragma once

enum class CheapPath { BufferObjects, OneList };

// Copies the six meshes of the viewer's scene into buffer objects, freeing
// any built before. False when a mesh is missing or the GL has no buffer
// objects.
bool buildCheapestScene();
// Deletes the buffer objects.
void releaseCheapestScene();
// Everything drawFrame draws, through path (no swap).
void drawCheapestFrame(CheapPath path);
// Draws one frame with drawFrame and one through path and compares the
// colour buffers read back; returns the number of pixels that differ (0:
// the same picture), -1 when the cheapest scene is not built.
long cheapestFramePixelsDiffering(CheapPath path, int width, int height);
