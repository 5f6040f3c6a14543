// libFuzzer harness for the import path: each input is a model file read
// through Assimp from memory and put through the import's own steps as
// `velunda-tool import` runs them, its first byte choosing the format and
// the options (tests/support/import_checks.h). A mesh that is written must
// read back whole and pass the viewer's own mesh checks as well; a step
// that fails must say why. Assimp's own faults on a broken file come back
// as the file's (readSceneFromMemory catches what the importer throws),
// and a crash inside Assimp's own code or a read that stays there too long
// (a few bytes can claim billions of elements) ends that input only
// (checkImportGuarded): the harness notes it and goes on.
// The reasons seen are counted and listed when the harness ends.
#include "import_checks.h"
#include "input_checks.h"
#include "temp_dir.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <map>
#include <string>
#include <utility>
#include <vector>

namespace {
// Why imports failed, by reason with its numbers left out.
std::map<std::string, long> failures;

void listFailures() {
    std::vector<std::pair<long, std::string>> byCount;
    for (const auto& [why, count] : failures) byCount.push_back({count, why});
    std::sort(byCount.rbegin(), byCount.rend());
    std::fprintf(stderr, "fuzz_import: failed imports by reason (most frequent first):\n");
    for (size_t i = 0; i < byCount.size() && i < 12; ++i) {
        std::fprintf(stderr, "  %8ld  %s\n", byCount[i].first, byCount[i].second.c_str());
    }
}

void noteFailure(const std::string& why) {
    static const bool listed = std::atexit(listFailures) == 0;
    (void)listed;
    std::string key;
    for (char c : why.substr(0, 90)) {
        if (c < '0' || c > '9') {
            key += c;
        } else if (key.empty() || key.back() != '#') {
            key += '#';
        }
    }
    ++failures[key];
}

// One input through the import's steps and checks; "" when all held.
std::string importFault(const uint8_t* data, size_t size) {
    static const std::string path = testsupport::scratchFolder() + "/testobj.msh";
    std::string failure;
    std::string fault = importcheck::checkImportGuarded(data, size, path, &failure);
    if (fault.empty() && !failure.empty()) noteFailure(failure);
    if (fault.empty() && failure.empty()) fault = inputcheck::checkMeshFile(path);
    return fault;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    std::string fault = importFault(data, size);
    if (!fault.empty()) {
        std::fprintf(stderr, "fuzz_import: %s\n", fault.c_str());
        std::abort();
    }
    return 0;
}
