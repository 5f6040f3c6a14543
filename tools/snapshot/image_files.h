// Pictures as files: PNG through libpng and animated GIF through giflib,
// encoded into memory so the caller can write each file whole. GL-free.
// The caller owns every picture and byte buffer passed in or out.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "picture.h"

struct GifFileType;

// Encodes the picture as an RGB PNG into *png. False, with *error set,
// when libpng refuses it.
bool encodePng(const Picture& picture, std::vector<unsigned char>* png, std::string* error);

// An animated GIF being encoded into bytes, one frame at a time, so a long
// animation never holds more than one uncompressed frame.
struct GifStream {
    GifFileType* gif = nullptr;
    int width = 0;
    int height = 0;
    std::vector<unsigned char> bytes;
};

// Starts a width x height GIF89a that loops forever.
bool beginGif(GifStream* stream, int width, int height, std::string* error);
// Appends one frame of the stream's size, shown for delayCentiseconds,
// with its own palette of at most 256 colours (see quantise.h).
bool addGifFrame(GifStream* stream, const Picture& frame, int delayCentiseconds, std::string* error);
// Ends the GIF; stream->bytes then holds the whole file.
bool finishGif(GifStream* stream, std::string* error);
// Drops an unfinished GIF and its bytes.
void discardGif(GifStream* stream);
