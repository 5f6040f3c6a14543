// velunda-tool check run as a user runs it: the built program in a folder of
// the viewer's files with one of them broken or odd, its line for that file
// and its exit status; then its JSON report parsed back.
#include "small_mesh.h"
#include "temp_dir.h"
#include "texture_bmp_fixture.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <nlohmann/json.hpp>

#include <sys/wait.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace fs = std::filesystem;
using bmpfixture::bmpFile;
using bmpfixture::putU32;

namespace {

// A square of 100 units across (bounding sphere radius about 70.7, the size
// the viewer's start view is made for), lying in z = 0 and facing the eye.
const std::string kSquare = std::string("NAME square\n"
                                         "VERTICES 4\n"
                                         "x y z nx ny nz\n"
                                         "VERTEX -50 -50 0 0 0 1\n"
                                         "VERTEX 50 -50 0 0 0 1\n"
                                         "VERTEX 50 50 0 0 0 1\n"
                                         "VERTEX -50 50 0 0 0 1\n") +
                             testsupport::kQuadUvsAndFaces;

// The iterator range copies each byte of the string, zero bytes included, so the mesh cases can
// put NUL, 0x1A or non-UTF-8 bytes into a file and have them arrive unchanged. Going through a C
// string would cut the text at the first NUL.
void writeText(const fs::path& path, const std::string& text) {
    testsupport::writeFile(path, std::vector<unsigned char>(text.begin(), text.end()));
}

// A folder the viewer shows as meant: the square and seven valid maps.
void writeGoodFolder(const fs::path& dir) {
    // Creates the test folder as well as maps/ if either is absent, and must come first, since the
    // seven bitmaps are written into maps/ below.
    fs::create_directories(dir / "maps");
    writeText(dir / "testobj.msh", kSquare);
    for (int layer = 1; layer <= 6; ++layer) {
        testsupport::writeFile(dir / "maps" / ("fur0" + std::to_string(layer) + ".bmp"),
                              bmpfixture::layerMap(static_cast<unsigned>(layer)));
    }
    // The number passed to colourMap differs from the 1 to 6 given to the layer maps above. The
    // size is 512 x 512 at 24 bits, where the layer maps have 8 bits per pixel; the bitmap cases
    // swap the two kinds to get a file that loads but does not fit.
    testsupport::writeFile(dir / "maps/torus.bmp", bmpfixture::colourMap(9));
}

// The outcome of one run. A status of -1 means that the tool gave no exit status: the pipe could
// not be opened, or the process did not exit normally. No test expects -1, so both show up as
// failures.
struct ToolRun {
    int status;
    std::string out;
};

// Runs velunda-tool with the arguments (already quoted) and collects its
// standard output and exit status.
ToolRun runTool(const std::string& arguments) {
    // popen hands this string to the shell, so arguments may carry redirections such as 2>&1. The
    // quotes keep a tool path with spaces in one piece. VELUNDA_TOOL has to be a string literal
    // macro that the build supplies.
    const std::string command = std::string("'") + VELUNDA_TOOL + "' " + arguments;
    ToolRun run = {-1, ""};
    FILE* pipe = popen(command.c_str(), "r");
    // Leaves the status at -1 and the output empty, so the caller's expectation on the status
    // fails without a null stream being read.
    if (pipe == nullptr) return run;
    char buffer[4096];
    // Reading goes on until the end of the stream before pclose is called. Closing earlier could
    // end the tool with a broken pipe in the middle of its report and change the status under
    // test. The byte count from fread is passed to append, so output holding a NUL is kept whole.
    size_t got;
    while ((got = fread(buffer, 1, sizeof buffer, pipe)) > 0) run.out.append(buffer, got);
    // pclose waits for the process and gives back a wait status, not the exit code. The exit code
    // has to be taken out with WEXITSTATUS, which means something only when WIFEXITED holds; a
    // process ended by a signal is reported as -1.
    const int status = pclose(pipe);
    run.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return run;
}

// Single quotes stop the shell from expanding anything in the path. The path must not hold a
// single quote itself, since that would end the quoting early.
std::string shellQuoted(const std::string& path) { return "'" + path + "'"; }

// The lines of out that start with prefix.
std::vector<std::string> linesStartingWith(const std::string& out, const std::string& prefix) {
    std::vector<std::string> lines;
    size_t start = 0;
    while (start < out.size()) {
        size_t end = out.find('\n', start);
        // A last line without a newline still counts: end becomes the size of the text, start then
        // moves one past it and the loop stops.
        if (end == std::string::npos) end = out.size();
        std::string line = out.substr(start, end - start);
        // A line shorter than the prefix compares unequal and is left out, so no length check is
        // needed first.
        if (line.compare(0, prefix.size(), prefix) == 0) lines.push_back(line);
        start = end + 1;
    }
    return lines;
}

// One broken or odd folder: what is done to a good one, the file whose
// line is looked at, the line check must print for it, and the exit status.
struct Case {
    // Only used in failure messages, to tell which row of a table went wrong.
    const char* name;
    // Runs on a folder that writeGoodFolder has just filled, so it can remove or overwrite files
    // without checking that they are there.
    std::function<void(const fs::path&)> damage;
    // Path as the tool prints it, relative to the checked folder. An empty string marks the case
    // where none of the files exist; runCases then compares the whole output and leaves the line
    // member unread.
    const char* file;
    // The full line without its newline. It may hold {DIR}, which is filled in at run time because
    // each case gets a temporary folder of its own.
    std::string line;
    int status;
};

// Overwrites four bytes of a valid layer map, starting at byte at, and leaves its length alone.
// The table uses offset 10 for the position of the pixel data and offset 18 for the width, so one
// header field is wrong while everything else stays valid.
std::vector<unsigned char> layerMapWith(std::size_t at, std::uint32_t value) {
    std::vector<unsigned char> b = bmpfixture::layerMap(2);
    putU32(b, at, value);
    return b;
}

// Takes the bytes by value, so the caller's vector stays as it was. The length should not exceed
// the size: resize would then pad with zeros instead of cutting.
std::vector<unsigned char> cut(std::vector<unsigned char> bytes, std::size_t length) {
    bytes.resize(length);
    return bytes;
}

// Ending shared by the fur02.bmp errors. The top-down case does not use it, as that map is
// expected to be accepted with status 0.
const char* const kShell2Lost = "; the viewer shows \"Could not load bmp file.\" and shell 2 shows no fur";

std::vector<Case> bitmapCases() {
    const fs::path fur02 = "maps/fur02.bmp";
    // Builds a damage step that replaces fur02.bmp with the given bytes. Both lambdas capture by
    // copy because the steps run in runCases, after this function has returned and its locals are
    // gone; a captured reference would dangle.
    auto put = [fur02](std::vector<unsigned char> bytes) {
        return [fur02, bytes](const fs::path& dir) { testsupport::writeFile(dir / fur02, bytes); };
    };
    const std::string at = "maps/fur02.bmp: error: ";
    // The sizes follow from the valid layer map: 14 bytes of file header plus 1064 (a 40-byte info
    // header and 256 palette entries of 4 bytes) put the pixels at byte 1078, and 512 * 512 =
    // 262144 pixel bytes follow, 263222 in all. Cutting at 500 ends the file before the pixels;
    // cutting at 263221 leaves 262143 of them. In the overflow case, 2147483647 x 512 pixels
    // cannot fit a signed 32-bit length.
    return {
        {"missing file", [fur02](const fs::path& dir) { fs::remove(dir / fur02); }, "maps/fur02.bmp",
         at + "missing: there is no such file" + kShell2Lost, 1},
        {"a folder in its place", [fur02](const fs::path& dir) { fs::remove(dir / fur02); fs::create_directory(dir / fur02); },
         "maps/fur02.bmp", at + "cannot be read: it is a folder, not a file" + kShell2Lost, 1},
        {"a FIFO in its place",
         [fur02](const fs::path& dir) { fs::remove(dir / fur02); mkfifo((dir / fur02).c_str(), 0600); },
         "maps/fur02.bmp",
         at + "cannot be read: it is a FIFO (named pipe), not a regular file (the viewer reads none, so as never "
              "to wait on one)" + kShell2Lost, 1},
        {"a link to /dev/zero in its place",
         [fur02](const fs::path& dir) { fs::remove(dir / fur02); fs::create_symlink("/dev/zero", dir / fur02); },
         "maps/fur02.bmp",
         at + "cannot be read: it is a character device, not a regular file (the viewer reads none, so as never "
              "to wait on one)" + kShell2Lost, 1},
        {"13 bytes", put(cut(bmpfixture::layerMap(2), 13)), "maps/fur02.bmp",
         at + "only 13 bytes long: shorter than the 14-byte BMP file header" + kShell2Lost, 1},
        {"a GIF file", put({'G', 'I', 'F', '8', '9', 'a', 1, 0, 1, 0, 0, 0, 0, 0, 0, 0}), "maps/fur02.bmp",
         at + "not a BMP file: it starts with \"GI\", not \"BM\"" + kShell2Lost, 1},
        {"pixel offset 10", put(layerMapWith(10, 10)), "maps/fur02.bmp",
         at + "its pixel data starts at byte 10, inside the header: the reader needs it at byte 38 or later "
              "(the 14-byte file header and the 24 info-header bytes it reads come first)" + kShell2Lost, 1},
        {"ends inside the colour table", put(cut(bmpfixture::layerMap(2), 500)), "maps/fur02.bmp",
         at + "the file ends at byte 500, before its pixel data, which the header places at byte 1078" +
             kShell2Lost, 1},
        {"one byte short", put(cut(bmpfixture::layerMap(2), 14 + 1064 + 512 * 512 - 1)), "maps/fur02.bmp",
         at + "the file ends inside its pixel data: the header (512 x 512, 8 bits per pixel) says 262144 bytes "
              "from byte 1078, the file holds 262143" + kShell2Lost, 1},
        {"a width no pixel length can hold", put(layerMapWith(18, 0x7FFFFFFF)), "maps/fur02.bmp",
         at + "its header (2147483647 x 512, 8 bits per pixel) gives a pixel data length the reader cannot "
              "take: negative or above 2147483647 bytes" + kShell2Lost, 1},
        {"256 x 256", put(bmpFile(256, 256, 8, 0, 1064, 256 * 256)), "maps/fur02.bmp",
         at + "loads, but is 256 x 256, 8 bits per pixel: the viewer needs 512 x 512 at 8 bits per pixel" +
             kShell2Lost, 1},
        {"24 bits as a layer map", put(bmpfixture::colourMap(2)), "maps/fur02.bmp",
         at + "loads, but is 512 x 512, 24 bits per pixel: the viewer needs 512 x 512 at 8 bits per pixel" +
             kShell2Lost, 1},
        {"image size smaller than the pixels", put(bmpFile(512, 512, 8, 1000, 1064, 512 * 512)), "maps/fur02.bmp",
         at + "loads, but its pixel data is 1000 bytes (its image-size field says so): 512 x 512 at 8 bits per "
              "pixel takes 262144" + kShell2Lost, 1},
        {"top-down rows", put(bmpFile(512, -512, 8, 0, 1064, 512 * 512)), "maps/fur02.bmp",
         "maps/fur02.bmp: 512 x -512, 8 bits per pixel, rows top-down: the layer map of shell 2", 0},
        {"layer 6 broken", [](const fs::path& dir) { fs::remove(dir / "maps/fur06.bmp"); }, "maps/fur06.bmp",
         "maps/fur06.bmp: error: missing: there is no such file; the viewer shows \"Could not load bmp file.\" "
         "and the picture does not change (no shell uses this layer)", 1},
        {"colour map missing", [](const fs::path& dir) { fs::remove(dir / "maps/torus.bmp"); }, "maps/torus.bmp",
         "maps/torus.bmp: error: missing: there is no such file; the viewer shows \"Could not load bmp file.\" "
         "once for every layer (six times) and no shell shows fur", 1},
        {"colour map at 8 bits", [](const fs::path& dir) {
             // An 8-bit layer map under the colour map's name: a well-formed bitmap of the right
             // size whose bit depth alone is wrong. The expected line therefore says that it loads
             // before it says what is needed.
             testsupport::writeFile(dir / "maps/torus.bmp", bmpfixture::layerMap(3)); }, "maps/torus.bmp",
         "maps/torus.bmp: error: loads, but is 512 x 512, 8 bits per pixel: the viewer needs 512 x 512 at 24 "
         "bits per pixel; the viewer shows \"Could not load bmp file.\" once for every layer (six times) and no "
         "shell shows fur", 1},
    };
}

// The square with one change: every occurrence of from replaced by to.
std::string squareWith(const std::string& from, const std::string& to) {
    std::string text = kSquare;
    // The search resumes after the inserted text. Starting again at the same place would never end
    // where the new text contains the old, as when "VERTICES 4" becomes "VERTICES 400000". For the
    // same reason from must not be empty. If from does not occur, the square comes back unchanged.
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
        text.replace(at, from.size(), to);
    }
    return text;
}

