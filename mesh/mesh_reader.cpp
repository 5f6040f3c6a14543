// The mesh text reader: Mesh::load maps the file (or, when it cannot, reads
// it whole into memory) and Mesh::loadFromMemory parses it in one pass,
// line piece by line piece.
#include "mesh/mesh.h"
#include "mesh/mesh_text.h"

#include <sys/mman.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

// Bounds a fresh vertex section starts from: half the largest finite float,
// bit patterns 0x7EFFFFFF and 0xFEFFFFFF.
constexpr float kBoundsStart = 1.7014117e38f;

// Parses a regular file through a read-only mapping of it, which spares
// copying it into a buffer first. False when it cannot be mapped (not a
// regular file, empty, or no mapping to be had); result is set otherwise.
bool loadMapped(Mesh& mesh, FILE* file, int32_t& result) {
    struct stat info;
    if (fstat(fileno(file), &info) != 0 || !S_ISREG(info.st_mode) || info.st_size <= 0) return false;
    if (static_cast<uintmax_t>(info.st_size) > SIZE_MAX) return false;
    size_t size = static_cast<size_t>(info.st_size);
    void* mapped = mmap(nullptr, size, PROT_READ, MAP_PRIVATE, fileno(file), 0);
    if (mapped == MAP_FAILED) return false;
    // The pages are read front to back; asking for them ahead lets each
    // fault map a run of pages already in memory (a hint: failure is fine).
    madvise(mapped, size, MADV_WILLNEED);
    result = mesh.loadFromMemory(static_cast<const char*>(mapped), size);
    munmap(mapped, size);
    return true;
}

// Reads everything the open file holds into one malloc'ed block (freed by
// the caller). False when the file cannot be read or held in memory.
bool readWholeFile(FILE* file, char*& data, size_t& size) {
    struct stat info;
    size_t capacity = 1 << 16;
    if (fstat(fileno(file), &info) == 0 && S_ISREG(info.st_mode) && info.st_size > 0) {
        capacity = static_cast<size_t>(info.st_size) + 1;
    }
    data = static_cast<char*>(std::malloc(capacity));
    size = 0;
    if (data == nullptr) return false;
    for (;;) {
        size += std::fread(data + size, 1, capacity - size, file);
        if (size < capacity) break;
        if (capacity > SIZE_MAX / 2) break;
        char* grown = static_cast<char*>(std::realloc(data, capacity * 2));
        if (grown == nullptr) break;
        data = grown;
        capacity *= 2;
    }
    if (std::ferror(file) || size == capacity) {
        std::free(data);
        data = nullptr;
        return false;
    }
    return true;
}

// Elements to allocate for a section of count element lines when only
// remaining bytes of text are left: every element line that carries its
// keyword takes at least keywordLength of them, so a larger count could not
// be filled and is cut to what could (its reading fails on the way).
size_t elementCapacity(int32_t count, size_t remaining, size_t keywordLength) {
    if (count <= 0) return 0;
    size_t fillable = remaining / keywordLength;
    return static_cast<size_t>(count) < fillable ? static_cast<size_t>(count) : fillable;
}

// Output arrays are mapped ahead of the parser in windows of this many bytes.
constexpr size_t kPrefaultWindow = size_t(1) << 18;

// Asks the kernel to map the whole pages of block[from, from + bytes) in one
// call instead of one page fault at a time as the parser first writes them
// (the contents stay as they are). Called window by window as the parser
// reaches them, so a count line that promises more than the file holds
// commits no more memory than the elements actually read. A kernel without
// the request ignores it.
void prefaultAhead(void* block, size_t from, size_t bytes) {
#ifdef MADV_POPULATE_WRITE
    const uintptr_t page = 4096;
    uintptr_t start = reinterpret_cast<uintptr_t>(block) + from;
    uintptr_t first = (start + page - 1) & ~(page - 1);
    uintptr_t last = (start + bytes) & ~(page - 1);
    if (last > first) madvise(reinterpret_cast<void*>(first), last - first, MADV_POPULATE_WRITE);
#else
    (void)block;
    (void)from;
    (void)bytes;
#endif
}

// Maps the window of array that element index starts, when it starts one.
template <typename Element>
void prefaultElement(Element* array, size_t index, size_t capacity) {
    constexpr size_t perWindow = kPrefaultWindow / sizeof(Element);
    if (index % perWindow != 0) return;
    size_t count = capacity - index < perWindow ? capacity - index : perWindow;
    prefaultAhead(array, index * sizeof(Element), count * sizeof(Element));
}

