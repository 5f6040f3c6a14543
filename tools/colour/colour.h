// A colour and its text form on the command line and the page, "#rrggbb":
// the fur's colours and the snapshot's background. Plain values.
#pragma once

#include <string>

// A colour, each channel 0..1.
struct Colour {
    double red, green, blue;
};

// The colour of 0xRRGGBB.
Colour hexColour(unsigned rgb);

// Reads "#rrggbb" (hex digits in either case); false for anything else.
bool parseColour(const std::string& text, Colour* colour);
// "#rrggbb", each channel rounded to the nearest step.
std::string colourText(Colour colour);
