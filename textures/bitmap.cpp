// placeholder until the bitmap reader lands
#include "textures/bitmap.h"
unsigned char* loadBitmap(const char*, unsigned char**) { return nullptr; }
