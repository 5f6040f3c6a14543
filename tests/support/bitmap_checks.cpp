// Checks on bitmap files: the reader on its own, then the layer builder
// with the file as either of its maps.
#include "input_checks.h"

#include "gl_stub.h"
#include "temp_dir.h"
#include "bitmap.h"
#include "layer_texture.h"
#include "bitmap_shapes.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <system_error>

// Present when the program runs under AddressSanitizer: the size a heap
// block was requested with, so the checks can hold a block to its length.
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));
extern "C" int __sanitizer_get_ownership(const volatile void* p) __attribute__((weak));

namespace {
// The maps the build under check said it could not use.
int unusableTold = 0;
void countUnusable() { ++unusableTold; }

// Requested size of a heap block, or -1 when it cannot be told.
long long blockSize(const void* block) {
    if (__sanitizer_get_allocated_size == nullptr || __sanitizer_get_ownership == nullptr) return -1;
    if (__sanitizer_get_ownership(block) == 0) return -1;
    return static_cast<long long>(__sanitizer_get_allocated_size(block));
}

// What the reader makes of a file, worked out here on its own from the
// bytes: whether it has the bitmap type and a header block inside it, the
// pixel length its fields give (known when the header block holds them;
// exact up to 2^40), the size fields, and whether it loads: a header block
// of at least 24 bytes, a pixel length from 0 to 2147483647 and that many
// bytes in the file after the header block.
struct BitmapRules {
    bool framed = false;
    long long headerLength = -1;
    bool lengthKnown = false;
    long long pixelLength = -1;
    long long width = 0, height = 0, bits = 0;
    bool loadable = false;
};

BitmapRules bitmapRules(const unsigned char* file, std::size_t fileSize) {
    BitmapRules rules;
    if (fileSize < 14 || file[0] != 'B' || file[1] != 'M') return rules;
    const long long size = static_cast<long long>(fileSize);
    auto field32 = [file](std::size_t at) { return littleEndianAt(file + at, 4); };
    rules.headerLength = static_cast<long long>(static_cast<int32_t>(field32(10))) - 14;
    rules.framed = rules.headerLength >= 0 && rules.headerLength <= size - 14;
    if (!rules.framed || rules.headerLength < 24) return rules;
    rules.lengthKnown = true;
    long long imageSize = field32(34);
    rules.width = static_cast<int32_t>(field32(18));
    rules.height = static_cast<int32_t>(field32(22));
    rules.bits = littleEndianAt(file + 28, 2);
    long long rows = rules.height < 0 ? -rules.height : rules.height;
    long long rowBytes = (rules.bits * rules.width + 7) / 8;  // truncates toward zero
    // Lengths past 2^40 all stand for "too long"; rows x rowBytes could
    // otherwise overflow even 64 bits.
    const long long tooLong = 1LL << 40;
    if (imageSize != 0) {
        rules.pixelLength = imageSize;
    } else if (rows == 0 || rowBytes == 0) {
        rules.pixelLength = 0;
    } else if (rowBytes < 0) {
        rules.pixelLength = -1;
    } else {
        rules.pixelLength = rows > tooLong / rowBytes ? tooLong : rows * rowBytes;
    }
    rules.loadable = rules.pixelLength >= 0 && rules.pixelLength <= INT32_MAX &&
                     rules.pixelLength <= size - 14 - rules.headerLength;
    return rules;
}

// The pixel data of a file when the layer builder can use it as a map of
// the given depth: it loads, is 512 x 512 (either row order) and its pixel
// block holds the bytes the builder takes. Null otherwise.
const unsigned char* usableMapPixels(const unsigned char* file, std::size_t size, int bitsPerPixel) {
    const BitmapRules rules = bitmapRules(file, size);
    const long long needed = static_cast<long long>(kMapPixels) * (bitsPerPixel / 8);
    const bool fits = rules.loadable && rules.width == kMapSize &&
                      (rules.height == kMapSize || rules.height == -kMapSize) &&
                      rules.bits == bitsPerPixel && rules.pixelLength >= needed;
    return fits ? file + 14 + rules.headerLength : nullptr;
}
const unsigned char* usableMapPixels(const std::vector<unsigned char>& file, int bitsPerPixel) {
    return usableMapPixels(file.data(), file.size(), bitsPerPixel);
}

// The image a layer build must upload: 512 x 512 RGBA, red, green, blue
// from the colour map's pixels (stored blue, green, red) and alpha from the
// layer map's, pixel by pixel in stored order; every texel transparent black
// when either map is unusable. Kept from call to call: the checks run
// thousands of builds, most of them of unusable maps.
const std::vector<unsigned char>& expectedUpload(const unsigned char* colourPixels,
                                                 const unsigned char* layerPixels) {
    static const std::vector<unsigned char> transparent(kMapPixels * 4, 0);
    static std::vector<unsigned char> assembled(kMapPixels * 4);
    if (colourPixels == nullptr || layerPixels == nullptr) return transparent;
    for (std::size_t i = 0; i < kMapPixels; ++i) {
        assembled[4 * i] = colourPixels[3 * i + 2];
        assembled[4 * i + 1] = colourPixels[3 * i + 1];
        assembled[4 * i + 2] = colourPixels[3 * i];
        assembled[4 * i + 3] = layerPixels[i];
    }
    return assembled;
}

// One layer build through the GL stand-in: one unusable map told when the
// input fails to load, at most one when it loads (a map of the wrong size or depth is
// reported too), a texture name in the slot, bound, and exactly one upload
// of the image the two maps' pixels make (see expectedUpload).
std::string buildFault(const char* role, inputcheck::LayerBuilder build, const char* layerPath, bool inputLoads,
                       const unsigned char* colourPixels, const unsigned char* layerPixels) {
    glstub::reset();
    const std::vector<unsigned char>& expected = expectedUpload(colourPixels, layerPixels);
    glstub::expectImage(expected.data(), expected.size());
    unusableTold = 0;
    unsigned int slot = 0;
    build(layerPath, &slot, countUnusable);
    std::string what = std::string(role) + ": ";
    if (unusableTold > 1 || (!inputLoads && unusableTold != 1)) {
        return what + "build told " + std::to_string(unusableTold) + " unusable maps for an input that " +
               (inputLoads ? "loads" : "does not load");
    }
    if (slot == 0) return what + "build left no texture name in its slot";
    if (glstub::boundTexture() != slot) return what + "build did not bind its own texture";
    if (glstub::imagesUploaded() != 1) {
        return what + "build uploaded " + std::to_string(glstub::imagesUploaded()) + " images, not one";
    }
    if (glstub::lastImageBytes() != expected.size()) {
        return what + "build uploaded an image of " + std::to_string(glstub::lastImageBytes()) +
               " bytes, not 512 x 512 x 4";
    }
    if (glstub::lastImageDifference() >= 0) {
        return what + "uploaded texel " + std::to_string(glstub::lastImageDifference() / 4) + " is not " +
               (colourPixels != nullptr && layerPixels != nullptr ? "the maps' pixel" : "transparent black");
    }
    if (!glstub::firstFault().empty()) return what + glstub::firstFault();
    return "";
}
}  // namespace

