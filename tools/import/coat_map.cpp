// The colour map of an atlas layout, painted from the body: each texel's
// point of the surface gets the coat's colour there (the look's pattern
// laid on the body, or the model's own texture or vertex colours), and the
// strands of the look shade it as on any coat.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <filesystem>

#include <stb_image.h>

#include "atlas.h"
#include "body_coat.h"
#include "coat_map.h"
#include "noise.h"
#include "parallel.h"
#include "system_io.h"
#include "texel_surface.h"

namespace {
// Largest texture file read.
constexpr off_t kMostTextureBytes = off_t(256) << 20;

// Which texture a material names, for reading each one once: a file by its
// device and inode (however the materials spell its path), an embedded one
// by the name the model gives it ("*0"), else by its material.
struct TextureKey {
    bool file;
    dev_t device;
    ino_t inode;
    std::string name;
    bool operator==(const TextureKey& o) const {
        return file == o.file && device == o.device && inode == o.inode && name == o.name;
    }
};

// Reads a whole regular file of a sane size without blocking on a FIFO or
// a device; empty on failure, with *why set.
std::vector<unsigned char> readTextureFile(int fd, const struct stat& st, std::string* why) {
    std::vector<unsigned char> bytes;
    if (!S_ISREG(st.st_mode)) *why = "is not a plain file";
    else if (st.st_size > kMostTextureBytes) *why = "is larger than 256 MiB";
    else {
        bytes.resize(static_cast<size_t>(st.st_size));
        if (readAll(fd, bytes.data(), bytes.size()) != static_cast<long>(bytes.size())) *why = "cannot be read", bytes.clear();
    }
    return bytes;
}

// Why an image of texels texels is not decoded when only left are left.
std::string tooManyTexels(long texels, long left) {
    const std::string most = std::to_string(kMostModelTexels >> 20) + " million texels (" +
                             std::to_string(kMostModelTexels * 3 >> 20) + " MB) for all the model's textures";
    if (left == kMostModelTexels || texels > kMostModelTexels) return "is too large an image: more than " + most;
    return "does not fit in what is left of the budget of " + most + ", after the textures before it";
}

// The size a PNG's header claims, where stb_image's look at it gives up
// (it refuses an image of more than 2^30 bytes before saying its size, and
// then names no format at all): false when bytes are no PNG with a header.
bool pngHeaderSize(const std::vector<unsigned char>& bytes, long* texels) {
    static const unsigned char signature[8] = {0x89, 'P', 'N', 'G', 0x0d, 0x0a, 0x1a, 0x0a};
    if (bytes.size() < 24 || std::memcmp(bytes.data(), signature, 8) != 0 || std::memcmp(&bytes[12], "IHDR", 4) != 0)
        return false;
    auto bigEndian = [&](size_t at) {
        return uint32_t(bytes[at]) << 24 | uint32_t(bytes[at + 1]) << 16 | uint32_t(bytes[at + 2]) << 8 | bytes[at + 3];
    };
    const uint64_t width = bigEndian(16), height = bigEndian(20);
    if (width == 0 || height == 0) return false;
    *texels = static_cast<long>(std::min<uint64_t>(width * height, uint64_t(LONG_MAX)));
    return true;
}

// Decodes an image file's bytes (PNG, JPEG, TGA, BMP and the other formats
// stb_image reads) into red, green, blue texels, top row first, if they fit
// in the texels left of the model's budget (*texelsLeft, which they then
// take from).
bool decodeImage(const std::vector<unsigned char>& bytes, long* texelsLeft, CoatImage* image, std::string* why) {
    int w = 0, h = 0, channels = 0;
    if (bytes.empty() || bytes.size() > size_t(INT32_MAX) ||
        !stbi_info_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels)) {
        long claimed = 0;
        if (pngHeaderSize(bytes, &claimed) && claimed > *texelsLeft) {
            *why = tooManyTexels(claimed, *texelsLeft);
            return false;
        }
        *why = "is not an image this tool reads";
        if (!bytes.empty()) *why += std::string(" (") + stbi_failure_reason() + ")";
        return false;
    }
    if (w <= 0 || h <= 0 || long(w) * long(h) > *texelsLeft) {
        *why = tooManyTexels(long(w) * long(h), *texelsLeft);
        return false;
    }
    unsigned char* texels = stbi_load_from_memory(bytes.data(), static_cast<int>(bytes.size()), &w, &h, &channels, 3);
    if (texels == nullptr) {
        *why = std::string("cannot be decoded (") + stbi_failure_reason() + ")";
        return false;
    }
    image->width = w, image->height = h;
    image->rgb.assign(texels, texels + size_t(w) * size_t(h) * 3);
    stbi_image_free(texels);
    *texelsLeft -= long(w) * long(h);
    return true;
}

// Letters folded to lower case, bytes past ASCII as they are.
std::string foldedCase(std::string text) {
    for (char& c : text)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    return text;
}

