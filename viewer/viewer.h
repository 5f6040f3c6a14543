// The viewer's scene, view state and GLUT callbacks. The state lives in one
// instance each for the life of the program.
#pragma once

#include "layer_texture.h"
#include "mesh.h"
#include "viewer_facts.h"

// The six meshes and the six layer textures shown in the window.
struct Scene {
    Mesh* baseMesh = nullptr;
    Mesh* shellMeshes[kShellCount] = {};
    unsigned int layerTextures[kLayerCount] = {};
};

// What a drag does, by the button that started it (ViewState::dragMode):
// the left button's turns the view, any other button's zooms it.
constexpr int kRotateMode = 0;
constexpr int kZoomMode = 1;

// What the mouse changes and the frame reads.
struct ViewState {
    double angleX = 0.0;
    double angleY = 0.0;
    double zoom = kStartZoom;
    int lastX = 0;
    int lastY = 0;
    int dragMode = kRotateMode;
};

extern Scene scene;
extern ViewState viewState;

// Loads the six meshes from meshFile, the base first, and extrudes the five
// shells by their offsets: the scene the viewer shows. Makes no GL call.
void loadScene(const char* meshFile);
// Deletes the six meshes and empties their slots. The viewer keeps its scene
// until the process ends; tools and tests that build several call this.
// Needs the GL context the meshes were drawn in, if any were drawn.
void releaseScene();

// Frame and projection (GLUT display and reshape callbacks).
void displayFrame();
// Everything displayFrame does except the buffer swap, so a frame can be
// read back before it is shown.
void drawFrame();
// The start of drawFrame: clears the buffers and sets the view's matrices
// (and a current colour, which has no visible effect: lighting is on and
// colour material off), so that another way of drawing the meshes (the
// benchmarks' reference paths) draws the same picture.
void beginFrame();
// The rest of drawFrame: the base mesh untextured, then the five shells,
// each with its layer texture (a tool may turn the model between the two).
void drawMeshes();
void reshapeWindow(int width, int height);
// Everything reshapeWindow does except posting the redisplay: the viewport
// and the perspective projection for a drawing surface of that size.
void fitProjection(int width, int height);

// Fixed render state and the six layer textures; called once at start-up.
// Each map a build cannot use is told to unusable: the viewer's is
// showBitmapError, a tool that draws offscreen says it its own way. It
// also sets fog parameters (fog is never enabled) and an alpha test that
// every fragment passes: neither has a visible effect.
void initRenderState(UnusableMap unusable);

// The viewer's bitmap error box, the same for every map it cannot use.
constexpr const char* kBitmapErrorText = "Could not load bmp file.";
constexpr const char* kBitmapErrorTitle = "Error";
// Shows the bitmap error box and returns once it is dismissed.
void showBitmapError();

// Mouse (GLUT mouse-button and motion callbacks).
void onMouseButton(int button, int state, int x, int y);
void onMouseDrag(int x, int y);

// GL-free view arithmetic behind the mouse callbacks (the drag callback
// posts a redisplay after every drag).
void applyMouseButton(ViewState& view, int button, int state, int x, int y);
void applyMouseDrag(ViewState& view, int x, int y);