namespace inputcheck {

std::string checkBitmapFile(const std::string& path, bool* loaded) {
    std::vector<unsigned char> file = readFile(path);
    BitmapRules rules = bitmapRules(file.data(), file.size());
    unsigned char sentinel = 0;
    unsigned char* header = &sentinel;
    BitmapReport report;
    unsigned char* pixels = readBitmap(path.c_str(), &header, &report);
    if (loaded != nullptr) *loaded = pixels != nullptr;
    if ((pixels != nullptr) != (report.fault == BitmapFault::none)) return "the report disagrees with the result";
    if (pixels == nullptr) {
        if (header != &sentinel) return "failed load handed out a header block";
        if (rules.loadable) return "a bitmap that should load failed to load";
        return "";
    }
    std::string fault;
    long long headerSize = blockSize(header);
    long long pixelSize = blockSize(pixels);
    if (header == &sentinel || header == nullptr) {
        fault = "successful load handed out no header block";
    } else if (!rules.framed) {
        fault = "loaded a file without the bitmap type or with its pixel offset outside the file";
    } else if (headerSize >= 0 && headerSize < rules.headerLength) {
        fault = "header block of " + std::to_string(headerSize) + " bytes for " + std::to_string(rules.headerLength);
    } else if (std::memcmp(header, file.data() + 14, static_cast<std::size_t>(rules.headerLength)) != 0) {
        fault = "header block differs from the file";
    } else if (rules.lengthKnown) {
        if (!rules.loadable) {
            fault = "loaded a bitmap whose pixel length (" + std::to_string(rules.pixelLength) +
                    " bytes) is out of range or past the end of the file";
        } else if (pixelSize >= 0 && pixelSize < rules.pixelLength) {
            fault = "pixel block of " + std::to_string(pixelSize) + " bytes for a pixel length of " +
                    std::to_string(rules.pixelLength);
        } else if (std::memcmp(pixels, file.data() + 14 + rules.headerLength,
                               static_cast<std::size_t>(rules.pixelLength)) != 0) {
            fault = "pixel block differs from the file";
        }
    }
    std::free(header);
    std::free(pixels);
    return fault;
}

std::vector<unsigned char> makeBitmap(int width, int height, int bitsPerPixel) {
    const std::uint32_t tableEntries = bitsPerPixel == 8 ? 256 : 0;
    const int rowBytes = (width * bitsPerPixel / 8 + 3) / 4 * 4;
    const int pixelBytes = rowBytes * (height < 0 ? -height : height);
    const std::uint32_t headerLength = 40 + 4 * tableEntries;
    std::vector<unsigned char> b = bitmapFileOfShape(
        {width, height, bitsPerPixel, static_cast<std::uint32_t>(pixelBytes), headerLength, tableEntries},
        static_cast<std::size_t>(pixelBytes));
    const std::size_t offset = 14 + headerLength;
    for (int i = 0; i < pixelBytes; ++i) b[offset + i] = static_cast<unsigned char>(i * 7 + 3);
    return b;
}

// The two sub-folders of the scratch folder: one whose colour map is valid
// (the input goes in as a layer map), one whose colour map is the input.
const char* const kOverValidColour = "/input-as-layer";
const char* const kInputAsColour = "/input-as-colour";

// The valid maps the scratch folder holds beside the input.
const std::vector<unsigned char>& validColourMap() {
    static const std::vector<unsigned char> map = makeBitmap(kMapSize, kMapSize, 24);
    return map;
}
const std::vector<unsigned char>& validLayerMap() {
    static const std::vector<unsigned char> map = makeBitmap(kMapSize, kMapSize, 8);
    return map;
}

bool prepareLayerScratch(const std::string& folder) {
    const std::string colourPath = folder + kOverValidColour + "/" + kColourMapPath;
    const std::string otherColourPath = folder + kInputAsColour + "/" + kColourMapPath;
    std::error_code error;
    for (const std::string& path : {colourPath, otherColourPath}) {
        std::filesystem::create_directories(std::filesystem::path(path).parent_path(), error);
        if (error) return false;
    }
    return testsupport::writeFile(colourPath, validColourMap()) &&
           testsupport::writeFile(folder + kInputAsColour + "/layer-valid.bmp", validLayerMap());
}

std::string checkLayerBuilds(const std::string& folder, const unsigned char* data, std::size_t size,
                             LayerBuilder build) {
    char previous[4096];
    if (getcwd(previous, sizeof previous) == nullptr) return "cannot tell the working folder";
    std::string fault;
    bool inputLoads = false;
    // The input as the layer map over the valid colour map, then as the
    // colour map under the valid layer map.
    if (chdir((folder + kOverValidColour).c_str()) != 0 || !testsupport::writeFile("layer-input.bmp", data, size)) {
        fault = "cannot write the scratch maps";
    }
    if (fault.empty()) fault = checkBitmapFile("layer-input.bmp", &inputLoads);
    if (fault.empty()) {
        fault = buildFault("as layer map", build, "layer-input.bmp", inputLoads,
                           usableMapPixels(validColourMap(), 24), usableMapPixels(data, size, 8));
    }
    if (fault.empty() && (chdir((folder + kInputAsColour).c_str()) != 0 || !testsupport::writeFile(kColourMapPath, data, size))) {
        fault = "cannot write the scratch maps";
    }
    if (fault.empty()) {
        fault = buildFault("as colour map", build, "layer-valid.bmp", inputLoads,
                           usableMapPixels(data, size, 24), usableMapPixels(validLayerMap(), 8));
    }
    if (chdir(previous) != 0 && fault.empty()) fault = "cannot return to the working folder";
    return fault;
}

}  // namespace inputcheck