// malloc of capacity elements of size elementSize; nullptr for none, and
// when the byte size does not fit or the memory is not there.
void* allocateElements(size_t capacity, size_t elementSize, bool& failed) {
    failed = false;
    if (capacity == 0) return nullptr;
    void* block = nullptr;
    if (capacity <= SIZE_MAX / elementSize) block = std::malloc(capacity * elementSize);
    failed = block == nullptr;
    return block;
}

// Reads a count line: its keyword, then the first token after the next space.
bool readCount(TextCursor& text, LineBuffer& line, const char* keyword, int32_t& count) {
    readLine(text, line);
    const char* at = findKeyword(line, keyword);
    if (at == nullptr) return false;
    readIntegers(valuesAfterSpace(at + std::strlen(keyword)), &count, 1);
    return true;
}

// Reads the line that follows a count line, which holds nothing the reader
// uses. False when the text ends before it: the file was cut short there.
bool skipIgnoredLine(TextCursor& text, LineBuffer& line) {
    if (remainingBytes(text) == 0) return false;
    readLine(text, line);
    return true;
}

// Reads a section's count line into countField, then the line after it.
// On failure countField is 0: no element of the section was read.
bool readSectionHead(TextCursor& text, LineBuffer& line, const char* keyword, int32_t& countField) {
    int32_t count = 0;
    if (!readCount(text, line, keyword, count)) return false;
    countField = count;
    if (skipIgnoredLine(text, line)) return true;
    countField = 0;
    return false;
}

// Allocates the array of a section of countField elements, each on a line
// that takes at least keywordLength bytes, and tells how many it holds. On
// failure countField is 0 and the array null.
template <typename Element>
bool allocateSection(const TextCursor& text, size_t keywordLength, int32_t& countField,
                     Element*& array, size_t& capacity) {
    capacity = elementCapacity(countField, remainingBytes(text), keywordLength);
    bool failed = false;
    array = static_cast<Element*>(allocateElements(capacity, sizeof(Element), failed));
    if (failed) countField = 0;
    return !failed;
}

