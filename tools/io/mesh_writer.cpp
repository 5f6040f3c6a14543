// Writing a mesh in the viewer's mesh text format, faces counted from 1.
// In the exact digits the viewer's reader gets back exactly the floats
// written: every float in the shortest digits that read back (through a
// double, as the reader reads them) as the same float, and every line well
// inside the reader's line pieces (kLineReadLimit: a vertex line takes at
// most 102 characters, or 156 in the rare case where every one of its
// floats needs the digits of its exact double). With six decimals (the
// sample torus, whose coordinates stay within a few hundred) a vertex line
// takes about 70.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "mesh_text.h"
#include "mesh_writer.h"
#include "parallel.h"
#include "system_io.h"

namespace {
// Output straight to the file, or into a string; a failure of the file is
// remembered and reported at the end.
struct TextOut {
    int fd = -1;
    std::string* text = nullptr;  // when set, the text goes here instead
    bool ok = true;
    int error = 0;
    off_t written = 0;   // bytes in the file
    off_t flushing = 0;  // bytes whose write-back to disk has been started
};

void put(TextOut& out, const char* data, size_t left) {
    if (out.text != nullptr) {
        out.text->append(data, left);
        return;
    }
    if (!out.ok) return;
    if (writeAll(out.fd, data, left)) {
        out.written += static_cast<off_t>(left);
    } else {
        out.ok = false;
        out.error = errno;
    }
}

// Starts writing what is in the file so far back to disk, without waiting:
// the final fsync then has little left to wait for (for a million
// triangles it would otherwise wait about a third of a second).
void startWriteBack(TextOut& out) {
#if defined(__linux__)
    if (out.fd >= 0 && out.ok && out.written > out.flushing)
        ::sync_file_range(out.fd, out.flushing, out.written - out.flushing, SYNC_FILE_RANGE_WRITE);
#endif
    out.flushing = out.written;
}

// Most characters a number of the exact digits takes: the shortest digits
// of a double, sign and exponent included ("-2.2250738585072014e-308").
constexpr size_t kLongestExact = 24;

// " value" as the shortest digits that read back as the same float.
char* putFloat(char* p, float value) {
    *p++ = ' ';
    char* end = std::to_chars(p, p + kLongestExact, value).ptr;
    // The shortest digits name the float when read as a float; read as a
    // double and then rounded they could, in rare cases, land on a
    // neighbour. The exact double then stands in for them.
    double back = 0;
    std::from_chars(p, end, back);
    if (static_cast<float>(back) != value || std::signbit(back) != std::signbit(value))
        end = std::to_chars(p, p + kLongestExact, static_cast<double>(value)).ptr;
    return end;
}

char* putNumber(char* p, uint64_t value) {
    *p++ = ' ';
    return std::to_chars(p, p + kLongestExact, value).ptr;
}

char* putWord(char* p, std::string_view word) {
    std::memcpy(p, word.data(), word.size());
    return p + word.size();
}

// The keywords and numbers of the sections' lines (kMeshSections).
constexpr MeshSectionFormat kVertexLines = meshSection(MeshSection::vertices);
constexpr MeshSectionFormat kUvLines = meshSection(MeshSection::texCoords);
constexpr MeshSectionFormat kFaceLines = meshSection(MeshSection::faces);

// Element lines, one function per section: writes line i at p and returns
// its end.
using LineFormat = char* (*)(const MeshElements& mesh, size_t i, char* p);

// A line of a keyword and `count` reals.
char* realsLine(char* p, std::string_view word, const double* numbers, int count, MeshDigits digits) {
    p = putWord(p, word);
    for (int k = 0; k < count; ++k) p = putReal(p, numbers[k], digits);
    *p++ = '\n';
    return p;
}

char* vertexLine(const MeshElements& mesh, size_t i, char* p) {
    double numbers[kVertexLines.fields];
    mesh.vertex(i, numbers);
    return realsLine(p, kVertexLines.elementKeyword, numbers, kVertexLines.fields, mesh.digits);
}

char* uvLine(const MeshElements& mesh, size_t i, char* p) {
    double numbers[kUvLines.fields];
    mesh.texCoord(i, numbers);
    return realsLine(p, kUvLines.elementKeyword, numbers, kUvLines.fields, mesh.digits);
}

char* faceLine(const MeshElements& mesh, size_t i, char* p) {
    uint64_t numbers[kFaceLines.fields];
    mesh.face(i, numbers);
    p = putWord(p, kFaceLines.elementKeyword);
    for (uint64_t k : numbers) p = putNumber(p, k + 1);
    *p++ = '\n';
    return p;
}

// The longest element line: "VERTEX" and six numbers, each after a space,
// and its line feed; in the exact digits it is read back as one line.
constexpr size_t longestLine(MeshDigits digits) {
    return kVertexLines.elementKeyword.size() +
           kVertexLines.fields * (digits == MeshDigits::exact ? 1 + kLongestExact : kLongestReal) + 1;
}
static_assert(longestLine(MeshDigits::exact) <= kLineReadLimit,
              "every line the writer writes in the exact digits is one line piece of the reader");

// One section of the file: its count line, its column line and its lines.
struct Section {
    std::string heading;
    size_t count;
    LineFormat format;
};

// The room for the text formatted at a time: 16384 lines of the exact
// digits, a megabyte or two of text.
constexpr size_t kPartBytes = 16384 * longestLine(MeshDigits::exact);

// A stretch of one section's lines, formatted into one buffer.
struct Part {
    size_t section, from, to;
};

// A part's lines formatted: the buffer they are in and their length.
struct Formatted {
    char* text;
    size_t length;
};

// Formatting the numbers is most of the writer's time, so several threads
// format parts side by side while the writer puts the finished ones in the
// file, in order. Formatter k takes parts k, k + formatters, ... in turn:
// it takes an empty buffer from `empty`, formats the part into it and
// hands it on through `full`; the writer takes part p from formatter
// p % formatters and gives the buffer back once written. Each formatter
// has two buffers, so it formats one part while the writer writes another.
struct Formatter {
    Formatter() : empty(2), full(2) {}
    BoundedQueue<char*> empty;
    BoundedQueue<Formatted> full;
};

void formatParts(Formatter& formatter, const MeshElements& mesh, const std::vector<Section>& sections,
                 const std::vector<Part>& parts, size_t first, size_t stride) {
    for (size_t p = first; p < parts.size(); p += stride) {
        const std::optional<char*> buffer = popItem(formatter.empty);
        if (!buffer) return;
        const Part& part = parts[p];
        const LineFormat format = sections[part.section].format;
        char* end = *buffer;
        for (size_t i = part.from; i < part.to; ++i) end = format(mesh, i, end);
        if (!pushItem(formatter.full, Formatted{*buffer, static_cast<size_t>(end - *buffer)})) return;
    }
}

// Puts the parts in order, each once its formatter has it.
void putParts(TextOut& out, std::vector<Formatter>& formatters, const std::vector<Section>& sections,
              const std::vector<Part>& parts, void (*progress)(double)) {
    size_t total = 0;
    for (const Section& section : sections) total += section.count;
    size_t p = 0, done = 0;
    for (size_t s = 0; s < sections.size(); ++s) {
        put(out, sections[s].heading.data(), sections[s].heading.size());
        for (; p < parts.size() && parts[p].section == s && out.ok; ++p) {
            // Only this thread stops the queues, so a part always comes.
            Formatter& formatter = formatters[p % formatters.size()];
            const Formatted formatted = *popItem(formatter.full);
            put(out, formatted.text, formatted.length);
            startWriteBack(out);
            pushItem(formatter.empty, formatted.text);
            done += parts[p].to - parts[p].from;
            if (progress != nullptr) progress(total > 0 ? double(done) / total : 1.0);
        }
    }
}

// A section's first line: its keyword, a space and value (the name, or
// the count), and the line feed.
std::string countLine(MeshSection section, const std::string& value) {
    return std::string(meshSection(section).countKeyword) + " " + value + "\n";
}

// Writes the mesh text, its parts formatted on several threads.
void putMeshText(TextOut& out, const MeshElements& mesh, const std::string& name, void (*progress)(double)) {
    const std::vector<Section> sections = {
        {countLine(MeshSection::name, name) + countLine(MeshSection::vertices, std::to_string(mesh.vertices)) +
             vertexHeading(mesh.up) + "\n",
         mesh.vertices, vertexLine},
        {countLine(MeshSection::texCoords, std::to_string(mesh.texCoords)) + "u v\n", mesh.texCoords, uvLine},
        {countLine(MeshSection::faces, std::to_string(mesh.faces)) + "vertex vertex vertex uv uv uv\n", mesh.faces,
         faceLine},
    };
    const size_t lineRoom = longestLine(mesh.digits);
    const size_t linesPerPart = kPartBytes / lineRoom;
    std::vector<Part> parts;
    for (size_t s = 0; s < sections.size(); ++s)
        for (size_t from = 0; from < sections[s].count; from += linesPerPart)
            parts.push_back({s, from, std::min(sections[s].count, from + linesPerPart)});
    const size_t threads = parts.empty() ? 0 : threadsFor(parts.size());
    std::vector<Formatter> formatters(threads);
    std::vector<std::unique_ptr<char[]>> buffers;
    for (size_t b = 0; b < std::min(parts.size(), 2 * threads); ++b) {
        buffers.emplace_back(new char[linesPerPart * lineRoom]);
        pushItem(formatters[b % threads].empty, buffers.back().get());
    }
    std::vector<std::thread> workers;
    // Formatters still waiting (the file failed before their last part, or
    // putting the text threw) stop there.
    const auto stopFormatters = [&] {
        for (Formatter& formatter : formatters) {
            stopQueue(formatter.empty);
            stopQueue(formatter.full);
        }
        for (std::thread& w : workers) w.join();
    };
    try {
        for (size_t t = 0; t < threads; ++t)
            workers.emplace_back(formatParts, std::ref(formatters[t]), std::cref(mesh), std::cref(sections),
                                 std::cref(parts), t, threads);
        putParts(out, formatters, sections, parts, progress);
    } catch (...) {
        stopFormatters();
        throw;
    }
    stopFormatters();
}
}  // namespace

