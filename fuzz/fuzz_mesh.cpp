// libFuzzer harness for the mesh reader: each input is written to a file,
// loaded into a Mesh, extruded, recorded into a display list (through the GL
// stand-in), replayed and destroyed, twice over (a fresh mesh, and a mesh
// loading the file over its own contents). Any broken rule aborts.
#include "tests/support/input_checks.h"
#include "tests/support/scratch.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static const std::string path = fuzzscratch::folder() + "/input.msh";
    if (!inputcheck::writeFile(path, data, size)) {
        std::perror("fuzz_mesh: cannot write the input");
        std::exit(1);
    }
    std::string fault = inputcheck::checkMeshFile(path);
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_mesh: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
