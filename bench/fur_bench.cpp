// The fur designer against its limit: a full set of maps for a look, built
// and written into a folder, against writing the same seven files' bytes
// (the least any writer of them has to do), for the sample coat and for the
// costliest preset; the full set against the one second a user waits; and
// the tiger's coat on a body groomed (combed down, shortened by the body's
// thickness) against the same coat straight, whose difference stays under
// 0.2 s.
#include "coat_grooming.h"
#include "figures.h"
#include "fur_look.h"
#include "fur_map_writer.h"
#include "geometry.h"
#include "texel_surface.h"
#include "viewer_facts.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

#include <cmath>
#include <cstdio>
#include <filesystem>
#include <string>

namespace {

// Where the maps go, replaced each run.
std::string outDir;


// 0 the sample coat, 1 leopard, the costliest pattern (rosettes) on 70000 strands.
FurLook benchLook(int which) { return which == 0 ? FurLook{} : findFurPreset("leopard")->make(); }

// The look's maps built and written, each run.
void mapsWritten(benchmark::State& state, int which) {
    const FurLook look = benchLook(which);
    std::string error;
    for (auto _ : state) {
        if (!writeFurMaps(look, outDir, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

// The same files' bytes, made once, written each run.
void bytesWritten(benchmark::State& state, int which) {
    const std::vector<MapFile> files = furMapFiles(benchLook(which));
    std::string error;
    for (auto _ : state) {
        if (!writeMapFiles(files, outDir, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
    }
}

// A sphere of radius 40 whose latitude and longitude cover the map once,
// 96 x 48 quads: a small body on which each texel lies at one place.
struct Sphere {
    std::vector<MeshVertex> vertices;
    std::vector<TexCoord> texCoords;
    std::vector<uint32_t> faces;
};
Sphere benchSphere() {
    Sphere s;
    const int around = 96, rings = 48;
    for (int i = 0; i <= rings; ++i)
        for (int j = 0; j <= around; ++j) {
            const double lat = kPi * (i / double(rings) - 0.5), lon = 2 * kPi * j / around;
            const float x = float(std::cos(lat) * std::cos(lon)), y = float(std::sin(lat)), z = float(std::cos(lat) * std::sin(lon));
            s.vertices.push_back({40 * x, 40 * y, 40 * z, x, y, z});
            s.texCoords.push_back({float(0.5 * j / around), float(0.5 * i / rings)});
        }
    auto at = [&](int i, int j) { return uint32_t(i * (around + 1) + j); };
    // Each face names its corners' vertices, then the same numbers as its
    // texture coordinates.
    auto face = [&](uint32_t a, uint32_t b, uint32_t c) { s.faces.insert(s.faces.end(), {a, b, c, a, b, c}); };
    for (int i = 0; i < rings; ++i)
        for (int j = 0; j < around; ++j) {
            face(at(i, j), at(i + 1, j + 1), at(i, j + 1));
            face(at(i, j), at(i + 1, j), at(i + 1, j + 1));
        }
    return s;
}

// The tiger's maps on the sphere, straight or groomed (the grooming worked
// out from the body each run, as the fur command does).
void sphereCoat(benchmark::State& state, bool groomed) {
    const Sphere sphere = benchSphere();
    const MeshArrays mesh{sphere.vertices, sphere.texCoords, sphere.faces};
    const TexelSurface surface = locateTexels(mesh);
    FurLook look = findFurPreset("tiger")->make();
    look.comb = {CombSpace::Model, 0, -1, 0};
    look.combAngle = 30;
    GroomRequest request;
    request.byThickness = true;
    for (auto _ : state) {
        Grooming grooming;
        std::vector<std::string> lines;
        std::string error;
        if (groomed && !bodyGrooming(look, request, mesh, surface, nullptr, &grooming, &lines, &error)) {
            state.SkipWithError(error.c_str());
            return;
        }
        benchmark::DoNotOptimize(furMapFiles(look, nullptr, groomed ? &grooming : nullptr));
    }
}

void BM_SampleCoatMaps(benchmark::State& state) { mapsWritten(state, 0); }
void BM_StraightSphereCoat(benchmark::State& state) { sphereCoat(state, false); }
void BM_GroomedSphereCoat(benchmark::State& state) { sphereCoat(state, true); }
void BM_SampleCoatBytes(benchmark::State& state) { bytesWritten(state, 0); }
void BM_LeopardMaps(benchmark::State& state) { mapsWritten(state, 1); }
void BM_LeopardBytes(benchmark::State& state) { bytesWritten(state, 1); }

void printFurComparisons(const Figures& figures) {
    const double sample = medianSeconds(figures, "BM_SampleCoatMaps");
    const double sampleBytes = medianSeconds(figures, "BM_SampleCoatBytes");
    const double dense = medianSeconds(figures, "BM_LeopardMaps");
    const double denseBytes = medianSeconds(figures, "BM_LeopardBytes");
    printComparisonHeader("Fur maps (medians)");
    printRatio("fur maps, sample coat / writing their bytes", 1e3 * sample, 1e3 * sampleBytes, "ms", -1);
    printRatio("fur maps, leopard (rosettes) / their bytes", 1e3 * dense, 1e3 * denseBytes, "ms", -1);
    printRatio("fur maps, leopard / one second", 1e3 * dense, 1e3, "ms", 0.5);
    const double straight = medianSeconds(figures, "BM_StraightSphereCoat");
    const double groomed = medianSeconds(figures, "BM_GroomedSphereCoat");
    printValue("grooming a 512 x 512 coat (tiger on a sphere: comb, thickness), added", 1e3 * (groomed - straight), "ms",
               200);
}

BENCHMARK(BM_SampleCoatMaps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SampleCoatBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LeopardMaps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LeopardBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_StraightSphereCoat)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_GroomedSphereCoat)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/velunda_fur_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    outDir = std::string(pattern) + kPathSeparator + kMapFolder;
    const int status = runBenchmarks(argc, argv, printFurComparisons);
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return status;
}
