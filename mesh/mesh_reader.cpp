// The mesh text reader: readMeshFile maps the file (or, when it cannot, or
// when the file is cut short while it is mapped, reads it into memory block
// by block as the parse needs it) and readMeshText parses it in one pass, line piece by line
// piece, straight out of the text, touching no more of it than the lines
// it reads (and one search block past them), whatever the file's size; Mesh::load and Mesh::loadFromMemory are
// the two without a report. Every way a load can stop goes through a false
// return of the section reader that met it.
#include "mesh_reader.h"
#include "mesh_report.h"
#include "system_io.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <csetjmp>
#include <csignal>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <type_traits>

namespace {

// Bounds a fresh vertex section starts from: half the largest finite float,
// bit patterns 0x7EFFFFFF and 0xFEFFFFFF.
constexpr float kBoundsStart = 1.7014117e38f;

// The mapping this thread is parsing, so that a fault inside it (the file
// was cut short after it was mapped: its lost pages have nothing behind
// them) returns to the load instead of ending the process.
struct MappedText {
    const char* begin;
    size_t length;  // whole pages: a fault may fall anywhere in the last one
    sigjmp_buf resume;
};
thread_local MappedText* mappedText = nullptr;
struct sigaction earlierBusAction;  // what SIGBUS did before the reader took it

// A bus error inside this thread's mapping goes back to the load; any other
// goes on to whatever handled SIGBUS before.
void onBusError(int signal, siginfo_t* info, void* context) {
    MappedText* text = mappedText;
    const char* at = static_cast<const char*>(info->si_addr);
    if (text != nullptr && at >= text->begin && at < text->begin + text->length) siglongjmp(text->resume, 1);
    if (earlierBusAction.sa_flags & SA_SIGINFO) {
        earlierBusAction.sa_sigaction(signal, info, context);
    } else if (earlierBusAction.sa_handler != SIG_IGN && earlierBusAction.sa_handler != SIG_DFL) {
        earlierBusAction.sa_handler(signal);
    } else {
        // Put the earlier action back; the faulting access then runs again
        // and meets it.
        sigaction(SIGBUS, &earlierBusAction, nullptr);
    }
}

// Takes SIGBUS once per process, for every thread's loads from then on.
void catchBusErrors() {
    static const bool caught = [] {
        struct sigaction action = {};
        action.sa_sigaction = onBusError;
        action.sa_flags = SA_SIGINFO;
        sigemptyset(&action.sa_mask);
        return sigaction(SIGBUS, &action, &earlierBusAction) == 0;
    }();
    (void)caught;
}

// How a mapped parse ended.
enum class Mapped { parsed, unmapped, cutShort };

// Parses a regular file of size bytes through a read-only mapping of it,
// which spares copying it into a buffer first (a third of the time of a
// large load). unmapped when no mapping is to be had; cutShort when the
// file lost pages while it was parsed, and the mesh then holds a partial
// parse; result is set when parsed.
Mapped loadMapped(Mesh& mesh, int fd, size_t size, int32_t& result, MeshReport* report) {
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fd, 0);
    if (mapped == MAP_FAILED) return Mapped::unmapped;
    const size_t page = static_cast<size_t>(sysconf(_SC_PAGESIZE));
    MappedText text = {static_cast<const char*>(mapped), (size + page - 1) / page * page, {}};
    catchBusErrors();
    // Nothing between here and the parse holds anything a jump back would
    // have to undo: the parse's frames hold plain values only.
    if (sigsetjmp(text.resume, 1) != 0) {
        mappedText = nullptr;
        munmap(mapped, size);
        return Mapped::cutShort;
    }
    mappedText = &text;
    result = readMeshText(mesh, text.begin, size, report);
    mappedText = nullptr;
    munmap(mapped, size);
    return Mapped::parsed;
}

// Elements to allocate for a section of count element lines when at most
// remaining bytes of text are left: every element line that carries its
// keyword takes at least keywordLength of them, so a larger count could not
// be filled and is cut to what could (its reading fails on the way).
size_t elementCapacity(int32_t count, size_t remaining, size_t keywordLength) {
    if (count <= 0) return 0;
    size_t fillable = remaining / keywordLength;
    return static_cast<size_t>(count) < fillable ? static_cast<size_t>(count) : fillable;
}

// Arrays from this size on are asked to be backed by huge pages.
constexpr size_t kHugePageArrayBytes = size_t(4) << 20;

