// The text side of the mesh reader: splitting a mesh file held in memory
// into the lines a 230-byte line read would give, finding keywords, and
// reading integer and real tokens. Touches no GL; the caller owns the text,
// and every view handed out points into it (or into the caller's buffer).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

// Most characters one line read takes, its line feed included (a 230-byte
// buffer less its terminating NUL). A longer line arrives as several pieces.
constexpr size_t kLineReadLimit = 229;

// Bytes past any character of a line buffer's string that the number
// scanners may read at once (they never use what lies past its NUL).
constexpr size_t kLineLookahead = 16;

// The text still to be read: [next, end), where end sits at the first 0x1A
// byte (or at the end of the data when there is none).
struct TextCursor {
    const char* next;
    const char* end;
};

// A run of characters inside the text: one line or one token.
struct TextSpan {
    const char* begin;
    const char* end;
};

// One line piece as a C string, the way a 230-byte line read leaves it: its
// characters without the line feed and a carriage return directly before
// it, then a NUL (a NUL inside the line ends the string there). The room
// after the string lets the scanners read ahead; fill it with zeros once
// (value-initialise) so that no byte of it is ever undefined.
struct LineBuffer {
    char text[kLineReadLimit + 1 + kLineLookahead];
};

// Starts reading data[0..size); the text ends at the first 0x1A byte.
TextCursor beginText(const char* data, size_t size);

// Reads the next line piece and moves past it. The span holds the line's
// characters without its line feed, without a carriage return directly
// before that line feed, and cut at the first NUL byte (the line seen as a C
// string). At the end of the text it returns an empty span and stays put.
TextSpan readLine(TextCursor& text);

// The same piece, copied into line as a C string.
void readLine(TextCursor& text, LineBuffer& line);

// Raw bytes left before the end of the text.
size_t remainingBytes(const TextCursor& text);

// Where the first occurrence of keyword starts inside line, or nullptr.
const char* findKeyword(TextSpan line, const char* keyword);

// The same for a line held in a buffer. Most lines start with their
// keyword, so that is looked at here (inline, where the keyword's length is
// known) before searching the line.
inline const char* findKeyword(const LineBuffer& line, const char* keyword) {
    // A keyword holds no NUL, so the comparison stops at the string's end.
    if (std::memcmp(line.text, keyword, std::strlen(keyword)) == 0) return line.text;
    return std::strstr(line.text, keyword);
}

// Where the values start: just after the first space (0x20) at or after
// from; line.end when the rest of the line holds no space.
const char* valuesAfterSpace(TextSpan line, const char* from);

// The same inside a buffer's string: its terminating NUL when no space
// follows from.
inline const char* valuesAfterSpace(const char* from) {
    if (*from == ' ') return from + 1;
    const char* space = std::strchr(from, ' ');
    return space != nullptr ? space + 1 : from + std::strlen(from);
}

// Skips spaces and tabs from p, returns the token there (empty at the end of
// the line) and leaves p just past it.
TextSpan nextToken(const char*& p, const char* end);

// An optional sign, then decimal digits up to the first other character; 0
// when no digit follows the sign. Saturates at the int32_t limits. The
// token has at most kLineReadLimit characters, as any token of a line has.
int32_t parseInteger(TextSpan token);

// A decimal number (optional sign, digits, optional point and fraction,
// optional exponent) up to the first character that cannot continue it,
// read as the nearest double; 0 when the token does not start with one.
// Hexadecimal, "inf" and "nan" are not numbers here (they read as 0 or as
// their leading decimal digits). Magnitudes beyond double give +-infinity,
// tiny ones 0. At most kLineReadLimit characters, as parseInteger.
double parseReal(TextSpan token);

// The next token on the line as an integer / as the nearest float of its
// double value; a missing token reads as 0. [p, end) holds at most
// kLineReadLimit characters.
int32_t readInteger(const char*& p, const char* end);
float readReal(const char*& p, const char* end);

// Longest piece whose values can be read in place, straight out of the text.
constexpr size_t kInPlaceWindow = 128;

// Reads the next line in place, straight out of the text, when it is an
// element line in its usual form: keyword at its start, then a space (for
// "FACE", a space or a tab, the character a face line skips), and its line
// feed within kInPlaceWindow characters. The values are then read as
// readReals / readIntegers would read them from the line's copy in a
// LineBuffer (count reals; six face numbers), and the cursor moves past the
// line. Otherwise, and also when the line lies too near the end of the text
// to look ahead, nothing is read, the cursor stays put and the result is
// false: the caller then reads the line through a LineBuffer.
bool readRealLineInPlace(TextCursor& text, const char* keyword, float* values, int count);
bool readFaceLineInPlace(TextCursor& text, int32_t* values);

// The first count tokens from p, a position inside a line buffer's string,
// read as readInteger / readReal would, one after the other, into
// values[0..count).
void readIntegers(const char* p, int32_t* values, int count);
void readReals(const char* p, float* values, int count);
