// The fixed-function state every frame is drawn under, the six fur layer
// textures built at start-up, and the box the viewer shows for a map it
// cannot use.
#include "viewer.h"

#include "message_box.h"

#include <GL/gl.h>

void showBitmapError() { showMessageBox(kBitmapErrorText, kBitmapErrorTitle); }

void initRenderState(UnusableMap unusable) {
    // Fog parameters are set but fog is never enabled, and the alpha test
    // is enabled with the default function, which passes every fragment:
    // neither changes a pixel.
    glFogf(GL_FOG_MODE, static_cast<float>(GL_EXP));
    glFogf(GL_FOG_DENSITY, 0.001f);
    const float fogColour[4] = {0.2f, 0.5f, 1.0f, 0.0f};
    glFogfv(GL_FOG_COLOR, fogColour);
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_ALPHA_TEST);
    glEnable(GL_BLEND);
    glEnable(GL_LINE_SMOOTH);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glHint(GL_PERSPECTIVE_CORRECTION_HINT, GL_NICEST);
    glShadeModel(GL_SMOOTH);
    glClearColor(kClearColour[0], kClearColour[1], kClearColour[2], kClearColour[3]);
    glDisable(GL_CULL_FACE);
    glEnable(GL_LIGHT0);
    glEnable(GL_LIGHTING);
    glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);
    for (int layer = 0; layer < kLayerCount; ++layer) {
        buildLayerTexture(kLayerMapPaths[layer], &scene.layerTextures[layer], unusable);
    }
}
