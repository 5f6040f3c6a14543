// velunda-tool fur OUTDIR: writes the seven fur maps of a look into
// OUTDIR/maps, replacing the maps folder whole; whatever else OUTDIR holds
// (a testobj.msh, say) is left alone. When OUTDIR's testobj.msh lays every
// texel of the map at one place of its body (an atlas, as the import lays
// out), the coat's pattern is painted on that body as the import paints
// it; otherwise it tiles across the map as on the sample torus.
#include "fur_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include <fstream>
#include <map>
#include <vector>

#include "bitmap.h"
#include "bmp_file.h"
#include "body_maps.h"
#include "coat_grooming.h"
#include "fur_map_writer.h"
#include "fur_maps.h"
#include "fur_options.h"
#include "mesh.h"
#include "output.h"
#include "shell_words.h"
#include "tool.h"
#include "viewer_facts.h"

namespace fs = std::filesystem;

namespace {
// Where the colour map comes from: the look (on the body where the folder's
// mesh allows, else tiling) or the folder's own colour map, kept.
enum class CoatFrom { Preset, Keep };

// The options of the fur command, filled by the command line.
std::string outDir;
bool quiet = false;
FurLook look;
CoatFrom coatFrom = CoatFrom::Preset;
GroomRequest groomRequest;

// How the colour map was made, for the line that says what was written.
std::string coatMade;

// Prints text on standard output and ends the command line's reading there
// (exit status 0, or 1 when the text could not be written): --list-presets
// and --show-preset need no OUTDIR.
[[noreturn]] void printAndStop(const std::string& text) {
    std::fputs(text.c_str(), stdout);
    if (std::fflush(stdout) != 0)
        throw CLI::RuntimeError(std::string("cannot write to standard output (") + std::strerror(errno) + ")",
                                kExitFailed);
    throw CLI::Success();
}

// The one line that says what was written, how it was groomed (each of
// groomed after a comma) and how to view it.
void printWritten(const fs::path& dir, const std::vector<std::string>& groomed) {
    std::error_code ec;
    const std::string maps = (dir / kMapFolder).string();
    std::string grooming;
    for (const std::string& phrase : groomed) grooming += ", " + phrase;
    const std::string done = "wrote the fur maps " + maps + " (" + std::to_string(kMapCount) + " maps)";
    if (fs::is_regular_file(dir / kMeshFile, ec))
        printDone(done + ", " + coatMade + grooming + "; view them with: " + viewCommand(outDir), done);
    else
        printDone(done + grooming + "; " + outDir + " has no " + kMeshFile + " to wear them yet: velunda-tool samples " +
                      shellWord(outDir) + " --mesh-only adds the torus",
                  done);
}

// The folder's mesh as the viewer reads it, as arrays with faces counted
// from 0; false when it cannot be read whole.
bool readFolderMesh(const fs::path& path, std::vector<MeshVertex>* vertices, std::vector<TexCoord>* texCoords,
                    std::vector<uint32_t>* faces) {
    Mesh mesh("");
    if (mesh.load(path.c_str()) != 0) return false;
    vertices->assign(mesh.vertices, mesh.vertices + mesh.vertexCount);
    texCoords->assign(mesh.texCoords, mesh.texCoords + mesh.texCoordCount);
    faces->resize(size_t(mesh.faceCount) * 6);
    for (int32_t t = 0; t < mesh.faceCount; ++t)
        for (int k = 0; k < 3; ++k) {
            (*faces)[size_t(t) * 6 + k] = static_cast<uint32_t>(mesh.faces[t].vertexRef[k] - mesh.vertices);
            (*faces)[size_t(t) * 6 + 3 + k] = static_cast<uint32_t>(mesh.faces[t].texCoordRef[k] - mesh.texCoords);
        }
    return true;
}

// Reads the folder's mesh and finds its texels; when its layout repeats,
// or there is none, coatMade says why the coat tiles.
void readBody(const fs::path& dir, MapBody* body) {
    const fs::path meshPath = dir / kMeshFile;
    const std::string shown = (fs::path(outDir) / kMeshFile).string();
    std::error_code ec;
    coatMade = "the coat tiling across the map";
    if (!fs::is_regular_file(meshPath, ec)) return;
    if (!readFolderMesh(meshPath, &body->vertices, &body->texCoords, &body->faces)) {
        coatMade += " (" + shown + " cannot be read whole: velunda-tool check " + shellWord(outDir) + " says why)";
        return;
    }
    layOutBody(body);
    if (!body->onBody) coatMade += " (the texture layout of " + shown + " repeats: " + body->repeats + ")";
}

// The colour map painted on the folder's body when its layout gives every
// texel one place there; else the tiling one stays. Sets coatMade.
void paintOnFolderBody(const MapBody& body, const std::vector<Strand>& strands, MapFile* colourMap) {
    if (paintOnBody(look, strands, body, colourMap))
        coatMade = "the coat painted on the body of " + (fs::path(outDir) / kMeshFile).string() +
                   " (each texel of its layout lies at one place of it)";
}

// The grooming the command line asks for on the folder's layout: on the
// body, or on a map that tiles as the sample torus's does; false with
// *error when the layout cannot carry it. lines gets what the line that
// says what was written tells of it.
bool groomFolder(const MapBody& body, Grooming* grooming, std::vector<std::string>* lines, std::string* error) {
    const std::string folder = outDir.empty() ? "." : outDir;
    const std::string layout = body.vertices.empty() ? "the map of " + folder + " tiles as the sample torus's does"
                                                     : "the texture layout of " + folder + "/" + kMeshFile + " repeats";
    return groomBody(look, groomRequest, body, layout, grooming, lines, error);
}

// The folder's own colour map, for --coat keep: its bytes when it is one the
// viewer shows (24-bit, kMapSize square), else false with *error.
bool keptColourMap(const fs::path& dir, MapFile* colourMap, std::string* error) {
    const std::string path = (dir / kColourMapPath).string(), shown = (fs::path(outDir) / kColourMapPath).string();
    unsigned char* header = nullptr;
    BitmapReport report{};
    unsigned char* pixels = readBitmap(path.c_str(), &header, &report);
    const bool read = pixels != nullptr;
    std::free(pixels), std::free(header);
    if (!read || report.layout.width != kMapSize || std::abs(report.layout.height) != kMapSize ||
        report.layout.bitsPerPixel != 24) {
        *error = shown + (read ? " is not a 24-bit " + std::to_string(kMapSize) + " x " + std::to_string(kMapSize) +
                                     " colour map"
                               : " cannot be read as a colour map") +
                 "; --coat keep keeps a folder's own (leave it out to make one from the look)";
        return false;
    }
    std::ifstream in(path, std::ios::binary);
    std::vector<unsigned char> bytes(static_cast<size_t>(report.fileLength));
    if (!in.read(reinterpret_cast<char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()))) {
        *error = shown + ": cannot be read";
        return false;
    }
    colourMap->bytes = std::move(bytes);
    coatMade = "the strands new and the colour map " + shown + " kept";
    return true;
}

