// velunda-tool fur OUTDIR: writes the seven fur maps of a look into
// OUTDIR/maps, replacing the maps folder whole; whatever else OUTDIR holds
// (a testobj.msh, say) is left alone.
#include "fur_command.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>

#include "fur_maps.h"
#include "fur_options.h"
#include "output.h"
#include "tool.h"
#include "viewer_facts.h"

namespace fs = std::filesystem;

namespace {
// The options of the fur command, filled by the command line.
std::string outDir;
bool quiet = false;
FurLook look;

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

// The one line that says what was written and how to view it.
void printWritten(const fs::path& dir) {
    std::error_code ec;
    const std::string maps = (dir / kMapFolder).string();
    if (fs::is_regular_file(dir / kMeshFile, ec))
        std::printf("wrote the fur maps %s (7 maps); view them with: %s\n", maps.c_str(), viewCommand(outDir).c_str());
    else
        std::printf("wrote the fur maps %s (7 maps); %s has no testobj.msh to wear them yet: velunda-tool samples %s "
                    "--mesh-only adds the torus\n",
                    maps.c_str(), outDir.c_str(), outDir.c_str());
}

int runFur() {
    // OUTDIR/maps is replaced whole when it holds only fur maps; OUTDIR
    // (made when missing) keeps whatever else it holds.
    const OutputRequest request{OutputKind::MapsFolder, false, false};
    std::string error;
    const bool done = writeFolderWhole(outDir.empty() ? outDir : outDir + (outDir.back() == '/' ? "maps" : "/maps"),
                                       request,
                                       [](const std::string& folder, std::string* fillError) {
                                           return writeFurMaps(look, folder, fillError);
                                       },
                                       &error);
    if (done) {
        if (!quiet) printWritten(outDir);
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
                    "Folder to write maps/ into (created if missing); a maps/ folder there that holds only fur "
                    "maps is replaced whole, anything else in OUTDIR is kept")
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
    addFurLookOptions(*fur, look);
    addQuietFlag(*fur, &quiet);
    fur->callback([exitStatus] { *exitStatus = runFur(); });
}
