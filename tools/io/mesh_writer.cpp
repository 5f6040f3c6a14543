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
#include <atomic>
#include <cerrno>
#include <charconv>
#include <chrono>
#include <cmath>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <memory>
#include <mutex>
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
    off_t written = 0;  // bytes in the file
};

// The file's write-back to disk started as the file grows, a step at a
// time and without waiting, on a thread of its own beside the writer: the
// final fsync then has little left to wait for (for a million triangles it
// would otherwise wait 12-15 ms), and the writer's thread, which the whole
// text passes through, spends none of its time submitting the pages (5 ms
// for a million triangles).
constexpr off_t kWriteBackStep = off_t(1) << 20;

struct WriteBack {
    int fd = -1;
    off_t written = 0;  // bytes the writer has put in the file
    bool done = false;  // the writer has written all it will
    std::mutex lock;
    std::condition_variable changed;
};

void startWritingBack(WriteBack& back) {
    off_t started = 0;  // bytes whose write-back has been started
    std::unique_lock<std::mutex> held(back.lock);
    for (;;) {
        back.changed.wait(held, [&] { return back.done || back.written / kWriteBackStep > started / kWriteBackStep; });
        if (back.done) return;  // the fsync starts the rest
        // Whole steps only: the page the writer is still filling is left to the next.
        const off_t upto = back.written / kWriteBackStep * kWriteBackStep;
        held.unlock();
#if defined(__linux__)
        ::sync_file_range(back.fd, started, upto - started, SYNC_FILE_RANGE_WRITE);
#endif
        started = upto;
        held.lock();
    }
}