// Replaces the good mesh and leaves the maps valid, so a non-zero status can only come from the
// mesh. The text is captured by copy, since callers pass temporaries that are gone when the step
// runs.
std::function<void(const fs::path&)> meshText(const std::string& text) {
    return [text](const fs::path& dir) { writeText(dir / "testobj.msh", text); };
}

// Ending for the mesh errors that stop the reading before any face is read. Where one face was
// read first, the rows expect "draws the one face read before it" instead.
const char* const kNothingDrawn = "; the viewer draws nothing but its blue background";
// The import that check advises for the folder's mesh, {DIR} standing for
// the folder as typed (replaced by runCases).
const std::string kAdvised = "velunda-tool import {DIR}/testobj.msh {DIR}-imported";

// A cube of side 80 whose faces are wound inward and whose vertex normals
// point inward with them, as a tool that takes the winding at its word
// writes it; with one corner's normal turned outward, the three faces at
// that corner are no longer wholly inward.
std::string inwardCube(bool oneCornerOutward) {
    std::string text = "NAME cube\nVERTICES 8\nx y z nx ny nz\n";
    // The three low bits of i choose the signs of x, y and z, so i = 0 gives (-40, -40, -40) and i
    // = 7 gives (40, 40, 40). Faces count vertices from 1, which makes these vertices 1 and 8.
    for (int i = 0; i < 8; ++i) {
        const int x = i & 1 ? 1 : -1, y = i & 2 ? 1 : -1, z = i & 4 ? 1 : -1;
        // The normal is the corner's own direction times this sign: -1 points it at the centre of
        // the cube, 1 away from it. Only vertex 8 can get 1.
        const int s = oneCornerOutward && i == 7 ? 1 : -1;
        text += "VERTEX " + std::to_string(40 * x) + " " + std::to_string(40 * y) + " " + std::to_string(40 * z) +
                " " + std::to_string(s * x) + " " + std::to_string(s * y) + " " + std::to_string(s * z) + "\n";
    }
    text += "UVCOORDS 1\nu v\nUV 0 0\nFACES 12\na b c ta tb tc\n";
    // Each side as two triangles, wound clockwise seen from outside.
    const int sides[6][4] = {{1, 3, 4, 2}, {5, 6, 8, 7}, {1, 2, 6, 5}, {3, 7, 8, 4}, {1, 5, 7, 3}, {2, 4, 8, 6}};
    // Splits each side into the triangles (0, 1, 2) and (0, 2, 3) of its four entries. Entry 2 is
    // in both, and vertex 8 is entry 2 of each of the three sides that it belongs to. Turning its
    // normal thus affects both triangles of three sides, 6 of the 12 faces, which is the 50%
    // expected in the second cube case.
    for (const auto& q : sides)
        for (int k : {1, 2})
            text += "FACE " + std::to_string(q[0]) + " " + std::to_string(q[k]) + " " + std::to_string(q[k + 1]) +
                    " 1 1 1\n";
    return text;
}

