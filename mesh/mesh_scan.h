// Number scanning for the mesh text reader (mesh_text.cpp includes it;
// nothing else should): the integer and real rules applied at a token
// start, inside text that ends in a character no number can contain (a
// separator, a line end or a NUL) and that may be read kLineLookahead bytes
// past any position up to that character. Kept inline so that the line readers get
// them without a call per token. Touches no GL and owns nothing.
#pragma once

#include <charconv>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <system_error>

#include "mesh/mesh_text.h"

namespace meshscan {

// The scanners take a position and return the one past what they read (a
// pointer passed by reference would be stored back at every character,
// since a char store may alias it).

inline bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

inline bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a decimal digit, or something above 9 for any other character.
inline unsigned digitValue(char c) { return static_cast<unsigned char>(c) - unsigned('0'); }

// Digit runs are measured eight bytes at a time: a chunk holds the eight
// bytes from some position, the first of them in its lowest byte.
constexpr uint64_t kEachByte = 0x0101010101010101u;

inline uint64_t loadChunk(const char* p) {
    uint64_t chunk;
    std::memcpy(&chunk, p, sizeof chunk);
#if defined(__BYTE_ORDER__) && __BYTE_ORDER__ == __ORDER_BIG_ENDIAN__
    chunk = __builtin_bswap64(chunk);
#endif
    return chunk;
}

// How many of the chunk's bytes, from its first, are decimal digits (0 to
// 8). Each byte less '0' is a digit value when it is at most 9: adding 0x76
// then leaves its top bit clear, and so does the byte itself. A carry out
// of a byte only comes from a non-digit, so it cannot move the first mark.
inline int digitRun(uint64_t chunk) {
    uint64_t values = chunk ^ (0x30 * kEachByte);
    uint64_t marks = ((values + 0x76 * kEachByte) | values) & (0x80 * kEachByte);
    return marks == 0 ? 8 : __builtin_ctzll(marks) >> 3;
}

// The number written by the first run (0 to 7) digits of the chunk.
inline uint32_t chunkValue(uint64_t chunk, int run) {
    // Digit values with the run moved to the top bytes: zero bytes in front
    // are leading zeros, and whatever followed the run is shifted out (in
    // two steps, so that a run of 0 shifts everything out).
    uint64_t v = ((chunk ^ (0x30 * kEachByte)) << (56 - 8 * run)) << 8;
    v = v * 10 + (v >> 8);  // pairs of digits
    v = ((v & 0x000000FF000000FFu) * (100 + (1000000ull << 32)) +
         ((v >> 16) & 0x000000FF000000FFu) * (1 + (10000ull << 32))) >> 32;
    return static_cast<uint32_t>(v);
}

// Powers of ten that doubles hold exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};
constexpr int kLargestExactPower = 22;

// Powers of ten below eight digits, for joining a whole part and a fraction.
constexpr uint64_t kDigitScales[] = {1, 10, 100, 1000, 10000, 100000, 1000000, 10000000};

// Largest integer up to which every integer is a double.
constexpr uint64_t kExactIntegerLimit = uint64_t(1) << 53;

inline bool isExponentMark(char c) { return c == 'e' || c == 'E'; }

// Reads the decimal number at [begin, end) once more with strtod, for the
// magnitudes from_chars leaves unset (overflow to infinity, underflow to 0).
inline double readOutOfRange(const char* begin, const char* end) {
    char copy[kLineReadLimit + 1];
    size_t length = static_cast<size_t>(end - begin);
    if (length > kLineReadLimit) length = kLineReadLimit;
    std::memcpy(copy, begin, length);
    copy[length] = '\0';
    return std::strtod(copy, nullptr);
}

// The exponent at p, which holds 'e' or 'E': added to exponent when an
// optional sign and a digit follow, and then skipped; otherwise it is not
// part of the number and p is returned as it was.
inline const char* scanExponent(const char* p, int& exponent) {
    const char* q = p + 1;
    bool negative = *q == '-';
    if (*q == '+' || *q == '-') ++q;
    if (digitValue(*q) > 9) return p;
    // Held below 10^4: any exponent that large sends the number the long way.
    int written = 0;
    unsigned d;
    for (; (d = digitValue(*q)) <= 9; ++q) {
        if (written < 1000) written = written * 10 + static_cast<int>(d);
    }
    exponent += negative ? -written : written;
    return q;
}

// Any decimal at p (without its sign; a digit, or a point and a digit, comes
// first) read as the nearest double. A decimal whose digits make an integer
// m of at most 2^53 and whose power of ten e lies within +-22 is read
// here: m and 10^|e| are then exact doubles, so m * 10^e or m / 10^-e is
// one correctly rounded operation, the value from_chars and strtod give.
// Others go to from_chars. Kept out of line, as the rare path.
inline __attribute__((noinline)) const char* scanLongReal(const char* p, double& value) {
    const char* start = p;
    uint64_t mantissa = 0;
    unsigned d;
    for (; (d = digitValue(*p)) <= 9; ++p) mantissa = mantissa * 10 + d;
    ptrdiff_t digits = p - start;
    int exponent = 0;
    if (*p == '.') {
        const char* fraction = ++p;
        for (; (d = digitValue(*p)) <= 9; ++p) mantissa = mantissa * 10 + d;
        digits += p - fraction;
        exponent = -static_cast<int>(p - fraction);
    }
    if (isExponentMark(*p)) p = scanExponent(p, exponent);
    // Nineteen digits cannot wrap 64 bits.
    if (digits <= 19 && mantissa <= kExactIntegerLimit && exponent >= -kLargestExactPower &&
        exponent <= kLargestExactPower) {
        double m = static_cast<double>(mantissa);
        value = exponent < 0 ? m / kExactPowersOfTen[-exponent] : m * kExactPowersOfTen[exponent];
        return p;
    }
    std::from_chars_result r = std::from_chars(start, p, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        value = readOutOfRange(start, r.ptr);
    } else if (r.ec != std::errc()) {
        value = 0.0;
    }
    return r.ptr;
}

// The digits at p up to the first other character, held just past the
// int32_t range once they get there, so that any run of digits has a
// defined, saturated result. Kept out of line, as the rare path.
inline __attribute__((noinline)) const char* scanLongDigits(const char* p, int64_t& value) {
    const int64_t cap = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    value = 0;
    unsigned d;
    for (; (d = digitValue(*p)) <= 9; ++p) {
        if (value < cap) value = value * 10 + d;
    }
    return p;
}

// The integer at p (a token start), read up to the first character that
// cannot continue it. Up to seven digits, the common case, are read as one
// chunk and cannot leave the range.
inline __attribute__((always_inline)) const char* scanInteger(const char* p, int32_t& result) {
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    uint64_t chunk = loadChunk(p);
    int run = digitRun(chunk);
    if (run < 8) {
        int32_t value = static_cast<int32_t>(chunkValue(chunk, run));
        result = negative ? -value : value;
        return p + run;
    }
    int64_t value;
    p = scanLongDigits(p, value);
    const int64_t cap = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    if (value > cap) value = cap;
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    result = static_cast<int32_t>(value);
    return p;
}

// The real at p (a token start), read the same way. The common shapes
// "digits" and "digits.digits", each part under eight digits and no
// exponent, are read a chunk at a time: their digits make an integer below
// 10^14 < 2^53 and the power of ten is exact, so one division gives the
// correctly rounded double. Any other decimal goes the long way.
inline __attribute__((always_inline)) const char* scanReal(const char* p, double& result) {
    bool negative = *p == '-';
    if (*p == '+' || *p == '-') ++p;
    // Decimal only: a digit, or a point followed by a digit, must come next.
    if (!isDigit(*p) && !(*p == '.' && isDigit(p[1]))) {
        result = 0.0;
        return p;
    }
    double value;
    uint64_t whole = loadChunk(p);
    int wholeRun = digitRun(whole);
    const char* q = p + wholeRun;
    uint64_t fraction = 0;
    int fractionRun = 0;
    if (*q == '.') {
        fraction = loadChunk(q + 1);
        fractionRun = digitRun(fraction);
        q += 1 + fractionRun;
    }
    if (wholeRun < 8 && fractionRun < 8 && !isExponentMark(*q)) {
        uint64_t mantissa = chunkValue(whole, wholeRun) * kDigitScales[fractionRun] + chunkValue(fraction, fractionRun);
        value = static_cast<double>(mantissa) / kExactPowersOfTen[fractionRun];
    } else {
        q = scanLongReal(p, value);
    }
    result = negative ? -value : value;
    return q;
}

}  // namespace meshscan
