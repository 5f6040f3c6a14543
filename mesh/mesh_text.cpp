// Line pieces, keywords and tokens of the mesh text, read straight out of
// the caller's text (or out of a file read block by block as the lines
// need it); number conversion is fast_float's and the standard
// library's.
#include "mesh_text.h"

#include "mesh.h"
#include "system_io.h"

#include <fast_float/fast_float.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// The first byte c in [from, end), or end.
const char* findByte(const char* from, const char* end, char c) {
    const void* at = from < end ? std::memchr(from, c, static_cast<size_t>(end - from)) : nullptr;
    return at != nullptr ? static_cast<const char*>(at) : end;
}

// The integer at p, up to the first character that cannot continue it, as
// parseInteger reads it; returns where it stopped. A plain digit loop
// rather than std::from_chars, whose set-up per call costs more than the
// one to six digits of a face number: the loop takes 5-8% off a large load.
const char* parseIntegerAt(const char* p, const char* end, int32_t& value) {
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    const uint64_t largest = uint64_t(std::numeric_limits<int32_t>::max()) + (negative ? 1 : 0);
    uint64_t magnitude = 0;
    for (; p < end && isDigit(*p); ++p) {
        if (magnitude <= largest) magnitude = magnitude * 10 + static_cast<unsigned>(*p - '0');
    }
    if (magnitude > largest) magnitude = largest;
    value = static_cast<int32_t>(negative ? -static_cast<int64_t>(magnitude) : static_cast<int64_t>(magnitude));
    return p;
}

// The real at p, as parseReal reads it; returns where it stopped. The sign
// is taken here, so that a leading "+" counts and the value of "-x" is
// exactly the negated value of "x", as strtod gives it.
const char* parseRealAt(const char* p, const char* end, double& value) {
    const bool negative = p < end && *p == '-';
    if (p < end && (*p == '+' || *p == '-')) ++p;
    value = 0.0;
    // Decimal only: a digit, or a point and a digit, must come next; this
    // keeps fast_float from reading "inf" and "nan".
    const bool decimal = p < end && (isDigit(*p) || (*p == '.' && end - p > 1 && isDigit(p[1])));
    if (!decimal) return p;
    p = fast_float::from_chars(p, end, value).ptr;
    if (negative) value = -value;
    return p;
}

const char* skipSeparators(const char* p, const char* end) {
    while (p < end && isSeparator(*p)) ++p;
    return p;
}

const char* skipTokenRest(const char* p, const char* end) {
    while (p < end && !isSeparator(*p)) ++p;
    return p;
}

}  // namespace

TextCursor beginText(const char* data, size_t size) {
    if (size == 0) return {data, data, data, data, data, data, nullptr};
    return {data, data, data + size, data, data, data + size, nullptr};
}

TextCursor beginSourceText(TextSource& source) {
    const char* data = source.data;
    const char* end = data + source.held;
    return {data, data, end, data, data, end, &source};
}

void followSource(TextCursor& text) {
    if (text.source == nullptr) return;
    const char* data = text.source->data;
    // Positions carried over by their distance from the data's start: the
    // old block may be gone, so its pointers are only compared as numbers.
    const uintptr_t from = reinterpret_cast<uintptr_t>(text.data);
    auto moved = [&](const char* p) { return data + (reinterpret_cast<uintptr_t>(p) - from); };
    const bool open = text.limit == text.dataEnd;  // no 0x1A byte met yet
    text.next = moved(text.next);
    text.end = moved(text.end);
    text.nul = moved(text.nul);
    text.data = data;
    text.dataEnd = data + text.source->held;
    text.limit = open ? text.dataEnd : moved(text.limit);
}

int64_t endByteOffset(const TextCursor& text) {
    return text.limit == text.dataEnd ? -1 : static_cast<int64_t>(text.limit - text.data);
}

namespace {

// Bytes of the data searched for the end of the text at a time: large
// enough that the search costs no more than one over the whole data, small
// enough that a read which stops early touches little past its last line.
constexpr size_t kTextBlock = size_t(64) << 10;

// Searches the next block of the data for the 0x1A byte that ends the text,
// and for a NUL byte when none is known before the block.
void searchOn(TextCursor& text) {
    const char* from = text.end;
    const size_t left = static_cast<size_t>(text.limit - from);
    const char* to = from + (left < kTextBlock ? left : kTextBlock);
    text.end = findByte(from, to, 0x1A);
    if (text.end < to) text.limit = text.end;
    if (text.nul == from) text.nul = findByte(from, text.end, '\0');
}

// Bytes of a file read into its text at a time, when it is read in blocks:
// a search block, so that a read touches as little past its last line.
constexpr size_t kReadBlock = kTextBlock;

// True when the text's data ends before the text may: the whole data is
// searched, no 0x1A byte met, and its file not read to its end.
bool mayReadOn(const TextCursor& text) {
    return text.source != nullptr && !text.source->ended && text.end == text.limit && text.limit == text.dataEnd;
}

// Reads the next block of the text's file onto its data, growing (and so
// perhaps moving) the data first when it is full; ends the source at the
// file's end, at a read error and when no memory is left for the block.
void readBlock(TextCursor& text) {
    TextSource& source = *text.source;
    if (source.capacity - source.held < kReadBlock) {
        // Doubled, but never past the file's size as opened and a block: no
        // more than a read of the whole file would hold.
        size_t grown = std::max(source.capacity * 2, source.held + kReadBlock);
        if (source.claimed >= source.held && grown > source.claimed + kReadBlock) grown = source.claimed + kReadBlock;
        char* data = grown > source.capacity ? static_cast<char*>(std::realloc(source.data, grown)) : nullptr;
        if (data == nullptr) {
            source.ended = true;
            source.error = ENOMEM;
            return;
        }
        source.data = data;
        source.capacity = grown;
    }
    const long got = readAll(source.fd, source.data + source.held, kReadBlock);
    if (got < 0) {
        source.ended = true;
        source.error = errno != 0 ? errno : EIO;
    } else {
        source.held += static_cast<size_t>(got);
        source.ended = static_cast<size_t>(got) < kReadBlock;
    }
    followSource(text);
}

// Searches on (and reads on, for a file read in blocks) until at least
// wanted bytes stand between the next line and the searched end of the
// text, or the text ends sooner.
void searchAhead(TextCursor& text, size_t wanted) {
    for (;;) {
        while (static_cast<size_t>(text.end - text.next) < wanted && text.end < text.limit) searchOn(text);
        if (static_cast<size_t>(text.end - text.next) >= wanted || !mayReadOn(text)) return;
        readBlock(text);
    }
}

}  // namespace