std::vector<Case> meshCases() {
    // Ends in the colon that comes before a line number. Findings about the mesh as a whole, such
    // as its size, have a space there and are spelled out in full.
    const std::string at = "testobj.msh:";
    // 15 characters of column names and 250 letters make 265, above the 228 that the warning names
    // as the longest line read in one piece.
    const std::string longLine = "x y z nx ny nz " + std::string(250, 'a');
    return {
        {"lower-case keyword", meshText(squareWith("VERTEX 50 -50", "vertex 50 -50")), "testobj.msh",
         at + "5: error: expected \"VERTEX\" (keywords are upper case), found \"vertex 50 -50 0 0 0 1\"" +
             kNothingDrawn, 1},
        {"faces all counted from 0",
         meshText(squareWith("FACE 1 2 3 1 2 3\nFACE 1 3 4 1 3 4", "FACE 0 1 2 0 1 2\nFACE 0 2 3 0 2 3")),
         "testobj.msh",
         at + "16: error: face 1 names vertex 0 at corner 1, outside 1 to 4 (numbers count from 1); every face "
              "line names vertices 0 to 3: the faces count from 0, add 1 to each of their six numbers" +
             kNothingDrawn, 1},
        {"a face one past the count", meshText(squareWith("FACE 1 3 4", "FACE 1 3 5")), "testobj.msh",
         at + "17: error: face 2 names vertex 5 at corner 3, outside 1 to 4 (numbers count from 1); the viewer "
              "draws the one face read before it", 1},
        {"a count the file cannot hold", meshText(squareWith("VERTICES 4", "VERTICES 400000")), "testobj.msh",
         at + "2: error: the count gives 400000 vertices, but the rest of the file can hold at most 31 \"VERTEX\" "
              "lines", 1},
        {"fewer element lines than the count", meshText(squareWith("UVCOORDS 4", "UVCOORDS 5")), "testobj.msh",
         at + "14: error: expected \"UV\", found \"FACES 2\": the count on line 8 gives 5 texture coordinates, "
              "but 4 \"UV\" lines follow it" + kNothingDrawn, 1},
        {"more element lines than the count", meshText(squareWith("UVCOORDS 4", "UVCOORDS 3")), "testobj.msh",
         at + "13: error: expected \"FACES\", found \"UV 0 1\": more \"UV\" lines than the 3 that their count "
              "line gives" + kNothingDrawn, 1},
        {"the file ending early", meshText(kSquare.substr(0, kSquare.find("FACE 1 3 4"))), "testobj.msh",
         at + "17: error: the file ends where a \"FACE\" line belongs: face 2 of the 2 that the count on line 14 "
              "gives; the viewer draws the one face read before it", 1},
        {"the file ending inside a line", meshText(kSquare.substr(0, kSquare.find("FACE 1 3 4") + 8)),
         "testobj.msh",
         at + "17: error: face 2 names texture coordinate 0 at corner 1, outside 1 to 4 (numbers count from 1): the file ends "
              "inside this line; the viewer draws the one face read before it", 1},
        {"the file cut off inside a vertex line", meshText(kSquare.substr(0, kSquare.find("VERTEX 50 50") + 9)),
         "testobj.msh",
         at + "6: error: the file ends inside this line, before its line end, and the \"VERTEX\" lines from vertex 4 "
              "of the 4 that the count on line 2 gives are missing" + kNothingDrawn, 1},
        {"the file cut off after the last vertex, before its line end",
         meshText(kSquare.substr(0, kSquare.find("\nUVCOORDS"))), "testobj.msh",
         at + "7: error: the file ends inside this line, before its line end, and the \"UVCOORDS\" line that "
              "belongs after it is missing" + kNothingDrawn, 1},
        {"the file ending after a count line", meshText("NAME a\nVERTICES 0\n"), "testobj.msh",
         at + "3: error: the file ends after the \"VERTICES\" count line: one more line (any text) must follow "
              "it" + kNothingDrawn, 1},
        {"an empty file", meshText(""), "testobj.msh",
         at + "1: error: the file ends where a \"NAME\" line belongs" + kNothingDrawn, 1},
        {"missing mesh", [](const fs::path& dir) { fs::remove(dir / "testobj.msh"); }, "testobj.msh",
         "testobj.msh: error: missing: there is no such file" + std::string(kNothingDrawn), 1},
        {"a line of 265 characters", meshText(squareWith("x y z nx ny nz", longLine)), "testobj.msh",
         at + "3: warning: a line longer than 228 characters is read as two or more lines", 1},
        {"0x1A inside the text", meshText(squareWith("UV 1 0\n", "UV 1 0 \x1a\n")), "testobj.msh",
         at + "11: warning: a 0x1A byte at byte 155 ends the text: nothing after it is read", 1},
        {"0x1A ending a line early", meshText(squareWith("UV 1 0\n", "UV 1 0 \x1a\n")), "testobj.msh",
         at + "12: error: the text ends (at the 0x1A byte on line 11) where a \"UV\" line belongs: texture "
              "coordinate 3 of the 4 that the count on line 8 gives" + kNothingDrawn, 1},
        {"a NUL byte", meshText(squareWith("UV 1 0\n", std::string("UV 1 0\0 junk\n", 13))), "testobj.msh",
         at + "11: warning: a NUL byte: the rest of the line after it is not read", 0},
        {"text after the last face", meshText(kSquare + "\nFACE 2 3 4 2 3 4\n"), "testobj.msh",
         at + "19: warning: text after the last face line: the reader never reads it (the \"FACES\" count gives 2)",
         0},
        {"too small for fur", meshText(squareWith("50 ", "0.5 ")), "testobj.msh",
         "testobj.msh: warning: about 3 x 3 pixels at the start view, up to 4 across as it turns (bounding sphere "
         "radius 0.707107 units): too small for fur, the shells (0.5 to 2.5 units out) stand out as a thick halo; "
         "the import scales it by 98.9949 (radius 70 units) into a new folder: " + kAdvised, 0},
        {"leaving the window as it turns", meshText(squareWith("50 ", "80 ")), "testobj.msh",
         "testobj.msh: warning: about 412 x 412 pixels at the start view, up to 661 across as it turns (bounding "
         "sphere radius 113.137 units): as it turns, parts of it leave the 512-pixel window; the import scales "
         "it by 0.618718 (radius 70 units) into a new folder: " + kAdvised, 0},
        {"larger than the window", meshText(squareWith("50 ", "110 ")), "testobj.msh",
         "testobj.msh: warning: about 567 x 567 pixels at the start view, up to 1052 across as it turns (bounding "
         "sphere radius 155.563 units): larger than the 512-pixel window, so the start view shows only part of it "
         "and its fur (shells 0.5 to 2.5 units out) is thin beside it; the import scales it by 0.449977 "
         "(radius 70 units) into a new folder: " + kAdvised, 0},
        {"around the eye", meshText(squareWith("50 ", "500 ")), "testobj.msh",
         "testobj.msh: warning: bounding sphere radius 707.107 units, more than the 240 units from the eye to its "
         "centre at the start view: larger than the 512-pixel window, so the start view shows only part of it and "
         "its fur (shells 0.5 to 2.5 units out) is thin beside it; the import scales it by 0.0989949 (radius "
         "70 units) into a new folder: " + kAdvised, 0},
        {"a FIFO as the mesh",
         [](const fs::path& dir) { fs::remove(dir / "testobj.msh"); mkfifo((dir / "testobj.msh").c_str(), 0600); },
         "testobj.msh",
         "testobj.msh: error: cannot be read: it is a FIFO (named pipe), not a regular file (the viewer reads "
         "none, so as never to wait on one)" + std::string(kNothingDrawn), 1},
        {"a vertex beyond the float range", meshText(squareWith("VERTEX 50 50 0 0 0 1", "VERTEX 1e39 50 0 0 0 1")),
         "testobj.msh",
         at + "6: error: vertex 3 is at (inf, 50, 0): a value beyond the float range (about 3.4e38) reads as "
              "infinity, which puts the whole mesh out of sight: the viewer shows nothing but its blue background", 1},
        {"a texture coordinate beyond the float range", meshText(squareWith("UV 1 1", "UV -1e39 1")), "testobj.msh",
         at + "12: warning: texture coordinate 3 is (-inf, 1): a value beyond the float range (about 3.4e38) reads "
              "as infinity: the fur of the faces that use it is not drawn as meant", 0},
        {"a zero-length normal", meshText(squareWith("VERTEX 50 50 0 0 0 1", "VERTEX 50 50 0 0 0 0")),
         "testobj.msh",
         at + "6: warning: vertex 3 has a zero-length normal: it is lit black and its fur shells do not move off "
              "the surface", 0},
        {"an unused vertex", meshText(squareWith("FACE 1 3 4 1 3 4", "FACE 1 2 3 1 3 4")), "testobj.msh",
         at + "7: warning: vertex 4 is named by no face", 0},
        {"a cube wound inward", meshText(inwardCube(false)), "testobj.msh",
         at + "17: warning: the normals of 12 of the 12 faces of its closed pieces (100%) point inward, starting "
              "at face 1: their fur grows inside the model and they show dark; the import turns them outward into "
              "a new folder: " + kAdvised, 1},
        {"a cube wound inward but for one corner's normal", meshText(inwardCube(true)), "testobj.msh",
         at + "17: warning: the normals of 6 of the 12 faces of its closed pieces (50%) point inward, starting "
              "at face 1: their fur grows inside the model and they show dark; the import turns them outward into "
              "a new folder: " + kAdvised, 1},
        {"a face without area", meshText(squareWith("FACE 1 3 4 1 3 4", "FACE 1 3 3 1 3 4")), "testobj.msh",
         at + "17: warning: face 2 has no area (two corners on one vertex, or all three on a line): it draws "
              "nothing", 0},
    };
}

