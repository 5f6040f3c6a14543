// libFuzzer harness for the mesh reader. Each input is read from memory
// (Mesh::loadFromMemory) into a fresh mesh and again over what that mesh
// holds; each mesh is extruded, recorded into a display list (through the
// GL stand-in), replayed and destroyed. Some inputs (fuzz/sampling.h) are
// also written to a file and read through Mesh::load, as the viewer reads
// them, which must give the same result. Any broken rule aborts.
#include "sampling.h"
#include "input_checks.h"
#include "temp_dir.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string fault;
    if (fuzzsampling::takesSlowCheck(data, size)) {
        static const std::string path = testsupport::scratchFolder() + "/input.msh";
        if (!testsupport::writeFile(path, data, size)) {
            std::perror("fuzz_mesh: cannot write the input");
            std::exit(1);
        }
        fault = inputcheck::checkMeshFile(path);
    } else {
        fault = inputcheck::checkMeshText(data, size);
    }
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_mesh: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