bool readName(TextCursor& text, LineBuffer& line, char* name) {
    readLine(text, line);
    const char* at = findKeyword(line, "NAME");
    if (at == nullptr) return false;
    const char* values = valuesAfterSpace(at + 4);
    TextSpan token = nextToken(values, values + std::strlen(values));
    size_t length = static_cast<size_t>(token.end - token.begin);
    if (length > kMeshNameLength) length = kMeshNameLength;
    std::memcpy(name, token.begin, length);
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

// Reads an element line of reals: its keyword, then count values after the
// first space that follows it. The usual line is read in place; any other
// goes through the line buffer under the full keyword and token rules.
// False when the line lacks the keyword.
bool readRealElement(TextCursor& text, LineBuffer& line, const char* keyword, float* values, int count) {
    if (readRealLineInPlace(text, keyword, values, count)) return true;
    readLine(text, line);
    const char* at = findKeyword(line, keyword);
    if (at == nullptr) return false;
    readReals(valuesAfterSpace(at + std::strlen(keyword)), values, count);
    return true;
}

// Reads a face line, "FACE", one character that is skipped whatever it is,
// then the six numbers.
bool readFaceElement(TextCursor& text, LineBuffer& line, int32_t* numbers) {
    if (readFaceLineInPlace(text, numbers)) return true;
    readLine(text, line);
    const char* at = findKeyword(line, "FACE");
    if (at == nullptr) return false;
    readIntegers(at[4] != '\0' ? at + 5 : at + 4, numbers, 6);
    return true;
}

// Normalises the normals of vertices[0..count) in a pass of their own,
// after the section is read rather than as each vertex is stored: a normal
// read back straight after its stores waits for them to reach the cache,
// which cost about 4% of a large load.
void normalizeNormals(MeshVertex* vertices, int32_t count) {
    for (int32_t i = 0; i < count; ++i) normalizeVector(&vertices[i].nx);
}

bool readVertexSection(Mesh& mesh, TextCursor& text, LineBuffer& line) {
    releaseFaces(mesh);
    releaseArray(mesh.vertices, mesh.vertexCount);
    if (!readSectionHead(text, line, "VERTICES", mesh.vertexCount)) return false;
    const int32_t count = mesh.vertexCount;
    for (int axis = 0; axis < 3; ++axis) {
        mesh.boundsMin[axis] = kBoundsStart;
        mesh.boundsMax[axis] = -kBoundsStart;
    }
    size_t capacity = 0;
    if (!allocateSection(text, 6, mesh.vertexCount, mesh.vertices, capacity)) return false;
    for (int32_t i = 0; i < count; ++i) {
        float fields[6];
        if (!readRealElement(text, line, "VERTEX", fields, 6) || static_cast<size_t>(i) >= capacity) {
            mesh.vertexCount = i;
            normalizeNormals(mesh.vertices, i);
            return false;
        }
        prefaultElement(mesh.vertices, static_cast<size_t>(i), capacity);
        MeshVertex& v = mesh.vertices[i];
        v.x = fields[0];
        v.y = fields[1];
        v.z = fields[2];
        v.nx = fields[3];
        v.ny = fields[4];
        v.nz = fields[5];
        const float position[3] = {v.x, v.y, v.z};
        for (int axis = 0; axis < 3; ++axis) {
            if (position[axis] < mesh.boundsMin[axis]) mesh.boundsMin[axis] = position[axis];
        }
        for (int axis = 0; axis < 3; ++axis) {
            if (position[axis] > mesh.boundsMax[axis]) mesh.boundsMax[axis] = position[axis];
        }
    }
    normalizeNormals(mesh.vertices, count);
    for (int axis = 0; axis < 3; ++axis) {
        double sum = static_cast<double>(mesh.boundsMin[axis]) + static_cast<double>(mesh.boundsMax[axis]);
        mesh.centre[axis] = static_cast<float>(sum * 0.5);
    }
    return true;
}

bool readTexCoordSection(Mesh& mesh, TextCursor& text, LineBuffer& line) {
    releaseFaces(mesh);
    releaseArray(mesh.texCoords, mesh.texCoordCount);
    if (!readSectionHead(text, line, "UVCOORDS", mesh.texCoordCount)) return false;
    const int32_t count = mesh.texCoordCount;
    size_t capacity = 0;
    if (!allocateSection(text, 2, mesh.texCoordCount, mesh.texCoords, capacity)) return false;
    for (int32_t i = 0; i < count; ++i) {
        float fields[2];
        if (!readRealElement(text, line, "UV", fields, 2) || static_cast<size_t>(i) >= capacity) {
            mesh.texCoordCount = i;
            return false;
        }
        prefaultElement(mesh.texCoords, static_cast<size_t>(i), capacity);
        mesh.texCoords[i].u = fields[0];
        mesh.texCoords[i].v = fields[1];
    }
    return true;
}

// True when number (counted from 1) names one of count elements.
bool inRange(int32_t number, int32_t count) { return number >= 1 && number <= count; }

bool readFaceSection(Mesh& mesh, TextCursor& text, LineBuffer& line) {
    releaseFaces(mesh);
    if (!readSectionHead(text, line, "FACES", mesh.faceCount)) return false;
    const int32_t count = mesh.faceCount;
    size_t capacity = 0;
    if (!allocateSection(text, 4, mesh.faceCount, mesh.faces, capacity)) return false;
    for (int32_t i = 0; i < count; ++i) {
        int32_t numbers[6];
        if (!readFaceElement(text, line, numbers) || static_cast<size_t>(i) >= capacity) {
            mesh.faceCount = i;
            return false;
        }
        prefaultElement(mesh.faces, static_cast<size_t>(i), capacity);
        MeshFace& face = mesh.faces[i];
        for (int corner = 0; corner < 3; ++corner) {
            int32_t vertex = numbers[corner];
            int32_t texCoord = numbers[corner + 3];
            if (!inRange(vertex, mesh.vertexCount) || !inRange(texCoord, mesh.texCoordCount)) {
                mesh.faceCount = i;
                return false;
            }
            face.vertexRef[corner] = &mesh.vertices[vertex - 1];
            face.texCoordRef[corner] = &mesh.texCoords[texCoord - 1];
        }
    }
    return true;
}

}  // namespace

int32_t Mesh::load(const char* fileName) {
    if (fileName == nullptr) return -1;
    FILE* file = std::fopen(fileName, "rb");
    if (file == nullptr) return -1;
    int32_t result = -1;
    bool mapped = loadMapped(*this, file, result);
    if (mapped) {
        std::fclose(file);
        return result;
    }
    char* data = nullptr;
    size_t size = 0;
    bool read = readWholeFile(file, data, size);
    std::fclose(file);
    if (!read) return -1;
    result = loadFromMemory(data, size);
    std::free(data);
    return result;
}

int32_t Mesh::loadFromMemory(const char* data, size_t size) {
    TextCursor text = beginText(data, size);
    LineBuffer line{};
    if (!readName(text, line, name)) return -1;
    if (!readVertexSection(*this, text, line)) return -1;
    if (!readTexCoordSection(*this, text, line)) return -1;
    if (!readFaceSection(*this, text, line)) return -1;
    return 0;
}
