// PNG and animated GIF encoding into memory.
#include "image_files.h"

#include "quantise.h"

#include <gif_lib.h>
#include <png.h>

#include <cstring>

// Turns pictures into compressed image bytes held in memory. A PNG takes one call, while a GIF is
// a sequence on one GifStream: beginGif, addGifFrame for each picture, then finishGif, with
// giflib's output landing in the stream's bytes along the way. A GIF step that fails goes through
// gifFailed, which drops both encoder and bytes, so the stream must be begun again before more
// frames are added.
bool encodePng(const Picture& picture, std::vector<unsigned char>* png, std::string* error) {
    png_image image;
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    image.width = static_cast<png_uint_32>(picture.width);
    image.height = static_cast<png_uint_32>(picture.height);
    image.format = PNG_FORMAT_RGB;
    image.flags = PNG_IMAGE_FLAG_FAST;  // zlib's fastest level: a fifth larger, three times quicker
    // The bound libpng gives for an image of this size, then the exact size.
    png_alloc_size_t size = PNG_IMAGE_PNG_SIZE_MAX(image);
    png->resize(size);
    // size goes in as the buffer's capacity and comes back as the bytes written; the row stride of
    // 0 means tightly packed rows, as Picture stores them.
    if (!png_image_write_to_memory(&image, png->data(), &size, 0, picture.rgb.data(), 0, nullptr)) {
        *error = std::string("cannot encode the PNG (") + image.message + ")";
        png_image_free(&image);
        png->clear();
        return false;
    }
    png->resize(size);
    return true;
}

namespace {

// giflib's output callback: appends to the stream's bytes.
int appendGifBytes(GifFileType* gif, const GifByteType* data, int length) {
    auto* bytes = static_cast<std::vector<unsigned char>*>(gif->UserData);
    bytes->insert(bytes->end(), data, data + length);
    // giflib takes a count other than length as a write error.
    return length;
}

// Always returns false so callers can return it directly. The code is passed by value because
// discardGif frees the encoder it may have come from.
bool gifFailed(GifStream* stream, const char* what, int code, std::string* error) {
    const char* reason = GifErrorString(code);
    *error = std::string("cannot ") + what + " (" + (reason != nullptr ? reason : "giflib error") + ")";
    discardGif(stream);
    return false;
}

// The NETSCAPE2.0 application block: repeat forever (count 0).
bool putLoopForever(GifFileType* gif) {
    const GifByteType repeat[3] = {1, 0, 0};
    return EGifPutExtensionLeader(gif, APPLICATION_EXT_FUNC_CODE) == GIF_OK &&
           EGifPutExtensionBlock(gif, 11, "NETSCAPE2.0") == GIF_OK &&
           EGifPutExtensionBlock(gif, 3, repeat) == GIF_OK && EGifPutExtensionTrailer(gif) == GIF_OK;
}

// The smallest power of two, at least 2, that holds count colours.
int colourMapSize(int count) {
    // giflib makes colour maps only in power-of-two sizes: 5 colours go 2, 4, 8 and get a map of
    // 8.
    int size = 2;
    while (size < count) size *= 2;
    return size;
}

}  // namespace

bool beginGif(GifStream* stream, int width, int height, std::string* error) {
    stream->width = width;
    stream->height = height;
    stream->bytes.clear();
    int code = 0;
    // giflib keeps this pointer to bytes, so the GifStream must stay at the same address until it
    // is finished or discarded.
    stream->gif = EGifOpen(&stream->bytes, appendGifBytes, &code);
    if (stream->gif == nullptr) return gifFailed(stream, "start the GIF", code, error);
    // Must come before the screen descriptor, which writes the version into the header.
    EGifSetGifVersion(stream->gif, true);
    if (EGifPutScreenDesc(stream->gif, width, height, 8, 0, nullptr) != GIF_OK || !putLoopForever(stream->gif)) {
        return gifFailed(stream, "write the GIF header", stream->gif->Error, error);
    }
    return true;
}

bool addGifFrame(GifStream* stream, const Picture& frame, int delayCentiseconds, std::string* error) {
    Palette palette;
    std::vector<unsigned char> indices;
    quantisePicture(frame, &palette, &indices);
    // Zeroed so that map entries past palette.count are black padding.
    GifColorType colours[kPaletteSize] = {};
    for (int i = 0; i < palette.count; ++i) colours[i] = {palette.rgb[i][0], palette.rgb[i][1], palette.rgb[i][2]};
    ColorMapObject* map = GifMakeMapObject(colourMapSize(palette.count), colours);
    if (map == nullptr) return gifFailed(stream, "make a GIF palette", E_GIF_ERR_NOT_ENOUGH_MEM, error);

    GraphicsControlBlock control = {};
    control.DisposalMode = DISPOSE_DO_NOT;
    control.DelayTime = delayCentiseconds;
    control.TransparentColor = NO_TRANSPARENT_COLOR;
    GifByteType extension[4];
    EGifGCBToExtension(&control, extension);
    // The graphics control extension applies to the image after it, so it goes first.
    const bool ok = EGifPutExtension(stream->gif, GRAPHICS_EXT_FUNC_CODE, 4, extension) == GIF_OK &&
                    EGifPutImageDesc(stream->gif, 0, 0, frame.width, frame.height, false, map) == GIF_OK &&
                    EGifPutLine(stream->gif, indices.data(), frame.width * frame.height) == GIF_OK;
    // Freed before the check so the failure path does not leak it; giflib keeps its own copy.
    GifFreeMapObject(map);
    if (!ok) return gifFailed(stream, "write a GIF frame", stream->gif->Error, error);
    return true;
}

bool finishGif(GifStream* stream, std::string* error) {
    int code = 0;
    const int result = EGifCloseFile(stream->gif, &code);
    // Cleared before the result is checked, so that gifFailed does not close the encoder again.
    stream->gif = nullptr;
    if (result != GIF_OK) return gifFailed(stream, "finish the GIF", code, error);
    return true;
}

void discardGif(GifStream* stream) {
    if (stream->gif != nullptr) EGifCloseFile(stream->gif, nullptr);
    stream->gif = nullptr;
    // Cleared last, since closing can still append the GIF trailer to bytes.
    stream->bytes.clear();
}
