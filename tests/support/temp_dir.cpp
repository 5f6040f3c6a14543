#include "temp_dir.h"

#include <stdlib.h>

#include <cstdio>
#include <filesystem>
#include <stdexcept>
#include <system_error>

namespace testsupport {

TempDir::TempDir() {
    std::error_code error;
    std::filesystem::path base = std::filesystem::temp_directory_path(error);
    if (error) base = "/tmp";
    std::string pattern = (base / "velunda-test-XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("cannot make a folder like " + pattern);
    path = pattern;
}

TempDir::~TempDir() {
    if (keep) return;
    // Folders a test made read-only are made writable again first, or their
    // contents could not be removed.
    std::error_code ignored;
    namespace fs = std::filesystem;
    for (const auto& entry : fs::recursive_directory_iterator(path, ignored)) {
        if (entry.is_directory(ignored)) fs::permissions(entry.path(), fs::perms::owner_all, fs::perm_options::add, ignored);
    }
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ignored);
    fs::remove_all(path, ignored);
}

const std::string& scratchFolder() {
    // Made on first use, so a process that needs none makes none; its
    // destructor runs at exit.
    static const TempDir* const folder = [] {
        try {
            static TempDir made;
            return &made;
        } catch (const std::runtime_error& e) {
            std::fprintf(stderr, "velunda tests: %s\n", e.what());
            std::exit(1);
        }
    }();
    return folder->path;
}

bool writeFile(const std::filesystem::path& path, const unsigned char* data, std::size_t size) {
    std::FILE* file = std::fopen(path.c_str(), "wb");
    if (file == nullptr) return false;
    bool ok = size == 0 || std::fwrite(data, 1, size, file) == size;
    if (std::fclose(file) != 0) ok = false;
    return ok;
}

bool writeFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes) {
    return writeFile(path, bytes.data(), bytes.size());
}

}  // namespace testsupport
