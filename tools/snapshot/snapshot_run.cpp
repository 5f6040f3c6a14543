// velunda-tool snapshot's job (snapshot_run.h): OUT opened first, the
// viewer's files read, the picture or the turntable drawn offscreen and
// written whole.
#include "snapshot_run.h"

#include "drawing_child.h"
#include "error_line.h"
#include "folder_check.h"
#include "image_files.h"
#include "import_command.h"
#include "mesh_writer.h"
#include "model_folder.h"
#include "offscreen.h"
#include "output.h"
#include "system_io.h"
#include "tool.h"

#include <GL/gl.h>

#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <functional>
#include <utility>

namespace fs = std::filesystem;

namespace {
// The options of the running snapshot, and OUT, resolved and checked before
// anything is drawn and held until the picture (or the folder of frames) is
// put in its place.
SnapshotOptions options;
Output outTarget;
// The model's up as the tool that wrote the folder noted it (a turntable
// turns the model about it), when noted.
bool upNoted = false;
double modelUp[3] = {0, 1, 0};

int fail(const std::string& message) { return failJob(message); }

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
            printError(where + ": " + finding.message);
        }
    }
    return outOfMemory;
}

// Draws the frame of the current view state, the model turned by turn
// degrees about its noted up through its centre first, and reads it back.
void renderPicture(Picture* picture, double turn = 0) {
    beginFrame();
    if (turn != 0 && scene.baseMesh != nullptr) {
        const float* c = scene.baseMesh->centre;
        glMatrixMode(GL_MODELVIEW);
        glTranslatef(c[0], c[1], c[2]);
        glRotated(turn, modelUp[0], modelUp[1], modelUp[2]);
        glTranslatef(-c[0], -c[1], -c[2]);
        glMatrixMode(GL_TEXTURE);
    }
    drawMeshes();
    readOffscreenPicture(options.width, options.height, picture);
}

// Writes bytes to OUT: whole, beside its place and swapped in, or to
// standard output for "-".
bool writeOut(const std::vector<unsigned char>& bytes, std::string* error) {
    if (options.out != kStandardOutput) return writeOpenFileWhole(&outTarget, bytes.data(), bytes.size(), error);
    if (writeAll(STDOUT_FILENO, bytes.data(), bytes.size())) return true;
    *error = std::string("standard output: ") + std::strerror(errno);
    return false;
}

bool writePng(const Picture& picture, std::string* error) {
    std::vector<unsigned char> png;
    return encodePng(picture, &png, error) && writeOut(png, error);
}

// Takes one drawn turntable frame (its number and picture) and writes or
// encodes it; false, with *error set, when that fails.
using FrameSink = std::function<bool(int frame, const Picture& picture, std::string* error)>;

// Hands the frameCount frames the child draws to sink, one by one as they
// come: the child draws the next frame while this one is encoded. False
// when a frame does not come (*error may then be empty: the child's end
// says why) or the sink fails.
bool receiveFrames(DrawingChild* child, int frameCount, const FrameSink& sink, std::string* error) {
    for (int frame = 0; frame < frameCount; ++frame) {
        Picture picture;
        if (!receivePicture(child, &picture, error) || !sink(frame, picture, error)) return false;
    }
    return true;
}

// The turntable as an animated GIF, or the one picture as a GIF of one
// frame when no turntable is asked for.
bool writeGif(DrawingChild* child, int frames, std::string* error) {
    const int delay = frames == 1 ? 0 : turntableDelayCentiseconds(options.delayMs, frames);
    GifStream gif;
    if (!beginGif(&gif, options.width, options.height, error)) return false;
    const FrameSink addFrame = [&gif, delay](int, const Picture& picture, std::string* sinkError) {
        return addGifFrame(&gif, picture, delay, sinkError);
    };
    if (!receiveFrames(child, frames, addFrame, error)) {
        discardGif(&gif);
        return false;
    }
    if (!finishGif(&gif, error)) return false;
    const bool written = writeOut(gif.bytes, error);
    discardGif(&gif);
    return written;
}

bool writeTurntablePngs(DrawingChild* child, std::string* error) {
    return writeOpenFolderWhole(&outTarget, [child](const std::string& staged, std::string* fillError) {
        const FrameSink writeFrame = [&staged](int frame, const Picture& picture, std::string* sinkError) {
            std::vector<unsigned char> png;
            return encodePng(picture, &png, sinkError) &&
                   writeFileWhole(staged + "/" + frameFileName(frame), png.data(), png.size(), sinkError);
        };
        return receiveFrames(child, options.turntableFrames, writeFrame, fillError);
    }, error);
}