// In these cases maps/ is removed or replaced as a whole. The links must be made after the folder
// is removed, since the name has to be free. Their targets are relative to the folder that holds
// the link: "maps" leads back to the link itself, and "gone" to a name that does not exist there.
std::vector<Case> folderCases() {
    return {
        {"nothing there", [](const fs::path& dir) { fs::remove_all(dir / "maps"); fs::remove(dir / "testobj.msh"); },
         "", "", 1},
        {"no maps folder", [](const fs::path& dir) { fs::remove_all(dir / "maps"); }, "maps/",
         "maps/: error: there is no maps/ folder here: the viewer reads fur01.bmp to fur06.bmp and torus.bmp from "
         "maps/ in its working directory, shows \"Could not load bmp file.\" 12 times and draws no fur", 1},
        {"maps a link to itself", [](const fs::path& dir) { fs::remove_all(dir / "maps"); fs::create_symlink("maps", dir / "maps"); },
         "maps/", "maps/: error: maps is a symbolic link that leads round in a loop (to itself), not a folder: the viewer reads fur01.bmp to fur06.bmp and torus.bmp from "
         "maps/ in its working directory, shows \"Could not load bmp file.\" 12 times and draws no fur", 1},
        {"maps a link to nothing", [](const fs::path& dir) { fs::remove_all(dir / "maps"); fs::create_symlink("gone", dir / "maps"); },
         "maps/", "maps/: error: maps is a symbolic link to nothing (what it names is not there): the viewer reads fur01.bmp to fur06.bmp and torus.bmp from "
         "maps/ in its working directory, shows \"Could not load bmp file.\" 12 times and draws no fur", 1},
    };
}

