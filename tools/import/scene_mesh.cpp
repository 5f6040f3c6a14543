// A SceneMesh as a stream of bytes on a file descriptor: each plain value as
// it lies in memory, each list as its length and then its elements. Both
// ends are the same program, so no byte order or padding is converted.
#include <sys/uio.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <new>
#include <string>
#include <type_traits>
#include <vector>

#include "parallel.h"
#include "scene_mesh.h"

bool readExactly(int fd, void* data, size_t size) { return readAll(fd, data, size) == static_cast<long>(size); }

namespace {
// A list at least this large is read from a file that can seek (the
// reader's memory file) in pieces side by side: one thread alone copies
// the hundred megabytes of a million-triangle scene at a few gigabytes a
// second, and each piece is one read at its own offset.
constexpr size_t kPiecewiseBytes = size_t(8) << 20;
constexpr size_t kPieceBytes = size_t(1) << 20;

// Fills size bytes of data in pieces of kPieceBytes side by side, each
// piece by calls of copy(offset, into, bytes), which give how many bytes
// they copied (fewer than asked is a partial copy, to be called again; 0
// or less, a failure, unless errno is EINTR). False when a piece failed.
template <class Copy>
bool copyInPieces(void* data, size_t size, Copy copy) {
    const size_t pieces = (size + kPieceBytes - 1) / kPieceBytes;
    uint32_t whole = 1;
    runSlices(pieces, threadsFor(pieces / 2), [&](size_t, size_t first, size_t last) {
        for (size_t p = first; p < last && readShared(&whole); ++p) {
            size_t done = p * kPieceBytes;
            const size_t end = std::min(size, done + kPieceBytes);
            while (done < end) {
                const ssize_t n = copy(done, static_cast<char*>(data) + done, end - done);
                if (n < 0 && errno == EINTR) continue;
                if (n <= 0) {
                    setShared(&whole, 0);
                    break;
                }
                done += size_t(n);
            }
        }
    });
    return whole != 0;
}

// Reads size bytes at the file's offset into data, then moves the offset
// past them: piece by piece on several threads when the file can seek and
// the bytes are many, else in one read.
bool readSpan(int fd, void* data, size_t size) {
    const off_t at = size >= kPiecewiseBytes ? lseek(fd, 0, SEEK_CUR) : off_t(-1);
    if (at < 0) return readExactly(fd, data, size);
    const bool whole = copyInPieces(data, size, [fd, at](size_t offset, char* into, size_t bytes) {
        return pread(fd, into, bytes, at + off_t(offset));
    });
    return whole && lseek(fd, at + off_t(size), SEEK_SET) == at + off_t(size);
}

// Copies size bytes at address `at` in process `from` to data, piece by
// piece on several threads; false when any of it cannot be read.
bool copyFromProcess(pid_t from, uint64_t at, void* data, size_t size) {
    return copyInPieces(data, size, [from, at](size_t offset, char* into, size_t bytes) {
        struct iovec local = {into, bytes};
        struct iovec remote = {reinterpret_cast<void*>(static_cast<uintptr_t>(at + offset)), bytes};
        return process_vm_readv(from, &local, 1, &remote, 1, 0);
    });
}

struct ValueWriter {
    int fd;
    bool byAddress = false;  // large lists as their address (writeSceneMeshAddresses)
    bool ok = true;
    template <class T>
    void value(const T& v) {
        static_assert(std::is_trivially_copyable_v<T>);
        ok = ok && writeAll(fd, &v, sizeof v);
    }
    template <class T>
    void list(const std::vector<T>& v) {
        value(static_cast<uint64_t>(v.size()));
        if (byAddress && v.size() * sizeof(T) >= kPiecewiseBytes)
            value(static_cast<uint64_t>(reinterpret_cast<uintptr_t>(v.data())));
        else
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
    pid_t from = 0;         // the process whose large lists are copied out of it, if any
    bool ok = true;
    bool uncopied = false;  // that process's memory could not be read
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
        const size_t bytes = v.size() * sizeof(T);
        if (from != 0 && bytes >= kPiecewiseBytes) {
            uint64_t at = 0;
            value(at);
            if (ok && !copyFromProcess(from, at, v.data(), bytes)) ok = false, uncopied = true;
        } else {
            ok = readSpan(fd, v.data(), bytes);
        }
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

bool writeSceneMeshAddresses(int fd, const SceneMesh& scene) {
    ValueWriter writer{fd, true};
    sceneMeshFields(writer, scene);
    return writer.ok;
}

bool readSceneMesh(int fd, SceneMesh* scene) {
    bool uncopied = false;
    return readSceneMeshFrom(fd, 0, scene, &uncopied);
}

bool readSceneMeshFrom(int fd, int from, SceneMesh* scene, bool* uncopied) {
    ValueReader reader{fd, static_cast<pid_t>(from)};
    sceneMeshFields(reader, *scene);
    *uncopied = reader.uncopied;
    return reader.ok && scene->fileUp <= UpAxis::MinusZ && scene->upSource <= UpSource::Noted;
}