// Writes OUT as kind from the frames the child draws.
bool writeFrames(SnapshotFormat kind, DrawingChild* child, int frames, std::string* error) {
    if (kind == SnapshotFormat::pngFrames) return writeTurntablePngs(child, error);
    if (kind == SnapshotFormat::gif) return writeGif(child, frames, error);
    Picture picture;
    return receivePicture(child, &picture, error) && writePng(picture, error);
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
    const OutputRequest request{frames ? OutputKind::FramesFolder : OutputKind::Picture, frames, options.force};
    return openOutput(options.out, request, &outTarget, error);
}

// Draws the picture of the folder dir (absolute) into OUT, opened already:
// the drawing in a child process (drawing_child.h), the writing here.
int snapshotFolder(SnapshotFormat kind, const fs::path& dir) {
    upNoted = readNotedUp((dir / kMeshFile).string(), modelUp);
    const ViewState start = snapshotView(options.turnX, options.turnY, options.zoom);
    const int frames = kind == SnapshotFormat::png ? 1 : std::max(options.turntableFrames, 1);
    // Frame k, in the child. A drag to the right turns the view about its
    // vertical; a model whose up the folder notes turns as far about that
    // instead, so that it stands as it stands at the start in every frame.
    const FrameDrawer draw = [start, kind, frames](int frame, Picture* picture) {
        if (kind == SnapshotFormat::png) {
            viewState = start;
            renderPicture(picture);
            return;
        }
        const ViewState turned = turntableView(start, frame, frames);
        viewState = upNoted ? start : turned;
        renderPicture(picture, upNoted ? turned.angleY - start.angleY : 0);
    };
    std::string error;
    DrawingChild child;
    if (!startDrawing(dir, options, explainFailures, frames, draw, &child, &error)) {
        closeOutput(&outTarget);
        return fail(error);
    }
    bool allLoaded = false;
    bool written = false;
    bool drawn = false;
    try {
        drawn = receiveLoaded(&child, &allLoaded, &error);
        written = drawn && writeFrames(kind, &child, frames, &error);
    } catch (...) {
        finishDrawing(&child, true, &error);
        closeOutput(&outTarget);
        throw;
    }
    // A child that crashed is the reason, whatever the receiving made of it.
    const bool ended = finishDrawing(&child, drawn && !written && !error.empty(), &error);
    closeOutput(&outTarget);
    if (!written || !ended) return fail(error.empty() ? "the GL driver failed: drawing sent no picture" : error);
    if (!allLoaded) {
        printError(options.dir + ": some files failed to load (above); " +
                   (options.out == kStandardOutput ? std::string("the picture") : options.out) + " shows what was read");
        return kExitLoadFailed;
    }
    return kExitDone;
}

}  // namespace

int runSnapshot(const SnapshotOptions& asked, SnapshotFormat kind) {
    options = asked;
    std::error_code ec;
    fs::path dir = fs::absolute(options.dir, ec);
    if (ec) return fail(shellWord(options.dir) + ": cannot be found from here (" + ec.message() + ")");
    std::string error;
    const bool there = fs::exists(dir, ec);
    const bool model = there ? !fs::is_directory(dir, ec) : namesModelFile(options.dir);
    if (!model) {
        if (!options.importOptions.empty())
            throw CLI::ValidationError(options.importOptions.front() + " is for a model file, and " +
                                       shellWord(options.dir) + " is a folder: velunda-tool fur " +
                                       shellWord(options.dir) + " changes its maps");
        if (const std::string fault = inputFolderFault(options.dir); !fault.empty())
            return fail(shellWord(options.dir) + fault);
        if (!openOut(kind, &error)) return fail(error);
        return snapshotFolder(kind, dir);
    }
    if (!openOut(kind, &error)) return fail(error);
    watchEndSignals();
    // The model as typed, so that the import's lines name it so.
    std::vector<std::string> importOptions = options.importOptions;
    importOptions.insert(importOptions.end(), {kImportForOption, "snapshot"});
    const int imported = importIntoTemporaryFolder(options.dir, importOptions, false, &dir, &error);
    if (imported != kExitDone) {
        closeOutput(&outTarget);
        return error.empty() ? imported : fail(error);
    }
    const int status = snapshotFolder(kind, dir);
    if (!removeTemporaryFolder(&error)) fail(error);
    return status;
}