// The file of path's folder whose name is path's in another case (a model
// written on a system that ignores case names TEST.PNG for test.png); the
// first such name in byte order where there are several, and path itself
// where there is none.
std::filesystem::path inAnotherCase(const std::filesystem::path& path) {
    const std::string wanted = foldedCase(path.filename().string());
    std::string found;
    std::error_code ec;
    std::filesystem::directory_iterator entries(path.parent_path().empty() ? "." : path.parent_path(), ec), end;
    for (; !ec && entries != end; entries.increment(ec)) {
        const std::string name = entries->path().filename().string();
        if (foldedCase(name) == wanted && (found.empty() || name < found)) found = name;
    }
    return found.empty() ? path : path.parent_path() / found;
}

// Where a material's texture file is: a path as the model names it,
// relative to the model's folder; one written on Windows has backslashes,
// one whose folders are not there is looked for beside the model, and a
// name that is not there as written is looked for in another case.
std::filesystem::path texturePath(const SceneMaterial& m, const std::string& modelPath) {
    std::string name = m.texturePath;
    std::replace(name.begin(), name.end(), '\\', '/');
    const std::filesystem::path folder = std::filesystem::path(modelPath).parent_path();
    std::filesystem::path path = std::filesystem::path(name).is_absolute() ? std::filesystem::path(name) : folder / name;
    std::error_code ec;
    if (!std::filesystem::exists(path, ec)) path = folder / std::filesystem::path(name).filename();
    if (!std::filesystem::exists(path, ec)) path = inAnotherCase(path);
    return path;
}

// An embedded texture of raw blue, green, red, alpha texels as an image,
// if it fits in the texels left (*texelsLeft).
bool rawImage(const SceneMaterial& m, long* texelsLeft, CoatImage* image, std::string* why) {
    const size_t count = size_t(m.embeddedWidth) * m.embeddedHeight;
    if (m.embedded.size() != count * 4) {
        *why = "is an embedded texture of the wrong size";
        return false;
    }
    if (count > size_t(*texelsLeft)) {
        *why = tooManyTexels(long(std::min<size_t>(count, size_t(LONG_MAX))), *texelsLeft);
        return false;
    }
    image->width = static_cast<int>(m.embeddedWidth), image->height = static_cast<int>(m.embeddedHeight);
    image->rgb.resize(count * 3);
    for (size_t i = 0; i < count; ++i)
        for (int c = 0; c < 3; ++c) image->rgb[i * 3 + c] = m.embedded[i * 4 + 2 - c];
    *texelsLeft -= long(count);
    return true;
}

// The textures of one model, each read once: those read so far by key, and
// the texels left of the model's budget.
struct TextureReads {
    std::vector<TextureKey> keys;    // of coat.images, in order
    std::vector<std::string> failed; // a key's "why", for those not read
    std::vector<TextureKey> failedKeys;
    long texelsLeft = kMostModelTexels;
};

// The image of material m (its index in coat->images, read now unless it
// was before), or -1 with *why.
int materialImage(const SceneMaterial& m, size_t index, const std::string& modelPath, TextureReads* reads,
                  ModelCoat* coat, std::string* why) {
    TextureKey key{false, 0, 0, m.texturePath.empty() ? "#" + std::to_string(index) : m.texturePath};
    int fd = -1;
    struct stat st {};
    if (m.embedded.empty()) {
        fd = openWithoutWaiting(AT_FDCWD, texturePath(m, modelPath).c_str(), O_RDONLY);
        if (fd < 0 || ::fstat(fd, &st) != 0) {
            if (fd >= 0) ::close(fd);
            *why = "cannot be opened";
            return -1;
        }
        key = {true, st.st_dev, st.st_ino, ""};
    }
    for (size_t k = 0; k < reads->keys.size(); ++k)
        if (reads->keys[k] == key) {
            if (fd >= 0) ::close(fd);
            return static_cast<int>(k);
        }
    for (size_t k = 0; k < reads->failedKeys.size(); ++k)
        if (reads->failedKeys[k] == key) {
            if (fd >= 0) ::close(fd);
            *why = reads->failed[k];
            return -1;
        }
    CoatImage image;
    bool read;
    if (m.embeddedHeight > 0) {
        read = rawImage(m, &reads->texelsLeft, &image, why);
    } else if (!m.embedded.empty()) {
        read = decodeImage(m.embedded, &reads->texelsLeft, &image, why);
    } else {
        const std::vector<unsigned char> bytes = readTextureFile(fd, st, why);
        ::close(fd);
        read = !bytes.empty() && decodeImage(bytes, &reads->texelsLeft, &image, why);
    }
    if (!read) {
        reads->failedKeys.push_back(key);
        reads->failed.push_back(*why);
        return -1;
    }
    reads->keys.push_back(key);
    coat->images.push_back(std::move(image));
    return static_cast<int>(coat->images.size() - 1);
}