void runCases(const std::vector<Case>& cases) {
    for (const Case& c : cases) {
        // A new folder for each case, removed before the next one starts, so damage never carries
        // over and the order of the rows does not matter.
        testsupport::TempDir scratch;
        writeGoodFolder(scratch.path);
        c.damage(scratch.path);
        const ToolRun run = runTool("check " + shellQuoted(scratch.path));
        // EXPECT rather than ASSERT, so that one failing row does not hide the rows after it. The
        // output is added because a wrong status alone does not tell which finding caused it.
        EXPECT_EQ(run.status, c.status) << c.name << "\n" << run.out;
        // Must be tested before the search for a line: with an empty file name the prefix would be
        // just ":", which does not pick out the line naming the folder.
        if (c.file[0] == '\0') {
            // Nothing there: one line, naming the folder, then nothing else.
            const std::string expected =
                scratch.path + ": error: none of the viewer's files is here: it reads testobj.msh and "
                "maps/ (fur01.bmp to fur06.bmp, torus.bmp) from its working directory, so start it in the folder "
                "that holds them\n";
            // Compares the entire output, so a further line for any single file would fail the
            // case.
            EXPECT_EQ(run.out, expected) << c.name;
            continue;
        }
        std::string line = c.line;
        // Fills in each placeholder, five characters long; kAdvised has two, the mesh path and the
        // new folder's name. The search goes on from the start of the inserted path, which ends
        // only because that path does not contain {DIR} itself.
        for (size_t at = line.find("{DIR}"); at != std::string::npos; at = line.find("{DIR}", at))
            line.replace(at, 5, scratch.path);
        // The colon keeps "maps/:" from matching the lines of the files inside maps/. For the
        // mesh, the same prefix matches findings with and without a line number.
        const std::vector<std::string> lines = linesStartingWith(run.out, std::string(c.file) + ":");
        // The line must match in full, but other lines for the same file are allowed, since one
        // fault can lead to several findings.
        EXPECT_NE(std::find(lines.begin(), lines.end(), line), lines.end())
            << c.name << ": expected the line\n  " << line << "\nin\n" << run.out;
    }
}

}  // namespace

