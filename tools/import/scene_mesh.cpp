// A SceneMesh as a stream of bytes on a file descriptor: each plain value as
// it lies in memory, each list as its length and then its elements. Both
// ends are the same program, so no byte order or padding is converted.
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "scene_mesh.h"

bool readExactly(int fd, void* data, size_t size) { return readAll(fd, data, size) == static_cast<long>(size); }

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
        ok = ok && readExactly(fd, &v, sizeof v);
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
        ok = readExactly(fd, v.data(), v.size() * sizeof(T));
    }
    // Texts (texture paths) and items (materials) are few and short; a
    // count beyond these is a broken stream.
    static constexpr uint64_t kMostText = 1 << 16, kMostItems = 1 << 20;
    void text(std::string& s) {
        uint64_t size = 0;
        if (!length(kMostText, &size)) return;
        s.resize(static_cast<size_t>(size));
        ok = readExactly(fd, s.data(), s.size());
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
    return reader.ok && scene->fileUp <= UpAxis::MinusZ && scene->upSource <= UpSource::Noted;
}
