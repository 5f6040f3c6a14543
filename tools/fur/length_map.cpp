// Reading a length map and laying it over texture coordinates.
#include "length_map.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>

#include <stb_image.h>

#include "noise.h"
#include "system_io.h"
#include "viewer_facts.h"

namespace {
// The formats a length map may be in, by their first bytes.
bool knownFormat(const std::vector<unsigned char>& bytes) {
    // The size is compared first, so a file shorter than the mark is simply not that format and
    // nothing is read past its end.
    auto starts = [&bytes](const char* magic, size_t size) {
        return bytes.size() >= size && std::memcmp(bytes.data(), magic, size) == 0;
    };
    return starts("\x89PNG", 4) || starts("\xff\xd8\xff", 3) || starts("BM", 2);
}


// The file's bytes when it is a regular file of at most kMostLengthMapBytes,
// opened without waiting on a FIFO or a device.
bool readWholeFile(const std::string& path, std::vector<unsigned char>* bytes, std::string* error) {
    struct stat st {};
    const int fd = openRegularFile(AT_FDCWD, path.c_str(), O_RDONLY, &st);
    if (fd < 0) {
        *error = errno != 0 ? std::string("cannot be opened (") + std::strerror(errno) + ")" : "is not a plain file";
        return false;
    }
    // Checked before the buffer is sized, so an oversized file costs no memory.
    bool ok = st.st_size <= kMostLengthMapBytes;
    if (!ok) *error = "is larger than " + std::to_string(kMostLengthMapBytes >> 20) + " MiB";
    if (ok) {
        bytes->resize(static_cast<size_t>(st.st_size));
        // A short read counts as a failure, for instance when the file shrank after it was opened.
        ok = readAll(fd, bytes->data(), bytes->size()) == static_cast<long>(bytes->size());
        if (!ok) *error = "cannot be read";
    }
    ::close(fd);
    return ok;
}
}  // namespace

bool readLengthMap(const std::string& path, GreyImage* image, std::string* error) {
    std::vector<unsigned char> bytes;
    if (!readWholeFile(path, &bytes, error)) return false;
    int w = 0, h = 0, channels = 0;
    // The first bytes are tested before stb_image is asked, since it would also accept formats
    // other than these three.
    if (!knownFormat(bytes) ||
        !stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels)) {
        *error = "is not a PNG, JPEG or BMP image";
        return false;
    }
    // Decided from the header alone, before any texels are decoded. The limit is 67108864 texels,
    // so 8192 x 8192 just passes; the product is taken in long.
    if (w <= 0 || h <= 0 || long(w) * long(h) > (64L << 20)) {
        *error = "is too large an image";
        return false;
    }
    // Asking for 3 channels gives the loop below one layout for every file: grey images are spread
    // over three equal parts and alpha is dropped.
    unsigned char* texels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 3);
    if (texels == nullptr) {
        *error = std::string("cannot be decoded (") + stbi_failure_reason() + ")";
        return false;
    }
    image->width = w, image->height = h;
    image->grey.resize(size_t(w) * size_t(h));
    for (size_t i = 0; i < image->grey.size(); ++i)
        image->grey[i] = (texels[3 * i] + texels[3 * i + 1] + texels[3 * i + 2]) / (3.0f * 255.0f);
    stbi_image_free(texels);
    return true;
}

// Coordinates outside 0 to 1 repeat. v is flipped because image rows run from the top down, and
// the half texel puts samples on texel centres. With a width of 4, u = 0.125 gives x = 0, the
// first column alone, while u = 0 gives -0.5, an even blend of the last and first columns.
double sampleGrey(const GreyImage& image, double u, double v) {
    const double x = (u - std::floor(u)) * image.width - 0.5, y = (1.0 - (v - std::floor(v))) * image.height - 0.5;
    const double fx = std::floor(x), fy = std::floor(y), tx = x - fx, ty = y - fy;
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    auto at = [&](int cx, int cy) {
        return image.grey[size_t(wrapIndex(cy, image.height)) * image.width + wrapIndex(cx, image.width)];
    };
    return (at(ix, iy) * (1 - tx) + at(ix + 1, iy) * tx) * (1 - ty) +
           (at(ix, iy + 1) * (1 - tx) + at(ix + 1, iy + 1) * tx) * ty;
}

// Samples at each map texel's centre. Map rows run with v, so row 0 reads the bottom of the image.
std::vector<float> greyOverMap(const GreyImage& image) {
    std::vector<float> grey(kMapPixels);
    for (int i = 0; i < kMapPixels; ++i)
        grey[size_t(i)] = static_cast<float>(
            sampleGrey(image, (i % kMapSize + 0.5) / kMapSize, (i / kMapSize + 0.5) / kMapSize));
    return grey;
}