int runFur() {
    std::string error;
    std::error_code ec;
    const fs::path dir = fs::absolute(outDir.empty() ? fs::path(".") : fs::path(outDir), ec);
    // The folder's body, the grooming on it and its own colour map, read
    // before anything is written.
    MapBody body;
    readBody(dir, &body);
    Grooming grooming;
    std::vector<std::string> groomed;
    if (!groomFolder(body, &grooming, &groomed, &error)) return failJob(error);
    MapFile kept;
    if (coatFrom == CoatFrom::Keep && !keptColourMap(dir, &kept, &error)) return failJob(error);
    // OUTDIR/maps is replaced whole when it holds only fur maps; OUTDIR
    // (made when missing) keeps whatever else it holds. The maps are made
    // once the new folder is staged beside the old one.
    const OutputRequest request{OutputKind::MapsFolder, false, false};
    const bool done = writeFolderWhole(outDir.empty() ? outDir : (fs::path(outDir) / kMapFolder).string(),
                                       request,
                                       [&](const std::string& folder, std::string* fillError) {
                                           std::vector<Strand> strands;
                                           std::vector<MapFile> files = furMapFiles(look, &strands, &grooming);
                                           if (coatFrom == CoatFrom::Keep) files.back().bytes = kept.bytes;
                                           else paintOnFolderBody(body, strands, &files.back());
                                           return writeMapFiles(files, folder, fillError);
                                       },
                                       &error);
    if (done) {
        if (!quiet) {
            const std::string line = groomingLine(look, groomRequest, grooming);
            if (!line.empty()) groomed.insert(groomed.begin(), line);
            printWritten(outDir, groomed);
        }
        return kExitDone;
    }
    return failJob(error);
}
}  // namespace

void addFurCommand(CLI::App& tool, int* exitStatus) {
    CLI::App* fur = tool.add_subcommand(
        "fur", "Design the fur: write the six layer maps and the colour map of a look into OUTDIR/maps.");
    fur->footer(
        "Examples:\n"
        "  velunda-tool fur ~/fur --preset tiger\n"
        "  velunda-tool fur ~/fur --preset leopard --length 4 --pattern-scale 1.5\n"
        "  velunda-tool fur ~/fur --pattern spots --base-colour '#e0c090' --marking-colour '#302010'\n"
        "\n"
        "The look starts from --preset (the sample ginger tabby when none is named); every other look "
        "option changes it.\n"
        "Exit status: 0 done, 1 the maps could not be written, 2 a bad option or value.");
    fur->add_option("OUTDIR", outDir,
                    "Folder to write " + std::string(kMapFolder) + kPathSeparator + " into (created if missing); a " +
                        kMapFolder + kPathSeparator +
                        " folder there that holds only fur maps is replaced whole, anything else in OUTDIR is kept")
        ->required();
    fur->add_flag_callback("--list-presets", [] { printAndStop(furPresetList()); },
                           "Print the presets, one line each, and exit");
    fur->add_option_function<std::string>(
           "--show-preset",
           [](const std::string& name) { printAndStop(furPresetOptions(*findFurPreset(name)) + "\n"); },
           "Print the named preset as the look options that give it, a starting point for a look of one's own, "
           "and exit")
        ->option_text("NAME")
        ->check(presetName());
    fur->add_option("--coat", coatFrom,
                    "Where the colour map comes from: preset (the look's colours and pattern, painted on the body "
                    "of OUTDIR's " + std::string(kMeshFile) +
                        " when its texture layout gives every texel one place there, as the import lays out, else "
                        "tiling across the map) or keep (OUTDIR's own " + kColourMapPath +
                        ", kept as it is: only the strands change)")
        ->option_text("FROM")
        ->transform(nameFrom(std::map<std::string, CoatFrom>{{"preset", CoatFrom::Preset}, {"keep", CoatFrom::Keep}},
                             "preset or keep"));
    addFurLookOptions(*fur, look);
    addGroomOptions(*fur, &groomRequest, "the folder's map (its image's bottom row at v = 0)");
    addQuietFlag(*fur, &quiet);
    fur->callback([exitStatus] { *exitStatus = runFur(); });
}