// Asks the kernel to back the whole pages inside block[0..bytes) with huge
// pages (2 MiB on x86-64) where it can. The arrays are written once, front
// to back, straight after they are allocated; with 4 KiB pages every page
// of them costs a fault of its own (12,000 of them for the 1M-triangle
// torus), with huge pages a few dozen: a large load takes about 15% less.
// Only a hint: nothing changes when the kernel declines it.
void preferHugePages(void* block, size_t bytes) {
#ifdef MADV_HUGEPAGE
    if (bytes < kHugePageArrayBytes) return;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t first = (reinterpret_cast<uintptr_t>(block) + page - 1) / page * page;
    const uintptr_t last = (reinterpret_cast<uintptr_t>(block) + bytes) / page * page;
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_HUGEPAGE);
#else
    (void)block;
    (void)bytes;
#endif
}

// malloc of capacity elements of size elementSize; nullptr for none, and
// when the byte size does not fit or the memory is not there.
void* allocateElements(size_t capacity, size_t elementSize, bool& failed) {
    failed = false;
    if (capacity == 0) return nullptr;
    void* block = nullptr;
    if (capacity <= SIZE_MAX / elementSize) block = std::malloc(capacity * elementSize);
    failed = block == nullptr;
    if (block != nullptr) preferHugePages(block, capacity * elementSize);
    return block;
}

// Reads the next line piece into line; where keyword starts in it, or
// nullptr when the line lacks it.
const char* readKeywordLine(TextCursor& text, std::string_view keyword, TextSpan& line) {
    line = readLine(text);
    return findKeyword(line, keyword);
}

// Reads a line of integers or reals: its keyword, then count values after
// the first space that follows the keyword. False when it lacks the keyword.
template <typename Value>
bool readValueLine(TextCursor& text, std::string_view keyword, Value* values, int count) {
    TextSpan line;
    const char* at = readKeywordLine(text, keyword, line);
    if (at == nullptr) return false;
    const char* from = valuesAfterSpace(line, at + keyword.size());
    if constexpr (std::is_same_v<Value, float>) {
        readReals(from, line.end, values, count);
    } else {
        readIntegers(from, line.end, values, count);
    }
    return true;
}

// The face lines' keyword and numbers (kMeshSections).
constexpr std::string_view kFaceKeyword = meshSection(MeshSection::faces).elementKeyword;
constexpr int kFaceFields = meshSection(MeshSection::faces).fields;

// Reads a face line: "FACE", one character that is skipped whatever it is,
// then the six numbers.
bool readFaceLine(TextCursor& text, int32_t* numbers) {
    TextSpan line;
    const char* at = readKeywordLine(text, kFaceKeyword, line);
    if (at == nullptr) return false;
    const char* after = at + kFaceKeyword.size();
    readIntegers(after < line.end ? after + 1 : after, line.end, numbers, kFaceFields);
    return true;
}

// Reads a section's count line into countField, then the line after it,
// which holds nothing the reader uses. On failure countField is 0: no
// element of the section was read. The text ending before the ignored line
// is a failure too: the file was cut short there.
bool readSectionHead(TextCursor& text, int32_t& countField, MeshSection section, MeshReport* report) {
    const std::string_view keyword = meshSection(section).countKeyword;
    int32_t count = 0;
    if (!readValueLine(text, keyword, &count, 1)) {
        return stopMeshLoad(report, MeshStop::lacksKeyword, section, false, keyword.data(), 0, 0);
    }
    if (atTextEnd(text)) {
        return stopMeshLoad(report, MeshStop::endsAfterCount, section, false, nullptr, count, 0);
    }
    readLine(text);
    countField = count;
    return true;
}

// Allocates the array of a section of countField elements, each on a line
// that takes at least keywordLength bytes, and tells how many it holds. On
// failure countField is 0 and the array null.
template <typename Element>
bool allocateSection(TextCursor& text, size_t keywordLength, int32_t& countField,
                     Element*& array, size_t& capacity, MeshSection section, MeshReport* report) {
    const int32_t count = countField;
    const size_t remaining = bytesAtMost(text, static_cast<size_t>(std::max(count, 0)) * keywordLength);
    capacity = elementCapacity(count, remaining, keywordLength);
    if (report != nullptr) report->fillable = static_cast<int64_t>(remaining / keywordLength);
    bool failed = false;
    array = static_cast<Element*>(allocateElements(capacity, sizeof(Element), failed));
    if (!failed) return true;
    countField = 0;
    return stopMeshLoad(report, MeshStop::outOfMemory, section, false, nullptr, count, 0);
}

