// Checks on bitmap files: the reader on its own, then the layer builder
// with the file as either of its maps.
#include "tests/support/input_checks.h"

#include "tests/support/gl_stub.h"
#include "platform/message_box.h"
#include "textures/bitmap.h"
#include "textures/layer_texture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>

// Present when the program runs under AddressSanitizer: the size a heap
// block was requested with, so the checks can hold a block to its length.
extern "C" std::size_t __sanitizer_get_allocated_size(const volatile void* p) __attribute__((weak));
extern "C" int __sanitizer_get_ownership(const volatile void* p) __attribute__((weak));

namespace {
// Boxes shown since the last reset, and the first box whose text or title
// was not the bitmap error's.
int boxCount = 0;
bool wrongBoxSeen = false;

void countBox(const char* text, const char* title) {
    ++boxCount;
    if (std::strcmp(text, "Could not load bmp file.") != 0 || std::strcmp(title, "Error") != 0) {
        wrongBoxSeen = true;
    }
}

void resetBoxes() {
    setMessageBoxHook(countBox);
    boxCount = 0;
    wrongBoxSeen = false;
}

// Requested size of a heap block, or -1 when it cannot be told.
long long blockSize(const void* block) {
    if (__sanitizer_get_allocated_size == nullptr || __sanitizer_get_ownership == nullptr) return -1;
    if (__sanitizer_get_ownership(block) == 0) return -1;
    return static_cast<long long>(__sanitizer_get_allocated_size(block));
}

uint32_t readLe32(const std::vector<unsigned char>& b, std::size_t at) {
    return static_cast<uint32_t>(b[at]) | static_cast<uint32_t>(b[at + 1]) << 8 |
           static_cast<uint32_t>(b[at + 2]) << 16 | static_cast<uint32_t>(b[at + 3]) << 24;
}

void putLe(std::vector<unsigned char>& b, std::size_t at, uint32_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) b[at + i] = static_cast<unsigned char>(value >> (8 * i));
}

// What the written rules say of a file: whether it has the bitmap type and
// a header block inside it, the pixel length its fields give (known when
// the header block holds them; exact up to 2^40) and whether it
// must load: header block of at least 24 bytes, pixel length from 0 to
// 2147483647 and inside the file.
struct BitmapRules {
    bool framed = false;
    long long headerLength = -1;
    bool lengthKnown = false;
    long long pixelLength = -1;
    bool loadable = false;
};

BitmapRules bitmapRules(const std::vector<unsigned char>& file) {
    BitmapRules rules;
    if (file.size() < 14 || file[0] != 'B' || file[1] != 'M') return rules;
    long long size = static_cast<long long>(file.size());
    rules.headerLength = static_cast<long long>(static_cast<int32_t>(readLe32(file, 10))) - 14;
    rules.framed = rules.headerLength >= 0 && rules.headerLength <= size - 14;
    if (!rules.framed || rules.headerLength < 24) return rules;
    rules.lengthKnown = true;
    long long imageSize = readLe32(file, 34);
    long long width = static_cast<int32_t>(readLe32(file, 18));
    long long height = static_cast<int32_t>(readLe32(file, 22));
    long long bits = static_cast<long long>(file[28]) | static_cast<long long>(file[29]) << 8;
    long long rows = height < 0 ? -height : height;
    long long rowBytes = (bits * width + 7) / 8;  // truncates toward zero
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

// One layer build through the GL stand-in: one box when the input fails
// to load, at most one when it loads (a map of the wrong size or depth is
// reported too), a texture name in the slot bound for one full upload.
std::string buildFault(const char* role, const char* layerPath, bool inputLoads) {
    glstub::reset();
    resetBoxes();
    unsigned int slot = 0;
    buildLayerTexture(layerPath, &slot);
    std::string what = std::string(role) + ": ";
    if (wrongBoxSeen) return what + "a box showed other text or title than the bitmap error";
    if (boxCount > 1 || (!inputLoads && boxCount != 1)) {
        return what + "build showed " + std::to_string(boxCount) + " boxes for an input that " +
               (inputLoads ? "loads" : "does not load");
    }
    if (slot == 0) return what + "build left no texture name in its slot";
    if (glstub::boundTexture() != slot) return what + "build did not bind its own texture";
    if (glstub::imagesUploaded() > 1) return what + "build uploaded more than one image";
    if (!glstub::firstFault().empty()) return what + glstub::firstFault();
    return "";
}
}  // namespace

