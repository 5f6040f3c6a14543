// The mesh reader's report: where a load stopped, counted in lines as the
// reader reads them, that line's text, and what the reader accepts on its
// way but is rarely meant. The line walk runs only when a report is asked
// for, after the load, over the same text and through the same line reader.
#include "mesh_report.h"

#include <algorithm>
#include <cstring>

namespace {

// One line piece read from the text, with what the report needs of it.
struct Piece {
    TextSpan text;  // as the reader sees it (cut at a NUL)
    bool cut;       // the line goes on in the next piece
    bool holdsNul;  // a NUL byte among its characters
    bool unended;   // not ended by a line feed
};

// Everything about the piece is taken before the look past it, which may
// read on and so move the data of a text read from a file in blocks; the
// piece's span is then carried over to where the data went.
Piece readPiece(TextCursor& text) {
    Piece piece;
    piece.text = readLine(text);
    const char* begin = piece.text.begin;
    const char* end = text.next;
    piece.holdsNul = std::memchr(begin, '\0', static_cast<size_t>(end - begin)) != nullptr;
    piece.unended = end > begin && end[-1] != '\n';
    const char* data = text.data;
    const size_t from = static_cast<size_t>(piece.text.begin - data);
    const size_t length = static_cast<size_t>(piece.text.end - piece.text.begin);
    piece.cut = piece.unended && !atTextEnd(text);
    if (text.data != data) piece.text = {text.data + from, text.data + from + length};
    return piece;
}

void copyLine(TextSpan line, char* into) {
    size_t length = static_cast<size_t>(line.end - line.begin);
    if (length > kLineReadLimit) length = kLineReadLimit;
    if (length > 0) std::memcpy(into, line.begin, length);
    into[length] = '\0';
}

// True when [begin, end) holds anything but spaces, tabs, carriage returns and line feeds.
bool holdsText(const char* begin, const char* end) {
    for (const char* p = begin; p < end; ++p) {
        if (*p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') return true;
    }
    return false;
}

// Reads the pieces up to the stop line, noting cut lines and NUL bytes,
// and keeps the stop line's text (or notes that the text ends before it).
// Returns how many pieces it read.
int32_t walkToStop(MeshReport& r, TextCursor& text) {
    bool continuing = false;
    for (int32_t line = 1; line <= r.line; ++line) {
        if (atTextEnd(text)) {
            r.pastEnd = true;
            r.lineText[0] = '\0';
            return line - 1;
        }
        const Piece piece = readPiece(text);
        if (piece.cut && !continuing && r.longLines++ == 0) r.firstLongLine = line;
        if (piece.holdsNul && r.nulLines++ == 0) r.firstNulLine = line;
        continuing = piece.cut;
        if (line == r.line) {
            copyLine(piece.text, r.lineText);
            r.cutShort = piece.unended && atTextEnd(text);
        }
    }
    return r.line;
}

// After a full load: the first line past the faces that holds any text.
// False when there is none: the rest of the text is blank.
bool findTrailingText(MeshReport& r, TextCursor text) {
    int32_t line = r.line;
    while (!atTextEnd(text)) {
        const TextSpan piece = readLine(text);
        ++line;
        if (holdsText(piece.begin, text.next)) {
            r.trailingLine = line;
            return true;
        }
    }
    return false;
}

// The 0x1A byte that ends the text, and the line it stands on, read on
// from text to the end of the text. Only called where that end is near (the
// load met it, or only blank lines follow the last face), so that the
// report reads no further than the load did.
void findEndByte(MeshReport& r, TextCursor text, int32_t linesBefore) {
    int32_t line = linesBefore;
    bool ended = false;  // the last piece read ended its line
    while (!atTextEnd(text)) {
        const TextSpan piece = readLine(text);
        ended = text.next > piece.begin && text.next[-1] == '\n';
        ++line;
    }
    if (endByteOffset(text) < 0) return;
    r.endByteOffset = endByteOffset(text);
    // On the line after the last piece when that piece ended its line.
    r.endByteLine = line == 0 || ended ? line + 1 : line;
}

}  // namespace

void startMeshReport(MeshReport* report) {
    if (report == nullptr) return;
    *report = MeshReport{};
    report->endByteOffset = -1;
}

bool stopMeshLoad(MeshReport* report, MeshStop stop, MeshSection section, bool atElement, const char* expected,
                  int32_t count, int32_t index) {
    if (report == nullptr) return false;
    report->stop = stop;
    report->section = section;
    report->atElement = atElement;
    report->expected = expected;
    report->count = count;
    report->index = index;
    return false;
}

bool stopAtFace(MeshReport* report, int32_t count, int32_t index, const int32_t* numbers, int corner,
                bool texCoord) {
    if (report == nullptr) return false;
    stopMeshLoad(report, MeshStop::faceOutOfRange, MeshSection::faces, true, nullptr, count, index);
    std::copy(numbers, numbers + 6, report->faceNumbers);
    report->badCorner = corner;
    report->badTexCoord = texCoord;
    return false;
}

int32_t meshStopLine(const MeshReport& r, const Mesh& mesh) {
    if (r.stop == MeshStop::none) return meshElementLine(mesh, MeshSection::faces, std::max(mesh.faceCount, 0) - 1);
    if (r.atElement) return meshElementLine(mesh, r.section, r.index);
    if (r.stop == MeshStop::endsAfterCount) return meshCountLine(mesh, r.section) + 1;
    if (r.stop == MeshStop::outOfMemory) return meshElementLine(mesh, r.section, 0);
    return meshCountLine(mesh, r.section);
}

void finishMeshReport(MeshReport* report, const Mesh& mesh, TextCursor text) {
    if (report == nullptr) return;
    MeshReport& r = *report;
    if (r.stop == MeshStop::none) {
        r.section = MeshSection::faces;
        r.count = mesh.faceCount;
        r.index = std::max(mesh.faceCount, 0);
    }
    r.line = meshStopLine(r, mesh);
    const int32_t linesRead = walkToStop(r, text);
    // A 0x1A byte further on than the load read is not looked for: the
    // report reads no more of the file than the load did.
    const bool trailing = r.stop == MeshStop::none && findTrailingText(r, text);
    followSource(text);
    if (r.stop == MeshStop::none ? !trailing : atTextEnd(text)) findEndByte(r, text, linesRead);
}
