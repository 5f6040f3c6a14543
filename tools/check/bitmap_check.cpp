// The bitmap side of the check: one map through readBitmap and the
// layer builder's fitness test, the reader's fault put into words.
#include "bitmap_check.h"
#include "finding_words.h"

#include "bitmap.h"
#include "layer_texture.h"
#include "viewer_facts.h"

#include <cerrno>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

// "width x height, N bits per pixel", as the info header gives them.
std::string fieldsOf(const BitmapLayout& layout) {
    // The height keeps its sign, so a top-down map reads as "512 x -512".
    return std::to_string(layout.width) + " x " + std::to_string(layout.height) + ", " +
           std::to_string(layout.bitsPerPixel) + " bits per pixel";
}

// The code for scripts of the reader's fault.
const char* faultCode(const BitmapReport& r) {
    switch (r.fault) {
        // A missing file gets its own code, so a script can tell it from one that exists but
        // cannot be opened.
        case BitmapFault::cannotOpen: return r.openError == ENOENT ? "missing" : "cannot-open";
        case BitmapFault::notRegularFile: return "not-regular";
        case BitmapFault::noFileHeader: return "too-short";
        case BitmapFault::notBitmap: return "not-bmp";
        case BitmapFault::headerTooShort: return "offset-in-header";
        case BitmapFault::endsInHeader: return "ends-in-header";
        case BitmapFault::badPixelLength: return "bad-pixel-length";
        case BitmapFault::endsInPixels: return "ends-in-pixels";
        case BitmapFault::outOfMemory: return "out-of-memory";
        case BitmapFault::none: break;
    }
    return "";
}

// What the file starts with in place of "BM": its first two bytes when
// they are printable, quoted.
std::string startText(std::uint16_t type) {
    // The low byte of type is the file's first byte: a file starting with "PK" gives 0x4B50, which
    // is taken apart as 'P' then 'K'. The closing 0 ends the string.
    const char shown[3] = {static_cast<char>(type & 0xFF), static_cast<char>(type >> 8), 0};
    // Both bytes must lie in 33 to 126, which leaves out spaces and control characters. Bytes from
    // 0x80 up fail whether char is signed (negative) or unsigned (above 126).
    const bool readable = shown[0] > 32 && shown[0] < 127 && shown[1] > 32 && shown[1] < 127;
    return readable ? "\"" + std::string(shown) + "\"" : std::string("other bytes");
}

// The reader's fault as one sentence.
std::string faultText(const BitmapReport& r) {
    // A negative fileLength means the length is not known, so the cases below test for that before
    // they use this text.
    const std::string length = std::to_string(r.fileLength);
    switch (r.fault) {
        case BitmapFault::cannotOpen: return openFault(r.openError);
        case BitmapFault::notRegularFile: return notRegularFault(r.fileType);
        case BitmapFault::noFileHeader:
            return (r.fileLength >= 0 ? "only " + length + " bytes long" : std::string("too short")) +
                   ": shorter than the 14-byte BMP file header";
        case BitmapFault::notBitmap: return "not a BMP file: it starts with " + startText(r.type) + ", not \"BM\"";
        case BitmapFault::headerTooShort:
            return "its pixel data starts at byte " + std::to_string(r.pixelOffset) +
                   ", inside the header: the reader needs it at byte 38 or later (the 14-byte file header "
                   "and the 24 info-header bytes it reads come first)";
        case BitmapFault::endsInHeader:
            return "the file ends" + (r.fileLength >= 0 ? " at byte " + length : std::string()) +
                   ", before its pixel data, which the header places at byte " + std::to_string(r.pixelOffset);
        case BitmapFault::badPixelLength:
            return "its header (" + fieldsOf(r.layout) +
                   ") gives a pixel data length the reader cannot take: negative or above 2147483647 bytes";
        case BitmapFault::endsInPixels: {
            // Bytes present from the pixel offset on: a file of 200000 bytes with its pixels at
            // 1078 holds 198922. A negative result, here for an unknown length, leaves that part
            // out of the sentence.
            const long long held = r.fileLength >= 0 ? r.fileLength - r.pixelOffset : -1;
            return "the file ends inside its pixel data: the header (" + fieldsOf(r.layout) + ") says " +
                   std::to_string(r.pixelLength) + " bytes from byte " + std::to_string(r.pixelOffset) +
                   (held >= 0 ? ", the file holds " + std::to_string(held) : std::string());
        }
        case BitmapFault::outOfMemory: return "could not be read: out of memory";
        case BitmapFault::none: break;
    }
    return "";
}

// The code for scripts of a map that loads but does not fit.
const char* misfitCode(MapFit fit) {
    switch (fit) {
        case MapFit::wrongSize: return "wrong-size";
        case MapFit::wrongDepth: return "wrong-depth";
        case MapFit::tooFewBytes: return "too-few-pixels";
        case MapFit::fits: break;
    }
    return "";
}

