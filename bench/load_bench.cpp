// Start-up's file reading against its limit and its peers: the mesh reader
// against a minimal reader of the same file that only splits its lines and
// converts its numbers with the same libraries (the goal), against
// tinyobjloader on the same geometry and against copying the file's bytes
// into memory; the bitmap reader against stb_image and the same copy.
#include "figures.h"
#include "mesh.h"
#include "bitmap.h"

#include <benchmark/benchmark.h>
#include <fast_float/fast_float.h>
#include <fcntl.h>
#include <stb/stb_image.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <tiny_obj_loader.h>
#include <unistd.h>

#include <charconv>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// The input files, given on the command line.
const char* meshPath = nullptr;    // the large mesh text file
const char* objPath = nullptr;     // the same geometry as OBJ with v, vt and vn
const char* bitmapPath = nullptr;  // a 512 x 512 24-bit BMP

// Reads the whole file into a fresh heap block and releases it: the least
// any reader of the file has to do. Returns the byte count, -1 on failure.
long long readWholeFile(const char* path) {
    const int fd = open(path, O_RDONLY);
    if (fd < 0) return -1;
    struct stat info;
    if (fstat(fd, &info) != 0) {
        close(fd);
        return -1;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    char* bytes = static_cast<char*>(std::malloc(size + 1));
    size_t done = 0;
    while (bytes != nullptr && done < size) {
        const ssize_t got = read(fd, bytes + done, size - done);
        if (got <= 0) break;
        done += static_cast<size_t>(got);
    }
    close(fd);
    benchmark::DoNotOptimize(bytes);
    std::free(bytes);
    return done == size ? static_cast<long long>(size) : -1;
}

// A block of bytes of zeroed memory the process has not touched yet, or null.
void* mapFresh(size_t bytes) {
    void* block = mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

// The least a reader of the mesh text does: maps the file, splits it into
// lines and converts every value after a line's first space into arrays
// allocated up front, reals with fast_float and the face lines' integers
// with std::from_chars. No keyword, count, bound or normal is looked at.
// The arrays are fresh memory for each run, as a load's arrays are (a block
// the allocator recycles from the run before would spare the scan the page
// faults every real load pays). Returns the number of values read, -1 on
// failure.
long long scanMeshFile(const char* path, size_t reals, size_t integers) {
    const int fd = open(path, O_RDONLY);
    struct stat info;
    if (fd < 0 || fstat(fd, &info) != 0 || info.st_size <= 0) {
        if (fd >= 0) close(fd);
        return -1;
    }
    const size_t size = static_cast<size_t>(info.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    close(fd);
    if (mapped == MAP_FAILED) return -1;
    float* realValues = static_cast<float*>(mapFresh(reals * sizeof(float)));
    int32_t* integerValues = static_cast<int32_t*>(mapFresh(integers * sizeof(int32_t)));
    size_t realCount = 0, integerCount = 0;
    const char* p = static_cast<const char*>(mapped);
    const char* const end = p + size;
    while (p < end && realValues != nullptr && integerValues != nullptr) {
        const char* lineEnd = static_cast<const char*>(std::memchr(p, '\n', static_cast<size_t>(end - p)));
        if (lineEnd == nullptr) lineEnd = end;
        const bool face = lineEnd - p > 4 && std::memcmp(p, "FACE", 4) == 0;
        const char* q = static_cast<const char*>(std::memchr(p, ' ', static_cast<size_t>(lineEnd - p)));
        for (q = q != nullptr ? q + 1 : lineEnd; q < lineEnd;) {
            if (*q == ' ' || *q == '\t' || *q == '\r') {
                ++q;
                continue;
            }
            if (face && integerCount < integers) {
                q = std::from_chars(q, lineEnd, integerValues[integerCount++]).ptr;
            } else if (!face && realCount < reals) {
                double value = 0.0;
                q = fast_float::from_chars(q, lineEnd, value).ptr;
                realValues[realCount++] = static_cast<float>(value);
            }
            while (q < lineEnd && *q != ' ' && *q != '\t') ++q;
        }
        p = lineEnd + 1;
    }
    benchmark::DoNotOptimize(realValues);
    benchmark::DoNotOptimize(integerValues);
    const bool ok = realValues != nullptr && integerValues != nullptr;
    if (realValues != nullptr) munmap(realValues, reals * sizeof(float));
    if (integerValues != nullptr) munmap(integerValues, integers * sizeof(int32_t));
    munmap(mapped, size);
    return ok ? static_cast<long long>(realCount + integerCount) : -1;
}

// True when the mesh and the OBJ file hold the same numbers of vertices,
// texture coordinates and triangles, so the two loads do the same work.
bool sameGeometry(std::string& why) {
    Mesh mesh(meshPath);
    tinyobj::attrib_t attrib;
    std::vector<tinyobj::shape_t> shapes;
    std::vector<tinyobj::material_t> materials;
    std::string warn, err;
    if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, objPath, nullptr, true, false)) {
        why = "tinyobjloader cannot read " + std::string(objPath) + ": " + err;
        return false;
    }
    size_t triangles = 0;
    for (const tinyobj::shape_t& shape : shapes) triangles += shape.mesh.num_face_vertices.size();
    const bool same = mesh.vertexCount > 0 && attrib.vertices.size() == 3u * mesh.vertexCount &&
                      attrib.normals.size() == 3u * mesh.vertexCount &&
                      attrib.texcoords.size() == 2u * mesh.texCoordCount &&
                      triangles == static_cast<size_t>(mesh.faceCount);
    if (!same) {
        why = "mesh (" + std::to_string(mesh.vertexCount) + " vertices, " +
              std::to_string(mesh.faceCount) + " faces) and OBJ (" +
              std::to_string(attrib.vertices.size() / 3) + " vertices, " + std::to_string(triangles) +
              " faces) differ";
    }
    return same;
}

void BM_MeshLoad(benchmark::State& state) {
    // Checked once: the benchmark function runs once per repetition.
    static std::string why;
    static const bool same = sameGeometry(why);
    if (!same) {
        state.SkipWithError(why.c_str());
        return;
    }
    for (auto _ : state) {
        Mesh mesh(meshPath);
        benchmark::DoNotOptimize(mesh.faces);
    }
}

void BM_MinimalScan(benchmark::State& state) {
    // Arrays as large as the reader's: the counts come from one load.
    static const Mesh mesh(meshPath);
    const size_t reals = 6u * static_cast<size_t>(mesh.vertexCount > 0 ? mesh.vertexCount : 0) +
                         2u * static_cast<size_t>(mesh.texCoordCount > 0 ? mesh.texCoordCount : 0) + 3;
    const size_t integers = 6u * static_cast<size_t>(mesh.faceCount > 0 ? mesh.faceCount : 0);
    long long values = 0;
    for (auto _ : state) {
        values = scanMeshFile(meshPath, reals, integers);
        if (values < 0) {
            state.SkipWithError("cannot scan the mesh file");
            break;
        }
    }
    state.counters["values"] = static_cast<double>(values);
}

void BM_TinyObjLoad(benchmark::State& state) {
    for (auto _ : state) {
        tinyobj::attrib_t attrib;
        std::vector<tinyobj::shape_t> shapes;
        std::vector<tinyobj::material_t> materials;
        std::string warn, err;
        if (!tinyobj::LoadObj(&attrib, &shapes, &materials, &warn, &err, objPath, nullptr, true,
                              false)) {
            state.SkipWithError("tinyobjloader failed");
            break;
        }
        benchmark::DoNotOptimize(attrib.vertices.data());
    }
}

void BM_MeshFileRead(benchmark::State& state) {
    for (auto _ : state) {
        if (readWholeFile(meshPath) < 0) {
            state.SkipWithError("cannot read the mesh file");
            break;
        }
    }
}

void BM_BitmapLoad(benchmark::State& state) {
    for (auto _ : state) {
        unsigned char* header = nullptr;
        BitmapReport report;
        unsigned char* pixels = readBitmap(bitmapPath, &header, &report);
        if (pixels == nullptr) {
            state.SkipWithError("readBitmap failed");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        std::free(pixels);
        std::free(header);
    }
}

void BM_StbImageLoad(benchmark::State& state) {
    for (auto _ : state) {
        int width = 0, height = 0, channels = 0;
        unsigned char* pixels = stbi_load(bitmapPath, &width, &height, &channels, 0);
        if (pixels == nullptr) {
            state.SkipWithError("stb_image failed");
            break;
        }
        benchmark::DoNotOptimize(pixels);
        stbi_image_free(pixels);
    }
}

void BM_BitmapFileRead(benchmark::State& state) {
    for (auto _ : state) {
        if (readWholeFile(bitmapPath) < 0) {
            state.SkipWithError("cannot read the bitmap file");
            break;
        }
    }
}

// The goals of the file readers, from the medians above.
void printLoadComparisons(const Figures& figures) {
    const double mesh = medianSeconds(figures, "BM_MeshLoad");
    const double scan = medianSeconds(figures, "BM_MinimalScan");
    const double tinyObj = medianSeconds(figures, "BM_TinyObjLoad");
    const double meshRead = medianSeconds(figures, "BM_MeshFileRead");
    const double bitmap = medianSeconds(figures, "BM_BitmapLoad");
    const double stb = medianSeconds(figures, "BM_StbImageLoad");
    const double bitmapRead = medianSeconds(figures, "BM_BitmapFileRead");
    printComparisonHeader("File readers (medians)");
    printRatio("1 mesh load / minimal fast_float scan of the file", 1e3 * mesh, 1e3 * scan, "ms", 1.05);
    printRatio("6 mesh loads / 1 tinyobjloader load", mesh < 0 ? -1 : 6e3 * mesh, 1e3 * tinyObj,
               "ms", 0.0);
    printRatio("1 mesh load / plain read of the mesh file", 1e3 * mesh, 1e3 * meshRead, "ms", 0.0);
    printRatio("readBitmap / plain read of the bitmap file", 1e6 * bitmap, 1e6 * bitmapRead, "us",
               0.0);
    printRatio("readBitmap / stb_image decode", 1e6 * bitmap, 1e6 * stb, "us", 0.0);
}

BENCHMARK(BM_MeshLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MinimalScan)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_TinyObjLoad)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_MeshFileRead)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_BitmapLoad)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_StbImageLoad)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_BitmapFileRead)->Unit(benchmark::kMicrosecond)->UseRealTime();


}  // namespace

int main(int argc, char** argv) {
    meshPath = takeOption(argc, argv, "mesh");
    objPath = takeOption(argc, argv, "obj");
    bitmapPath = takeOption(argc, argv, "bitmap");
    if (meshPath == nullptr || objPath == nullptr || bitmapPath == nullptr) {
        std::fprintf(stderr,
                     "usage: %s --mesh=FILE.msh --obj=FILE.obj --bitmap=FILE.bmp [benchmark flags]\n",
                     argv[0]);
        return 2;
    }
    return runBenchmarks(argc, argv, printLoadComparisons);
}