TEST(CheckCommand, GoodFolderPassesWithOneLinePerFileAndAClosingLine) {
    testsupport::TempDir scratch;
    writeGoodFolder(scratch.path);
    const ToolRun run = runTool("check " + shellQuoted(scratch.path));
    EXPECT_EQ(run.status, 0) << run.out;
    // The colour map comes second, straight after the first layer map, and the mesh last. The JSON
    // test expects the same order.
    const char* const order[] = {"maps/fur01.bmp", "maps/torus.bmp", "maps/fur02.bmp", "maps/fur03.bmp",
                                 "maps/fur04.bmp", "maps/fur05.bmp", "maps/fur06.bmp", "testobj.msh"};
    // Where the search for the next file begins. It moves only forward, so a file listed too early
    // is not found and fails the test.
    size_t from = 0;
    for (const char* file : order) {
        size_t at = run.out.find(std::string("\n") + file + ":", from == 0 ? 0 : from);
        // The very first line has no newline before it, so the search above cannot find it there;
        // this checks the start of the output instead. Setting at to 0 makes from 1, which turns
        // the special case off for the remaining files.
        if (from == 0 && run.out.compare(0, std::strlen(file), file) == 0) at = 0;
        EXPECT_NE(at, std::string::npos) << file << " missing or out of order in\n" << run.out;
        // A file that is missing leaves from where it was, so the files after it are still checked
        // and only the missing one is reported.
        if (at != std::string::npos) from = at + 1;
    }
    EXPECT_EQ(run.out.find("error:"), std::string::npos) << run.out;
    EXPECT_EQ(run.out.find("warning:"), std::string::npos) << run.out;
    // The output of runTool goes into a pipe, not a terminal, so without --color no escape
    // sequence may appear.
    EXPECT_EQ(run.out.find("\033["), std::string::npos) << "no colour into a pipe";
    EXPECT_NE(run.out.find("check: " + scratch.path + ": the viewer will show everything as meant\n"),
              std::string::npos) << run.out;
}

