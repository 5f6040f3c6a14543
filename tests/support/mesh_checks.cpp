// Checks on mesh files, and the file reader both kinds of check use.
#include "input_checks.h"

#include "gl_stub.h"
#include "mesh_reader.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <new>

namespace {
template <typename T>
bool insideArray(const T* ref, const T* array, int32_t count) {
    if (count <= 0 || array == nullptr) return false;
    // Compare as addresses: a pointer outside the array must not be formed
    // into array arithmetic.
    uintptr_t at = reinterpret_cast<uintptr_t>(ref);
    uintptr_t first = reinterpret_cast<uintptr_t>(array);
    uintptr_t end = first + static_cast<uintptr_t>(count) * sizeof(T);
    return at >= first && at < end && (at - first) % sizeof(T) == 0;
}

// Every face corner names an element of the mesh's own arrays, and each
// count covers an array that is there.
std::string meshReferencesFault(const Mesh& mesh) {
    if (mesh.vertexCount > 0 && mesh.vertices == nullptr) return "vertexCount above 0 with no vertex array";
    if (mesh.texCoordCount > 0 && mesh.texCoords == nullptr) return "texCoordCount above 0 with no texture-coordinate array";
    if (mesh.faceCount > 0 && mesh.faces == nullptr) return "faceCount above 0 with no face array";
    for (int32_t i = 0; i < mesh.faceCount; ++i) {
        for (int k = 0; k < 3; ++k) {
            if (!insideArray(mesh.faces[i].vertexRef[k], mesh.vertices, mesh.vertexCount)) {
                return "face " + std::to_string(i) + " corner " + std::to_string(k) + " names no vertex of the mesh";
            }
            if (!insideArray(mesh.faces[i].texCoordRef[k], mesh.texCoords, mesh.texCoordCount)) {
                return "face " + std::to_string(i) + " corner " + std::to_string(k) +
                       " names no texture coordinate of the mesh";
            }
        }
    }
    return "";
}

// Extrude, draw twice, destroy: what the viewer does with a shell, plus the
// destruction it never reaches.
std::string exerciseMesh(Mesh* owned, float offset, int32_t loadResult) {
    std::unique_ptr<Mesh> mesh(owned);
    std::string fault = meshReferencesFault(*mesh);
    if (!fault.empty()) return fault;
    if (loadResult != 0 && loadResult != -1) return "load returned " + std::to_string(loadResult);
    if (loadResult == 0 && strnlen(mesh->name, sizeof mesh->name) > static_cast<std::size_t>(kMeshNameLength)) {
        return "name is not terminated within its 128 characters";
    }
    mesh->extrude(offset);
    glstub::reset();
    mesh->draw();
    mesh->draw();
    long corners = mesh->faceCount > 0 ? 3L * mesh->faceCount : 0;
    if (glstub::listsRecorded() != 1) return "two draws recorded " + std::to_string(glstub::listsRecorded()) + " lists";
    if (glstub::verticesRecorded() != corners) {
        return "list holds " + std::to_string(glstub::verticesRecorded()) + " vertices for " +
               std::to_string(mesh->faceCount) + " faces";
    }
    if (glstub::verticesReplayed() != 2 * corners) return "replays did not walk the recorded list";
    mesh.reset();
    if (glstub::liveListCount() != 0) return "destroying the mesh left its display list alive";
    if (!glstub::firstFault().empty()) return "GL calls out of order: " + glstub::firstFault();
    return "";
}
}  // namespace

namespace inputcheck {

std::vector<unsigned char> readFile(const std::string& path) {
    std::vector<unsigned char> bytes;
    FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return bytes;
    unsigned char chunk[65536];
    std::size_t got;
    while ((got = std::fread(chunk, 1, sizeof chunk, f)) > 0) bytes.insert(bytes.end(), chunk, chunk + got);
    std::fclose(f);
    return bytes;
}

std::string checkMeshFile(const std::string& path) {
    // A mesh made from a name that cannot be opened, then loaded: the same
    // as the constructor's own load, with its result in hand.
    Mesh* first = new (std::nothrow) Mesh("");
    if (first == nullptr) return "no memory for a Mesh";
    int32_t result = first->load(path.c_str());
    std::string fault = exerciseMesh(first, 0.5f, result);
    if (!fault.empty()) return "first load: " + fault;

    // A second load over a mesh that already holds the file's sections.
    Mesh* again = new (std::nothrow) Mesh(path.c_str());
    if (again == nullptr) return "no memory for a Mesh";
    int32_t second = again->load(path.c_str());
    if (second != result) return "loading the same file again gave a different result";
    fault = exerciseMesh(again, 2.5f, second);
    if (!fault.empty()) return "second load: " + fault;

    std::vector<unsigned char> bytes = readFile(path);
    int third = 0;
    fault = checkMeshText(bytes.data(), bytes.size(), &third);
    if (!fault.empty()) return fault;
    if (third != result) return "the text read from memory gave another result than the file";
    return "";
}

std::string checkMeshText(const unsigned char* data, std::size_t size, int* result) {
    // A mapped file would hide a read past the end of the text up to the
    // end of its last page; a block of the text's own length does not.
    char* text = static_cast<char*>(std::malloc(size == 0 ? 1 : size));
    std::unique_ptr<Mesh> fresh(new (std::nothrow) Mesh(""));
    std::unique_ptr<Mesh> again(new (std::nothrow) Mesh(""));
    if (text == nullptr || fresh == nullptr || again == nullptr) {
        std::free(text);
        return "no memory for the text or a Mesh";
    }
    if (size > 0) std::memcpy(text, data, size);
    int32_t first = fresh->loadFromMemory(text, size);
    again->loadFromMemory(text, size);
    // The second load fills a report, which must change nothing it reads.
    MeshReport report;
    int32_t second = readMeshText(*again, text, size, &report);
    std::free(text);
    if (result != nullptr) *result = first;
    if (second != first) return "loading the same text again gave a different result";
    if ((report.stop == MeshStop::none) != (second == 0)) return "the report's stop disagrees with the result";
    if (report.line < 1 || std::strlen(report.lineText) > kLineReadLimit) {
        return "the report names no line or an overlong one";
    }
    std::string fault = exerciseMesh(fresh.release(), 1.5f, first);
    if (!fault.empty()) return "load from memory: " + fault;
    fault = exerciseMesh(again.release(), 2.5f, second);
    if (!fault.empty()) return "second load from memory: " + fault;
    return "";
}

}  // namespace inputcheck