bool readName(TextCursor& text, char* name, MeshReport* report) {
    constexpr std::string_view keyword = meshSection(MeshSection::name).countKeyword;
    TextSpan line;
    const char* at = readKeywordLine(text, keyword, line);
    if (at == nullptr) {
        return stopMeshLoad(report, MeshStop::lacksKeyword, MeshSection::name, false, keyword.data(), 0, 0);
    }
    const char* values = valuesAfterSpace(line, at + keyword.size());
    TextSpan token = nextToken(values, line.end);
    size_t length = static_cast<size_t>(token.end - token.begin);
    if (length > kMeshNameLength) length = kMeshNameLength;
    if (length > 0) std::memcpy(name, token.begin, length);
    name[length] = '\0';
    return true;
}

// Frees one of the mesh's arrays and empties its count.
template <typename Element>
void releaseArray(Element*& array, int32_t& count) {
    std::free(array);
    array = nullptr;
    count = 0;
}

// Faces point into the vertex and texture-coordinate arrays, so they go
// whenever one of those is replaced.
void releaseFaces(Mesh& mesh) { releaseArray(mesh.faces, mesh.faceCount); }

// Stores one vertex line's six reals and widens the bounds to its position.
void storeVertex(Mesh& mesh, MeshVertex& v, const float* fields) {
    v = {fields[0], fields[1], fields[2], fields[3], fields[4], fields[5]};
    const float position[3] = {v.x, v.y, v.z};
    for (int axis = 0; axis < 3; ++axis) {
        if (position[axis] < mesh.boundsMin[axis]) mesh.boundsMin[axis] = position[axis];
    }
    for (int axis = 0; axis < 3; ++axis) {
        if (position[axis] > mesh.boundsMax[axis]) mesh.boundsMax[axis] = position[axis];
    }
}

// Makes the normals of vertices[0..count) unit length, in a pass of its own
// once the lines are read: the square roots and divisions then overlap one
// another instead of each waiting on the line just parsed.
void normalizeNormals(MeshVertex* vertices, int32_t count) {
    for (int32_t i = 0; i < count; ++i) normalizeVector(&vertices[i].nx);
}

// The stop of an element line that lacks its keyword (read false) or
// has no room left in its array; always false.
bool stopAtElement(MeshReport* report, bool read, MeshSection section, const char* keyword, int32_t count,
                   int32_t index) {
    return stopMeshLoad(report, read ? MeshStop::countTooLarge : MeshStop::lacksKeyword, section, true,
                        read ? nullptr : keyword, count, index);
}

// Allocates the array of a section whose element lines hold reals, then
// reads countField of them: each carries keyword and fieldCount reals,
// handed to store with its element, in file order. On failure countField
// is the number of elements read. keyword is a literal (the report keeps
// it as the keyword a line lacks).
template <int fieldCount, typename Element, typename Store>
bool readRealSection(TextCursor& text, std::string_view keyword, int32_t& countField, Element*& array,
                     MeshSection section, MeshReport* report, Store store) {
    const int32_t count = countField;
    size_t capacity = 0;
    if (!allocateSection(text, keyword.size(), countField, array, capacity, section, report)) return false;
    for (int32_t i = 0; i < count; ++i) {
        float fields[fieldCount];
        const bool read = readValueLine(text, keyword, fields, fieldCount);
        if (!read || static_cast<size_t>(i) >= capacity) {
            countField = i;
            return stopAtElement(report, read, section, keyword.data(), count, i);
        }
        store(array[i], fields);
    }
    return true;
}

