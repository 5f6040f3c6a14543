// Mesh text fixtures for the mesh tests: a few lines of text written to a
// uniquely named temporary file that is removed again when the fixture goes.
#pragma once

#include <cstdio>
#include <cstdlib>
#include <initializer_list>
#include <string>

#include <unistd.h>

#include "mesh.h"

namespace meshtest {

// Joins lines with a line feed after each.
inline std::string lines(std::initializer_list<std::string> parts) {
    std::string text;
    for (const std::string& part : parts) text += part + "\n";
    return text;
}

// A temporary file holding text byte for byte.
struct TempFile {
    std::string path;
    explicit TempFile(const std::string& text) {
        char name[] = "/tmp/velunda-mesh-XXXXXX";
        int fd = mkstemp(name);
        if (fd < 0) std::abort();
        path = name;
        size_t written = 0;
        while (written < text.size()) {
            ssize_t n = write(fd, text.data() + written, text.size() - written);
            if (n <= 0) std::abort();
            written += static_cast<size_t>(n);
        }
        close(fd);
    }
    ~TempFile() { std::remove(path.c_str()); }
    TempFile(const TempFile&) = delete;
    TempFile& operator=(const TempFile&) = delete;
};

// A fresh mesh (built from a name that cannot be opened, so load left it as
// constructed) and what loading text from a file into it returned.
struct Loaded {
    Mesh mesh{""};
    int32_t result = 0;
};

inline void loadText(Loaded& loaded, const std::string& text) {
    TempFile file(text);
    loaded.result = loaded.mesh.load(file.path.c_str());
}

}  // namespace meshtest
