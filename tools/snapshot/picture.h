// The picture a snapshot draws, as the encoders and the quantiser take it.
#pragma once

#include <vector>

// An 8-bit RGB picture, rows top first, 3 bytes a pixel, no row padding.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<unsigned char> rgb;
};