namespace inputcheck {

std::string checkBitmapFile(const std::string& path, bool* loaded) {
    std::vector<unsigned char> file = readFile(path);
    BitmapRules rules = bitmapRules(file);
    resetBoxes();
    unsigned char sentinel = 0;
    unsigned char* header = &sentinel;
    unsigned char* pixels = loadBitmap(path.c_str(), &header);
    if (loaded != nullptr) *loaded = pixels != nullptr;
    if (wrongBoxSeen) return "a box showed other text or title than the bitmap error";
    if (pixels == nullptr) {
        if (boxCount != 1) return "failed load showed " + std::to_string(boxCount) + " boxes";
        if (header != &sentinel) return "failed load handed out a header block";
        if (rules.loadable) return "a bitmap that meets every rule failed to load";
        return "";
    }
    std::string fault;
    long long headerSize = blockSize(header);
    long long pixelSize = blockSize(pixels);
    if (boxCount != 0) {
        fault = "successful load showed " + std::to_string(boxCount) + " boxes";
    } else if (header == &sentinel || header == nullptr) {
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
    int tableBytes = bitsPerPixel == 8 ? 256 * 4 : 0;
    int rowBytes = (width * bitsPerPixel / 8 + 3) / 4 * 4;
    int pixelBytes = rowBytes * (height < 0 ? -height : height);
    int offset = 14 + 40 + tableBytes;
    std::vector<unsigned char> b(static_cast<std::size_t>(offset + pixelBytes), 0);
    b[0] = 'B';
    b[1] = 'M';
    putLe(b, 2, static_cast<uint32_t>(b.size()), 4);
    putLe(b, 10, static_cast<uint32_t>(offset), 4);
    putLe(b, 14, 40, 4);
    putLe(b, 18, static_cast<uint32_t>(width), 4);
    putLe(b, 22, static_cast<uint32_t>(height), 4);
    putLe(b, 26, 1, 2);
    putLe(b, 28, static_cast<uint32_t>(bitsPerPixel), 2);
    putLe(b, 34, static_cast<uint32_t>(pixelBytes), 4);
    for (int i = 0; i < tableBytes / 4; ++i) {
        for (int c = 0; c < 3; ++c) b[54 + 4 * i + c] = static_cast<unsigned char>(i);
    }
    for (int i = 0; i < pixelBytes; ++i) b[offset + i] = static_cast<unsigned char>(i * 7 + 3);
    return b;
}

// The two sub-folders of the scratch folder: one whose colour map is valid
// (the input goes in as a layer map), one whose colour map is the input.
const char* const kOverValidColour = "/input-as-layer";
const char* const kInputAsColour = "/input-as-colour";

bool prepareLayerScratch(const std::string& folder) {
    std::string colourPath = folder + kOverValidColour + "/" + kColourMapPath;
    std::string mapsFolder = colourPath.substr(0, colourPath.find_last_of('/'));
    std::string otherColourPath = folder + kInputAsColour + "/" + kColourMapPath;
    std::string otherMapsFolder = otherColourPath.substr(0, otherColourPath.find_last_of('/'));
    std::string command = "mkdir -p '" + mapsFolder + "' '" + otherMapsFolder + "'";
    if (std::system(command.c_str()) != 0) return false;
    return writeFile(colourPath, makeBitmap(kLayerTextureSize, kLayerTextureSize, 24)) &&
           writeFile(folder + kInputAsColour + "/layer-valid.bmp", makeBitmap(kLayerTextureSize, kLayerTextureSize, 8));
}

std::string checkLayerBuilds(const std::string& folder, const unsigned char* data, std::size_t size) {
    char previous[4096];
    if (getcwd(previous, sizeof previous) == nullptr) return "cannot tell the working folder";
    std::string fault;
    bool inputLoads = false;
    // The input as the layer map over the valid colour map, then as the
    // colour map under the valid layer map.
    if (chdir((folder + kOverValidColour).c_str()) != 0 || !writeFile("layer-input.bmp", data, size)) {
        fault = "cannot write the scratch maps";
    }
    if (fault.empty()) fault = checkBitmapFile("layer-input.bmp", &inputLoads);
    if (fault.empty()) fault = buildFault("as layer map", "layer-input.bmp", inputLoads);
    if (fault.empty() && (chdir((folder + kInputAsColour).c_str()) != 0 || !writeFile(kColourMapPath, data, size))) {
        fault = "cannot write the scratch maps";
    }
    if (fault.empty()) fault = buildFault("as colour map", "layer-valid.bmp", inputLoads);
    if (chdir(previous) != 0 && fault.empty()) fault = "cannot return to the working folder";
    return fault;
}

}  // namespace inputcheck
