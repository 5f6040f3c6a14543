// The mesh text reader: reads a mesh text into a Mesh and, when asked,
// tells where and why the load stopped and what else the text holds (a
// MeshReport, for the check and the tests). Mesh::load and
// Mesh::loadFromMemory are these reads without a report. Touches no GL.
#pragma once

#include "mesh.h"
#include "mesh_text.h"

#include <cstddef>
#include <cstdint>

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

// Where the lines of a mesh text stand, counted from 1 as the reader reads
// them: one line piece is one line (readLine, mesh_text.h), so a line of
// more than kLongestWholeLine characters counts as two or more. The name
// is line 1; each section is its count line, one line that is not read,
// then one line per element. The sections before section hold the mesh's
// elements as the reader kept them (a count of 0 or less: none).
int32_t meshCountLine(const Mesh& mesh, MeshSection section);
// The line of element index (from 0) of section.
inline int32_t meshElementLine(const Mesh& mesh, MeshSection section, int32_t index) {
    return meshCountLine(mesh, section) + 2 + index;
}

// What one load met, for telling a person why it stopped: the line, its
// text and the reason, and what the reader accepts but is rarely meant.
// Lines are counted as the reader reads them (meshCountLine). Filled only
// when asked for; a load without one does no extra work.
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
    char lineText[kLineReadLimit + 1];  // that line as read (cut at a NUL), empty past the end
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

// Reads the file into mesh exactly as Mesh::load does; report, when not
// null, receives where and why the load stopped.
int32_t readMeshFile(Mesh& mesh, const char* fileName, MeshReport* report);
// Reads data[0..size) into mesh exactly as Mesh::loadFromMemory does;
// report, when not null, receives where and why the load stopped.
int32_t readMeshText(Mesh& mesh, const char* data, size_t size, MeshReport* report);
