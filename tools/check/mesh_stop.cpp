// The reader's stop put into words: why readMeshFile gave up, at which line,
// with a hint where the text shows what was meant, and what the viewer
// then draws.
#include "mesh_stop.h"

#include "finding_words.h"

#include <algorithm>
#include <cctype>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <string>

namespace {

// The keyword of each section's count line and of its element lines, and
// the element's name in words.
struct SectionWords {
    const char* countKeyword;
    const char* elementKeyword;
    const char* element;   // "vertex"
    const char* elements;  // "vertices"
};

SectionWords wordsOf(MeshSection section) {
    const MeshSectionFormat& format = meshSection(section);
    const char* count = format.countKeyword.data();
    switch (section) {
        case MeshSection::vertices: return {count, format.elementKeyword.data(), "vertex", "vertices"};
        case MeshSection::texCoords:
            return {count, format.elementKeyword.data(), "texture coordinate", "texture coordinates"};
        case MeshSection::faces: return {count, format.elementKeyword.data(), "face", "faces"};
        case MeshSection::name: break;
    }
    return {count, count, "name", "names"};
}

// The section after section in the file, and the one before it.
MeshSection nextSection(MeshSection section) { return static_cast<MeshSection>(static_cast<int>(section) + 1); }
MeshSection previousSection(MeshSection section) { return static_cast<MeshSection>(static_cast<int>(section) - 1); }

// The line's text as a quoted string, cut to fit on one line of the report.
std::string foundText(const char* text) {
    constexpr size_t kShown = 36;
    const std::string line = text;
    std::string shown = printable(line.substr(0, kShown));
    if (line.size() > kShown) shown += " ...";
    return "\"" + shown + "\"";
}

// True when text holds word in another case: a keyword written in lower case.
bool holdsIgnoringCase(const char* text, const char* word) {
    std::string upper;
    for (const char* p = text; *p != '\0'; ++p) upper += static_cast<char>(std::toupper(static_cast<unsigned char>(*p)));
    return upper.find(word) != std::string::npos && std::strstr(text, word) == nullptr;
}

// Whether the file's last line has no line feed: a file cut off inside a
// line, which the reader reads (its missing values as 0) before it finds
// nothing where the next line belongs.
bool endsInsideALine(const std::string& path) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    const bool last = std::fseek(file, -1, SEEK_END) == 0;
    const int byte = last ? std::fgetc(file) : EOF;
    std::fclose(file);
    return byte != EOF && byte != '\n';
}

// The reason for a file cut off inside its last line, said of that line:
// it is the line cut short, and what belongs after it is missing.
std::string cutInsideLine(const Mesh& mesh, const MeshReport& r) {
    const SectionWords words = wordsOf(r.section);
    std::string text = "the file ends inside this line, before its line end, and ";
    if (r.atElement)
        return text + "the \"" + r.expected + "\" lines from " + words.element + " " + std::to_string(r.index + 1) +
               " of the " + std::to_string(r.count) + " that the count on line " +
               std::to_string(meshCountLine(mesh, r.section)) + " gives are missing";
    return text + "the \"" + r.expected + "\" line that belongs after it is missing";
}

// The reason for a line that lacks its keyword, with a hint where one fits.
std::string lacksKeyword(const Mesh& mesh, const MeshReport& r) {
    const SectionWords words = wordsOf(r.section);
    const std::string expected = std::string("expected \"") + r.expected + "\"";
    if (r.pastEnd) {
        std::string text = std::string(r.endByteOffset >= 0 ? "the text ends (at the 0x1A byte on line " +
                                                                  std::to_string(r.endByteLine) + ")"
                                                            : "the file ends") +
                           " where a \"" + r.expected + "\" line belongs";
        if (r.atElement) {
            text += ": " + std::string(words.element) + " " + std::to_string(r.index + 1) + " of the " +
                    std::to_string(r.count) + " that the count on line " +
                    std::to_string(meshCountLine(mesh, r.section)) + " gives";
        }
        return text;
    }
    std::string text = expected;
    if (holdsIgnoringCase(r.lineText, r.expected)) text += " (keywords are upper case)";
    text += ", found " + foundText(r.lineText);
    if (r.cutShort) text += std::string(" (the ") + (r.endByteOffset >= 0 ? "text" : "file") + " ends inside this line)";
    if (r.atElement) {
        // The next count line where an element line belongs: fewer lines than the count.
        const char* next = r.section == MeshSection::vertices || r.section == MeshSection::texCoords
                               ? meshSection(nextSection(r.section)).countKeyword.data()
                               : nullptr;
        if (next != nullptr && std::strstr(r.lineText, next) != nullptr) {
            text += ": the count on line " + std::to_string(meshCountLine(mesh, r.section)) + " gives " +
                    std::to_string(r.count) + " " + words.elements + ", but " + std::to_string(r.index) +
                    " \"" + words.elementKeyword + "\" lines follow it";
        }
    } else if (r.section != MeshSection::vertices && r.section != MeshSection::name) {
        // An element line of the section before where this count line belongs.
        const char* previous = meshSection(previousSection(r.section)).elementKeyword.data();
        const int32_t previousCount = r.section == MeshSection::texCoords ? mesh.vertexCount : mesh.texCoordCount;
        if (std::strstr(r.lineText, previous) != nullptr) {
            text += std::string(": more \"") + previous + "\" lines than the " + std::to_string(previousCount) +
                    " that their count line gives";
        }
    }
    return text;
}