char* putReal(char* p, double value, MeshDigits digits) {
    if (digits == MeshDigits::exact) return putFloat(p, static_cast<float>(value));
    if (value == 0.0) value = 0.0;  // no "-0.000000"
    *p++ = ' ';
    return std::to_chars(p, p + kLongestReal - 1, value, std::chars_format::fixed, 6).ptr;
}

std::string meshText(const MeshElements& mesh, const std::string& name) {
    std::string text;
    TextOut out;
    out.text = &text;
    putMeshText(out, mesh, name, nullptr);
    return text;
}

bool writeMeshFile(const MeshElements& mesh, const std::string& name, const std::string& path, std::string* error,
                   void (*progress)(double)) {
    if (mesh.vertices > kMaxElements || mesh.texCoords > kMaxElements || mesh.faces > kMaxElements) {
        *error = "more elements than the mesh file's counts hold";
        return false;
    }
    TextOut out;
    out.fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (out.fd < 0) {
        *error = path + ": cannot create (" + std::strerror(errno) + ")";
        return false;
    }
    try {
        putMeshText(out, mesh, name, progress);
    } catch (...) {
        ::close(out.fd);
        throw;
    }
    if (!out.ok) {
        ::close(out.fd);
    } else if (!syncAndClose(out.fd)) {
        out.ok = false;
        out.error = errno;
    }
    if (!out.ok) *error = path + ": cannot write (" + std::strerror(out.error) + ")";
    return out.ok;
}

