// A SceneMesh as a stream of bytes on a file descriptor: each plain value as
// it lies in memory, each list as its length and then its elements. Both
// ends are the same program, so no byte order or padding is converted.
// And the whole writes and reads the stream is made of.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "scene_mesh.h"

namespace {
// Moves size bytes at at through fd with transfer (::read or ::write),
// again after an interruption; false when it fails or moves nothing (the
// bytes end, or the other end is gone).
template <class Byte, class Transfer>
bool transferAll(int fd, Byte* at, size_t size, Transfer transfer) {
    while (size > 0) {
        const ssize_t n = transfer(fd, at, size);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return false;
        at += n;
        size -= static_cast<size_t>(n);
    }
    return true;
}
}  // namespace

bool writeAll(int fd, const void* data, size_t size) {
    return transferAll(fd, static_cast<const char*>(data), size, ::write);
}

bool readAll(int fd, void* data, size_t size) { return transferAll(fd, static_cast<char*>(data), size, ::read); }

namespace {

struct ValueWriter {
    int fd;
    bool ok = true;
    template <class T>
    void value(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        ok = ok && writeAll(fd, &v, sizeof v);
    }
    template <class T>
    void list(const std::vector<T>& v) {
        value(static_cast<uint64_t>(v.size()));
        ok = ok && writeAll(fd, v.data(), v.size() * sizeof(T));
    }
    void text(const std::string& s) {
        value(static_cast<uint64_t>(s.size()));
        ok = ok && writeAll(fd, s.data(), s.size());
    }
    template <class T, class Each>
    void items(const std::vector<T>& v, Each each) {
        value(static_cast<uint64_t>(v.size()));
        for (const T& item : v) each(item);
    }
};

struct ValueReader {
    int fd;
    bool ok = true;
    template <class T>
    void value(T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        ok = ok && readAll(fd, &v, sizeof v);
    }
    // Reads a length into *size: false, the stream broken, when it cannot
    // be read or is above most.
    bool length(uint64_t most, uint64_t* size) {
        value(*size);
        ok = ok && *size <= most;
        return ok;
    }
    template <class T>
    void list(std::vector<T>& v) {
        uint64_t size = 0;
        if (!length(v.max_size(), &size)) return;
        try {
            v.resize(static_cast<size_t>(size));
        } catch (const std::bad_alloc&) {
            ok = false;
            return;
        }
        ok = readAll(fd, v.data(), v.size() * sizeof(T));
    }
    // Texts (texture paths) and items (materials) are few and short; a
    // count beyond these is a broken stream.
    static constexpr uint64_t kMostText = 1 << 16, kMostItems = 1 << 20;
    void text(std::string& s) {
        uint64_t size = 0;
        if (!length(kMostText, &size)) return;
        s.resize(static_cast<size_t>(size));
        ok = readAll(fd, s.data(), s.size());
    }
    template <class T, class Each>
    void items(std::vector<T>& v, Each each) {
        uint64_t size = 0;
        if (!length(kMostItems, &size)) return;
        v.resize(static_cast<size_t>(size));
        for (T& item : v)
            if (ok) each(item);
    }
};

}  // namespace

bool writeSceneMesh(int fd, const SceneMesh& scene) {
    ValueWriter writer{fd};
    sceneMeshFields(writer, scene);
    return writer.ok;
}

bool readSceneMesh(int fd, SceneMesh* scene) {
    ValueReader reader{fd};
    sceneMeshFields(reader, *scene);
    return reader.ok && scene->fileUp <= UpAxis::MinusZ && scene->upSource <= UpSource::Gltf;
}
