// What a mesh text load met (MeshReport, handed out by the readers of
// mesh_reader.h), and how it is filled: the reader notes where and why it stopped
// as it stops; once the load is over, the rest (the line number, the
// line's text, what else the text holds) is worked out from the text
// through the same line reader. Every function does nothing without a
// report. The filling is used by the mesh reader only.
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
    int64_t endByteOffset;  // offset of the first 0x1A byte, where the text ends; -1 without one,
                            // or when it lies past what the load read (or past text after the faces)
    int32_t endByteLine;    // the line that byte stands on
    int32_t trailingLine;   // after a full load, the first line after the faces that holds
                            // anything but spaces, tabs and line ends; 0 when there is none
    // faceOutOfRange: the face numbers over every face line of the section
    // (up to its count), for telling a face list that counts from 0.
    int32_t faceLinesSeen, minVertexNumber, maxVertexNumber, minTexCoordNumber, maxTexCoordNumber;
};


// Clears the report for a new load.
void startMeshReport(MeshReport* report);

// Notes a stop in the report; always false, for the section reader to return.
bool stopMeshLoad(MeshReport* report, MeshStop stop, MeshSection section, bool atElement, const char* expected,
                  int32_t count, int32_t index);

// Notes a face line whose corner names an element outside its section;
// always false.
bool stopAtFace(MeshReport* report, int32_t count, int32_t index, const int32_t* numbers, int corner,
                bool texCoord);

// The line a load stopped at (or, after a full load, its last line), from
// the counts that mesh holds after the load: every line read is one piece.
int32_t meshStopLine(const MeshReport& report, const Mesh& mesh);

// Works out the line, its text and the oddities of the text that mesh was
// just loaded from, read again from text (a cursor at the text's start).
void finishMeshReport(MeshReport* report, const Mesh& mesh, TextCursor text);
