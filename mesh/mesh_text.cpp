#include "mesh/mesh_text.h"

#include <charconv>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string_view>
#include <system_error>

namespace {

bool isSeparator(char c) { return c == ' ' || c == '\t' || c == '\n'; }

bool isDigit(char c) { return c >= '0' && c <= '9'; }

void skipSeparators(const char*& p, const char* end) {
    while (p < end && isSeparator(*p)) ++p;
}

void skipTokenRest(const char*& p, const char* end) {
    while (p < end && !isSeparator(*p)) ++p;
}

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

}  // namespace

TextCursor beginText(const char* data, size_t size) {
    if (size == 0) return {data, data};
    const void* stop = std::memchr(data, 0x1A, size);
    const char* end = stop != nullptr ? static_cast<const char*>(stop) : data + size;
    return {data, end};
}

TextSpan readLine(TextCursor& text) {
    const char* begin = text.next;
    size_t available = static_cast<size_t>(text.end - begin);
    if (available == 0) return {begin, begin};
    // A CR-LF pair reads as one character, so 230 raw bytes can still make
    // one piece of 229 characters when they end in CR-LF.
    size_t window = available < kLineReadLimit + 1 ? available : kLineReadLimit + 1;
    const char* lineFeed = static_cast<const char*>(std::memchr(begin, '\n', window));
    const char* contentEnd;
    if (lineFeed != nullptr) {
        bool crBefore = lineFeed > begin && lineFeed[-1] == '\r';
        size_t characters = static_cast<size_t>(lineFeed - begin) - (crBefore ? 1 : 0) + 1;
        if (characters <= kLineReadLimit) {
            contentEnd = crBefore ? lineFeed - 1 : lineFeed;
            text.next = lineFeed + 1;
        } else {
            contentEnd = begin + kLineReadLimit;
            text.next = contentEnd;
        }
    } else {
        contentEnd = begin + (available < kLineReadLimit ? available : kLineReadLimit);
        text.next = contentEnd;
    }
    const void* nul = std::memchr(begin, '\0', static_cast<size_t>(contentEnd - begin));
    if (nul != nullptr) contentEnd = static_cast<const char*>(nul);
    return {begin, contentEnd};
}

size_t remainingBytes(const TextCursor& text) { return static_cast<size_t>(text.end - text.next); }

const char* findKeyword(TextSpan line, const char* keyword) {
    // Most lines start with their keyword; look there before searching.
    size_t length = std::strlen(keyword);
    if (static_cast<size_t>(line.end - line.begin) >= length && std::memcmp(line.begin, keyword, length) == 0) {
        return line.begin;
    }
    std::string_view view(line.begin, static_cast<size_t>(line.end - line.begin));
    size_t at = view.find(keyword);
    return at == std::string_view::npos ? nullptr : line.begin + at;
}

const char* valuesAfterSpace(TextSpan line, const char* from) {
    const void* space = std::memchr(from, ' ', static_cast<size_t>(line.end - from));
    return space != nullptr ? static_cast<const char*>(space) + 1 : line.end;
}

TextSpan nextToken(const char*& p, const char* end) {
    skipSeparators(p, end);
    const char* begin = p;
    skipTokenRest(p, end);
    return {begin, p};
}

namespace {

// Powers of ten that doubles hold exactly.
constexpr double kExactPowersOfTen[] = {1e0,  1e1,  1e2,  1e3,  1e4,  1e5,  1e6,  1e7,  1e8,  1e9,  1e10, 1e11,
                                        1e12, 1e13, 1e14, 1e15, 1e16, 1e17, 1e18, 1e19, 1e20, 1e21, 1e22};

// The common form "digits[.digits]" with no exponent and at most 15 digits
// in all: the digits make an integer below 2^53 and the power of ten is
// exact, so one division gives the correctly rounded double, the same value
// from_chars would. False (p untouched) for anything else.
bool scanPlainDecimal(const char*& p, const char* end, double& value) {
    const char* q = p;
    uint64_t digits = 0;
    int count = 0;
    for (; q < end && isDigit(*q); ++q, ++count) digits = digits * 10 + static_cast<uint64_t>(*q - '0');
    int fraction = 0;
    if (q < end && *q == '.') {
        for (++q; q < end && isDigit(*q); ++q, ++count, ++fraction) {
            digits = digits * 10 + static_cast<uint64_t>(*q - '0');
        }
    }
    if (count > 15 || (q < end && (*q == 'e' || *q == 'E'))) return false;
    value = static_cast<double>(digits) / kExactPowersOfTen[fraction];
    p = q;
    return true;
}

// The integer at p (a token start), read up to the first character that
// cannot continue it; p is left there.
int32_t scanInteger(const char*& p, const char* end) {
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // Accumulated in 64 bits and held just past the int32_t range once it
    // gets there, so any run of digits has a defined, saturated result.
    const int64_t cap = int64_t(std::numeric_limits<int32_t>::max()) + 1;
    int64_t value = 0;
    for (; p < end && isDigit(*p); ++p) {
        if (value < cap) value = value * 10 + (*p - '0');
    }
    if (value > cap) value = cap;
    if (negative) value = -value;
    if (value > std::numeric_limits<int32_t>::max()) value = std::numeric_limits<int32_t>::max();
    return static_cast<int32_t>(value);
}

// The real at p (a token start), read the same way.
double scanReal(const char*& p, const char* end) {
    bool negative = false;
    if (p < end && (*p == '+' || *p == '-')) {
        negative = *p == '-';
        ++p;
    }
    // Decimal only: a digit, or a point followed by a digit, must come next.
    bool startsNumber = p < end && (isDigit(*p) || (*p == '.' && p + 1 < end && isDigit(p[1])));
    if (!startsNumber) return 0.0;
    double value = 0.0;
    if (scanPlainDecimal(p, end, value)) return negative ? -value : value;
    std::from_chars_result r = std::from_chars(p, end, value, std::chars_format::general);
    if (r.ec == std::errc::result_out_of_range) {
        value = readOutOfRange(p, r.ptr);
    } else if (r.ec != std::errc()) {
        value = 0.0;
    }
    p = r.ptr;
    return negative ? -value : value;
}

}  // namespace

int32_t parseInteger(TextSpan token) {
    const char* p = token.begin;
    return scanInteger(p, token.end);
}

double parseReal(TextSpan token) {
    const char* p = token.begin;
    return scanReal(p, token.end);
}

// Each value is read straight from the line: the number ends at the latest
// at the next separator, and whatever is left of its token is skipped.
int32_t readInteger(const char*& p, const char* end) {
    skipSeparators(p, end);
    int32_t value = scanInteger(p, end);
    skipTokenRest(p, end);
    return value;
}

float readReal(const char*& p, const char* end) {
    skipSeparators(p, end);
    double value = scanReal(p, end);
    skipTokenRest(p, end);
    return static_cast<float>(value);
}
