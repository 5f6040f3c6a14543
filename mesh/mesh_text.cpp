#include "mesh/mesh_text.h"

#include "mesh/mesh_scan.h"

#include <cstring>
#include <string_view>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

// Line pieces are split off the text where they lie. The tokens of a line
// are read either from a copy of it in a LineBuffer, a NUL-terminated string
// with room after it, or, for the usual element line, straight out of the
// text; either way the number scanners (mesh_scan.h) stop at a character no
// number contains without a bounds check, and may read ahead.

using namespace meshscan;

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

const char* skipSeparators(const char* p) {
    while (isSeparator(*p)) ++p;
    return p;
}

const char* skipTokenRest(const char* p) {
    while (*p != '\0' && !isSeparator(*p)) ++p;
    return p;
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
