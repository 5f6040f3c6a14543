// Checks Mesh::load on small mesh texts written to temporary files: the text
// conventions, the keyword and token rules, and what a broken file leaves
// behind (always counts that cover only what was read).
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <thread>

#include "mesh_reader.h"
#include "mesh_fixture.h"
#include "special_files.h"
#include "temp_dir.h"

namespace {

using meshtest::lines;
using meshtest::Loaded;
using meshtest::loadText;

// Four vertices (the last one used by no face), three texture coordinates, one face.
const std::string kName = "NAME piece";
const std::string kVertexLines =
    "VERTEX 0 0 0 0 0 2\nVERTEX 4 0 0 0 0 0\nVERTEX 0 2 -6 3 4 0\nVERTEX 10 -2 1 0 0 1\n";
const std::string kVertices = "VERTICES 4\nvertex section\n" + kVertexLines;
const std::string kTexCoords = "UVCOORDS 3\nuv section\nUV 0 0\nUV 1 0\nUV 0.5 1\n";
const std::string kFaceHead = "FACES 1\nface section\n";
const std::string kFace = "FACE 1 2 3 1 2 3\n";
const std::string kValid = lines({kName}) + kVertices + kTexCoords + kFaceHead + kFace;

float bitsToFloat(uint32_t bits) {
    float f;
    std::memcpy(&f, &bits, sizeof f);
    return f;
}

void expectVertex(const MeshVertex& v, float x, float y, float z, float nx, float ny, float nz) {
    EXPECT_EQ(v.x, x);
    EXPECT_EQ(v.y, y);
    EXPECT_EQ(v.z, z);
    EXPECT_EQ(v.nx, nx);
    EXPECT_EQ(v.ny, ny);
    EXPECT_EQ(v.nz, nz);
}

TEST(MeshReader, ReadsEverySection) {
    Loaded l;
    loadText(l, kValid);
    const Mesh& m = l.mesh;
    ASSERT_EQ(l.result, 0);
    EXPECT_STREQ(m.name, "piece");
    ASSERT_EQ(m.vertexCount, 4);
    expectVertex(m.vertices[0], 0, 0, 0, 0, 0, 1);     // (0, 0, 2) normalised
    expectVertex(m.vertices[1], 4, 0, 0, 0, 0, 0);     // a zero normal stays zero
    expectVertex(m.vertices[2], 0, 2, -6, 0.6f, 0.8f, 0);  // (3, 4, 0) over length 5
    // Bounds take in every vertex, the unused fourth one too: x 0..10, y -2..2, z -6..1.
    const float boundsMin[3] = {0, -2, -6}, boundsMax[3] = {10, 2, 1}, centre[3] = {5, 0, -2.5f};
    for (int axis = 0; axis < 3; ++axis) {
        EXPECT_EQ(m.boundsMin[axis], boundsMin[axis]) << axis;
        EXPECT_EQ(m.boundsMax[axis], boundsMax[axis]) << axis;
        EXPECT_EQ(m.centre[axis], centre[axis]) << axis;
    }
    ASSERT_EQ(m.texCoordCount, 3);
    EXPECT_EQ(m.texCoords[2].u, 0.5f);
    EXPECT_EQ(m.texCoords[2].v, 1.0f);
    ASSERT_EQ(m.faceCount, 1);
    for (int corner = 0; corner < 3; ++corner) {  // FACE 1 2 3 1 2 3: corner k uses element k of both arrays
        EXPECT_EQ(m.faces[0].vertexRef[corner], &m.vertices[corner]) << corner;
        EXPECT_EQ(m.faces[0].texCoordRef[corner], &m.texCoords[corner]) << corner;
    }
}

TEST(MeshReader, CrLfReadsLikeLf) {
    std::string crlf;
    for (char c : kValid) crlf += c == '\n' ? std::string("\r\n") : std::string(1, c);
    Loaded a, b;
    loadText(a, kValid);
    loadText(b, crlf);
    ASSERT_EQ(b.result, 0);
    EXPECT_STREQ(a.mesh.name, b.mesh.name);
    ASSERT_EQ(a.mesh.vertexCount, b.mesh.vertexCount);
    EXPECT_EQ(std::memcmp(a.mesh.vertices, b.mesh.vertices, sizeof(MeshVertex) * 4), 0);
    EXPECT_EQ(std::memcmp(a.mesh.texCoords, b.mesh.texCoords, sizeof(TexCoord) * 3), 0);
    EXPECT_EQ(std::memcmp(a.mesh.centre, b.mesh.centre, sizeof a.mesh.centre), 0);
    EXPECT_EQ(b.mesh.faces[0].vertexRef[2], &b.mesh.vertices[2]);
}

// One row per convention or broken input: the text, what load returns, the
// counts it leaves, and any further check.
struct ReaderCase {
    const char* what;
    std::string text;
    int32_t result;
    int32_t vertexCount, texCoordCount, faceCount;
    std::function<void(const Mesh&)> check;
};

const std::string kEmptyRest = "UVCOORDS 0\n-\nFACES 0\n-\n";
const std::string kOneVertexHead = "NAME n\nVERTICES 1\n-\n";

// Loads a case's text and checks its result and the three counts.
void loadAndCompareCounts(Loaded& l, const ReaderCase& c) {
    loadText(l, c.text);
    EXPECT_EQ(l.result, c.result);
    EXPECT_EQ(l.mesh.vertexCount, c.vertexCount);
    EXPECT_EQ(l.mesh.texCoordCount, c.texCoordCount);
    EXPECT_EQ(l.mesh.faceCount, c.faceCount);
}

TEST(MeshReader, Conventions) {
    const float half = bitsToFloat(0x7EFFFFFF);
    const ReaderCase cases[] = {
        {"anything may follow the last face line", kValid + "FACE 9 9 9 9 9 9\n\x01 garbage", 0, 4, 3, 1, {}},
        {"no line feed after the last line", kValid.substr(0, kValid.size() - 1), 0, 4, 3, 1, {}},
        {"text in front of a keyword is ignored",
         kOneVertexHead + "12 xVERTEX 1 2 3 0 0 1\n" + kEmptyRest, 0, 1, 0, 0,
         [](const Mesh& m) { expectVertex(m.vertices[0], 1, 2, 3, 0, 0, 1); }},
        {"keywords are case-sensitive", kOneVertexHead + "vertex 1 2 3 0 0 1\n" + kEmptyRest, -1, 0, 0, 0, {}},
        {"count 0: bounds at +-half the largest float, centre 0", "NAME n\nVERTICES 0\n-\n" + kEmptyRest, 0, 0, 0, 0,
         [half](const Mesh& m) {
             for (int axis = 0; axis < 3; ++axis) {
                 EXPECT_EQ(m.boundsMin[axis], half);
                 EXPECT_EQ(m.boundsMax[axis], -half);
                 EXPECT_EQ(m.centre[axis], 0.0f);
             }
         }},
        {"a count that is not a number reads 0", "NAME n\nVERTICES many\n-\n" + kEmptyRest, 0, 0, 0, 0, {}},
        {"a negative count is an empty section", "NAME n\nVERTICES -5\n-\n" + kEmptyRest, 0, -5, 0, 0, {}},
        {"a 200-character name keeps its first 128", "NAME " + std::string(200, 'q') + "\nVERTICES 0\n-\n" + kEmptyRest,
         0, 0, 0, 0, [](const Mesh& m) { EXPECT_EQ(std::string(m.name), std::string(128, 'q')); }},
        {"the name is the first token after the first space", "NAME\tskipped  kept more\nVERTICES 0\n-\n" + kEmptyRest,
         0, 0, 0, 0, [](const Mesh& m) { EXPECT_STREQ(m.name, "kept"); }},
        {"a CR inside a line is part of the name", "NAME a\rb\r\nVERTICES 0\n-\n" + kEmptyRest, 0, 0, 0, 0,
         [](const Mesh& m) { EXPECT_STREQ(m.name, "a\rb"); }},
        {"a tab after FACE reads like a space", lines({kName}) + kVertices + kTexCoords + kFaceHead + "FACE\t3 2 1 1 1 1\n",
         0, 4, 3, 1, [](const Mesh& m) { EXPECT_EQ(m.faces[0].vertexRef[0], &m.vertices[2]); }},
        {"any one character after FACE is skipped", lines({kName}) + kVertices + kTexCoords + kFaceHead + "FACE93 2 1 1 1 1\n",
         0, 4, 3, 1, [](const Mesh& m) { EXPECT_EQ(m.faces[0].vertexRef[0], &m.vertices[2]); }},
        {"elsewhere a tab is not the space: values start after the next space, missing ones read 0",
         kOneVertexHead + "VERTEX\t1 2 3 0 0 1\n" + kEmptyRest, 0, 1, 0, 0,
         [](const Mesh& m) { expectVertex(m.vertices[0], 2, 3, 0, 0, 1, 0); }},
        {"missing values read 0", kOneVertexHead + "VERTEX 7\n" + kEmptyRest, 0, 1, 0, 0,
         [](const Mesh& m) { expectVertex(m.vertices[0], 7, 0, 0, 0, 0, 0); }},
        {"a keyword with no space after it reads all its values as 0",
         "NAME\nVERTICES\n-\n" + kEmptyRest, 0, 0, 0, 0, [](const Mesh& m) { EXPECT_STREQ(m.name, ""); }},
        {"one vertex line too many fails at the texture-coordinate count",
         lines({kName}) + kVertices + "VERTEX 1 1 1 0 0 1\n" + kTexCoords + kFaceHead + kFace, -1, 4, 0, 0,
         [](const Mesh& m) { EXPECT_EQ(m.centre[0], 5.0f); }},  // the vertex section itself was complete
        {"one vertex line too few fails at that line", lines({kName}) + "VERTICES 5\n-\n" + kVertexLines + kTexCoords,
         -1, 4, 0, 0, [](const Mesh& m) { EXPECT_EQ(m.centre[0], 0.0f); }},  // centre not set from a partial section
        {"a line of 228 characters is one line", kOneVertexHead + "VERTEX 1 2 3 0 0 1" + std::string(210, ' ') + "\n" + kEmptyRest,
         0, 1, 0, 0, {}},
        {"a line of 229 characters splits; its line feed stands where UVCOORDS belongs",
         kOneVertexHead + "VERTEX 1 2 3 0 0 1" + std::string(211, ' ') + "\n" + kEmptyRest, -1, 1, 0, 0, {}},
        {"the rest of a long ignored line is read as the next line",
         "NAME n\nVERTICES 1\n" + std::string(229, '-') + "VERTEX 5 6 7 0 0 1\n" + kEmptyRest, 0, 1, 0, 0,
         [](const Mesh& m) { expectVertex(m.vertices[0], 5, 6, 7, 0, 0, 1); }},
        {"0x1A ends the text before the face", lines({kName}) + kVertices + kTexCoords + kFaceHead + "\x1A" + kFace, -1, 4, 3, 0, {}},
        {"0x1A after the last face", kValid + "\x1AVERTEX", 0, 4, 3, 1, {}},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l;
        loadAndCompareCounts(l, c);
        if (c.check) c.check(l.mesh);
    }
}

// Broken files: load returns -1 at the offending line and leaves only what
// it read, so extrude, draw and the destructor stay inside the arrays.
TEST(MeshReader, BrokenFiles) {
    const std::string faces2 = "FACES 2\n-\n";
    const std::string head = lines({kName}) + kVertices + kTexCoords;
    const ReaderCase cases[] = {
        {"an empty file", "", -1, 0, 0, 0, [](const Mesh& m) { EXPECT_STREQ(m.name, ""); }},
        {"the file ends after the vertex count", "NAME n\nVERTICES 3\n", -1, 0, 0, 0,
         [](const Mesh& m) { EXPECT_STREQ(m.name, "n"); }},
        {"the file ends inside the vertex section (the vertices read keep unit normals)",
         "NAME n\nVERTICES 3\n-\nVERTEX 1 2 3 0 0 4\nVERTEX 1 2 3 0 -2 0", -1, 2, 0, 0,
         [](const Mesh& m) {
             EXPECT_EQ(m.centre[1], 0.0f);
             EXPECT_EQ(m.vertices[0].nz, 1.0f);
             EXPECT_EQ(m.vertices[1].ny, -1.0f);
         }},
        {"the file ends before the face section", head, -1, 4, 3, 0, {}},
        {"the file ends where the line after the face count belongs", head + "FACES 0\n", -1, 4, 3, 0, {}},
        {"the file ends on the face count line", head + "FACES 0", -1, 4, 3, 0, {}},
        {"the file ends where the line after the vertex count belongs", "NAME n\nVERTICES 0\n", -1, 0, 0, 0, {}},
        {"an empty last line after the face count is still a line", head + "FACES 0\n\n", 0, 4, 3, 0, {}},
        {"a vertex number of 0", head + faces2 + kFace + "FACE 0 1 2 1 2 3\n", -1, 4, 3, 1, {}},
        {"a vertex number above the count", head + faces2 + kFace + "FACE 1 2 5 1 2 3\n", -1, 4, 3, 1, {}},
        {"a negative texture-coordinate number", head + faces2 + "FACE 1 2 3 1 -2 3\n", -1, 4, 3, 0, {}},
        {"a texture-coordinate number above the count", head + faces2 + "FACE 1 2 3 1 2 4\n", -1, 4, 3, 0, {}},
        {"a face number that would wrap to a valid one", head + faces2 + "FACE 4294967297 2 3 1 2 3\n", -1, 4, 3, 0, {}},
        {"FACE at the end of its line", head + faces2 + "FACE", -1, 4, 3, 0, {}},
        {"faces without any vertices", "NAME n\nVERTICES 0\n-\nUVCOORDS 0\n-\nFACES 1\n-\n" + kFace, -1, 0, 0, 0, {}},
        {"a huge vertex count on a short file", "NAME n\nVERTICES 2147483647\n-\n" + kVertexLines, -1, 4, 0, 0, {}},
        {"a huge face count", head + "FACES 2000000000\n-\n" + kFace + kFace, -1, 4, 3, 2, {}},
        {"a huge texture-coordinate count with no lines", "NAME n\nVERTICES 0\n-\nUVCOORDS 99999999999\n", -1, 0, 0, 0, {}},
    };
    for (const ReaderCase& c : cases) {
        SCOPED_TRACE(c.what);
        Loaded l;
        loadAndCompareCounts(l, c);
        for (int32_t i = 0; i < l.mesh.faceCount; ++i) {
            for (int corner = 0; corner < 3; ++corner) {
                EXPECT_GE(l.mesh.faces[i].vertexRef[corner] - l.mesh.vertices, 0);
                EXPECT_LT(l.mesh.faces[i].vertexRef[corner] - l.mesh.vertices, l.mesh.vertexCount);
            }
        }
        l.mesh.extrude(0.5f);  // touches exactly vertexCount vertices (ASan checks the rest)
        if (c.check) c.check(l.mesh);
    }
}

TEST(MeshReader, FileThatCannotBeReadLeavesMeshUnchanged) {
    Loaded l;
    loadText(l, kValid);
    EXPECT_EQ(l.mesh.load("/nonexistent/velunda/testobj.msh"), -1);
    EXPECT_EQ(l.mesh.load(P_tmpdir), -1);  // a folder is not read
    EXPECT_EQ(l.mesh.vertexCount, 4);
    EXPECT_EQ(l.mesh.faceCount, 1);
    EXPECT_STREQ(l.mesh.name, "piece");
}

// Loading again replaces each section; a second load that breaks inside the
// vertex section must not leave faces pointing into the released vertices.
TEST(MeshReader, SecondLoadReplacesSections) {
    Loaded l;
    loadText(l, kValid);
    loadText(l, "NAME other\nVERTICES 2\n-\nVERTEX 1 1 1 0 0 1\n");
    EXPECT_EQ(l.result, -1);
    EXPECT_STREQ(l.mesh.name, "other");
    EXPECT_EQ(l.mesh.vertexCount, 1);
    EXPECT_EQ(l.mesh.faceCount, 0);
    loadText(l, kValid);
    EXPECT_EQ(l.result, 0);
    EXPECT_EQ(l.mesh.faces[0].vertexRef[1], &l.mesh.vertices[1]);
}

// A FIFO (without a writer, or with one that holds a whole mesh text) and
// devices are refused at once, before anything waits on them or reads
// without end (/dev/zero), and the mesh keeps what it held.
TEST(MeshReader, RefusesFilesThatAreNotRegularWithoutWaiting) {
    testsupport::TempDir folder;
    const testsupport::SpecialFiles special(folder.path, ".msh",
                                            std::vector<unsigned char>(kValid.begin(), kValid.end()));
    for (const testsupport::SpecialFile& c : special.files) {
        Loaded l;
        loadText(l, kValid);
        MeshReport report{};
        const bool inTime =
            testsupport::endsWithinFiveSeconds(c.path, [&] { readMeshFile(l.mesh, c.path.c_str(), &report); });
        EXPECT_TRUE(inTime) << c.what;
        EXPECT_EQ(report.stop, MeshStop::notRegularFile) << c.what;
        EXPECT_EQ(report.fileType, c.type) << c.what;
        EXPECT_EQ(l.mesh.vertexCount, 4) << c.what;
        EXPECT_EQ(l.mesh.faceCount, 1) << c.what;
    }
}

// A file cut short while it is read (`cp small.msh testobj.msh` truncates in
// place) reads as the shorter file, never as a bus error: each round loads a
// large file while another thread cuts it to a few lines at some moment of
// the load. Whatever the moment, the mesh holds only what it read, every
// face inside the arrays.
TEST(MeshReader, FileCutShortWhileReadReadsAsTheShorterFile) {
    constexpr int kVertices = 100000;
    std::string text = "NAME big\nVERTICES " + std::to_string(kVertices) + "\n-\n";
    for (int i = 0; i < kVertices; ++i) text += "VERTEX " + std::to_string(i) + ".25 1.5 -2.75 0 0 1\n";
    text += "UVCOORDS 1\n-\nUV 0 0\nFACES " + std::to_string(kVertices - 2) + "\n-\n";
    for (int i = 1; i + 2 <= kVertices; ++i)
        text += "FACE " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + " 1 1 1\n";
    meshtest::TempFile file(text);
    const auto started = std::chrono::steady_clock::now();
    {
        Mesh whole(file.path.c_str());
        ASSERT_EQ(whole.faceCount, kVertices - 2);
    }
    const auto loadTime = std::chrono::steady_clock::now() - started;
    constexpr int kRounds = 24;
    int cutShort = 0;
    for (int round = 0; round < kRounds; ++round) {
        {
            meshtest::TempFile again(text);  // the same text again, at the same path
            ASSERT_EQ(std::rename(again.path.c_str(), file.path.c_str()), 0);
            again.path = file.path + ".gone";
        }
        // The cuts fall in the first half of a load, so that on a busy
        // machine, where the cutting thread may start late, most rounds
        // still cut the file while it is being read.
        const auto delay = loadTime * round / (2 * kRounds);
        std::thread cutter([&] {
            std::this_thread::sleep_for(delay);
            if (truncate(file.path.c_str(), 40) != 0) ADD_FAILURE() << "truncate: " << std::strerror(errno);
        });
        Mesh mesh(nullptr);
        const int32_t result = mesh.load(file.path.c_str());
        cutter.join();
        cutShort += result != 0;
        ASSERT_LE(mesh.faceCount, kVertices - 2) << "round " << round;
        for (int32_t f = 0; f < mesh.faceCount; ++f) {
            for (int k = 0; k < 3; ++k) {
                ASSERT_GE(mesh.faces[f].vertexRef[k], mesh.vertices);
                ASSERT_LT(mesh.faces[f].vertexRef[k], mesh.vertices + mesh.vertexCount);
            }
        }
        mesh.extrude(1.0f);  // touches exactly vertexCount vertices (ASan checks the rest)
    }
    EXPECT_GE(cutShort, kRounds / 4) << "the cut came after most loads: the test shows little";
}

TEST(MeshReader, ConstructorLoadsAndMemoryMatchesFile) {
    meshtest::TempFile file(kValid);
    Mesh fromFile(file.path.c_str());
    EXPECT_EQ(fromFile.faceCount, 1);
    EXPECT_EQ(fromFile.displayList, -1);
    Mesh fromMemory("");
    EXPECT_EQ(fromMemory.loadFromMemory(kValid.data(), kValid.size()), 0);
    EXPECT_EQ(std::memcmp(fromFile.vertices, fromMemory.vertices, sizeof(MeshVertex) * 4), 0);
}

// An empty text in memory, also one given as a null pointer, reads as an
// empty file does: -1, with the mesh as it was constructed.
TEST(MeshReader, EmptyTextInMemoryReadsAsAnEmptyFile) {
    Loaded emptyFile;
    loadText(emptyFile, "");
    const char* texts[] = {nullptr, ""};
    for (const char* text : texts) {
        SCOPED_TRACE(text == nullptr ? "null" : "empty string");
        Mesh mesh("");
        EXPECT_EQ(mesh.loadFromMemory(text, 0), emptyFile.result);
        EXPECT_EQ(mesh.vertexCount, 0);
        EXPECT_EQ(mesh.faceCount, 0);
        EXPECT_STREQ(mesh.name, emptyFile.mesh.name);
    }
}

}  // namespace