// Why a map that loaded does not fit the layer builder, in words.
std::string misfitText(MapFit fit, const BitmapLayout& layout, int bitsPerPixel) {
    // The need is spelled out from the same constant that layerMapFit tests, so the words and the
    // verdict agree.
    const std::string size = std::to_string(kMapSize) + " x " + std::to_string(kMapSize) + " at " +
                             std::to_string(bitsPerPixel) + " bits per pixel";
    switch (fit) {
        // Size and depth share one sentence because fieldsOf gives both. layerMapFit stops at the
        // first test that fails, so a map reported as wrong-size may have the wrong depth too.
        case MapFit::wrongSize:
        case MapFit::wrongDepth: return "loads, but is " + fieldsOf(layout) + ": the viewer needs " + size;
        // For 512 x 512 the need is 262144 bytes at 8 bits and 786432 at 24 bits.
        case MapFit::tooFewBytes:
            return "loads, but its pixel data is " + std::to_string(static_cast<long long>(layout.pixelLength)) +
                   " bytes (its image-size field says so): " + size + " takes " +
                   std::to_string(static_cast<long long>(kMapPixels) * (bitsPerPixel / 8));
        case MapFit::fits: break;
    }
    return "";
}

// What the viewer then shows, for a map that cannot be used.
std::string consequence(const char* file, const std::string& lost) {
    // file must be spelled exactly as kColourMapPath, without the folder, to be taken for the
    // colour map. The builder reads that map again for each layer texture, so one bad colour map
    // brings up the box once per layer, a bad layer map once.
    const bool colourMap = std::strcmp(file, kColourMapPath) == 0;
    return std::string("the viewer shows \"Could not load bmp file.\"") +
           (colourMap ? " once for every layer (six times)" : "") + " and " + lost;
}

}  // namespace

// Reads the map, then judges it by the report alone. Each call adds exactly one finding: the
// reader's fault, the misfit, or an "ok" note. The details are added afterwards whatever the
// verdict, so a map that cannot be used still shows what was learnt about it.
FileCheck checkBitmap(const std::string& folder, const char* file, const std::string& role,
                      const std::string& lost, int bitsPerPixel) {
    FileCheck check;
    check.file = file;
    check.role = role;
    // The folder is used just for opening; check.file keeps the viewer's own name for the map.
    const std::string path = folder + "/" + file;
    BitmapReport report;
    unsigned char* header = nullptr;
    unsigned char* pixels = readBitmap(path.c_str(), &header, &report);
    check.loads = pixels != nullptr;
    // The fitness test needs the layout and not the pixels, so the block can go at once. Freeing
    // null does nothing.
    std::free(pixels);
    // As in readLayerMap, the header block counts as the caller's when a pixel block came back
    // with it.
    if (check.loads) std::free(header);

    if (!check.loads) {
        check.findings.push_back(
            {Severity::error, 0, faultCode(report), faultText(report) + "; " + consequence(file, lost)});
    } else {
        // This is the test readLayerMap applies when the viewer builds a texture, so a map passes
        // here exactly when the builder would take it at this depth.
        const MapFit fit = layerMapFit(report.layout, bitsPerPixel);
        check.usable = fit == MapFit::fits;
        if (check.usable) {
            const BitmapLayout& l = report.layout;
            // A usable map reads, for example, "512 x 512, 8 bits per pixel, rows bottom-up: " and
            // then its role.
            check.findings.push_back({Severity::note, 0, "ok",
                                      fieldsOf(l) + ", rows " + (l.height < 0 ? "top-down" : "bottom-up") +
                                          ": " + role});
        } else {
            check.findings.push_back({Severity::error, 0, misfitCode(fit),
                                      misfitText(fit, report.layout, bitsPerPixel) + "; " + consequence(file, lost)});
        }
    }
    // Depends on how far the reader got and not on check.loads, so a map that fails later can
    // still list its fields.
    if (report.haveFields) {
        check.details.push_back({"width", static_cast<long long>(report.layout.width)});
        check.details.push_back({"height", static_cast<long long>(report.layout.height)});
        check.details.push_back({"bitsPerPixel", static_cast<long long>(report.layout.bitsPerPixel)});
        check.details.push_back({"rows", std::string(report.layout.height < 0 ? "top-down" : "bottom-up")});
    }
    // This relies on the order of the BitmapFault values: headerTooShort and those after it count
    // as met once the pixel offset was read, those before it as met too early. A new fault has to
    // be placed with that in mind. none is tested by name, so its own place does not matter.
    const bool offsetRead = report.fault == BitmapFault::none ||
                            static_cast<int>(report.fault) >= static_cast<int>(BitmapFault::headerTooShort);
    if (offsetRead) {
        check.details.push_back({"pixelOffset", static_cast<long long>(report.pixelOffset)});
    }
    // Negative stands for a length the reader did not get to. Zero is a real value and is listed.
    if (report.pixelLength >= 0) check.details.push_back({"pixelLength", static_cast<long long>(report.pixelLength)});
    if (report.fileLength >= 0) check.details.push_back({"fileLength", static_cast<long long>(report.fileLength)});
    return check;
}