bool readVertexSection(Mesh& mesh, TextCursor& text, MeshReport* report) {
    releaseFaces(mesh);
    releaseArray(mesh.vertices, mesh.vertexCount);
    if (!readSectionHead(text, mesh.vertexCount, MeshSection::vertices, report)) return false;
    for (int axis = 0; axis < 3; ++axis) {
        mesh.boundsMin[axis] = kBoundsStart;
        mesh.boundsMax[axis] = -kBoundsStart;
    }
    constexpr MeshSectionFormat format = meshSection(MeshSection::vertices);
    const bool read = readRealSection<format.fields>(text, format.elementKeyword, mesh.vertexCount, mesh.vertices,
                                                     MeshSection::vertices, report,
                                                     [&mesh](MeshVertex& v, const float* fields) {
                                                         storeVertex(mesh, v, fields);
                                                     });
    normalizeNormals(mesh.vertices, mesh.vertexCount);
    if (!read) return false;
    for (int axis = 0; axis < 3; ++axis) {
        double sum = static_cast<double>(mesh.boundsMin[axis]) + static_cast<double>(mesh.boundsMax[axis]);
        mesh.centre[axis] = static_cast<float>(sum * 0.5);
    }
    return true;
}

bool readTexCoordSection(Mesh& mesh, TextCursor& text, MeshReport* report) {
    releaseFaces(mesh);
    releaseArray(mesh.texCoords, mesh.texCoordCount);
    if (!readSectionHead(text, mesh.texCoordCount, MeshSection::texCoords, report)) return false;
    constexpr MeshSectionFormat format = meshSection(MeshSection::texCoords);
    return readRealSection<format.fields>(text, format.elementKeyword, mesh.texCoordCount, mesh.texCoords,
                                          MeshSection::texCoords, report,
                                          [](TexCoord& t, const float* fields) { t = {fields[0], fields[1]}; });
}

// True when number (counted from 1) names one of count elements.
bool inRange(int32_t number, int32_t count) { return number >= 1 && number <= count; }

bool readFaceSection(Mesh& mesh, TextCursor& text, MeshReport* report) {
    releaseFaces(mesh);
    if (!readSectionHead(text, mesh.faceCount, MeshSection::faces, report)) return false;
    const int32_t count = mesh.faceCount;
    size_t capacity = 0;
    if (!allocateSection(text, kFaceKeyword.size(), mesh.faceCount, mesh.faces, capacity, MeshSection::faces, report)) {
        return false;
    }
    for (int32_t i = 0; i < count; ++i) {
        int32_t numbers[kFaceFields];
        const bool read = readFaceLine(text, numbers);
        if (!read || static_cast<size_t>(i) >= capacity) {
            mesh.faceCount = i;
            return stopAtElement(report, read, MeshSection::faces, kFaceKeyword.data(), count, i);
        }
        MeshFace& face = mesh.faces[i];
        for (int corner = 0; corner < 3; ++corner) {
            int32_t vertex = numbers[corner];
            int32_t texCoord = numbers[corner + 3];
            if (!inRange(vertex, mesh.vertexCount) || !inRange(texCoord, mesh.texCoordCount)) {
                mesh.faceCount = i;
                return stopAtFace(report, count, i, numbers, corner, inRange(vertex, mesh.vertexCount));
            }
            face.vertexRef[corner] = &mesh.vertices[vertex - 1];
            face.texCoordRef[corner] = &mesh.texCoords[texCoord - 1];
        }
    }
    return true;
}

// With a report, a face list that stops at a number outside its section is
// read on to its count, through the same face line reader, for the range
// of its numbers.
void surveyFaces(MeshReport& report, const Mesh& mesh, TextCursor text) {
    const int32_t firstFaceLine = meshElementLine(mesh, MeshSection::faces, 0);
    for (int32_t line = 1; line < firstFaceLine; ++line) readLine(text);
    report.minVertexNumber = report.minTexCoordNumber = INT32_MAX;
    report.maxVertexNumber = report.maxTexCoordNumber = INT32_MIN;
    int32_t numbers[kFaceFields];
    for (int32_t i = 0; i < report.count && !atTextEnd(text) && readFaceLine(text, numbers); ++i) {
        ++report.faceLinesSeen;
        for (int corner = 0; corner < 3; ++corner) {
            report.minVertexNumber = std::min(report.minVertexNumber, numbers[corner]);
            report.maxVertexNumber = std::max(report.maxVertexNumber, numbers[corner]);
            report.minTexCoordNumber = std::min(report.minTexCoordNumber, numbers[corner + 3]);
            report.maxTexCoordNumber = std::max(report.maxTexCoordNumber, numbers[corner + 3]);
        }
    }
}

}  // namespace

