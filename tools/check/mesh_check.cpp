// The mesh side of the check: the file through readMeshFile, then either
// what the start view makes of what was read or why the reader stopped,
// and the oddities the reader accepts.
#include "mesh_check.h"

#include "mesh_lint.h"
#include "mesh_stop.h"

#include "mesh_reader.h"
#include "shell_words.h"
#include "viewer_facts.h"

#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

namespace {

// A path as a word of a command line: quoted where the shell needs it, and
// with "./" before one that starts with a dash, which would read as an option.
std::string argumentWord(const std::string& path) { return shellWord(path[0] == '-' ? "./" + path : path); }

// The command that imports folder's mesh file into a new folder beside
// it, with the paths as the user typed them, so that the advice can be
// copied: "velunda-tool import fur/testobj.msh fur-imported". The new
// folder is one not there yet ("fur-imported-2" when that one is); a
// folder typed as "." or ".." gets "imported" in the working folder.
std::string importCommand(const std::string& folder, const char* file) {
    std::string base = folder;
    while (base.size() > 1 && base.back() == kPathSeparator) base.pop_back();
    const std::string mesh = base == "." ? std::string(file)
                             : base.back() == kPathSeparator ? base + file
                                                             : base + kPathSeparator + file;
    const size_t last = base.find_last_of(kPathSeparator);
    const std::string name = last == std::string::npos ? base : base.substr(last + 1);
    const std::string free = name.empty() || name == "." || name == ".." ? "imported" : base + "-imported";
    std::string outDir = free;
    struct stat info;
    for (int n = 2; n < 100 && lstat(outDir.c_str(), &info) == 0; ++n) outDir = free + "-" + std::to_string(n);
    return "velunda-tool import " + argumentWord(mesh) + " " + argumentWord(outDir);
}

// Widening float to double is exact, so the details carry the very values the reader stored.
std::vector<double> pointDetail(const float* p) { return {p[0], p[1], p[2]}; }

// The summary of what was read, loaded or not.
void describeContents(const Mesh& mesh, FileCheck& check) {
    // The name is copied into a string of its own because the mesh is a local of checkMesh and is
    // gone once the check is returned.
    check.details.push_back({"name", std::string(mesh.name)});
    // A negative count is reported as 0, here and in the two counts below.
    check.details.push_back({"vertices", static_cast<long long>(std::max(mesh.vertexCount, 0))});
    check.details.push_back({"texCoords", static_cast<long long>(std::max(mesh.texCoordCount, 0))});
    check.details.push_back({"faces", static_cast<long long>(std::max(mesh.faceCount, 0))});
    // With no vertices there is nothing to bound, so the three points are left out rather than
    // given as numbers that mean nothing.
    if (mesh.vertexCount > 0) {
        check.details.push_back({"boundsMin", pointDetail(mesh.boundsMin)});
        check.details.push_back({"boundsMax", pointDetail(mesh.boundsMax)});
        check.details.push_back({"centre", pointDetail(mesh.centre)});
    }
}

// The oddities: accepted by the reader, rarely meant.
void noteOddities(const MeshReport& r, FileCheck& check) {
    if (r.longLines > 0) {
        check.findings.push_back({Severity::warning, r.firstLongLine, "long-line",
                                  "a line longer than " + std::to_string(kLongestWholeLine) +
                                      " characters is read as two or more lines" +
                                      (r.longLines > 1 ? " (" + std::to_string(r.longLines) + " in all)"
                                                       : std::string())});
    }
    if (r.nulLines > 0) {
        check.findings.push_back({Severity::warning, r.firstNulLine, "nul-byte",
                                  "a NUL byte: the rest of the line after it is not read" +
                                      (r.nulLines > 1 ? " (" + std::to_string(r.nulLines) + " lines in all)"
                                                      : std::string())});
    }
    if (r.endByteOffset >= 0) {
        check.findings.push_back({Severity::warning, r.endByteLine, "eof-byte",
                                  "a 0x1A byte at byte " + std::to_string(r.endByteOffset) +
                                      " ends the text: nothing after it is read"});
    }
    if (r.trailingLine > 0) {
        check.findings.push_back({Severity::warning, r.trailingLine, "text-after-faces",
                                  "text after the last face line: the reader never reads it (the \"" +
                                      std::string(meshSection(MeshSection::faces).countKeyword) + "\" count gives " +
                                      std::to_string(r.count) + ")"});
    }
}

}  // namespace

FileCheck checkMesh(const std::string& folder, const char* file) {
    FileCheck check;
    check.file = file;
    check.role = "the mesh, loaded six times (base and five shells)";
    const std::string path = folder + "/" + file;
    Mesh mesh("");
    MeshReport report;
    check.loads = readMeshFile(mesh, path.c_str(), &report) == 0;
    check.usable = check.loads;
    describeContents(mesh, check);
    if (check.loads) {
        check.usable = checkLoadedMesh(mesh, importCommand(folder, file), check);
    } else {
        noteStop(mesh, report, path, check);
    }
    noteOddities(report, check);
    // In line order, the findings without a line first.
    std::stable_sort(check.findings.begin(), check.findings.end(),
                     [](const Finding& a, const Finding& b) { return a.line < b.line; });
    return check;
}
