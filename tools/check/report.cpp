// The check's two written forms: lines for a person, JSON for a script.
// The JSON values are nlohmann-json's; the layout (a few lines to a file)
// and the form of real numbers are the report's own.
#include "report.h"

#include <nlohmann/json.hpp>

#include <charconv>
#include <cmath>
#include <string>
#include <variant>
#include <vector>

#include "viewer_facts.h"

namespace {

using Json = nlohmann::ordered_json;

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
    const int unusable = unusableFiles(check);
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

Json detailJson(const Detail& detail) {
    return std::visit([](const auto& value) { return Json(value); }, detail.value);
}

// A real number as the report writes it: nine significant digits, enough
// to give back every float (nlohmann-json's shortest form writes a float's
// 0.1 as 0.10000000149011612), null when it is not finite.
std::string realNumber(double value) {
    if (!std::isfinite(value)) return "null";
    char text[32];
    return std::string(text, std::to_chars(text, text + sizeof text, value, std::chars_format::general, 9).ptr);
}

std::string oneLine(const Json& value);

// The members of an object, or the elements of an array, with ", "
// between them and ": " after each key.
std::string parts(const Json& value) {
    std::string out;
    for (auto part = value.begin(); part != value.end(); ++part) {
        if (!out.empty()) out += ", ";
        if (value.is_object()) out += oneLine(part.key()) + ": ";
        out += oneLine(part.value());
    }
    return out;
}

// A value on one line; texts as nlohmann-json writes them, with bytes that
// are not UTF-8 as U+FFFD.
std::string oneLine(const Json& value) {
    if (value.is_object()) return "{" + parts(value) + "}";
    if (value.is_array()) return "[" + parts(value) + "]";
    if (value.is_number_float()) return realNumber(value.get<double>());
    return value.dump(-1, ' ', false, Json::error_handler_t::replace);
}

std::string findingsJson(const std::vector<Finding>& findings) {
    if (findings.empty()) return "[]";
    std::string out = "[";
    for (const Finding& f : findings) {
        const Json finding = {{"severity", severityName(f.severity)},
                              {"line", f.line > 0 ? Json(f.line) : Json(nullptr)},
                              {"code", f.code},
                              {"message", f.message}};
        out += (out.size() == 1 ? "\n      " : ",\n      ") + oneLine(finding);
    }
    return out + "\n    ]";
}

std::string fileJson(const FileCheck& file) {
    Json details = Json::object();
    for (const Detail& detail : file.details) details[detail.key] = detailJson(detail);
    const Json head = {{"file", file.file}, {"role", file.role}, {"loads", file.loads}, {"usable", file.usable}};
    return "    {" + parts(head) + ",\n     \"details\": " + oneLine(details) + ",\n     \"findings\": " +
           findingsJson(file.findings) + "}";
}

}  // namespace

std::string reportText(const FolderCheck& check, bool colour) {
    const std::string maps = kMapFolder + std::string(1, kPathSeparator);
    const std::string layerMaps = kLayerMapNames[0] + std::string(" to ") + kLayerMapNames[kLayerCount - 1];
    if (check.nothingThere) {
        return painted(check.folder + ":", "1", colour) + " " + painted("error:", "31", colour) +
               " none of the viewer's files is here: it reads " + kMeshFile + " and " + maps + " (" + layerMaps +
               ", " + kColourMapName +
               ") from its working directory, so start it in the folder that holds them\n";
    }
    std::string out;
    for (const FileCheck& file : check.files) {
        if (check.mapsFolderMissing && file.file.compare(0, maps.size(), maps) == 0) continue;
        for (const Finding& finding : file.findings) out += findingLine(file, finding, colour);
    }
    if (check.mapsFolderMissing) {
        out.insert(0, painted(maps + ":", "1", colour) + " " + painted("error:", "31", colour) + " " +
                          check.mapsFolderFault + ": the viewer reads " + layerMaps + " and " + kColourMapName +
                          " from " + maps + " in its working directory, shows \"Could not load bmp file.\" " +
                          std::to_string(viewerBoxes(check)) + " times and draws no fur\n");
    }
    return out + verdictLine(check);
}

std::string reportJson(const FolderCheck& check) {
    std::string out = "{\n  \"folder\": " + oneLine(check.folder) + ",\n";
    out += "  \"ok\": " + oneLine(allUsable(check)) + ",\n";
    out += "  \"nothingThere\": " + oneLine(check.nothingThere) + ",\n";
    out += "  \"boxes\": " + oneLine(viewerBoxes(check)) + ",\n";
    out += "  \"files\": [";
    for (size_t i = 0; i < check.files.size(); ++i) out += (i == 0 ? "\n" : ",\n") + fileJson(check.files[i]);
    return out + "\n  ]\n}\n";
}
