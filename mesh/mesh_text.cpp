#include "mesh/mesh_text.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Line pieces are split off the text where they lie; the tokens of a line
// are read from a copy of it in a LineBuffer, a NUL-terminated string with
// room after it. Every scanner below therefore stops at the NUL without a
// bounds check and may read eight bytes at once from any position up to it.

namespace {

// The piece at the cursor and where the one after it starts: the line's
// characters without its line feed and a carriage return directly before
// it, at most kLineReadLimit of them (NUL bytes included).
TextSpan nextPiece(TextCursor& text) {
    const char* begin = text.next;
    size_t available = static_cast<size_t>(text.end - begin);
    if (available == 0) return {begin, begin};
    // A CR-LF pair reads as one character, so 230 raw bytes can still make
    // one piece of 229 characters when they end in CR-LF.
    size_t window = available < kLineReadLimit + 1 ? available : kLineReadLimit + 1;
    const char* lineFeed = static_cast<const char*>(std::memchr(begin, '\n', window));
    if (lineFeed != nullptr) {
        bool crBefore = lineFeed > begin && lineFeed[-1] == '\r';
        size_t characters = static_cast<size_t>(lineFeed - begin) - (crBefore ? 1 : 0) + 1;
        if (characters <= kLineReadLimit) {
            text.next = lineFeed + 1;
            return {begin, crBefore ? lineFeed - 1 : lineFeed};
        }
        text.next = begin + kLineReadLimit;
        return {begin, text.next};
    }
    text.next = begin + (available < kLineReadLimit ? available : kLineReadLimit);
    return {begin, text.next};
}

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The value of a decimal digit, or something above 9 for any other character.
unsigned digitValue(char c) { return static_cast<unsigned char>(c) - unsigned('0'); }

// The scanners take a position and return the one past what they read (a
// pointer passed by reference would be stored back at every character,
// since a char store may alias it).
const char* skipSeparators(const char* p) {
    while (isSeparator(*p)) ++p;
    return p;
}

const char* skipTokenRest(const char* p) {
    while (*p != '\0' && !isSeparator(*p)) ++p;
    return p;
}

// Digit runs are measured eight bytes at a time: a chunk holds the eight
// bytes from some position, the first of them in its lowest byte.
constexpr uint64_t kEachByte = 0x0101010101010101u;

uint64_t loadChunk(const char* p) {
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
int digitRun(uint64_t chunk) {
    uint64_t values = chunk ^ (0x30 * kEachByte);
    uint64_t marks = ((values + 0x76 * kEachByte) | values) & (0x80 * kEachByte);
    return marks == 0 ? 8 : __builtin_ctzll(marks) >> 3;
}

// The number written by the first run (0 to 7) digits of the chunk.
uint32_t chunkValue(uint64_t chunk, int run) {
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

bool isExponentMark(char c) { return c == 'e' || c == 'E'; }

// Reads the decimal number at [begin, end) once more with strtod, for the
// magnitudes from_chars leaves unset (overflow to infinity, underflow to 0).
double readOutOfRange(const char* begin, const char* end) {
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
const char* scanExponent(const char* p, int& exponent) {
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
__attribute__((noinline)) const char* scanLongReal(const char* p, double& value) {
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
__attribute__((noinline)) const char* scanLongDigits(const char* p, int64_t& value) {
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

// Each value is read straight from the line: the number ends at the latest
// at the next separator, and whatever is left of its token is skipped.
const char* readIntegerToken(const char* p, int32_t& value) {
    return skipTokenRest(scanInteger(skipSeparators(p), value));
}

const char* readRealToken(const char* p, float& value) {
    double real;
    p = scanReal(skipSeparators(p), real);
    value = static_cast<float>(real);
    return skipTokenRest(p);
}

// [begin, end) copied into line as its string (cut at kLineReadLimit).
void copyToBuffer(const char* begin, const char* end, LineBuffer& line) {
    size_t length = static_cast<size_t>(end - begin);
    if (length > kLineReadLimit) length = kLineReadLimit;
    std::memcpy(line.text, begin, length);
    line.text[length] = '\0';
}

// A line read in place has its characters marked in bit masks, one bit per
// character: which are separators (space, tab, line feed), which are line
// feeds and which are NUL. A line of up to 128 characters takes two 64-bit
// words.
static_assert(kInPlaceWindow == 128, "two mask words cover a line read in place");

struct BlockMarks {
    uint64_t separators, lineFeeds, nuls;
};

// Marks the characters of the block of 16 at p.
BlockMarks classifyBlock(const char* p) {
#if defined(__SSE2__)
    __m128i block = _mm_loadu_si128(reinterpret_cast<const __m128i*>(p));
    __m128i lineFeeds = _mm_cmpeq_epi8(block, _mm_set1_epi8('\n'));
    __m128i separators = _mm_or_si128(_mm_or_si128(_mm_cmpeq_epi8(block, _mm_set1_epi8(' ')),
                                                   _mm_cmpeq_epi8(block, _mm_set1_epi8('\t'))),
                                      lineFeeds);
    return {static_cast<uint32_t>(_mm_movemask_epi8(separators)), static_cast<uint32_t>(_mm_movemask_epi8(lineFeeds)),
            static_cast<uint32_t>(_mm_movemask_epi8(_mm_cmpeq_epi8(block, _mm_setzero_si128())))};
#else
    BlockMarks marks = {0, 0, 0};
    for (int i = 0; i < 16; ++i) {
        marks.separators |= uint64_t(isSeparator(p[i])) << i;
        marks.lineFeeds |= uint64_t(p[i] == '\n') << i;
        marks.nuls |= uint64_t(p[i] == '\0') << i;
    }
    return marks;
#endif
}

// Bits 0 to count - 1 (count from 0 to 64).
uint64_t lowBits(int count) { return count >= 64 ? ~uint64_t(0) : (uint64_t(1) << count) - 1; }

// The line at the cursor, found with its tokens from one pass of masks: the
// first character of every token from position skip on, as bits in two
// words, and where the line's string ends (at the line feed, a carriage
// return directly before it, or a NUL). The cursor moves past the line.
// False, the cursor untouched, when the line is longer than the masks, or
// when the scanners could not look ahead inside the text.
bool locateLineInPlace(TextCursor& text, int skip, uint64_t starts[2]) {
    const char* begin = text.next;
    if (text.end - begin < static_cast<ptrdiff_t>(kInPlaceWindow + kLineLookahead)) return false;
    uint64_t separators[2] = {0, 0}, nuls[2] = {0, 0};
    int lineFeed = -1;
    for (int block = 0; block < 8 && lineFeed < 0; ++block) {
        BlockMarks marks = classifyBlock(begin + 16 * block);
        separators[block / 4] |= marks.separators << (16 * (block % 4));
        nuls[block / 4] |= marks.nuls << (16 * (block % 4));
        if (marks.lineFeeds != 0) lineFeed = 16 * block + __builtin_ctzll(marks.lineFeeds);
    }
    if (lineFeed < 0) return false;
    // Under 128 characters, so the line is one piece and its line feed ends it.
    int length = lineFeed > 0 && begin[lineFeed - 1] == '\r' ? lineFeed - 1 : lineFeed;
    int nul = nuls[0] != 0 ? __builtin_ctzll(nuls[0]) : nuls[1] != 0 ? 64 + __builtin_ctzll(nuls[1]) : length;
    if (nul < length) length = nul;
    uint64_t low = skip < length ? ~separators[0] & lowBits(length) & ~lowBits(skip) : 0;
    uint64_t high = length > 64 ? ~separators[1] & lowBits(length - 64) : 0;
    starts[0] = low & ~(low << 1);
    starts[1] = high & ~((high << 1) | (low >> 63));
    text.next = begin + lineFeed + 1;
    return true;
}

// Takes the lowest token start from the two words; false when none is left.
bool takeStart(uint64_t starts[2], int& at) {
    if (starts[0] != 0) {
        at = __builtin_ctzll(starts[0]);
        starts[0] &= starts[0] - 1;
        return true;
    }
    if (starts[1] != 0) {
        at = 64 + __builtin_ctzll(starts[1]);
        starts[1] &= starts[1] - 1;
        return true;
    }
    return false;
}

}  // namespace

// Each token's number stops at the latest at the separator or line end
// after it, none of which can continue a number; the token starts are known
// up front, so the numbers do not wait on one another.
bool readRealLineInPlace(TextCursor& text, const char* keyword, float* values, int count) {
    const size_t length = std::strlen(keyword);
    const char* begin = text.next;
    uint64_t starts[2];
    if (static_cast<size_t>(text.end - begin) <= length || std::memcmp(begin, keyword, length) != 0 ||
        begin[length] != ' ' || !locateLineInPlace(text, static_cast<int>(length) + 1, starts)) {
        return false;
    }
    for (int i = 0; i < count; ++i) {
        int at;
        double value = 0.0;
        if (takeStart(starts, at)) scanReal(begin + at, value);
        values[i] = static_cast<float>(value);
    }
    return true;
}

bool readFaceLineInPlace(TextCursor& text, int32_t* values) {
    const char* begin = text.next;
    uint64_t starts[2];
    if (text.end - begin <= 4 || std::memcmp(begin, "FACE", 4) != 0 || (begin[4] != ' ' && begin[4] != '\t') ||
        !locateLineInPlace(text, 5, starts)) {
        return false;
    }
    for (int i = 0; i < 6; ++i) {
        int at;
        values[i] = 0;
        if (takeStart(starts, at)) scanInteger(begin + at, values[i]);
    }
    return true;
}

TextCursor beginText(const char* data, size_t size) {
    if (size == 0) return {data, data};
    const void* stop = std::memchr(data, 0x1A, size);
    const char* end = stop != nullptr ? static_cast<const char*>(stop) : data + size;
    return {data, end};
}

TextSpan readLine(TextCursor& text) {
    TextSpan piece = nextPiece(text);
    const void* nul = std::memchr(piece.begin, '\0', static_cast<size_t>(piece.end - piece.begin));
    if (nul != nullptr) piece.end = static_cast<const char*>(nul);
    return piece;
}

void readLine(TextCursor& text, LineBuffer& line) {
    TextSpan piece = nextPiece(text);
    copyToBuffer(piece.begin, piece.end, line);
}

size_t remainingBytes(const TextCursor& text) { return static_cast<size_t>(text.end - text.next); }

const char* findKeyword(TextSpan line, const char* keyword) {
    std::string_view view(line.begin, static_cast<size_t>(line.end - line.begin));
    size_t at = view.find(keyword);
    return at == std::string_view::npos ? nullptr : line.begin + at;
}

const char* valuesAfterSpace(TextSpan line, const char* from) {
    const void* space = std::memchr(from, ' ', static_cast<size_t>(line.end - from));
    return space != nullptr ? static_cast<const char*>(space) + 1 : line.end;
}

TextSpan nextToken(const char*& p, const char* end) {
    while (p < end && isSeparator(*p)) ++p;
    const char* begin = p;
    while (p < end && !isSeparator(*p)) ++p;
    return {begin, p};
}

// The span readers copy their characters into a buffer of their own, where
// the scanners read them exactly as they read a line.
int32_t parseInteger(TextSpan token) {
    LineBuffer line{};
    copyToBuffer(token.begin, token.end, line);
    int32_t value;
    scanInteger(line.text, value);
    return value;
}

double parseReal(TextSpan token) {
    LineBuffer line{};
    copyToBuffer(token.begin, token.end, line);
    double value;
    scanReal(line.text, value);
    return value;
}

int32_t readInteger(const char*& p, const char* end) {
    LineBuffer line{};
    copyToBuffer(p, end, line);
    int32_t value;
    p += readIntegerToken(line.text, value) - line.text;
    return value;
}

float readReal(const char*& p, const char* end) {
    LineBuffer line{};
    copyToBuffer(p, end, line);
    float value;
    p += readRealToken(line.text, value) - line.text;
    return value;
}

void readIntegers(const char* p, int32_t* values, int count) {
    for (int i = 0; i < count; ++i) p = readIntegerToken(p, values[i]);
}

void readReals(const char* p, float* values, int count) {
    for (int i = 0; i < count; ++i) p = readRealToken(p, values[i]);
}
