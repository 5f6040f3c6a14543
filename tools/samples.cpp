// velunda-tool samples DIR: writes the viewer's sample assets (the torus
// testobj.msh and the seven maps in maps/) into DIR.
#include <new>
#include <string>

#include "tools/assets.h"
#include "tools/tool.h"

namespace {
// The options of the samples command, filled by the command line.
AssetOptions options;

int runSamples() {
    std::string failed;
    try {
        if (writeAssets(options, &failed)) return kExitDone;
    } catch (const std::bad_alloc&) {
        failed = "out of memory";
    }
    return failJob("samples", failed);
}
}  // namespace

void addSamplesCommand(CLI::App& tool, int* exitStatus) {
    CLI::App* samples = tool.add_subcommand(
        "samples", "Write the sample assets (the fur-covered torus) into a folder the viewer can be started in.");
    samples->footer("Example: velunda-tool samples ~/fur && cd ~/fur && velunda");
    samples->add_option("DIR", options.outDir, "Folder to write testobj.msh and maps/ into (created if missing; in an existing folder only these "
                        "files are replaced)")
        ->required();
    samples->add_option("--torus-triangles", options.torusTriangles,
                        "Write only a torus mesh of about N triangles (no maps), for benchmarks")
        ->check(CLI::Range(6L, 200000000L));
    samples->add_flag("--mesh-only", options.meshOnly, "Write only testobj.msh, not the maps");
    samples->add_option("--obj", options.objPath, "Also write the same torus as a Wavefront OBJ file");
    samples->callback([exitStatus] {
        if (options.torusTriangles > 0) options.meshOnly = true;
        *exitStatus = runSamples();
    });
}