TEST(CheckCommand, EachBitmapFaultNamesFileAndReason) { runCases(bitmapCases()); }

TEST(CheckCommand, EachMeshFaultAndOddityNamesLineAndReason) { runCases(meshCases()); }

TEST(CheckCommand, MissingFilesAndFolders) { runCases(folderCases()); }

// A DIR that is not a folder fails the check in one line, as the other
// commands take an input that is not there; a wrong option is a usage error.
TEST(CheckCommand, NoFolderFailsAndUsageErrorsExitTwo) {
    // runTool collects standard output only; 2>&1 adds whatever goes to standard error, so the
    // comparison covers both streams and shows that nothing else is printed.
    const ToolRun missing = runTool("check /nonexistent-folder-for-check 2>&1");
    EXPECT_EQ(missing.status, 1);
    EXPECT_EQ(missing.out, "velunda-tool check: /nonexistent-folder-for-check: no such folder\n");
    // /dev/null exists but is no directory, which separates this message from the one for a path
    // that is not there.
    const ToolRun file = runTool("check /dev/null 2>&1");
    EXPECT_EQ(file.status, 1);
    EXPECT_EQ(file.out, "velunda-tool check: /dev/null: not a folder\n");
    // The folder "." exists, so only the value of the option is wrong. Status 2 lets a script tell
    // a bad command line from a folder that failed the check, which gives 1.
    EXPECT_EQ(runTool("check . --color sometimes 2>/dev/null").status, 2);
}

TEST(CheckCommand, ColourOnlyWhenAsked) {
    testsupport::TempDir scratch;
    writeGoodFolder(scratch.path);
    // A good folder prints no "error:" at all, so one map has to be missing for the coloured word
    // to appear.
    fs::remove(fs::path(scratch.path) / "maps/fur03.bmp");
    const ToolRun run = runTool("check " + shellQuoted(scratch.path) + " --color always");
    EXPECT_NE(run.out.find("\033[31merror:\033[0m"), std::string::npos) << run.out;
}

TEST(CheckCommand, JsonReportParsesBackWithTheSameVerdicts) {
    testsupport::TempDir scratch;
    writeGoodFolder(scratch.path);
    testsupport::writeFile(fs::path(scratch.path) / "maps/fur03.bmp", cut(bmpfixture::layerMap(3), 13));
    // An odd but valid colour map: the negative height means rows stored from the top, and the
    // image-size field of 0 leaves the length to be worked out as 512 * 512 * 3 = 786432. It has
    // to count as usable, so that fur03.bmp is the only broken file.
    testsupport::writeFile(fs::path(scratch.path) / "maps/torus.bmp", bmpFile(512, -512, 24, 0, 40, 512 * 512 * 3));
    const ToolRun run = runTool("check " + shellQuoted(scratch.path) + " --json");
    EXPECT_EQ(run.status, 1);
    // parse throws on malformed text, which fails the test. The report is const, and the const
    // operator[] must not be given a key or index that does not exist, hence the ASSERT checks on
    // sizes before elements are used.
    const nlohmann::json report = nlohmann::json::parse(run.out);
    EXPECT_EQ(report["folder"], scratch.path);
    EXPECT_EQ(report["ok"], false);
    EXPECT_EQ(report["nothingThere"], false);
    EXPECT_EQ(report["boxes"], 1);
    const nlohmann::json& files = report["files"];
    ASSERT_EQ(files.size(), 8u);
    const char* const order[] = {"maps/fur01.bmp", "maps/torus.bmp", "maps/fur02.bmp", "maps/fur03.bmp",
                                 "maps/fur04.bmp", "maps/fur05.bmp", "maps/fur06.bmp", "testobj.msh"};
    for (size_t i = 0; i < 8; ++i) {
        EXPECT_EQ(files[i]["file"], order[i]);
        // Index 3 is fur03.bmp. The top-down torus.bmp at index 1 is held to the same standard as
        // the untouched files.
        const bool broken = i == 3;
        EXPECT_EQ(files[i]["loads"], !broken) << order[i];
        EXPECT_EQ(files[i]["usable"], !broken) << order[i];
        ASSERT_FALSE(files[i]["findings"].empty()) << order[i];
        // A file in order has findings too: its first one is a note.
        EXPECT_EQ(files[i]["findings"][0]["severity"], broken ? "error" : "note") << order[i];
    }
    EXPECT_EQ(files[3]["findings"][0]["code"], "too-short");
    // Bitmaps have no text lines, so the line is null rather than 0 or left out. The stopped mesh
    // below has a number there.
    EXPECT_TRUE(files[3]["findings"][0]["line"].is_null());
    EXPECT_EQ(files[3]["details"]["fileLength"], 13);
    EXPECT_EQ(files[1]["details"]["height"], -512);
    EXPECT_EQ(files[1]["details"]["rows"], "top-down");
    EXPECT_EQ(files[1]["details"]["pixelLength"], 512 * 512 * 3);
    const nlohmann::json& mesh = files[7]["details"];
    EXPECT_EQ(mesh["name"], "square");
    EXPECT_EQ(mesh["vertices"], 4);
    EXPECT_EQ(mesh["texCoords"], 4);
    EXPECT_EQ(mesh["faces"], 2);
    EXPECT_EQ(mesh["boundsMin"], nlohmann::json::parse("[-50, -50, 0]"));
    EXPECT_EQ(mesh["centre"], nlohmann::json::parse("[0, 0, 0]"));
    // The radius is 50 * 1.41421 = 70.7107, an irrational value stored in limited precision, so it
    // is compared within a tolerance, as is the scale of about 0.98995 made from it. The bounds
    // and the centre are whole numbers and can be compared exactly.
    EXPECT_NEAR(mesh["radius"].get<double>(), 70.7107, 1e-3);
    EXPECT_NEAR(mesh["importScale"].get<double>(), 70.0 / 70.7107, 1e-4);

    // A mesh that stops: its finding carries the line.
    writeText(fs::path(scratch.path) / "testobj.msh", squareWith("VERTEX 50 -50", "vertex 50 -50"));
    // fur03.bmp is still cut short from the first part, so neither the status nor the overall
    // verdict would say anything about the mesh; only the mesh's own entry is looked at.
    const nlohmann::json stopped = nlohmann::json::parse(runTool("check " + shellQuoted(scratch.path) + " --json").out);
    const nlohmann::json& meshFile = stopped["files"][7];
    EXPECT_EQ(meshFile["loads"], false);
    EXPECT_EQ(meshFile["details"]["vertices"], 1);
    ASSERT_FALSE(meshFile["findings"].empty());
    EXPECT_EQ(meshFile["findings"][0]["code"], "lacks-keyword");
    EXPECT_EQ(meshFile["findings"][0]["line"], 5);
    EXPECT_EQ(meshFile["findings"][0]["severity"], "error");

    // Bytes that are not UTF-8 (a name from a binary file) still make valid JSON.
    writeText(fs::path(scratch.path) / "testobj.msh", squareWith("NAME square", "NAME sq\xff\xc3\xa9\x01"));
    const nlohmann::json odd = nlohmann::json::parse(runTool("check " + shellQuoted(scratch.path) + " --json").out);
    // The lone byte 0xFF has become U+FFFD (bytes EF BF BD), while the valid pair C3 A9 is kept as
    // it was. The control byte 0x01 survives as well, which needs an escape in the JSON text, as
    // the parser rejects a raw control character in a string.
    EXPECT_EQ(odd["files"][7]["details"]["name"], "sq\xef\xbf\xbd\xc3\xa9\x01");
}

