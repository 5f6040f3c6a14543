// Colours and their "#rrggbb" text (colour.h).
#include "colour.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

namespace {
// Gives 0 to 15, or -1 for a character that is no hex digit, which makes parseColour refuse the
// text.
int hexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}
}  // namespace

Colour hexColour(unsigned rgb) {
    // The shift binds tighter than the mask, so bits above the low 24 are dropped.
    return {(rgb >> 16 & 0xff) / 255.0, (rgb >> 8 & 0xff) / 255.0, (rgb & 0xff) / 255.0};
}

bool parseColour(const std::string& text, Colour* colour) {
    if (text.size() != 7 || text[0] != '#') return false;
    unsigned rgb = 0;
    for (size_t i = 1; i < 7; ++i) {
        int digit = hexDigit(text[i]);
        if (digit < 0) return false;
        // Six digits fill 24 bits, first digit highest; *colour stays untouched until all have
        // passed.
        rgb = rgb << 4 | static_cast<unsigned>(digit);
    }
    *colour = hexColour(rgb);
    return true;
}

std::string colourText(Colour colour) {
    // Clamping first holds an out-of-range channel to two hex digits, as text[8] has room for; 0.5
    // gives 127.5, rounded to 128, "80".
    auto step = [](double c) { return static_cast<int>(std::lround(std::clamp(c, 0.0, 1.0) * 255.0)); };
    char text[8];
    std::snprintf(text, sizeof text, "#%02x%02x%02x", step(colour.red), step(colour.green), step(colour.blue));
    return text;
}