namespace {

// A process whose /proc/PID/cmdline holds text (then a NUL, "600" and a
// NUL): a file the kernel makes up as it is read, which claims no size and
// cannot be mapped, so the reader reads it block by block.
struct CmdlineFile {
    pid_t pid = -1;
    std::string path, bytes;
    explicit CmdlineFile(const std::string& text) : bytes(text + '\0' + "600" + '\0') {
        pid = fork();
        if (pid == 0) {
            char* const argv[] = {const_cast<char*>(text.c_str()), const_cast<char*>("600"), nullptr};
            execv("/bin/sleep", argv);
            _exit(127);
        }
        path = "/proc/" + std::to_string(pid) + "/cmdline";
        // Until the exec, the file holds the test's own command line.
        for (int i = 0; i < 5000 && readAllOf(path) != bytes; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ~CmdlineFile() {
        if (pid > 0) {
            kill(pid, SIGKILL);
            waitpid(pid, nullptr, 0);
        }
    }
    static std::string readAllOf(const std::string& file) {
        std::FILE* in = std::fopen(file.c_str(), "rb");
        if (in == nullptr) return {};
        std::string got;
        char block[65536];
        for (size_t n; (n = std::fread(block, 1, sizeof block, in)) > 0;) got.append(block, n);
        std::fclose(in);
        return got;
    }
};

}  // namespace

// A file that cannot be mapped is read in blocks as the parse goes, the
// data growing (and moving) under the reader: whatever the text, the load
// and its report are those of the same bytes in memory. Each text is about
// 100 KiB, so that its reading and its report's run over several blocks.
TEST(MeshReader, AFileThatCannotBeMappedReadsAsTheSameBytesInMemory) {
    constexpr int kVertices = 2000;
    std::string vertices;
    for (int i = 0; i < kVertices; ++i) vertices += "VERTEX " + std::to_string(i) + ".25 1.5 -2.75 0 0 1\n";
    std::string faces;
    for (int i = 1; i + 2 <= kVertices; ++i)
        faces += "FACE " + std::to_string(i) + " " + std::to_string(i + 1) + " " + std::to_string(i + 2) + " 1 1 1\n";
    const std::string head = "NAME big\nVERTICES " + std::to_string(kVertices) + "\n-\n";
    const std::string uvs = "UVCOORDS 1\n-\nUV 0 0\nFACES " + std::to_string(kVertices - 2) + "\n-\n";
    std::string lateBadVertex = vertices;
    lateBadVertex.replace(lateBadVertex.rfind("VERTEX"), 6, "VERTIX");
    std::string outOfRange = faces;
    outOfRange.replace(outOfRange.find("FACE 1000 "), 10, "FACE 9000 ");
    const struct {
        const char* what;
        std::string text;
    } cases[] = {
        {"a whole mesh", head + vertices + uvs + faces},
        {"a vertex line without its keyword near the end", head + lateBadVertex + uvs + faces},
        {"a face outside the vertices halfway through", head + vertices + uvs + outOfRange},
        {"a 0x1A byte after the faces", head + vertices + uvs + faces + "\n\x1A" + "rest"},
        {"blank lines, then text after the faces", head + vertices + uvs + faces + "\n\n   \nmore\n"},
        {"a line of 300 characters (two pieces) in the vertices", head + vertices.substr(0, 50000) + std::string(300, 'x') + "\n" + vertices},
        {"wrong at line 1", "NAMX wrong\n" + vertices + faces},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ASSERT_LT(c.text.size(), size_t(128) << 10) << "too long for one argument";
        CmdlineFile file(c.text);
        ASSERT_EQ(CmdlineFile::readAllOf(file.path), file.bytes);
        Mesh fromFile(nullptr), fromMemory(nullptr);
        MeshReport fileReport, memoryReport;
        const int32_t result = readMeshFile(fromFile, file.path.c_str(), &fileReport);
        EXPECT_EQ(result, readMeshText(fromMemory, file.bytes.data(), file.bytes.size(), &memoryReport));
        EXPECT_EQ(fromFile.vertexCount, fromMemory.vertexCount);
        EXPECT_EQ(fromFile.texCoordCount, fromMemory.texCoordCount);
        EXPECT_EQ(fromFile.faceCount, fromMemory.faceCount);
        if (fromFile.vertexCount == fromMemory.vertexCount && fromFile.vertexCount > 0) {
            EXPECT_EQ(std::memcmp(fromFile.vertices, fromMemory.vertices, sizeof(MeshVertex) * fromFile.vertexCount), 0);
        }
        EXPECT_EQ(fileReport.stop, memoryReport.stop);
        EXPECT_EQ(fileReport.line, memoryReport.line);
        EXPECT_STREQ(fileReport.lineText, memoryReport.lineText);
        EXPECT_EQ(fileReport.pastEnd, memoryReport.pastEnd);
        EXPECT_EQ(fileReport.cutShort, memoryReport.cutShort);
        EXPECT_EQ(fileReport.longLines, memoryReport.longLines);
        EXPECT_EQ(fileReport.nulLines, memoryReport.nulLines);
        EXPECT_EQ(fileReport.endByteOffset, memoryReport.endByteOffset);
        EXPECT_EQ(fileReport.endByteLine, memoryReport.endByteLine);
        EXPECT_EQ(fileReport.trailingLine, memoryReport.trailingLine);
        EXPECT_EQ(fileReport.faceLinesSeen, memoryReport.faceLinesSeen);
        EXPECT_EQ(fileReport.maxVertexNumber, memoryReport.maxVertexNumber);
    }
}
