// The text side of the mesh reader: splitting a mesh file held in memory
// into the lines a 230-byte line read would give, finding keywords, and
// reading integer and real tokens. Touches no GL; the caller owns the text,
// and every view handed out points into it.
#pragma once

#include <cstddef>
#include <cstdint>

// Most characters one line read takes, its line feed included (a 230-byte
// buffer less its terminating NUL). A longer line arrives as several pieces.
constexpr size_t kLineReadLimit = 229;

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

// Starts reading data[0..size); the text ends at the first 0x1A byte.
TextCursor beginText(const char* data, size_t size);

// Reads the next line piece and moves past it. The span holds the line's
// characters without its line feed, without a carriage return directly
// before that line feed, and cut at the first NUL byte (the line seen as a C
// string). At the end of the text it returns an empty span and stays put.
TextSpan readLine(TextCursor& text);

// Raw bytes left before the end of the text.
size_t remainingBytes(const TextCursor& text);

// Where the first occurrence of keyword starts inside line, or nullptr.
const char* findKeyword(TextSpan line, const char* keyword);

// Where the values start: just after the first space (0x20) at or after
// from; line.end when the rest of the line holds no space.
const char* valuesAfterSpace(TextSpan line, const char* from);

// Skips spaces and tabs from p, returns the token there (empty at the end of
// the line) and leaves p just past it.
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

// The next token on the line as an integer / as the nearest float of its
// double value; a missing token reads as 0.
int32_t readInteger(const char*& p, const char* end);
float readReal(const char*& p, const char* end);
