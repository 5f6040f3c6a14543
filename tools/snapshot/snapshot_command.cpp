// velunda-tool snapshot DIR OUT: the viewer's frame from the files in DIR,
// drawn offscreen (no X server needed) and written to OUT whole.
#include "folder_check.h"
#include "mesh_reader.h"
#include "fur_look.h"
#include "fur_options.h"
#include "output.h"
#include "image_files.h"
#include "offscreen.h"
#include "snapshot.h"
#include "tool.h"
#include "model_folder.h"
#include "parallel.h"

#include <GL/gl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <new>
#include <optional>
#include <thread>
#include <utility>

namespace fs = std::filesystem;

namespace {
// The options of the snapshot command, filled by the command line, and the
// maps the layer builds could not use while the folder's files are read.
SnapshotOptions options;
int unusableMaps = 0;

// Stands in for the viewer's error box: its text goes to standard error, as
// the viewer prints it without a display (unless --quiet: the reasons that
// follow say it all).
void printBox() {
    if (!options.quiet) {
        std::fprintf(stderr, "%s: %s\n", kBitmapErrorTitle, kBitmapErrorText);
        std::fflush(stderr);
    }
    ++unusableMaps;
}

// --background as the clear colour of every frame; without it the viewer's
// own stays, so the picture is the viewer's to the byte.
void setBackground() {
    Colour colour{};
    if (options.background.empty() || !parseColour(options.background, &colour)) return;
    GLfloat clear[4] = {0, 0, 0, 1};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clear);
    glClearColor(static_cast<GLfloat>(colour.red), static_cast<GLfloat>(colour.green),
                 static_cast<GLfloat>(colour.blue), clear[3]);
}

int fail(const std::string& message) { return failJob("snapshot", message); }

// Names each file in dir that the viewer cannot use as meant, and why, in
// the words of velunda-tool check. True when one could not be read for
// lack of memory.
bool explainFailures(const fs::path& dir) {
    const FolderCheck check = checkFolder(dir.string());
    bool outOfMemory = false;
    for (const FileCheck& file : check.files) {
        if (file.usable) continue;
        for (const Finding& finding : file.findings) {
            if (finding.severity != Severity::error) continue;
            outOfMemory = outOfMemory || finding.code == "out-of-memory";
            std::string where = (dir / file.file).string();
            if (finding.line > 0) where += ":" + std::to_string(finding.line);
            std::fprintf(stderr, "velunda-tool snapshot: %s: %s\n", where.c_str(), finding.message.c_str());
        }
    }
    return outOfMemory;
}

// Whether a mesh of the scene could not even be made (its allocation failed).
bool sceneIncomplete() {
    if (scene.baseMesh == nullptr) return true;
    for (const Mesh* shell : scene.shellMeshes)
        if (shell == nullptr) return true;
    return false;
}

// The viewer's start-up, in the viewer's working folder dir: render state
// and layer textures, then the six meshes. *allLoaded says whether every
// file was read whole; when one was not, the reasons go to stderr after the
// boxes' text. False, with *error, when a file could not be read for lack
// of memory: drawing then would only run out of it again, in the renderer.
// The working folder is dir afterwards.
bool loadViewerFiles(const fs::path& dir, bool* allLoaded, std::string* error) {
    if (::chdir(dir.c_str()) != 0) {
        *error = "cannot enter " + dir.string() + " (" + std::strerror(errno) + ")";
        return false;
    }
    unusableMaps = 0;
    initRenderState(printBox);
    setBackground();
    loadScene(kMeshFile);
    // The viewer draws what a mesh read before it broke off, silently; a
    // plain read once more tells (the check's fuller reading only follows a
    // failure).
    Mesh reread(nullptr);
    MeshReport report;
    *allLoaded = unusableMaps == 0 && readMeshFile(reread, kMeshFile, &report) == 0 && !sceneIncomplete();
    if (*allLoaded) return true;
    const bool meshOutOfMemory = report.stop == MeshStop::outOfMemory ||
                                 (report.stop == MeshStop::cannotRead && report.openError == ENOMEM);
    if (explainFailures(dir) || meshOutOfMemory || sceneIncomplete()) {
        *error = options.dir + ": out of memory: its files could not all be read, so nothing is drawn";
        return false;
    }
    return true;
}

// Draws the frame of the current view state and reads it back.
void renderPicture(Picture* picture) {
    drawFrame();
    readOffscreenPicture(options.width, options.height, picture);
}

// OUT, resolved and checked before anything is drawn, and held until the
// picture (or the folder of frames) is put in its place.
Output outTarget;