// The image's colour at (u, v), filtered linearly and repeating; v runs up
// from the image's bottom row.
void sampleImage(const CoatImage& image, double u, double v, double rgb[3]) {
    const double x = (u - std::floor(u)) * image.width - 0.5, y = (1.0 - (v - std::floor(v))) * image.height - 0.5;
    const double fx = std::floor(x), fy = std::floor(y), tx = x - fx, ty = y - fy;
    auto at = [&](int ix, int iy, int c) {
        ix = wrapIndex(ix, image.width), iy = wrapIndex(iy, image.height);
        return image.rgb[(size_t(iy) * image.width + ix) * 3 + c] / 255.0;
    };
    const int ix = static_cast<int>(fx), iy = static_cast<int>(fy);
    for (int c = 0; c < 3; ++c)
        rgb[c] = (at(ix, iy, c) * (1 - tx) + at(ix + 1, iy, c) * tx) * (1 - ty) +
                 (at(ix, iy + 1, c) * (1 - tx) + at(ix + 1, iy + 1, c) * tx) * ty;
}

// The material of a file vertex: that of the mesh it came from.
uint32_t materialOf(const SceneMesh& scene, uint32_t vertex) {
    const auto& starts = scene.materialStarts;
    size_t lo = 0, hi = starts.size() / 2;
    while (hi - lo > 1) {
        const size_t mid = (lo + hi) / 2;
        (starts[mid * 2] <= vertex ? lo : hi) = mid;
    }
    return starts.empty() ? 0 : starts[lo * 2 + 1];
}

// The model's colour at face t's point with the corners' weights w.
void modelColour(const ModelCoat& coat, const SceneMesh& scene, const Surface& surface, size_t t, const double w[3],
                 double rgb[3]) {
    const uint32_t* source = &surface.sources[t * 3];
    const uint32_t m = materialOf(scene, source[0]);
    const CoatImage* image = coat.imageOf(m);
    if (image != nullptr && !scene.uvs.empty()) {
        double u = 0, v = 0;
        for (int k = 0; k < 3; ++k) u += w[k] * scene.uvs[size_t(source[k]) * 2], v += w[k] * scene.uvs[size_t(source[k]) * 2 + 1];
        sampleImage(*image, u, v, rgb);
        return;
    }
    if (!scene.colours.empty()) {
        for (int c = 0; c < 3; ++c) {
            double sum = 0;
            for (int k = 0; k < 3; ++k) sum += w[k] * scene.colours[size_t(source[k]) * 3 + c];
            rgb[c] = std::clamp(sum, 0.0, 1.0);
        }
        return;
    }
    const float* diffuse = m < scene.materials.size() ? scene.materials[m].diffuse : nullptr;
    for (int c = 0; c < 3; ++c) rgb[c] = diffuse != nullptr ? std::clamp(double(diffuse[c]), 0.0, 1.0) : 1.0;
}
}  // namespace

ModelCoat modelCoat(const SceneMesh& scene, const std::string& modelPath) {
    ModelCoat coat;
    coat.imageOfMaterial.assign(scene.materials.size(), -1);
    TextureReads reads;
    for (size_t m = 0; m < scene.materials.size(); ++m) {
        const SceneMaterial& material = scene.materials[m];
        if (material.texturePath.empty() && material.embedded.empty()) continue;
        std::string why;
        const std::string name = material.texturePath.empty() ? "an embedded texture" : material.texturePath;
        if (scene.uvs.empty()) {
            coat.problems.push_back(name + ": the model has no texture coordinates to lay it on");
            continue;
        }
        const size_t before = coat.images.size();
        coat.imageOfMaterial[m] = materialImage(material, m, modelPath, &reads, &coat, &why);
        // Each texture is named once, however many materials use it.
        if (coat.imageOfMaterial[m] >= 0) {
            if (coat.images.size() > before) coat.textures.push_back(name);
        } else if (std::find(coat.problems.begin(), coat.problems.end(), name + ": " + why) == coat.problems.end()) {
            coat.problems.push_back(name + ": " + why);
        }
    }
    coat.vertexColours = !scene.colours.empty();
    return coat;
}

std::vector<unsigned char> bodyColourMap(const FurMesh& mesh, const FurLook& look, const std::vector<Strand>& strands,
                                         const ModelColourSource* model) {
    // The texels found and painted as the fur command finds and paints them
    // on the folder's mesh, so that both give one colour map.
    const MeshArrays arrays{mesh.vertices, mesh.texCoords, mesh.faces};
    BodyColour own;
    if (model != nullptr)
        own = [model](int32_t t, const double w[3], double rgb[3]) {
            modelColour(*model->coat, *model->scene, *model->surface, size_t(t), w, rgb);
        };
    TexelSurface surface;
    double texelsPerUnit = 0;
    runBoth([&] { surface = locateTexels(arrays); }, [&] { texelsPerUnit = bodyTexelsPerUnit(arrays); });
    return paintBodyColourMap(look, strands, arrays, surface, texelsPerUnit, own);
}
