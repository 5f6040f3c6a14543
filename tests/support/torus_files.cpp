// The sample torus's texts written to files for the tests.
#include "torus_files.h"

#include "temp_dir.h"

namespace {
bool writeText(const std::string& path, const std::string& text) {
    return testsupport::writeFile(path, reinterpret_cast<const unsigned char*>(text.data()), text.size());
}
}  // namespace

bool writeMeshText(const TorusMesh& mesh, const char* name, const std::string& path) {
    return writeText(path, meshText(mesh, name));
}

bool writeObj(const TorusMesh& mesh, const std::string& path) { return writeText(path, objText(mesh)); }
