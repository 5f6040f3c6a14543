// The fur designer against its limit: a full set of maps for a look, built
// and written into a folder, against writing the same seven files' bytes
// (the least any writer of them has to do), for the sample coat and for the
// costliest preset; and the full set against the one second a user waits.
#include "figures.h"
#include "fur_look.h"
#include "fur_map_writer.h"

#include <benchmark/benchmark.h>
#include <stdlib.h>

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

void BM_SampleCoatMaps(benchmark::State& state) { mapsWritten(state, 0); }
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
}

BENCHMARK(BM_SampleCoatMaps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_SampleCoatBytes)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LeopardMaps)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_LeopardBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
    char pattern[] = "/tmp/velunda_fur_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    outDir = std::string(pattern) + "/maps";
    const int status = runBenchmarks(argc, argv, printFurComparisons);
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return status;
}
