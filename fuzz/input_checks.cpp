// Checks run on every input by the fuzz harnesses and the input tests.
#include "fuzz/input_checks.h"

#include "fuzz/gl_stub.h"
#include "mesh/mesh.h"
#include "platform/message_box.h"
#include "textures/bitmap.h"
#include "textures/layer_texture.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>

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

template <typename T>
bool insideArray(const T* ref, const T* array, int32_t count) {
    if (count <= 0 || array == nullptr) return false;
    // Compare as addresses: a pointer outside the array must not be formed
    // into array arithmetic.
    uintptr_t at = reinterpret_cast<uintptr_t>(ref);
    uintptr_t first = reinterpret_cast<uintptr_t>(array);
    uintptr_t end = first + static_cast<uintptr_t>(count) * sizeof(T);
    return at >= first && at < end && (at - first) % sizeof(T) == 0;
}

// Every face corner names an element of the mesh's own arrays, and each
// count covers an array that is there.
std::string meshReferencesFault(const Mesh& mesh) {
    if (mesh.vertexCount > 0 && mesh.vertices == nullptr) return "vertexCount above 0 with no vertex array";
    if (mesh.texCoordCount > 0 && mesh.texCoords == nullptr) return "texCoordCount above 0 with no texture-coordinate array";
    if (mesh.faceCount > 0 && mesh.faces == nullptr) return "faceCount above 0 with no face array";
    for (int32_t i = 0; i < mesh.faceCount; ++i) {
        for (int k = 0; k < 3; ++k) {
            if (!insideArray(mesh.faces[i].vertexRef[k], mesh.vertices, mesh.vertexCount)) {
                return "face " + std::to_string(i) + " corner " + std::to_string(k) + " names no vertex of the mesh";
            }
            if (!insideArray(mesh.faces[i].texCoordRef[k], mesh.texCoords, mesh.texCoordCount)) {
                return "face " + std::to_string(i) + " corner " + std::to_string(k) +
                       " names no texture coordinate of the mesh";
            }
        }
    }
    return "";
}

// Extrude, draw twice, destroy: what the viewer does with a shell, plus the
// destruction it never reaches.
std::string exerciseMesh(Mesh* mesh, float offset, int32_t loadResult) {
    std::string fault = meshReferencesFault(*mesh);
    if (!fault.empty()) return fault;
    if (loadResult != 0 && loadResult != -1) return "load returned " + std::to_string(loadResult);
    if (loadResult == 0 && strnlen(mesh->name, sizeof mesh->name) > static_cast<std::size_t>(kMeshNameLength)) {
        return "name is not terminated within its 128 characters";
    }
    mesh->extrude(offset);
    glstub::reset();
    mesh->draw();
    mesh->draw();
    long corners = mesh->faceCount > 0 ? 3L * mesh->faceCount : 0;
    if (glstub::listsRecorded() != 1) return "two draws recorded " + std::to_string(glstub::listsRecorded()) + " lists";
    if (glstub::verticesRecorded() != corners) {
        return "list holds " + std::to_string(glstub::verticesRecorded()) + " vertices for " +
               std::to_string(mesh->faceCount) + " faces";
    }
    if (glstub::verticesReplayed() != 2 * corners) return "replays did not walk the recorded list";
    delete mesh;
    if (glstub::liveListCount() != 0) return "destroying the mesh left its display list alive";
    if (!glstub::firstFault().empty()) return "GL calls out of order: " + glstub::firstFault();
    return "";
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

bool writeFile(const std::string& path, const unsigned char* data, std::size_t size) {
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, f) == size;
    return std::fclose(f) == 0 && ok;
}

bool writeFile(const std::string& path, const std::vector<unsigned char>& bytes) {
    return writeFile(path, bytes.data(), bytes.size());
}

std::vector<unsigned char> readFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    unsigned char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
    return bytes;
}

std::string checkMeshFile(const std::string& path) {
    // A mesh made from a name that cannot be opened, then loaded: the same
    // as the constructor's own load, with its result in hand.
    Mesh* first = new (std::nothrow) Mesh("");
    if (first == nullptr) return "no memory for a Mesh";
    int32_t result = first->load(path.c_str());
    std::string fault = exerciseMesh(first, 0.5f, result);
    if (!fault.empty()) return "first load: " + fault;

    // A second load over a mesh that already holds the file's sections.
    Mesh* again = new (std::nothrow) Mesh(path.c_str());
    if (again == nullptr) return "no memory for a Mesh";
    int32_t second = again->load(path.c_str());
    if (second != result) return "loading the same file again gave a different result";
    fault = exerciseMesh(again, 2.5f, second);
    if (!fault.empty()) return "second load: " + fault;
    return "";
}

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