// Writes bytes to OUT: whole, beside its place and swapped in, or to
// standard output for "-".
bool writeOut(const std::vector<unsigned char>& bytes, std::string* error) {
    if (options.out != kStandardOutput) return writeOpenFileWhole(&outTarget, bytes.data(), bytes.size(), error);
    for (size_t at = 0; at < bytes.size();) {
        const ssize_t written = ::write(STDOUT_FILENO, bytes.data() + at, bytes.size() - at);
        if (written < 0 && errno == EINTR) continue;
        if (written <= 0) {
            *error = std::string("standard output: ") + std::strerror(errno);
            return false;
        }
        at += static_cast<size_t>(written);
    }
    return true;
}

bool writePng(const Picture& picture, std::string* error) {
    std::vector<unsigned char> png;
    return encodePng(picture, &png, error) && writeOut(png, error);
}

// Takes one drawn turntable frame (its number and picture) and writes or
// encodes it; false, with *error set, when that fails.
using FrameSink = std::function<bool(int frame, const Picture& picture, std::string* error)>;

// A drawn turntable frame: its number and its picture.
struct DrawnFrame {
    int frame;
    Picture picture;
};

// Draws the turntable's frames on this thread and hands each to sink on a
// second one, so a frame is encoded while the next is drawn; at most two
// drawn frames wait. Stops drawing once the sink has failed. What either
// thread throws (out of memory, say) ends both and goes on from here.
bool drawTurntable(const ViewState& start, int frameCount, const FrameSink& sink, std::string* error) {
    BoundedQueue<DrawnFrame> drawn(2);
    bool failed = false;
    std::exception_ptr thrown;
    std::thread encoder([&] {
        try {
            while (std::optional<DrawnFrame> next = popItem(drawn))
                if (!sink(next->frame, next->picture, error)) {
                    failed = true;
                    break;
                }
        } catch (...) {
            thrown = std::current_exception();
        }
        stopQueue(drawn);
    });
    try {
        for (int frame = 0; frame < frameCount; ++frame) {
            viewState = turntableView(start, frame, frameCount);
            DrawnFrame next{frame, Picture{}};
            renderPicture(&next.picture);
            if (!pushItem(drawn, std::move(next))) break;
        }
        closeQueue(drawn);
    } catch (...) {
        stopQueue(drawn);
        encoder.join();
        throw;
    }
    encoder.join();
    if (thrown) std::rethrow_exception(thrown);
    return !failed;
}

// The turntable as an animated GIF, or the one picture as a GIF of one
// frame when no turntable is asked for.
bool writeGif(const ViewState& start, std::string* error) {
    const int frames = std::max(options.turntableFrames, 1);
    const int delay = frames == 1 ? 0 : turntableDelayCentiseconds(options.delayMs, frames);
    GifStream gif;
    if (!beginGif(&gif, options.width, options.height, error)) return false;
    const FrameSink addFrame = [&gif, delay](int, const Picture& picture, std::string* sinkError) {
        return addGifFrame(&gif, picture, delay, sinkError);
    };
    if (!drawTurntable(start, frames, addFrame, error)) {
        discardGif(&gif);
        return false;
    }
    if (!finishGif(&gif, error)) return false;
    const bool written = writeOut(gif.bytes, error);
    discardGif(&gif);
    return written;
}

bool writeTurntablePngs(const ViewState& start, std::string* error) {
    return writeOpenFolderWhole(&outTarget, [&start](const std::string& staged, std::string* fillError) {
        const FrameSink writeFrame = [&staged](int frame, const Picture& picture, std::string* sinkError) {
            std::vector<unsigned char> png;
            return encodePng(picture, &png, sinkError) &&
                   writeFileWhole(staged + "/" + frameFileName(frame), png.data(), png.size(), sinkError);
        };
        return drawTurntable(start, options.turntableFrames, writeFrame, fillError);
    }, error);
}

// Fails early, before any drawing, when OUT cannot be written: the folder
// read is never replaced (nor any folder above it), and OUT is resolved,
// checked and held from here on.
bool openOut(SnapshotFormat kind, std::string* error) {
    protectInput(options.dir);
    if (options.out == kStandardOutput) {
        if (isatty(STDOUT_FILENO) != 1) return true;
        *error = "standard output is a terminal; send the picture to a file or a pipe: velunda-tool snapshot " +
                 shellWord(options.dir) + " - > picture.png";
        return false;
    }
    const bool frames = kind == SnapshotFormat::pngFrames;
    const OutputRequest request{frames ? OutputKind::FramesFolder : OutputKind::Picture, frames, options.force,
                                "snapshot"};
    return openOutput(options.out, request, &outTarget, error);
}

