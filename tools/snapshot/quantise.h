// Reduces a picture to a palette of at most 256 colours, for GIF frames.
// A picture of 256 colours or fewer keeps them exactly; a richer one is cut
// by median cut over a histogram of 5 bits a channel, each palette colour
// the mean of the pixels it stands for, without dithering. GL-free.
// (giflib's own GifQuantizeBuffer cuts the same histogram but gives each
// colour the mean of its cells' lower corners, unweighted by their pixels:
// on a fur turntable its frames are off by 3.5 steps on average against
// 0.4 here, the background shifts, and dark markings take blue-grey specks.)
#pragma once

#include "picture.h"

#include <vector>

constexpr int kPaletteSize = 256;

struct Palette {
    int count = 0;
    unsigned char rgb[kPaletteSize][3] = {};
};

// Fills *palette and one palette index per pixel of picture into *indices,
// in the picture's order.
void quantisePicture(const Picture& picture, Palette* palette, std::vector<unsigned char>* indices);
