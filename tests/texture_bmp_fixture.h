// Small BMP files built in the test, and a scratch folder to put them in,
// shared by the reader and the layer texture tests.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace bmpfixture {

inline void putU16(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    b[at] = static_cast<unsigned char>(v);
    b[at + 1] = static_cast<unsigned char>(v >> 8);
}

inline void putU32(std::vector<unsigned char>& b, std::size_t at, std::uint32_t v) {
    for (int k = 0; k < 4; ++k) b[at + k] = static_cast<unsigned char>(v >> (8 * k));
}

// The pattern the fixtures fill their pixel data with: byte k of a file's
// pixel data is pixelByte(k, seed).
inline unsigned char pixelByte(std::size_t k, unsigned seed) {
    return static_cast<unsigned char>((k * 7 + k / 251 + seed * 31 + 3) & 0xFF);
}

// A BMP file: the 14-byte file header, a header block of headerLength bytes
// (a 40-byte info header, the rest filled with the pattern i & 0xFF as a
// colour table would be) and pixelBytes bytes of patterned pixel data.
inline std::vector<unsigned char> bmpFile(std::int32_t width, std::int32_t height, int bitsPerPixel,
                                          std::uint32_t imageSize, std::size_t headerLength,
                                          std::size_t pixelBytes, unsigned seed = 0) {
    std::vector<unsigned char> b(14 + headerLength + pixelBytes, 0);
    b[0] = 'B';
    b[1] = 'M';
    putU32(b, 2, static_cast<std::uint32_t>(b.size()));
    putU32(b, 10, static_cast<std::uint32_t>(14 + headerLength));
    if (headerLength >= 24) {
        putU32(b, 14, 40);
        putU32(b, 18, static_cast<std::uint32_t>(width));
        putU32(b, 22, static_cast<std::uint32_t>(height));
        putU16(b, 26, 1);
        putU16(b, 28, static_cast<std::uint32_t>(bitsPerPixel));
        putU32(b, 34, imageSize);
        for (std::size_t i = 40; i < headerLength; ++i) b[14 + i] = static_cast<unsigned char>(i);
    }
    for (std::size_t k = 0; k < pixelBytes; ++k) b[14 + headerLength + k] = pixelByte(k, seed);
    return b;
}

// The two map formats the layer builder takes, 512 x 512, image size 0.
inline std::vector<unsigned char> layerMap(unsigned seed) {
    return bmpFile(512, 512, 8, 0, 40 + 1024, 512 * 512, seed);
}
inline std::vector<unsigned char> colourMap(unsigned seed) {
    return bmpFile(512, 512, 24, 0, 40, 512 * 512 * 3, seed);
}

inline void writeFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
}

// A fresh empty folder under the system's temporary folder, removed with
// everything in it when the object goes.
struct ScratchDir {
    std::filesystem::path path;
    ScratchDir() {
        std::string pattern = (std::filesystem::temp_directory_path() / "velunda-XXXXXX").string();
        std::vector<char> name(pattern.begin(), pattern.end());
        name.push_back('\0');
        if (mkdtemp(name.data()) != nullptr) path = name.data();
    }
    ~ScratchDir() {
        std::error_code ignored;
        std::filesystem::remove_all(path, ignored);
    }
};

}  // namespace bmpfixture
