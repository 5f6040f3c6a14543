// Scratch folder for the harnesses: made once, removed at exit.
#include "tests/support/scratch.h"

#include <cstdio>
#include <cstdlib>

namespace {
// The folder's path, empty until first use.
std::string scratchFolder;

void removeScratch() {
    if (scratchFolder.empty()) return;
    std::string command = "rm -rf '" + scratchFolder + "'";
    if (std::system(command.c_str()) != 0) std::fprintf(stderr, "could not remove %s\n", scratchFolder.c_str());
}
}  // namespace

namespace fuzzscratch {

const std::string& folder() {
    if (!scratchFolder.empty()) return scratchFolder;
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base != nullptr && base[0] != '\0' ? base : "/tmp") + "/velunda-fuzz-XXXXXX";
    if (mkdtemp(pattern.data()) == nullptr) {
        std::perror("velunda fuzz: mkdtemp");
        std::exit(1);
    }
    scratchFolder = pattern;
    std::atexit(removeScratch);
    return scratchFolder;
}

}  // namespace fuzzscratch
