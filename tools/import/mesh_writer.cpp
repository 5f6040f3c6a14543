// Writing the output mesh in the viewer's mesh text format, so that the
// viewer's reader gets back exactly the floats and faces written: every
// float in the shortest digits that read back (through a double, as the
// reader reads them) as the same float, faces counted from 1, and every line
// well inside the reader's 229-character line pieces (at most 102).
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <system_error>
#include <thread>
#include <vector>

#include "tools/import/import.h"

namespace {
// Output in large blocks straight to the file; failures are remembered and
// reported at the end.
struct TextOut {
    int fd = -1;
    std::string buffer;
    bool ok = true;
    int error = 0;
    off_t written = 0;   // bytes in the file
    off_t flushing = 0;  // bytes whose write-back to disk has been started
};

void flush(TextOut& out) {
    const char* data = out.buffer.data();
    size_t left = out.buffer.size();
    while (out.ok && left > 0) {
        const ssize_t n = ::write(out.fd, data, left);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) {
            out.ok = false;
            out.error = n < 0 ? errno : EIO;
            break;
        }
        data += n;
        left -= static_cast<size_t>(n);
        out.written += n;
    }
    out.buffer.clear();
}

// Starts writing what is in the file so far back to disk, without waiting:
// the final fsync then has little left to wait for (for a million
// triangles it would otherwise wait about a third of a second).
void startWriteBack(TextOut& out) {
#if defined(__linux__)
    if (out.ok && out.written > out.flushing)
        ::sync_file_range(out.fd, out.flushing, out.written - out.flushing, SYNC_FILE_RANGE_WRITE);
#endif
    out.flushing = out.written;
}

void putCount(TextOut& out, const char* keyword, size_t count, const char* columns) {
    out.buffer += keyword;
    out.buffer += ' ';
    out.buffer += std::to_string(count);
    out.buffer += '\n';
    out.buffer += columns;
    out.buffer += '\n';
}

// " value" in at most 16 characters.
void putFloat(std::string& text, float value) {
    char digits[40];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    // The shortest digits name the float when read as a float; read as a
    // double and then rounded they could, in rare cases, land on a
    // neighbour. The exact double then stands in for them.
    double back = 0;
    std::from_chars(digits, end, back);
    if (static_cast<float>(back) != value || std::signbit(back) != std::signbit(value))
        end = std::to_chars(digits, digits + sizeof digits, static_cast<double>(value)).ptr;
    text += ' ';
    text.append(digits, end);
}

void putNumber(std::string& text, uint64_t value) {
    char digits[24];
    char* end = std::to_chars(digits, digits + sizeof digits, value).ptr;
    text += ' ';
    text.append(digits, end);
}

// Element lines, one function per section: appends line i to text.
using LineFormat = void (*)(const FurMesh& mesh, size_t i, std::string& text);

void vertexLine(const FurMesh& mesh, size_t i, std::string& text) {
    const MeshVertex& v = mesh.vertices[i];
    text += "VERTEX";
    for (float x : {v.x, v.y, v.z, v.nx, v.ny, v.nz}) putFloat(text, x);
    text += '\n';
}

void uvLine(const FurMesh& mesh, size_t i, std::string& text) {
    text += "UV";
    putFloat(text, mesh.texCoords[i].u);
    putFloat(text, mesh.texCoords[i].v);
    text += '\n';
}

void faceLine(const FurMesh& mesh, size_t i, std::string& text) {
    text += "FACE";
    for (int k = 0; k < 6; ++k) putNumber(text, uint64_t(mesh.faces[i * 6 + k]) + 1);
    text += '\n';
}

// Lines a thread formats at a time: a few megabytes of text.
constexpr size_t kLinesPerPart = 32768;

// Writes lines [0, count) of a section. Formatting the numbers is most of
// the writer's time, so parts of a batch are formatted side by side on
// several threads (about a third of the writing time for a million
// triangles), then written in order.
void putLines(TextOut& out, const FurMesh& mesh, size_t count, LineFormat format, size_t* done, size_t total,
              void (*progress)(double)) {
    const size_t threads = std::max(1u, std::min(8u, std::thread::hardware_concurrency()));
    std::vector<std::string> parts(threads);
    for (size_t begin = 0; begin < count; begin += threads * kLinesPerPart) {
        const size_t batchEnd = std::min(count, begin + threads * kLinesPerPart);
        auto formatPart = [&](size_t t) {
            parts[t].clear();
            const size_t from = begin + t * kLinesPerPart, to = std::min(batchEnd, from + kLinesPerPart);
            for (size_t i = from; i < to; ++i) format(mesh, i, parts[t]);
        };
        std::vector<std::thread> workers;
        for (size_t t = 1; t < threads && begin + t * kLinesPerPart < batchEnd; ++t) workers.emplace_back(formatPart, t);
        formatPart(0);
        for (std::thread& w : workers) w.join();
        flush(out);
        for (size_t t = 0; t <= workers.size(); ++t) {
            out.buffer.swap(parts[t]);
            flush(out);
        }
        startWriteBack(out);
        *done += batchEnd - begin;
        if (progress != nullptr) progress(total > 0 ? double(*done) / total : 1.0);
    }
}
}  // namespace

bool writeFurMesh(const FurMesh& mesh, const std::string& name, const std::string& path, std::string* error,
                  void (*progress)(double)) {
    const size_t faces = mesh.faces.size() / 6;
    if (mesh.vertices.size() > kMaxElements || mesh.texCoords.size() > kMaxElements || faces > kMaxElements) {
        *error = "more elements than the mesh file's counts hold";
        return false;
    }
    TextOut out;
    out.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out.fd < 0) {
        *error = path + ": cannot create (" + std::strerror(errno) + ")";
        return false;
    }
    const size_t total = mesh.vertices.size() + mesh.texCoords.size() + faces;
    size_t done = 0;
    out.buffer = "NAME " + name + "\n";
    putCount(out, "VERTICES", mesh.vertices.size(), "x y z nx ny nz");
    putLines(out, mesh, mesh.vertices.size(), vertexLine, &done, total, progress);
    putCount(out, "UVCOORDS", mesh.texCoords.size(), "u v");
    putLines(out, mesh, mesh.texCoords.size(), uvLine, &done, total, progress);
    putCount(out, "FACES", faces, "vertex vertex vertex uv uv uv");
    putLines(out, mesh, faces, faceLine, &done, total, progress);
    flush(out);
    if (out.ok && ::fsync(out.fd) != 0) {
        out.ok = false;
        out.error = errno;
    }
    if (::close(out.fd) != 0 && out.ok) {
        out.ok = false;
        out.error = errno;
    }
    if (!out.ok) *error = path + ": cannot write (" + std::strerror(out.error) + ")";
    return out.ok;
}

std::string meshNameFor(const std::string& modelPath) {
    std::string stem;
    const size_t slash = modelPath.find_last_of('/');
    const std::string file = slash == std::string::npos ? modelPath : modelPath.substr(slash + 1);
    const size_t dot = file.find_last_of('.');
    for (char c : file.substr(0, dot == 0 ? file.size() : dot)) {
        const bool plain = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '-' ||
                           c == '_' || c == '.';
        stem += plain ? c : '_';
    }
    if (stem.size() > size_t(kMeshNameLength)) stem.resize(kMeshNameLength);
    return stem.empty() ? "model" : stem;
}
