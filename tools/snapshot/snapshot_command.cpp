// velunda-tool snapshot DIR OUT: the viewer's frame from the files in DIR,
// drawn offscreen (no X server needed) and written to OUT whole. This file
// is the command line: its options and their checks; the job itself is
// snapshot_run.h's.
#include "snapshot_command.h"

#include "fur_options.h"
#include "import_command.h"
#include "import_job.h"
#include "run_tool.h"
#include "offscreen.h"
#include "snapshot.h"
#include "snapshot_run.h"
#include "tool.h"
#include "viewer_facts.h"

#include <string>

namespace {
// The options of the snapshot command, filled by the command line.
SnapshotOptions options;
// The model options, parsed here for their checks and help; what the user
// typed of them is passed on to the import of a model file.
ImportOptions modelOptions;

// What --help says above the options and below them.
const char* const kSummary =
    "Draw the picture the viewer would show from the files in a folder, without a display, and write it as PNG or "
    "GIF (or a turning animation as GIF).";
const char* const kFooter =
    "Examples:\n"
    "  velunda-tool snapshot ~/fur start.png\n"
    "  velunda-tool snapshot ~/fur side.png --size 1024x768 --turn 90,-30 --zoom 40 --background '#ffffff'\n"
    "  velunda-tool snapshot ~/fur turn.gif --size 256x256 --turntable 36\n"
    "  velunda-tool snapshot ~/fur - | display\n"
    "  velunda-tool snapshot bunny.ply bunny.png --preset tiger\n"
    "\n"
    "Bad files are taken as the viewer takes them (a broken map hides its fur, a broken mesh shows what was read); "
    "the text of the viewer's error box goes to standard error instead.\n"
    "Exit status: 0 done, 1 nothing written, 2 bad command line, 3 written but a file failed to load.";

// Checks of the values that are two numbers in one word, in the words of
// the other options' checks.
CLI::Validator sizeValue() {
    // CLI11 takes an empty string as "valid" and any other as the error to show. 1024X768 passes,
    // while 1024 (no separator) and 0x768 (below 1) get the message.
    return CLI::Validator(
        [](std::string& text) {
            // Parsed into locals only to test the text; the option's own callback parses it again
            // to store it.
            int width = 0, height = 0;
            if (parseSize(text, &width, &height)) return std::string();
            return "takes WIDTHxHEIGHT, each a whole number of pixels from 1 to " + std::to_string(kOffscreenMaxSize) +
                   " (e.g. 1024x768), not '" + text + "'";
        },
        "");
}

CLI::Validator turnValue() {
    // Follows parseTurn: 90,-30 passes, but 90 has no comma, +90,0 has a plus sign and 1000001,0
    // is past its limit of a million, so these are refused.
    return CLI::Validator(
        [](std::string& text) {
            int dx = 0, dy = 0;
            if (parseTurn(text, &dx, &dy)) return std::string();
            return "takes DX,DY, two whole numbers of pixels (e.g. 90,-30), not '" + text + "'";
        },
        "");
}

// DIR, OUT, what OUT is written as, and how much is said.
void addInputOutputOptions(CLI::App& snapshot) {
    snapshot.add_option("DIR", options.dir,
                        "Folder holding " + viewerFolderFiles() +
                            ", as the viewer reads them; or a model file, imported into a temporary folder as "
                            "velunda-tool import does by default")
        ->required();
    snapshot.add_option("OUT", options.out,
                        "Picture to write, replaced whole: NAME.png, NAME.gif (one frame, or the turntable), '-' "
                        "for standard output (PNG, or --format gif), or with --frames-png a folder of PNG frames")
        ->required();
    snapshot.add_option("--format", options.format, "With OUT '-' (or a device or pipe): write the picture as png (the default) or gif")
        ->option_text("FORMAT")
        ->check(sayingTakes(CLI::IsMember({"png", "gif"}), "png or gif"));
    snapshot.add_flag("--quiet,-q", options.quiet,
                      "Leave out the viewer's error-box text; each file that failed is still named with its reason");
}

// The view: the picture's size, the drags that turn and zoom it, and the
// colour behind the object.
void addViewOptions(CLI::App& snapshot) {
    // The result of parseSize can be ignored, since the check below runs before this callback and
    // has already accepted the same text. Without --size the callback never runs and the defaults
    // of SnapshotOptions stay.
    snapshot
        .add_option_function<std::string>(
            "--size", [](const std::string& text) { parseSize(text, &options.width, &options.height); },
            "Picture size in pixels, WIDTHxHEIGHT, up to 4096x4096 (default 512x512, the viewer's window); the "
            "projection is fitted as when the window is resized")
        ->option_text("WxH")
        ->check(sizeValue());
    snapshot
        .add_option_function<std::string>(
            "--turn", [](const std::string& text) { parseTurn(text, &options.turnX, &options.turnY); },
            "Turn the object as a left-button drag of DX pixels right and DY pixels down would (one degree per "
            "pixel; negative: left, up)")
        ->option_text("DX,DY")
        ->check(turnValue());
    // The bounds are those parseTurn sets for each drag distance.
    snapshot.add_option("--zoom", options.zoom,
                        "Move the object as a right-button drag of DZ pixels down would: nearer by 2 model units per "
                        "pixel (negative: farther), from -1000000 to 1000000")
        ->option_text("DZ")
        ->transform(wholeNumber(-1000000, 1000000, "pixels"));
    // Kept as text and parsed again once the viewer's render state is set up. setBackground
    // silently keeps the viewer's colour when the text does not parse, so a bad value has to be
    // reported here.
    snapshot.add_option("--background", options.background,
                        "Colour behind the object, as #rrggbb (default: the viewer's blue, #3380ff)")
        ->option_text("#RRGGBB")
        ->check(colourValue("#ffffff"));
}

// The turntable: how many frames, how long each shows, and frames as PNGs.
void addTurntableOptions(CLI::App& snapshot) {
    CLI::Option* turntable =
        snapshot.add_option("--turntable", options.turntableFrames,
                            "Write N frames, 2 to " + std::to_string(kSnapshotMaxFrames) +
                                ", turning the object once (from the --turn and --zoom view, whole degrees apart, as a "
                                "left drag to the right) about its own up where the folder's mesh notes it, as the "
                                "import's folders do (so that it stands as at the start in every frame), else about "
                                "the view's vertical; written as a GIF that loops forever, each frame with its own "
                                "256-colour palette; OUT is then NAME.gif")
            ->option_text("N")
            ->transform(wholeNumber(2, kSnapshotMaxFrames, "frames"));
    CLI::Option* delay =
        snapshot.add_option("--delay", options.delayMs,
                            "With --turntable: show each GIF frame for MS milliseconds, 20 to 655350, rounded to "
                            "hundredths (browsers show shorter frames for 100 ms; default: a whole turn in 3.6 s)")
            ->option_text("MS")
            ->transform(wholeNumber(20, 655350, "milliseconds", "browsers show a GIF frame shorter than 20 ms for 100 ms"))
            ->needs(turntable);
    CLI::Option* framesPng =
        snapshot.add_flag("--frames-png", options.framesAsPng,
                          "With --turntable: write the frames as OUT/frame-000.png, frame-001.png, ... instead of a "
                          "GIF (OUT is a folder, written whole)")
            ->needs(turntable)
            ->excludes(delay);
    snapshot.add_flag("--force", options.force, "With --frames-png: replace OUT even when it is a non-empty folder")
        ->needs(framesPng);
}
}  // namespace

void addSnapshotCommand(CLI::App& tool, int* exitStatus) {
    CLI::App* snapshot = tool.add_subcommand("snapshot", kSummary);
    snapshot->footer(kFooter);
    addInputOutputOptions(*snapshot);
    addViewOptions(*snapshot);
    addTurntableOptions(*snapshot);
    const std::vector<CLI::Option*> model = addModelOptions(*snapshot, modelOptions);
    for (CLI::Option* option : model) option->group("Model options (with a model file as DIR, as velunda-tool import takes them)");
    snapshot->callback([exitStatus, model] {
        options.importOptions = optionTokens(toolArguments(), model);
        SnapshotFormat kind = SnapshotFormat::png;
        const std::string wrong = outputKindFor(options, &kind);
        if (!wrong.empty()) throw CLI::ValidationError(wrong);
        *exitStatus = runSnapshot(options, kind);
    });
}
