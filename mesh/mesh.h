// One triangle mesh read from a mesh text file and drawn through one
// OpenGL display list. A Mesh owns its three arrays and its display list;
// the viewer owns the Mesh objects themselves.
#pragma once

#include <cstddef>
#include <cstdint>

// One vertex: position in model units, then its normal (unit length once
// loaded, except a normal given as zero, which stays zero).
struct MeshVertex {
    float x, y, z;
    float nx, ny, nz;
};

struct TexCoord {
    float u, v;
};

// One triangle. Each corner names its vertex and its texture coordinate
// separately; both point into the owning mesh's arrays.
struct MeshFace {
    MeshVertex* vertexRef[3];
    TexCoord* texCoordRef[3];
};

// Longest name kept from the file's NAME line.
constexpr int kMeshNameLength = 128;
// Most characters of one line piece (a longer line is read as several).
constexpr int kMeshLineLimit = 229;

// Why a load stopped.
enum class MeshStop : int8_t {
    none,            // every section was read
    cannotOpen,      // the file cannot be opened (openError says why)
    cannotRead,      // the file cannot be read whole or held in memory (a folder: openError EISDIR)
    notRegularFile,  // a FIFO, device or socket (fileType says which): never read, so never waited on
    lacksKeyword,    // a line lacks the keyword expected there (pastEnd: the text ended first)
    endsAfterCount,  // the text ends where the line after a count line belongs
    faceOutOfRange,  // a face names a vertex or texture coordinate outside its section
    countTooLarge,   // more element lines with their keyword than the text could hold
    outOfMemory,     // a section's array cannot be allocated
};

// The four parts of a mesh text, in file order.
enum class MeshSection : int8_t { name, vertices, texCoords, faces };

// What one load met, for telling a person why it stopped: the line, its
// text and the reason, and what the reader accepts but is rarely meant.
// Lines are counted as the reader reads them, from 1: a line of more than
// 228 characters counts as two or more. Filled only when asked for; a load
// without one does no extra work.
struct MeshReport {
    MeshStop stop;
    MeshSection section;    // where it stopped (faces, after a full load)
    bool atElement;         // at an element line, not at the count line or the line after it
    const char* expected;   // the keyword the stopping line lacks, or null
    int32_t count;          // the section's count as its count line gives it (0 before that line)
    int32_t index;          // element lines of the section read before the stop
    int64_t fillable;       // most element lines the text after the section's count line could hold
    int32_t faceNumbers[6]; // faceOutOfRange: the face line's six numbers
    int badCorner;          // faceOutOfRange: the corner (0 to 2) whose number is outside
    bool badTexCoord;       // faceOutOfRange: that is the texture coordinate's number, not the vertex's
    int openError;          // cannotOpen, cannotRead: the errno
    uint32_t fileType;      // notRegularFile: the file's type bits of st_mode (S_IFIFO, S_IFCHR, ...)
    int32_t line;           // the line it stopped at (endsAfterCount, outOfMemory: the line it
                            // would have read next); after a full load, the last line read
    bool pastEnd;           // that line lies past the end of the text
    bool cutShort;          // that line is the text's last and has no line feed: the text ends inside it
    char lineText[kMeshLineLimit + 1];  // that line as read (cut at a NUL), empty past the end
    int32_t longLines, firstLongLine;   // lines read in several pieces, up to the stop
    int32_t nulLines, firstNulLine;     // lines with a NUL byte, up to the stop
    int64_t endByteOffset;  // offset of the first 0x1A byte, where the text ends; -1 without one
    int32_t endByteLine;    // the line that byte stands on
    int32_t trailingLine;   // after a full load, the first line after the faces that holds
                            // anything but spaces, tabs and line ends; 0 when there is none
    // faceOutOfRange: the face numbers over every face line of the section
    // (up to its count), for telling a face list that counts from 0.
    int32_t faceLinesSeen, minVertexNumber, maxVertexNumber, minTexCoordNumber, maxTexCoordNumber;
};

class Mesh {
public:
    // Sets the counts to 0, the display list to -1, the bounds and centre to
    // 0 and the name to empty, then loads the file (the result of load is
    // not looked at). Makes no OpenGL call.
    explicit Mesh(const char* fileName);
    // Deletes the display list if one was recorded, then frees the arrays.
    ~Mesh();
    Mesh(const Mesh&) = delete;
    Mesh& operator=(const Mesh&) = delete;

    // Reads a mesh text file into this mesh. Returns 0 when every section
    // was read, -1 when the file cannot be opened, is not a regular file (a
    // FIFO or a device is refused before anything waits on it), a line
    // lacks its keyword, a face number is out of range or an array cannot be
    // allocated. After -1 the counts cover only elements that were actually
    // read. A file that shrinks while it is read reads as the shorter file.
    // When report is not null it receives where and why the load stopped.
    int32_t load(const char* fileName, MeshReport* report = nullptr);
    // The same reading from a mesh text already in memory (data[0..size),
    // not NUL-terminated; the caller keeps it). An empty text (data may then
    // be null) reads as an empty file. Makes no OpenGL call.
    int32_t loadFromMemory(const char* data, size_t size, MeshReport* report = nullptr);
    // Moves every vertex along its unit normal by offset model units.
    void extrude(float offset);
    // Records (or re-records) the display list from the arrays.
    void compileDisplayList();
    // Records the display list on the first call, then replays it.
    void draw();

    float boundsMin[3];
    float boundsMax[3];
    float centre[3];
    int32_t faceCount;
    int32_t vertexCount;
    int32_t texCoordCount;
    MeshFace* faces;
    MeshVertex* vertices;
    TexCoord* texCoords;
    int32_t displayList;
    char name[kMeshNameLength + 1];
};

// Scales the three floats at v to unit length in place; a zero (or NaN)
// length is taken as 1, so a zero vector stays zero.
void normalizeVector(float* v);
