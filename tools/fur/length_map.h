// A length map: a grey image (PNG, JPEG or BMP) of how long the fur is,
// white full length, black only the undercoat, grey in between in
// proportion. Read whole from a regular file of a sane size; the caller
// owns the image.
#pragma once

#include <string>
#include <vector>

// A grey image, each texel 0..1 (the mean of red, green and blue), the
// top row first.
struct GreyImage {
    int width = 0, height = 0;
    std::vector<float> grey;
};

// Reads the image at path; false with *error (without the file name) when
// it is not a regular file, is larger than kMostLengthMapBytes, or is not
// a PNG, JPEG or BMP image that decodes.
constexpr long kMostLengthMapBytes = 64L << 20;
bool readLengthMap(const std::string& path, GreyImage* image, std::string* error);

// The grey at (u, v), filtered linearly, the image repeating; v runs up
// from the image's bottom row, as texture coordinates do.
double sampleGrey(const GreyImage& image, double u, double v);

// The image laid once over the fur map: per texel (stored row order, row 0
// at v = 0) the grey at its centre.
std::vector<float> greyOverMap(const GreyImage& image);