TextSpan readLine(TextCursor& text) {
    // A CR-LF pair counts as one character, so 230 raw bytes can still make
    // one piece of 229 characters when they end in CR-LF.
    if (static_cast<size_t>(text.end - text.next) < kLineReadLimit + 1) searchAhead(text, kLineReadLimit + 1);
    const char* begin = text.next;
    const size_t available = static_cast<size_t>(text.end - text.next);
    const size_t window = available < kLineReadLimit + 1 ? available : kLineReadLimit + 1;
    const char* lineFeed = window > 0 ? static_cast<const char*>(std::memchr(begin, '\n', window)) : nullptr;
    const char* end = nullptr;
    if (lineFeed != nullptr) {
        const bool crBefore = lineFeed > begin && lineFeed[-1] == '\r';
        const size_t characters = static_cast<size_t>(lineFeed - begin) - (crBefore ? 1 : 0) + 1;
        if (characters <= kLineReadLimit) {
            text.next = lineFeed + 1;
            end = crBefore ? lineFeed - 1 : lineFeed;
        }
    }
    if (end == nullptr) {
        text.next = begin + (available < kLineReadLimit ? available : kLineReadLimit);
        end = text.next;
    }
    if (text.nul < begin) text.nul = findByte(begin, text.end, '\0');
    return {begin, text.nul < end ? text.nul : end};
}

bool atTextEnd(TextCursor& text) {
    if (text.next == text.end) searchAhead(text, 1);
    return text.next == text.end;
}

size_t bytesAtMost(TextCursor& text, size_t wanted) {
    // A file that claimed no size (as those of /proc do) is read on until
    // it holds what is wanted or ends: its size is only known that way.
    while (text.source != nullptr && text.source->claimed == 0 && !text.source->ended &&
           text.limit == text.dataEnd && static_cast<size_t>(text.dataEnd - text.next) < wanted) {
        readBlock(text);
    }
    const size_t left = static_cast<size_t>(text.limit - text.next);
    if (text.source == nullptr || text.source->ended || text.limit != text.dataEnd) return left;
    const size_t done = static_cast<size_t>(text.next - text.data);
    const size_t claimed = text.source->claimed > done ? text.source->claimed - done : 0;
    return std::max(left, claimed);
}

const char* findKeywordInside(TextSpan line, std::string_view keyword) {
    std::string_view view(line.begin, static_cast<size_t>(line.end - line.begin));
    size_t at = view.find(keyword);
    return at == std::string_view::npos ? nullptr : line.begin + at;
}

TextSpan nextToken(const char*& p, const char* end) {
    const char* begin = skipSeparators(p, end);
    p = skipTokenRest(begin, end);
    return {begin, p};
}

int32_t parseInteger(TextSpan token) {
    int32_t value;
    parseIntegerAt(token.begin, token.end, value);
    return value;
}

double parseReal(TextSpan token) {
    double value;
    parseRealAt(token.begin, token.end, value);
    return value;
}

// Each number stops at the latest at the separator after its token, none of
// which can continue a number; whatever else is left of the token is skipped.
void readIntegers(const char* p, const char* end, int32_t* values, int count) {
    for (int i = 0; i < count; ++i) p = skipTokenRest(parseIntegerAt(skipSeparators(p, end), end, values[i]), end);
}

// flatten has GCC inline everything this calls, fast_float's from_chars
// included: called from here and from parseReal, it is otherwise kept out
// of line, and the call per value costs about 6% of a large load.
__attribute__((flatten)) void readReals(const char* p, const char* end, float* values, int count) {
    for (int i = 0; i < count; ++i) {
        double value;
        p = skipTokenRest(parseRealAt(skipSeparators(p, end), end, value), end);
        values[i] = static_cast<float>(value);
    }
}

int32_t meshCountLine(const Mesh& mesh, MeshSection section) {
    const int32_t vertices = std::max(mesh.vertexCount, 0);
    const int32_t texCoords = std::max(mesh.texCoordCount, 0);
    switch (section) {
        case MeshSection::name: return 1;
        case MeshSection::vertices: return 2;
        case MeshSection::texCoords: return 4 + vertices;
        case MeshSection::faces: break;
    }
    return 6 + vertices + texCoords;
}
