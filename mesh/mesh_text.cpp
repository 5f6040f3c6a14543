// Line pieces, keywords and tokens of the mesh text, read straight out of
// the caller's text; number conversion is fast_float's and the standard
// library's.
#include "mesh_text.h"

#include "mesh.h"

#include <fast_float/fast_float.h>

#include <algorithm>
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
    if (size == 0) return {data, data, data, data};
    return {data, data, data + size, data};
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

}  // namespace

TextSpan readLine(TextCursor& text) {
    // A CR-LF pair counts as one character, so 230 raw bytes can still make
    // one piece of 229 characters when they end in CR-LF.
    while (static_cast<size_t>(text.end - text.next) < kLineReadLimit + 1 && text.end < text.limit) searchOn(text);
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
    while (text.next == text.end && text.end < text.limit) searchOn(text);
    return text.next == text.end;
}

size_t bytesAtMost(const TextCursor& text) { return static_cast<size_t>(text.limit - text.next); }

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
