// Temporary folders for the tests and the fuzz harnesses, and the files
// they write there: one folder that lives as long as its object, and one
// scratch folder for the whole process. Both are made under TMPDIR (the
// system's temporary folder when it is unset) and removed with everything
// in them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <string>
#include <vector>

namespace testsupport {

// A fresh empty folder, removed with all it holds when the object goes
// unless keep is set (to look at it after a failure). Throws
// std::runtime_error when it cannot be made.
struct TempDir {
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;
    std::string path;
    bool keep = false;
};

// This process's scratch folder: made on first use, removed at exit. Ends
// the process with a message when it cannot be made.
const std::string& scratchFolder();

// Writes the bytes to path as they are, straight into the file (no
// temporary beside it, no flush to disk: a test writes thousands, some into
// pipes); false when they cannot all be written.
bool writeFile(const std::filesystem::path& path, const unsigned char* data, std::size_t size);
bool writeFile(const std::filesystem::path& path, const std::vector<unsigned char>& bytes);

}  // namespace testsupport