bool writeMeshFile(const MeshArrays& mesh, const std::string& name, const std::string& path, std::string* error,
                   void (*progress)(double), const double* up) {
    const auto face = [&mesh](size_t i, uint64_t numbers[6]) { std::copy_n(&mesh.faces[i * 6], 6, numbers); };
    MeshElements elements =
        meshElementsOf(mesh.vertices, mesh.texCoords, mesh.faces.size() / 6, face, MeshDigits::exact);
    elements.up = up;
    return writeMeshFile(elements, name, path, error, progress);
}

namespace {
constexpr const char* kVertexHeading = "x y z nx ny nz";
constexpr const char* kUpWord = " up";
}  // namespace

std::string vertexHeading(const double* up) {
    std::string line = kVertexHeading;
    if (up == nullptr) return line;
    line += kUpWord;
    char number[kLongestReal];
    for (int a = 0; a < 3; ++a) line.append(number, putReal(number, up[a], MeshDigits::exact));
    return line;
}

bool readNotedUp(const std::string& path, double up[3]) {
    // The heading is the third line; the two before it are short (the name
    // at most kMeshNameLength characters), so the file's start holds it.
    struct stat st {};
    const int fd = openRegularFile(AT_FDCWD, path.c_str(), 0, &st);
    if (fd < 0) return false;
    char start[1024];
    const long got = readAll(fd, start, sizeof start - 1);
    ::close(fd);
    if (got <= 0) return false;
    std::string text(start, static_cast<size_t>(got));
    size_t line = 0;
    for (int k = 0; k < 2 && line != std::string::npos; ++k) {
        line = text.find('\n', line);
        if (line != std::string::npos) ++line;
    }
    if (line == std::string::npos) return false;
    const std::string heading = text.substr(line, text.find('\n', line) - line);
    const std::string expected = std::string(kVertexHeading) + kUpWord;
    if (heading.compare(0, expected.size(), expected) != 0) return false;
    const char* p = heading.c_str() + expected.size();
    const char* end = heading.c_str() + heading.size();
    for (int a = 0; a < 3; ++a) {
        while (p < end && *p == ' ') ++p;
        const std::from_chars_result r = std::from_chars(p, end, up[a]);
        if (r.ec != std::errc() || !std::isfinite(up[a])) return false;
        p = r.ptr;
    }
    const double length = std::sqrt(up[0] * up[0] + up[1] * up[1] + up[2] * up[2]);
    if (!(length > 0.5 && length < 2)) return false;
    for (int a = 0; a < 3; ++a) up[a] /= length;
    return true;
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