// The reason for a face that names an element outside its section, with
// the hint when the whole face list counts from 0.
std::string faceOutOfRange(const Mesh& mesh, const MeshReport& r) {
    const int32_t number = r.faceNumbers[r.badCorner + (r.badTexCoord ? 3 : 0)];
    const int32_t count = r.badTexCoord ? mesh.texCoordCount : mesh.vertexCount;
    std::string text = "face " + std::to_string(r.index + 1) + " names " +
                       (r.badTexCoord ? "texture coordinate " : "vertex ") + std::to_string(number) +
                       " at corner " + std::to_string(r.badCorner + 1) + ", outside 1 to " + std::to_string(count) +
                       " (numbers count from 1)";
    if (r.cutShort) text += std::string(": the ") + (r.endByteOffset >= 0 ? "text" : "file") + " ends inside this line";
    const bool fromZero = r.faceLinesSeen == r.count && !r.cutShort && r.minVertexNumber == 0 && r.maxVertexNumber < mesh.vertexCount &&
                          r.minTexCoordNumber >= 0 && r.maxTexCoordNumber < std::max(mesh.texCoordCount, 1);
    if (fromZero) {
        text += "; every face line names vertices 0 to " + std::to_string(r.maxVertexNumber) +
                ": the faces count from 0, add 1 to each of their six numbers";
    }
    return text;
}

// The code for scripts of the reader's stop.
const char* stopCode(const MeshReport& r) {
    switch (r.stop) {
        case MeshStop::cannotOpen: return r.openError == ENOENT ? "missing" : "cannot-open";
        case MeshStop::cannotRead: return r.openError == ENOMEM ? "out-of-memory" : "cannot-read";
        case MeshStop::notRegularFile: return "not-regular";
        case MeshStop::lacksKeyword: return r.pastEnd ? "ends-early" : "lacks-keyword";
        case MeshStop::endsAfterCount: return "ends-early";
        case MeshStop::faceOutOfRange: return "face-out-of-range";
        case MeshStop::countTooLarge: return "count-too-large";
        case MeshStop::outOfMemory: return "out-of-memory";
        case MeshStop::none: break;
    }
    return "";
}

// Why the reader stopped, in words.
std::string stopText(const Mesh& mesh, const MeshReport& r) {
    const SectionWords words = wordsOf(r.section);
    switch (r.stop) {
        case MeshStop::cannotOpen: return openFault(r.openError);
        case MeshStop::cannotRead:
            return r.openError == EISDIR ? openFault(EISDIR)
                                         : std::string("cannot be read: ") + std::strerror(r.openError);
        case MeshStop::notRegularFile: return notRegularFault(r.fileType);
        case MeshStop::lacksKeyword: return lacksKeyword(mesh, r);
        case MeshStop::endsAfterCount:
            return std::string("the file ends after the \"") + words.countKeyword +
                   "\" count line: one more line (any text) must follow it";
        case MeshStop::faceOutOfRange: return faceOutOfRange(mesh, r);
        case MeshStop::countTooLarge:
            return "the count gives " + std::to_string(r.count) + " " + words.elements +
                   ", more lines than the rest of the file holds";
        case MeshStop::outOfMemory:
            return "the count gives " + std::to_string(r.count) + " " + words.elements + ", more than fit in memory";
        case MeshStop::none: break;
    }
    return "";
}

// A count larger than the text could hold, noted beside the line where the
// reader then stopped.
void noteImpossibleCount(const Mesh& mesh, const MeshReport& r, FileCheck& check) {
    if (!r.atElement || r.count <= 0 || r.fillable >= r.count) return;
    const SectionWords words = wordsOf(r.section);
    check.findings.push_back({Severity::error, meshCountLine(mesh, r.section), "count-too-large",
                              "the count gives " + std::to_string(r.count) + " " + words.elements +
                                  ", but the rest of the file can hold at most " + std::to_string(r.fillable) +
                                  " \"" + words.elementKeyword + "\" lines"});
}

// What the viewer draws after the stop: the elements read before it.
std::string whatIsDrawn(const Mesh& mesh) {
    if (mesh.faceCount <= 0) return "the viewer draws nothing but its blue background";
    if (mesh.faceCount == 1) return "the viewer draws the one face read before it";
    return "the viewer draws the " + std::to_string(mesh.faceCount) + " faces read before it";
}

}  // namespace

void noteStop(const Mesh& mesh, const MeshReport& report, const std::string& path, FileCheck& check) {
    std::string reason = stopText(mesh, report);
    const bool opened = report.stop != MeshStop::cannotOpen && report.stop != MeshStop::cannotRead &&
                        report.stop != MeshStop::notRegularFile;
    int line = opened ? report.line : 0;
    // A file cut off inside a line: the finding names that line, the
    // one cut short, not the missing one after it.
    if (report.stop == MeshStop::lacksKeyword && report.pastEnd && report.endByteOffset < 0 && line > 1 &&
        endsInsideALine(path)) {
        reason = cutInsideLine(mesh, report);
        --line;
    }
    const std::string drawn = opened ? whatIsDrawn(mesh) : "the viewer draws nothing but its blue background";
    if (opened) noteImpossibleCount(mesh, report, check);
    check.findings.push_back({Severity::error, line, stopCode(report), reason + "; " + drawn});
}
