// The check's two written forms: lines for a person, JSON for a script.
#include "check.h"
#include "output.h"

#include <cmath>
#include <cstdio>
#include <string>

namespace {

const char* severityName(Severity severity) {
    switch (severity) {
        case Severity::error: return "error";
        case Severity::warning: return "warning";
        case Severity::note: break;
    }
    return "note";
}

// Terminal colours: red for errors, yellow for warnings, bold file names.
std::string painted(const std::string& text, const char* code, bool colour) {
    return colour ? std::string("\033[") + code + "m" + text + "\033[0m" : text;
}

std::string findingLine(const FileCheck& file, const Finding& finding, bool colour) {
    std::string place = file.file + (finding.line > 0 ? ":" + std::to_string(finding.line) : std::string()) + ":";
    std::string line = painted(place, "1", colour) + " ";
    if (finding.severity == Severity::error) line += painted("error:", "31", colour) + " ";
    if (finding.severity == Severity::warning) line += painted("warning:", "33", colour) + " ";
    return line + finding.message + "\n";
}

// The closing line: whether the viewer will show everything as meant.
std::string verdictLine(const FolderCheck& check) {
    int unusable = 0;
    for (const FileCheck& file : check.files) unusable += file.usable ? 0 : 1;
    if (unusable == 0) return "check: " + check.folder + ": the viewer will show everything as meant\n";
    const int boxes = viewerBoxes(check);
    std::string line = "check: " + check.folder + ": " + std::to_string(unusable) + " of " +
                       std::to_string(check.files.size()) + " files cannot be used as meant";
    if (boxes > 0) {
        line += "; the viewer will show \"Could not load bmp file.\" " +
                (boxes == 1 ? std::string("once") : std::to_string(boxes) + " times");
    }
    return line + "\n";
}

void appendFindings(std::string& out, const std::vector<Finding>& findings) {
    out += "[";
    for (size_t i = 0; i < findings.size(); ++i) {
        const Finding& f = findings[i];
        out += i == 0 ? "\n" : ",\n";
        out += "      {\"severity\": " + jsonText(severityName(f.severity)) +
               ", \"line\": " + (f.line > 0 ? std::to_string(f.line) : std::string("null")) +
               ", \"code\": " + jsonText(f.code) + ", \"message\": " + jsonText(f.message) + "}";
    }
    out += findings.empty() ? "]" : "\n    ]";
}

}  // namespace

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

// The text with each ASCII character c replaced by ascii(c), each
// well-formed UTF-8 sequence kept and each other byte replaced by invalid.
std::string mapCharacters(const std::string& text, std::string (*ascii)(unsigned char),
                                 const char* invalid) {
    std::string out;
    for (size_t at = 0; at < text.size(); ++at) {
        const unsigned char c = static_cast<unsigned char>(text[at]);
        if (c < 0x80) {
            out += ascii(c);
        } else if (const size_t length = utf8Length(text, at)) {
            out.append(text, at, length);
            at += length - 1;
        } else {
            out += invalid;
        }
    }
    return out;
}

// An ASCII character inside a JSON string.
std::string jsonCharacter(unsigned char c) {
    if (c == '"' || c == '\\') return std::string("\\") + static_cast<char>(c);
    if (c >= 0x20 && c != 0x7F) return std::string(1, static_cast<char>(c));
    char escape[8];
    std::snprintf(escape, sizeof escape, "\\u%04x", c);
    return escape;
}

// An ASCII character on a terminal.
std::string shownCharacter(unsigned char c) {
    if (c == '\t') return "\\t";
    if (c == '\r') return "\\r";
    if (c < 0x20 || c == 0x7F) return "?";
    return std::string(1, static_cast<char>(c));
}

}  // namespace

std::string jsonText(const std::string& text) {
    return "\"" + mapCharacters(text, jsonCharacter, "\\ufffd") + "\"";
}

std::string printable(const std::string& text) { return mapCharacters(text, shownCharacter, "?"); }

std::string jsonNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char text[32];
    std::snprintf(text, sizeof text, "%.9g", value);
    return text;
}

std::string reportText(const FolderCheck& check, bool colour) {
    if (check.nothingThere) {
        return painted(check.folder + ":", "1", colour) + " " + painted("error:", "31", colour) +
               " none of the viewer's files is here: it reads testobj.msh and maps/ (fur01.bmp to fur06.bmp, "
               "torus.bmp) from its working directory, so start it in the folder that holds them\n";
    }
    std::string out;
    for (const FileCheck& file : check.files) {
        if (check.mapsFolderMissing && file.file.compare(0, 5, "maps/") == 0) continue;
        for (const Finding& finding : file.findings) out += findingLine(file, finding, colour);
    }
    if (check.mapsFolderMissing) {
        out.insert(0, painted("maps/:", "1", colour) + " " + painted("error:", "31", colour) +
                          " there is no maps/ folder here: the viewer reads fur01.bmp to fur06.bmp and torus.bmp "
                          "from maps/ in its working directory, shows \"Could not load bmp file.\" twelve times "
                          "and draws no fur\n");
    }
    return out + verdictLine(check);
}

std::string reportJson(const FolderCheck& check) {
    std::string out = "{\n  \"folder\": " + jsonText(check.folder) + ",\n";
    out += std::string("  \"ok\": ") + (allUsable(check) ? "true" : "false") + ",\n";
    out += std::string("  \"nothingThere\": ") + (check.nothingThere ? "true" : "false") + ",\n";
    out += "  \"boxes\": " + std::to_string(viewerBoxes(check)) + ",\n";
    out += "  \"files\": [";
    for (size_t i = 0; i < check.files.size(); ++i) {
        const FileCheck& file = check.files[i];
        out += i == 0 ? "\n" : ",\n";
        out += "    {\"file\": " + jsonText(file.file) + ", \"role\": " + jsonText(file.role) +
               ", \"loads\": " + (file.loads ? "true" : "false") + ", \"usable\": " +
               (file.usable ? "true" : "false") + ",\n     \"details\": {";
        for (size_t d = 0; d < file.details.size(); ++d) {
            out += (d == 0 ? "" : ", ") + jsonText(file.details[d].key) + ": " + file.details[d].json;
        }
        out += "},\n     \"findings\": ";
        appendFindings(out, file.findings);
        out += "}";
    }
    out += "\n  ]\n}\n";
    return out;
}

std::string notRegularFault(unsigned fileType) {
    return "cannot be read: it is " + fileKindName(fileType) +
           ", not a regular file (the viewer reads none, so as never to wait on one)";
}
