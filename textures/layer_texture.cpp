// placeholder until the layer builder lands
#include "textures/layer_texture.h"
const char* const kColourMapPath = "maps/torus.bmp";
void assembleLayerTexels(const unsigned char*, const unsigned char*, unsigned char*) {}
void buildLayerTexture(const char*, unsigned int*) {}