// Draws the picture of the folder dir (absolute) into OUT, opened already.
int snapshotFolder(SnapshotFormat kind, const fs::path& dir) {
    std::string error;
    if (!openOffscreenContext(options.width, options.height, &error)) return fail(error);

    bool allLoaded = false;
    bool written = false;
    if (loadViewerFiles(dir, &allLoaded, &error)) {
        const ViewState start = snapshotView(options.turnX, options.turnY, options.zoom);
        viewState = start;
        fitProjection(options.width, options.height);
        if (kind == SnapshotFormat::png) {
            Picture picture;
            renderPicture(&picture);
            written = writePng(picture, &error);
        } else if (kind == SnapshotFormat::pngFrames) {
            written = writeTurntablePngs(start, &error);
        } else {
            written = writeGif(start, &error);
        }
    }
    releaseScene();
    closeOffscreenContext();
    closeOutput(&outTarget);
    if (!written) return fail(error);
    if (!allLoaded) {
        std::fprintf(stderr, "velunda-tool snapshot: %s: some files failed to load (above); %s shows what was read\n",
                     options.dir.c_str(), options.out == kStandardOutput ? "the picture" : options.out.c_str());
        return kExitLoadFailed;
    }
    return kExitDone;
}

// A model file in place of DIR is imported into a temporary folder first,
// as velunda-tool import does by default, and the folder removed afterwards.
// OUT is resolved, checked and held before anything is read or drawn; the
// folder read is never replaced, nor any folder above it.
int runSnapshot(SnapshotFormat kind) {
    std::error_code ec;
    fs::path dir = fs::absolute(options.dir, ec);
    if (ec) return fail(shellWord(options.dir) + ": cannot be found from here (" + ec.message() + ")");
    std::string error;
    const bool model = fs::exists(dir, ec) && !fs::is_directory(dir, ec);
    if (!model) {
        if (const std::string fault = inputFolderFault(options.dir); !fault.empty())
            return fail(shellWord(options.dir) + fault);
        if (!openOut(kind, &error)) return fail(error);
        return snapshotFolder(kind, dir);
    }
    if (!openOut(kind, &error)) return fail(error);
    watchEndSignals();
    const int imported = importIntoTemporaryFolder(dir.string(), {}, false, &dir, &error);
    if (imported != kExitDone) {
        closeOutput(&outTarget);
        return error.empty() ? imported : fail(error);
    }
    const int status = snapshotFolder(kind, dir);
    if (!removeTemporaryFolder(&error)) fail(error);
    return status;
}

// Checks of the values that are two numbers in one word, in the words of
// the other options' checks.
CLI::Validator sizeValue() {
    return CLI::Validator(
        [](std::string& text) {
            int width = 0, height = 0;
            if (parseSize(text, &width, &height)) return std::string();
            return "takes WIDTHxHEIGHT, each a whole number of pixels from 1 to " + std::to_string(kOffscreenMaxSize) +
                   " (e.g. 1024x768), not '" + text + "'";
        },
        "");
}

CLI::Validator turnValue() {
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
                        "Folder holding testobj.msh and maps/, as the viewer reads them; or a model file, imported "
                        "into a temporary folder as velunda-tool import does by default")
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
    snapshot.add_option("--zoom", options.zoom,
                        "Move the object as a right-button drag of DZ pixels down would: nearer by 2 model units per "
                        "pixel (negative: farther), from -1000000 to 1000000")
        ->option_text("DZ")
        ->transform(wholeNumber(-1000000, 1000000, "pixels"));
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
                                ", turning the object once about its vertical axis (from the --turn and --zoom view, "
                                "whole degrees apart, as a left drag to the right) as a GIF that loops forever, each "
                                "frame with its own 256-colour palette; OUT is then NAME.gif")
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
    CLI::App* snapshot = tool.add_subcommand(
        "snapshot",
        "Draw the picture the viewer would show from the files in a folder, without a display, and write it as PNG "
        "or GIF (or a turning animation as GIF).");
    snapshot->footer(
        "Examples:\n"
        "  velunda-tool snapshot ~/fur start.png\n"
        "  velunda-tool snapshot ~/fur side.png --size 1024x768 --turn 90,-30 --zoom 40 --background '#ffffff'\n"
        "  velunda-tool snapshot ~/fur turn.gif --size 256x256 --turntable 36\n"
        "  velunda-tool snapshot ~/fur - | display\n"
        "  velunda-tool snapshot bunny.ply bunny.png\n"
        "\n"
        "Bad files are taken as the viewer takes them (a broken map hides its fur, a broken mesh shows what was "
        "read); the text of the viewer's error box goes to standard error instead.\n"
        "Exit status: 0 done, 1 nothing written, 2 bad command line, 3 written but a file failed to load.");
    addInputOutputOptions(*snapshot);
    addViewOptions(*snapshot);
    addTurntableOptions(*snapshot);
    snapshot->callback([exitStatus] {
        SnapshotFormat kind = SnapshotFormat::png;
        const std::string wrong = outputKindFor(options, &kind);
        if (!wrong.empty()) throw CLI::ValidationError(wrong);
        try {
            *exitStatus = runSnapshot(kind);
        } catch (const std::bad_alloc&) {
            *exitStatus = fail("out of memory");
        }
    });
}