namespace {

// A load that stops before the text: the file cannot be opened (cannotOpen)
// or read (cannotRead, notRegularFile), with the errno; always -1.
int32_t stopBeforeText(MeshReport* report, MeshStop stop, int error, uint32_t fileType = 0) {
    if (report != nullptr) {
        report->openError = error;
        report->fileType = fileType;
    }
    stopMeshLoad(report, stop, MeshSection::name, false, nullptr, 0, 0);
    return -1;
}

// Frees every array of the mesh and empties its counts, so that a parse cut
// off halfway leaves nothing that points nowhere.
void releaseAll(Mesh& mesh) {
    releaseFaces(mesh);
    releaseArray(mesh.vertices, mesh.vertexCount);
    releaseArray(mesh.texCoords, mesh.texCoordCount);
}

// Parses text, from its start, into mesh; with a report, reads it again
// for where and why the load stopped.
int32_t parseText(Mesh& mesh, TextCursor text, MeshReport* report) {
    const TextCursor start = text;
    const bool read = readName(text, mesh.name, report) && readVertexSection(mesh, text, report) &&
                      readTexCoordSection(mesh, text, report) && readFaceSection(mesh, text, report);
    if (report != nullptr) {
        TextCursor again = start;
        followSource(again);
        finishMeshReport(report, mesh, again);
        if (report->stop == MeshStop::faceOutOfRange) {
            again = start;
            followSource(again);
            surveyFaces(*report, mesh, again);
        }
    }
    return read ? 0 : -1;
}

// Parses the open file, read block by block as far as the parse goes (not
// whole: a file whose first line is wrong costs one block, whatever its
// size); claimed is its size as fstat saw it. A read that fails on the way
// fails the load as a file that cannot be read.
int32_t loadInBlocks(Mesh& mesh, int fd, size_t claimed, MeshReport* report) {
    startMeshReport(report);
    TextSource source = {fd, nullptr, 0, 0, claimed, false, 0};
    int32_t result = parseText(mesh, beginSourceText(source), report);
    std::free(source.data);
    if (source.error != 0) {
        releaseAll(mesh);
        startMeshReport(report);
        result = stopBeforeText(report, MeshStop::cannotRead, source.error);
    }
    return result;
}

// Reads the open regular file of size bytes (as fstat saw it) into the
// mesh: through a mapping, or block by block when it cannot be mapped or
// lost pages while it was parsed (the shorter file is then read afresh).
int32_t loadOpenFile(Mesh& mesh, int fd, size_t size, MeshReport* report) {
    int32_t result = -1;
    if (size > 0) {
        const Mapped mapped = loadMapped(mesh, fd, size, result, report);
        if (mapped == Mapped::parsed) return result;
        if (mapped == Mapped::cutShort) {
            releaseAll(mesh);
            if (lseek(fd, 0, SEEK_SET) != 0) return stopBeforeText(report, MeshStop::cannotRead, errno);
        }
    }
    return loadInBlocks(mesh, fd, size, report);
}

}  // namespace

int32_t readMeshFile(Mesh& mesh, const char* fileName, MeshReport* report) {
    startMeshReport(report);
    if (fileName == nullptr) return -1;
    // Opened without waiting, so that a FIFO with no writer does not hold
    // the load up; it is refused with every other file that is not a
    // regular one (a device may never end: /dev/zero).
    struct stat info;
    const int fd = openRegularFile(AT_FDCWD, fileName, 0, &info);
    if (fd < 0 && info.st_mode == 0) return stopBeforeText(report, MeshStop::cannotOpen, errno);
    if (fd < 0 && S_ISDIR(info.st_mode)) return stopBeforeText(report, MeshStop::cannotRead, EISDIR);
    if (fd < 0) {
        return stopBeforeText(report, MeshStop::notRegularFile, 0, static_cast<uint32_t>(info.st_mode & S_IFMT));
    }
    int32_t result = -1;
    if (static_cast<uintmax_t>(info.st_size) >= SIZE_MAX) {
        result = stopBeforeText(report, MeshStop::cannotRead, EFBIG);
    } else {
        result = loadOpenFile(mesh, fd, static_cast<size_t>(info.st_size), report);
    }
    ::close(fd);
    return result;
}

int32_t readMeshText(Mesh& mesh, const char* data, size_t size, MeshReport* report) {
    startMeshReport(report);
    return parseText(mesh, beginText(data, size), report);
}

int32_t Mesh::load(const char* fileName) { return readMeshFile(*this, fileName, nullptr); }

int32_t Mesh::loadFromMemory(const char* data, size_t size) { return readMeshText(*this, data, size, nullptr); }
