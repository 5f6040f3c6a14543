// The text side of the mesh reader: splits a mesh text held in memory into
// the line pieces a 230-byte line read gives, finds a line's keyword and
// values, and converts its tokens (reals with fast_float, integers with
// std::from_chars), and says on which line each section stands. Touches
// no GL and owns nothing: every span and position handed out points into
// the caller's text.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string_view>

// Most characters one line read takes, its line feed included (a 230-byte
// buffer less its terminating NUL). A longer line arrives as several pieces.
constexpr size_t kLineReadLimit = 229;
// The longest line read as one piece: its characters before the line feed.
// A longer line is read, and counted, as two or more lines.
constexpr size_t kLongestWholeLine = kLineReadLimit - 1;

// The text still to be read: [next, end). The text ends at the first 0x1A
// byte of the data (or at the data's end); the data is searched for that
// byte (and for NUL bytes) one block at a time, just ahead of the line
// being read, so that a read touches only the part of the data it reads,
// whatever the data's size. end is as far as that search has gone, or the
// end of the text once it is known, and limit is then end; until then
// limit is the end of the data. nul is the first NUL byte at or after some
// earlier position (end when there is none before end), kept so that the
// text is searched for NUL bytes once rather than line by line.
//
// A text read from a file in blocks (its source, below) is held from its
// start up to as far as the reading has gone; the data then ends where the
// file's read has reached, and the next block is read (and the data moved
// when it grows) only when a line or a search needs it. data is the data's
// start and dataEnd its end, as this cursor last saw them.
struct TextSource;
struct TextCursor {
    const char* next;
    const char* end;
    const char* limit;
    const char* nul;
    const char* data;
    const char* dataEnd;
    TextSource* source;  // null for a text wholly in memory
};

// A file read block by block into one growing malloc'ed block, which its
// owner frees. claimed is the file's size as it was opened (what the text
// can hold, for the arrays' sizes, until the read ends); ended once the
// file's end or a read error is met (error is then its errno, or 0).
struct TextSource {
    int fd;
    char* data;
    size_t held;
    size_t capacity;
    size_t claimed;
    bool ended;
    int error;
};

// A run of characters inside the text: one line piece or one token.
struct TextSpan {
    const char* begin;
    const char* end;
};

// Starts reading data[0..size); the text ends at the first 0x1A byte. An
// empty text (data may then be null) reads as an empty file.
TextCursor beginText(const char* data, size_t size);
// Starts reading the file of source from its first byte; nothing of it is
// read until a line needs it.
TextCursor beginSourceText(TextSource& source);
// Brings a copy of a cursor up to date after another copy's reads moved
// the source's data (a no-op for a text wholly in memory).
void followSource(TextCursor& text);
// Where the 0x1A byte that ended the text stands, counted from the data's
// start; -1 while the text ends at the data's end. Meant once the text has
// been read to its end (atTextEnd).
int64_t endByteOffset(const TextCursor& text);

// Reads the next line piece and moves past it. The span holds the piece's
// characters without its line feed, without a carriage return directly
// before that line feed, and cut at the first NUL byte (what a line read
// into a C string shows). At the end of the text it returns an empty span
// and stays put.
TextSpan readLine(TextCursor& text);

// True when nothing of the text is left to read (the search for its end
// goes on as far as that takes).
bool atTextEnd(TextCursor& text);

// The most bytes the text can still hold: those left in the data, or
// before the text's end once that is known; for a file read in blocks,
// what its size as opened leaves, while its read goes on. A file that
// claimed no size is first read on until wanted bytes are held (or it ends).
size_t bytesAtMost(TextCursor& text, size_t wanted);

// Where the first occurrence of keyword starts inside line, or nullptr.
// Most lines start with their keyword, so that is looked at first (inline,
// where the keyword's length is known) before searching the line.
const char* findKeywordInside(TextSpan line, std::string_view keyword);
inline const char* findKeyword(TextSpan line, std::string_view keyword) {
    const size_t length = keyword.size();
    if (static_cast<size_t>(line.end - line.begin) >= length && std::memcmp(line.begin, keyword.data(), length) == 0) {
        return line.begin;
    }
    return findKeywordInside(line, keyword);
}

// Where a line's values start: just after the first space (0x20) at or
// after from; line.end when the rest of the line holds no space. The usual
// line has that space right after its keyword.
inline const char* valuesAfterSpace(TextSpan line, const char* from) {
    if (from < line.end && *from == ' ') return from + 1;
    const void* space = from < line.end ? std::memchr(from, ' ', static_cast<size_t>(line.end - from)) : nullptr;
    return space != nullptr ? static_cast<const char*>(space) + 1 : line.end;
}

// Skips spaces, tabs and line feeds from p, returns the token there (empty
// at the end of the line) and leaves p just past it.
TextSpan nextToken(const char*& p, const char* end);

// An optional sign, then decimal digits up to the first other character; 0
// when no digit follows the sign. Saturates at the int32_t limits.
int32_t parseInteger(TextSpan token);

// A decimal number (optional sign, digits, optional point and fraction,
// optional exponent) up to the first character that cannot continue it,
// read as the nearest double; 0 when the token does not start with one.
// Hexadecimal, "inf" and "nan" are not numbers here (they read as 0 or as
// their leading decimal digits). Magnitudes beyond double give +-infinity,
// tiny ones 0.
double parseReal(TextSpan token);

// The next count tokens of [p, end), one after the other, into
// values[0..count): integers as parseInteger reads them, reals as the
// nearest float to parseReal's double. A missing token reads as 0.
void readIntegers(const char* p, const char* end, int32_t* values, int count);
void readReals(const char* p, const char* end, float* values, int count);

class Mesh;

// The four parts of a mesh text, in file order.
enum class MeshSection : int8_t { name, vertices, texCoords, faces };

// The mesh text's sections, in MeshSection order: the keyword of the
// section's first line (the name's line, or an element section's count
// line), the keyword of each of its element lines and the numbers after
// it. A face line's keyword is followed by one character the reader skips
// whatever it is, then its numbers. The reader, the writer and the check
// all take the keywords from here.
struct MeshSectionFormat {
    std::string_view countKeyword;
    std::string_view elementKeyword;
    int fields;
};
inline constexpr MeshSectionFormat kMeshSections[] = {
    {"NAME", "", 0},
    {"VERTICES", "VERTEX", 6},  // x y z, then the normal's nx ny nz
    {"UVCOORDS", "UV", 2},      // u v
    {"FACES", "FACE", 6},       // three vertex numbers, then three texture coordinate numbers, from 1
};
constexpr const MeshSectionFormat& meshSection(MeshSection section) {
    return kMeshSections[static_cast<int>(section)];
}

// Where the lines of a mesh text stand, counted from 1 as the reader reads
// them: one line piece is one line (readLine, above), so a line of
// more than kLongestWholeLine characters counts as two or more. The name
// is line 1; each section is its count line, one line that is not read,
// then one line per element. The sections before section hold the mesh's
// elements as the reader kept them (a count of 0 or less: none).
int32_t meshCountLine(const Mesh& mesh, MeshSection section);
// The line of element index (from 0) of section.
inline int32_t meshElementLine(const Mesh& mesh, MeshSection section, int32_t index) {
    return meshCountLine(mesh, section) + 2 + index;
}
