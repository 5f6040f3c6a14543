// velunda-tool samples DIR: writes the viewer's sample assets (the torus
// testobj.msh and the seven maps in maps/) into DIR.
#include "samples_command.h"

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <string>

#include "assets.h"
#include "tool.h"
#include "viewer_facts.h"

namespace {
// The options of the samples command, filled by the command line.
AssetOptions options;
bool quiet = false;

// The one line that says what was written and how to view it.
void printWritten() {
    const std::string what = options.meshOnly ? kMeshFile : kMeshFile + std::string(", ") + std::to_string(kMapCount) + " maps";
    const std::string done = "wrote the sample folder " + options.outDir + " (" + what + ")" +
                             (options.objPath.empty() ? "" : " and " + options.objPath);
    printDone(done + "; view it with: " + viewCommand(options.outDir), done);
}

// Bytes a torus of this many triangles takes at its peak: its arrays (half
// as many vertices as triangles, at 48 bytes, their texture coordinates at
// 16, the faces at 24) and its mesh text (at most 80 bytes a vertex line,
// 24 a texture line and 48 a face line), and the OBJ text besides (about
// as much again, measured: 106 MB for a million triangles).
double torusPeakBytes(long triangles, bool withObj) {
    const double perTriangle = 24.0 + 8.0 + 24.0 + 40.0 + 12.0 + 48.0 + (withObj ? 110.0 : 0.0);
    return perTriangle * static_cast<double>(triangles);
}

// The memory this process can still have: what the system has available
// (MemAvailable), and no more than its address-space limit leaves.
double availableBytes() {
    double available = INFINITY;
    if (std::FILE* info = std::fopen("/proc/meminfo", "r")) {
        char line[256];
        unsigned long long kib = 0;
        while (std::fgets(line, sizeof line, info) != nullptr) {
            if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) available = 1024.0 * static_cast<double>(kib);
        }
        std::fclose(info);
    }
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY)
        available = std::min(available, static_cast<double>(limit.rlim_cur));
    return available;
}

std::string gigabytes(double bytes) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f GB", bytes / 1e9);
    return text;
}

// Why a torus of the asked size cannot be made here, or empty when it fits.
std::string torusTooLarge() {
    if (options.torusTriangles <= 0) return "";
    const bool withObj = !options.objPath.empty();
    const double needed = torusPeakBytes(options.torusTriangles, withObj), available = availableBytes();
    if (needed <= available) return "";
    const long fitting = static_cast<long>(available / torusPeakBytes(1, withObj) / 1e6) * 1000000L;
    return "--torus-triangles " + std::to_string(options.torusTriangles) + " needs about " + gigabytes(needed) +
           " of memory" + (withObj ? " (with the OBJ copy)" : "") + ", more than the " + gigabytes(available) +
           " free here; at most about " + std::to_string(fitting) + " triangles fit";
}

int runSamples() {
    std::string failed = torusTooLarge();
    if (!failed.empty()) return failJob(failed);
    if (!writeAssets(options, &failed)) return failJob(failed);
    if (!quiet) printWritten();
    return kExitDone;
}
}  // namespace

void addSamplesCommand(CLI::App& tool, int* exitStatus) {
    CLI::App* samples = tool.add_subcommand(
        "samples", "Write the sample assets (the fur-covered torus) into a folder the viewer can be started in.");
    samples->footer("Examples:\n"
                    "  velunda-tool samples ~/fur && cd ~/fur && velunda\n"
                    "  velunda-tool samples ~/big --torus-triangles 1000000\n"
                    "\n"
                    "Exit status: 0 done, 1 the folder could not be written, 2 a bad option or value.");
    samples->add_option("DIR", options.outDir,
                        "Folder to write " + viewerFolderFiles() +
                            " into (created if missing; in an existing folder only these files are replaced)")
        ->required();
    samples->add_option("--torus-triangles", options.torusTriangles,
                        "Write only a torus mesh of about N triangles (no maps), for benchmarks")
        ->option_text("N")
        ->transform(wholeNumber(6, 200000000, "triangles"));
    samples->add_flag("--mesh-only", options.meshOnly, "Write only " + std::string(kMeshFile) + ", not the maps");
    samples->add_option("--obj", options.objPath, "Also write the same torus as a Wavefront OBJ file")
        ->option_text("FILE");
    addQuietFlag(*samples, &quiet);
    samples->callback([exitStatus] {
        if (options.torusTriangles > 0) options.meshOnly = true;
        *exitStatus = runSamples();
    });
}
