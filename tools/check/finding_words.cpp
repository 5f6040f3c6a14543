// The words the findings of the bitmap and the mesh check share.
#include "finding_words.h"

#include "output.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// Bytes of the well-formed UTF-8 sequence of a character of two or more
// bytes at text[at], or 0 when there is none there.
size_t utf8Length(const std::string& text, size_t at) {
    const unsigned char c = static_cast<unsigned char>(text[at]);
    size_t length = c >= 0xC2 && c <= 0xDF ? 2 : c >= 0xE0 && c <= 0xEF ? 3 : c >= 0xF0 && c <= 0xF4 ? 4 : 0;
    if (length == 0 || at + length > text.size()) return 0;
    for (size_t k = 1; k < length; ++k) {
        if ((static_cast<unsigned char>(text[at + k]) & 0xC0) != 0x80) return 0;
    }
    const unsigned char second = static_cast<unsigned char>(text[at + 1]);
    if ((c == 0xE0 && second < 0xA0) || (c == 0xED && second > 0x9F) || (c == 0xF0 && second < 0x90) ||
        (c == 0xF4 && second > 0x8F)) {
        return 0;  // overlong, a surrogate or past U+10FFFF
    }
    return length;
}

// An ASCII character on a terminal.
std::string shownCharacter(unsigned char c) {
    if (c == '\t') return "\\t";
    if (c == '\r') return "\\r";
    if (c < 0x20 || c == 0x7F) return "?";
    return std::string(1, static_cast<char>(c));
}

}  // namespace

std::string openFault(int error) {
    if (error == ENOENT) return "missing: there is no such file";
    if (error == EISDIR) return "cannot be read: it is a folder, not a file";
    return std::string("cannot be opened: ") + std::strerror(error);
}

std::string notRegularFault(unsigned fileType) {
    return "cannot be read: it is " + fileKindName(fileType) +
           ", not a regular file (the viewer reads none, so as never to wait on one)";
}

std::string printable(const std::string& text) {
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            out += shownCharacter(c);
        } else if (const size_t length = utf8Length(text, at)) {
            out.append(text, at, length);
            at += length - 1;
        } else {
            out += "?";
        }
    }
    return out;
}

std::string realText(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.6g", value);
    return text;
}

std::string pointText(const float* p) {
    return "(" + realText(p[0]) + ", " + realText(p[1]) + ", " + realText(p[2]) + ")";
}
