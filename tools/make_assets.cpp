// make_assets OUTDIR [--torus-triangles N] [--mesh-only] [--obj FILE]
// Writes the viewer's sample assets into OUTDIR: the torus testobj.msh and
// the fur maps in OUTDIR/maps. --torus-triangles N writes only a torus of
// about N triangles; --obj FILE also writes the same geometry as OBJ.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <new>
#include <string>

#include "tools/assets.h"

static int usage() {
    std::fprintf(stderr, "usage: make_assets OUTDIR [--torus-triangles N] [--mesh-only] [--obj FILE]\n");
    return 2;
}

int main(int argc, char** argv) {
    AssetOptions options;
    for (int i = 1; i < argc; ++i) {
        const char* arg = argv[i];
        if (std::strcmp(arg, "--torus-triangles") == 0 && i + 1 < argc) {
            char* end = nullptr;
            options.torusTriangles = std::strtol(argv[++i], &end, 10);
            if (*end != '\0' || options.torusTriangles <= 0) return usage();
            options.meshOnly = true;
        } else if (std::strcmp(arg, "--mesh-only") == 0) {
            options.meshOnly = true;
        } else if (std::strcmp(arg, "--obj") == 0 && i + 1 < argc) {
            options.objPath = argv[++i];
        } else if (arg[0] == '-' || !options.outDir.empty()) {
            return usage();
        } else {
            options.outDir = arg;
        }
    }
    if (options.outDir.empty()) return usage();
    std::string failed;
    bool written = false;
    try {
        written = writeAssets(options, &failed);
    } catch (const std::bad_alloc&) {
        failed = "the assets: out of memory";
    }
    if (!written) {
        std::fprintf(stderr, "make_assets: cannot write %s\n", failed.c_str());
        return 1;
    }
    return 0;
}
