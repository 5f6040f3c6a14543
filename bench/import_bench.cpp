// The model import against its peer and its limits: `velunda-tool import`
// of a large OBJ, run as a user runs it, against Assimp's own reading of
// the same file (which the import starts with), and the import's peak
// memory against the size of the mesh file it writes.
#include "figures.h"
#include "viewer_facts.h"

#include <assimp/Importer.hpp>
#include <assimp/postprocess.h>
#include <assimp/scene.h>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

extern char** environ;

namespace {

// The inputs, given on the command line.
const char* toolPath = nullptr;  // the velunda-tool executable
const char* objPath = nullptr;   // the large model as OBJ
std::string outDir;              // where the import writes, replaced each run

// Runs velunda-tool import once, its output to /dev/null; the child's peak
// resident memory in bytes goes to *peak. Returns false when it failed.
bool runImport(long* peak) {
    const char* argv[] = {toolPath, "import", objPath, outDir.c_str(), "--force", nullptr};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    pid_t pid;
    const int spawned = posix_spawn(&pid, toolPath, &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    if (spawned != 0) return false;
    int status = 0;
    struct rusage usage {};
    if (wait4(pid, &status, 0, &usage) != pid) return false;
    *peak = usage.ru_maxrss * 1024L;
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

void BM_Import(benchmark::State& state) {
    long peak = 0;
    for (auto _ : state) {
        if (!runImport(&peak)) {
            state.SkipWithError("velunda-tool import failed");
            return;
        }
    }
    struct stat info {};
    stat((outDir + kPathSeparator + kMeshFile).c_str(), &info);
    state.counters["peak_bytes"] = static_cast<double>(peak);
    state.counters["output_bytes"] = static_cast<double>(info.st_size);
}

void BM_AssimpRead(benchmark::State& state) {
    for (auto _ : state) {
        Assimp::Importer importer;
        const aiScene* scene = importer.ReadFile(objPath, aiProcess_Triangulate);
        if (scene == nullptr) {
            state.SkipWithError("Assimp cannot read the OBJ file");
            return;
        }
        benchmark::DoNotOptimize(scene->mMeshes);
    }
}

void printImportComparisons(const Figures& figures) {
    const double import = medianSeconds(figures, "BM_Import");
    const double assimp = medianSeconds(figures, "BM_AssimpRead");
    const double peak = medianCounter(figures, "BM_Import", "peak_bytes");
    const double output = medianCounter(figures, "BM_Import", "output_bytes");
    printComparisonHeader("Model import (medians)");
    printRatio("velunda-tool import / Assimp's read of the same OBJ", 1e3 * import, 1e3 * assimp, "ms", 1.5);
    printRatio("import's peak memory / its mesh file's size", peak < 0 ? -1 : peak / 1048576.0,
               output < 0 ? -1 : output / 1048576.0, "MiB", 5.0);
}

BENCHMARK(BM_Import)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);
BENCHMARK(BM_AssimpRead)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(1)->Repetitions(5);

}  // namespace

int main(int argc, char** argv) {
    toolPath = takeOption(argc, argv, "tool");
    objPath = takeOption(argc, argv, "obj");
    if (toolPath == nullptr || objPath == nullptr) {
        std::fprintf(stderr, "usage: %s --tool=velunda-tool --obj=FILE.obj [benchmark flags]\n", argv[0]);
        return 2;
    }
    char pattern[] = "/tmp/velunda_import_bench_XXXXXX";
    if (mkdtemp(pattern) == nullptr) return 1;
    outDir = std::string(pattern) + "/out";
    const int status = runBenchmarks(argc, argv, printImportComparisons);
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    return status;
}