// Tells the write-back thread how far the file has grown (when it has
// grown by a step), or that it is done.
void noteWritten(WriteBack& back, off_t written, bool done) {
    std::lock_guard<std::mutex> held(back.lock);
    const bool stepped = written / kWriteBackStep > back.written / kWriteBackStep;
    back.written = written;
    back.done = done;
    if (stepped || done) back.changed.notify_one();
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

// The lines formatted at a time, a part: small enough that the first part
// is in the file soon after the writer starts and the last ones spread
// over the threads, large enough that handing parts over costs nothing
// beside formatting them (a few hundred kilobytes of text).
constexpr size_t kPartLines = 4096;

// A stretch of one section's lines, formatted into one buffer.
struct Part {
    size_t section, from, to;
};

// The text is written to the file in whole steps of kWriteStep bytes,
// each starting at a multiple of it, as far as the formatted parts reach:
// the kernel then takes each step into its cache in large pages, which
// for a million triangles takes 14 ms on one thread rather than 20 for
// writes that start and end anywhere. A step is made of pieces, headings
// and parts' text, the last of them written in part.
constexpr off_t kWriteStep = off_t(256) << 10;

// Formatting the numbers is most of the writer's time, so several threads
// format parts side by side while the writer puts the finished ones in the
// file, in order. Whichever formatter is free takes the next part, so one
// that the machine holds back (other programs busy) delays only the part
// it has. Part p is formatted into buffer p % buffers, free again once
// part p - buffers is all in the file: the buffers bound how far the
// formatters run ahead of the file. The two sides meet on counters, not
// locks: the writer never wakes a formatter (one that is a whole round of
// buffers ahead looks again a little later), and a formatter wakes the
// writer only when it waits for that very part. Handing over a few hundred
// parts through a lock and a wake-up each cost the writer a third of its
// time.
struct Handover {
    Handover(size_t parts, size_t buffers, size_t partRoom)
        : lengths(parts), buffers(buffers), partRoom(partRoom), room(new char[buffers * partRoom]) {}
    std::vector<std::atomic<size_t>> lengths;  // part p's length plus one once formatted, else 0
    const size_t buffers, partRoom;
    // One block for all the buffers; only what the parts fill is ever touched.
    const std::unique_ptr<char[]> room;
    std::atomic<size_t> next{0};       // the first part not yet taken
    std::atomic<size_t> written{0};    // the parts all in the file, whose buffers are free again
    std::atomic<size_t> wanted{0};     // the part the writer waits for
    std::atomic<int> writerWaits{0};   // the writer sleeps until that part is formatted
    std::atomic<bool> stopped{false};  // the writer is done or has given up
    std::mutex lock;
    std::condition_variable ready;  // the wanted part is formatted
};

char* bufferOf(const Handover& handover, size_t p) {
    return handover.room.get() + (p % handover.buffers) * handover.partRoom;
}

// How long a formatter a round of buffers ahead of the file waits before
// it looks again, for each part the writer has still to put in the file
// before the formatter's buffer is free: about the time the writer takes
// for a part, so that a formatter far ahead looks again a few times per
// round rather than every tenth of a millisecond.
constexpr std::chrono::microseconds kRoomWaitPerPart{50};
constexpr size_t kMostPartsWaitedFor = 40;

// Buffers at least: more than the parts the writer holds unwritten while
// it completes a step (kWriteStep bytes of parts of the shortest lines,
// "UV 0 0", and the short last parts of the sections), so that the part
// the writer waits for always has its buffer; and per formatter, enough
// that the formatters keep busy while the writer is in a long write.
constexpr size_t kShortestLine = 7;
constexpr size_t kFewestBuffers = kWriteStep / (kPartLines * kShortestLine) + 5;
constexpr size_t kBuffersPerFormatter = 2;

void formatParts(Handover& handover, const MeshElements& mesh, const std::vector<Section>& sections,
                 const std::vector<Part>& parts) {
    while (!handover.stopped) {
        const size_t p = handover.next++;
        if (p >= parts.size()) return;
        for (size_t free = handover.written + handover.buffers; p >= free; free = handover.written + handover.buffers) {
            if (handover.stopped) return;
            std::this_thread::sleep_for(kRoomWaitPerPart * std::min(p + 1 - free, kMostPartsWaitedFor));
        }
        const Part& part = parts[p];
        const LineFormat format = sections[part.section].format;
        char* const buffer = bufferOf(handover, p);
        char* end = buffer;
        for (size_t i = part.from; i < part.to; ++i) end = format(mesh, i, end);
        handover.lengths[p] = static_cast<size_t>(end - buffer) + 1;
        if (handover.writerWaits > 0 && handover.wanted == p) {
            std::lock_guard<std::mutex> held(handover.lock);
            handover.ready.notify_one();
        }
    }
}

// The length of part p once it is formatted (only the writer stops the
// handover, so it always comes).
size_t formattedLength(Handover& handover, size_t p) {
    size_t length = handover.lengths[p];
    if (length != 0) return length - 1;
    handover.wanted = p;
    std::unique_lock<std::mutex> held(handover.lock);
    ++handover.writerWaits;
    handover.ready.wait(held, [&] { return (length = handover.lengths[p]) != 0; });
    --handover.writerWaits;
    return length - 1;
}

// Text waiting to be written: a heading, or the text of a part, whose
// buffer is free again once it is all written.
constexpr size_t kHeading = SIZE_MAX;

struct Piece {
    const char* data;
    size_t length;
    size_t part;  // kHeading for a heading
};

struct PendingText {
    std::vector<Piece> pieces;
    off_t bytes = 0;
};

// Writes the first `bytes` bytes of the pending text to the file and frees
// the buffers of the parts written whole.
void writePending(TextOut& out, PendingText& pending, off_t bytes, Handover& handover, WriteBack& back) {
    std::vector<iovec> pieces;
    off_t left = bytes;
    for (const Piece& piece : pending.pieces) {
        if (left == 0) break;
        const size_t length = size_t(std::min<off_t>(left, off_t(piece.length)));
        pieces.push_back({const_cast<char*>(piece.data), length});
        left -= off_t(length);
    }
    if (!writeAllPieces(out.fd, pieces.data(), int(pieces.size()))) {
        out.ok = false;
        out.error = errno;
        return;
    }
    out.written += bytes;
    pending.bytes -= bytes;
    noteWritten(back, out.written, false);
    size_t whole = 0;
    for (left = bytes; whole < pending.pieces.size() && left >= off_t(pending.pieces[whole].length); ++whole) {
        left -= off_t(pending.pieces[whole].length);
        if (pending.pieces[whole].part != kHeading) handover.written = pending.pieces[whole].part + 1;
    }
    pending.pieces.erase(pending.pieces.begin(), pending.pieces.begin() + long(whole));
    if (left > 0) {
        pending.pieces.front().data += left;
        pending.pieces.front().length -= size_t(left);
    }
}

// Adds a piece of text: into the string at once, or to the file once it
// completes a step.
void putPiece(TextOut& out, PendingText& pending, const Piece& piece, Handover& handover, WriteBack& back) {
    if (out.text != nullptr) {
        out.text->append(piece.data, piece.length);
        if (piece.part != kHeading) handover.written = piece.part + 1;
        return;
    }
    pending.pieces.push_back(piece);
    pending.bytes += off_t(piece.length);
    const off_t steps = (out.written + pending.bytes) / kWriteStep * kWriteStep;
    if (out.ok && steps > out.written) writePending(out, pending, steps - out.written, handover, back);
}

// Puts the headings and the parts in order, each part once it is formatted.
void putParts(TextOut& out, Handover& handover, WriteBack& back, const std::vector<Section>& sections,
              const std::vector<Part>& parts, void (*progress)(double)) {
    size_t total = 0;
    for (const Section& section : sections) total += section.count;
    PendingText pending;
    size_t p = 0, done = 0;
    for (size_t s = 0; s < sections.size() && out.ok; ++s) {
        putPiece(out, pending, {sections[s].heading.data(), sections[s].heading.size(), kHeading}, handover, back);
        for (; p < parts.size() && parts[p].section == s && out.ok; ++p) {
            const size_t length = formattedLength(handover, p);
            putPiece(out, pending, {bufferOf(handover, p), length, p}, handover, back);
            done += parts[p].to - parts[p].from;
            if (progress != nullptr) progress(total > 0 ? double(done) / total : 1.0);
        }
    }
    if (out.ok && pending.bytes > 0) writePending(out, pending, pending.bytes, handover, back);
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
    std::vector<Part> parts;
    for (size_t s = 0; s < sections.size(); ++s)
        for (size_t from = 0; from < sections[s].count; from += kPartLines)
            parts.push_back({s, from, std::min(sections[s].count, from + kPartLines)});
    const size_t threads = parts.empty() ? 0 : threadsFor(parts.size());
    const size_t buffers = std::min(parts.size(), std::max(kFewestBuffers, kBuffersPerFormatter * threads));
    Handover handover(parts.size(), buffers, kPartLines * longestLine(mesh.digits));
    WriteBack back;
    back.fd = out.fd;
    std::thread backer;
    std::vector<std::thread> workers;
    // The formatters and the write-back thread end once the text is
    // written, or where they are when the file failed or putting it threw.
    const auto stopThreads = [&] {
        handover.stopped = true;
        noteWritten(back, out.written, true);
        for (std::thread& w : workers) w.join();
        if (backer.joinable()) backer.join();
    };
    try {
        // Under the user's memory or process limit fewer threads may start:
        // the kernel then writes the file back on its own, and the parts go
        // to the formatters that did start (none at all is the one failure).
        try {
            if (out.fd >= 0) backer = std::thread(startWritingBack, std::ref(back));
        } catch (const std::system_error&) {
        }
        for (size_t t = 0; t < threads; ++t) {
            try {
                workers.emplace_back(formatParts, std::ref(handover), std::cref(mesh), std::cref(sections),
                                     std::cref(parts));
            } catch (const std::system_error&) {
                if (workers.empty()) throw;
                break;
            }
        }
        putParts(out, handover, back, sections, parts, progress);
    } catch (...) {
        stopThreads();
        throw;
    }
    stopThreads();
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
