// libFuzzer harness for the bitmap reader and the layer builder behind it.
// Each input is written to a file and loaded with the error box replaced
// (exactly one box and null, or no box and both blocks holding the file's
// bytes). Some inputs (fuzz/sampling.h) are also built into a layer texture
// through the GL stand-in, once as the layer map and once as the colour map,
// beside valid 512 x 512 maps: reading those maps costs far more than the
// input itself. Any broken rule aborts.
#include "sampling.h"
#include "input_checks.h"
#include "temp_dir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const bool prepared = inputcheck::prepareLayerScratch(testsupport::scratchFolder());
    static const std::string path = testsupport::scratchFolder() + "/input.bmp";
    if (!prepared || !testsupport::writeFile(path, data, size)) {
        std::fprintf(stderr, "fuzz_bitmap: cannot write into %s\n", testsupport::scratchFolder().c_str());
        std::exit(1);
    }
    std::string fault = inputcheck::checkBitmapFile(path);
    if (fault.empty() && fuzzsampling::takesSlowCheck(data, size)) {
        fault = inputcheck::checkLayerBuilds(testsupport::scratchFolder(), data, size);
    }
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_bitmap: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