// The JSON report's numbers as written: a float to nine significant digits
// (enough to give it back), a whole number without a point, a large one in
// exponent form, and null for a size that does not exist; each file's
// summary on its own line.
TEST(CheckCommand, JsonNumbersAsWritten) {
    testsupport::TempDir scratch;
    writeGoodFolder(scratch.path);
    // These strings are matched against the raw output, because parsing would lose the spelling of
    // the numbers. The newline and indent in front and the comma and newline behind prove that the
    // details fill a line of their own. 0.1 is not exact as a float and shows as 0.100000001; the
    // radius 0.141421358 gives the scale 70 / 0.141421358 = 494.974739. At 1e10 the eye lies
    // inside the bounding sphere, so pixelsAcross is null and the start sizes are left out.
    const struct {
        const char* scale;
        const char* details;
    } cases[] = {
        {"0.1 ", "\n     \"details\": {\"name\": \"square\", \"vertices\": 4, \"texCoords\": 4, \"faces\": 2, "
                 "\"boundsMin\": [-0.100000001, -0.100000001, 0], \"boundsMax\": [0.100000001, 0.100000001, 0], "
                 "\"centre\": [0, 0, 0], \"radius\": 0.141421358, \"pixelsAcross\": 0.728365697, "
                 "\"importScale\": 494.974739, \"startWidth\": 0.515032234, \"startHeight\": 0.515032234},\n"},
        {"1e10 ", "\n     \"details\": {\"name\": \"square\", \"vertices\": 4, \"texCoords\": 4, \"faces\": 2, "
                  "\"boundsMin\": [-1e+10, -1e+10, 0], \"boundsMax\": [1e+10, 1e+10, 0], \"centre\": [0, 0, 0], "
                  "\"radius\": 1.41421356e+10, \"pixelsAcross\": null, \"importScale\": 4.94974747e-09},\n"},
    };
    for (const auto& c : cases) {
        // Only the mesh is replaced in each round, so both cases can share one folder. The scale
        // keeps a trailing space because the text it replaces, "50 ", includes one.
        writeText(fs::path(scratch.path) / "testobj.msh", squareWith("50 ", c.scale));
        const std::string out = runTool("check " + shellQuoted(scratch.path) + " --json").out;
        EXPECT_NE(out.find(c.details), std::string::npos) << c.scale << "\n" << out;
    }
    // The mesh of the last round is still in place, which does not matter here: the text sought
    // belongs to a layer map. Its length is 1078 + 262144 = 263222 bytes.
    const std::string out = runTool("check " + shellQuoted(scratch.path) + " --json").out;
    EXPECT_NE(out.find("\"details\": {\"width\": 512, \"height\": 512, \"bitsPerPixel\": 8, \"rows\": \"bottom-up\", "
                       "\"pixelOffset\": 1078, \"pixelLength\": 262144, \"fileLength\": 263222},\n"),
              std::string::npos) << out;
}
