// The bitmap side of the check: one map through loadBitmapWithReport and the
// layer builder's fitness test, the reader's fault put into words.
#include "check.h"

#include "bitmap.h"
#include "output.h"
#include "layer_texture.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>

namespace {

std::string number(long long value) { return std::to_string(value); }

// "width x height, N bits per pixel", as the info header gives them.
std::string fieldsOf(const BitmapLayout& layout) {
    return number(layout.width) + " x " + number(layout.height) + ", " + number(layout.bitsPerPixel) +
           " bits per pixel";
}

// Why the open failed, in words.
std::string openFault(int error) {
    if (error == ENOENT) return "missing: there is no such file";
    if (error == EISDIR) return "cannot be read: it is a folder, not a file";
    return std::string("cannot be opened: ") + std::strerror(error);
}

// The reader's fault as one sentence and its code for scripts.
void describeFault(const BitmapReport& r, std::string& code, std::string& text) {
    const std::string length = number(r.fileLength);
    switch (r.fault) {
        case BitmapFault::cannotOpen:
            code = r.openError == ENOENT ? "missing" : "cannot-open";
            text = openFault(r.openError);
            return;
        case BitmapFault::notRegularFile:
            code = "not-regular";
            text = notRegularFault(r.fileType);
            return;
        case BitmapFault::noFileHeader:
            code = "too-short";
            text = (r.fileLength >= 0 ? "only " + length + " bytes long" : std::string("too short")) +
                   ": shorter than the 14-byte BMP file header";
            return;
        case BitmapFault::notBitmap: {
            code = "not-bmp";
            char shown[3] = {static_cast<char>(r.type & 0xFF), static_cast<char>(r.type >> 8), 0};
            bool printable = shown[0] > 32 && shown[0] < 127 && shown[1] > 32 && shown[1] < 127;
            text = std::string("not a BMP file: it starts with ") +
                   (printable ? "\"" + std::string(shown) + "\"" : std::string("other bytes")) +
                   ", not \"BM\"";
            return;
        }
        case BitmapFault::headerTooShort:
            code = "offset-in-header";
            text = "its pixel data starts at byte " + number(r.pixelOffset) +
                   ", inside the header: the reader needs it at byte 38 or later (the 14-byte file header "
                   "and the 24 info-header bytes it reads come first)";
            return;
        case BitmapFault::endsInHeader:
            code = "ends-in-header";
            text = "the file ends" + (r.fileLength >= 0 ? " at byte " + length : std::string()) +
                   ", before its pixel data, which the header places at byte " + number(r.pixelOffset);
            return;
        case BitmapFault::badPixelLength:
            code = "bad-pixel-length";
            text = "its header (" + fieldsOf(r.layout) +
                   ") gives a pixel data length the reader cannot take: negative or above 2147483647 bytes";
            return;
        case BitmapFault::endsInPixels: {
            code = "ends-in-pixels";
            const long long held = r.fileLength >= 0 ? r.fileLength - r.pixelOffset : -1;
            text = "the file ends inside its pixel data: the header (" + fieldsOf(r.layout) + ") says " +
                   number(r.pixelLength) + " bytes from byte " + number(r.pixelOffset) +
                   (held >= 0 ? ", the file holds " + number(held) : std::string());
            return;
        }
        case BitmapFault::outOfMemory:
            code = "out-of-memory";
            text = "could not be read: out of memory";
            return;
        case BitmapFault::none:
            break;
    }
    code = "";
    text = "";
}

// Why a map that loaded does not fit the layer builder, in words.
void describeMisfit(MapFit fit, const BitmapLayout& layout, int bitsPerPixel, std::string& code,
                    std::string& text) {
    const std::string need = "the viewer needs 512 x 512 at " + number(bitsPerPixel) + " bits per pixel";
    switch (fit) {
        case MapFit::wrongSize:
            code = "wrong-size";
            text = "loads, but is " + fieldsOf(layout) + ": " + need;
            return;
        case MapFit::wrongDepth:
            code = "wrong-depth";
            text = "loads, but is " + fieldsOf(layout) + ": " + need;
            return;
        case MapFit::tooFewBytes:
            code = "too-few-pixels";
            text = "loads, but its pixel data is " + number(static_cast<long long>(layout.pixelLength)) +
                   " bytes (its image-size field says so): 512 x 512 at " + number(bitsPerPixel) +
                   " bits per pixel takes " + number(512LL * 512 * (bitsPerPixel / 8));
            return;
        case MapFit::fits:
            break;
    }
    code = "";
    text = "";
}

// What the viewer then shows, for a map that cannot be used.
std::string consequence(const char* file, const std::string& lost) {
    const bool colourMap = std::strcmp(file, kColourMapPath) == 0;
    return std::string("the viewer shows \"Could not load bmp file.\"") +
           (colourMap ? " once for every layer (six times)" : "") + " and " + lost;
}

}  // namespace

FileCheck checkBitmap(const std::string& folder, const char* file, const std::string& role,
                      const std::string& lost, int bitsPerPixel) {
    FileCheck check;
    check.file = file;
    check.role = role;
    const std::string path = folder + "/" + file;
    BitmapReport report;
    unsigned char* header = nullptr;
    unsigned char* pixels = loadBitmapWithReport(path.c_str(), &header, &report);
    check.loads = pixels != nullptr;
    std::free(pixels);
    if (check.loads) std::free(header);

    std::string code, text;
    if (!check.loads) {
        describeFault(report, code, text);
        check.findings.push_back({Severity::error, 0, code, text + "; " + consequence(file, lost)});
    } else {
        const MapFit fit = layerMapFit(report.layout, bitsPerPixel);
        check.usable = fit == MapFit::fits;
        if (check.usable) {
            const BitmapLayout& l = report.layout;
            check.findings.push_back({Severity::note, 0, "ok",
                                      fieldsOf(l) + ", rows " + (l.height < 0 ? "top-down" : "bottom-up") +
                                          ": " + role});
        } else {
            describeMisfit(fit, report.layout, bitsPerPixel, code, text);
            check.findings.push_back({Severity::error, 0, code, text + "; " + consequence(file, lost)});
        }
    }
    if (report.haveFields) {
        check.details.push_back({"width", number(report.layout.width)});
        check.details.push_back({"height", number(report.layout.height)});
        check.details.push_back({"bitsPerPixel", number(report.layout.bitsPerPixel)});
        check.details.push_back({"rows", jsonText(report.layout.height < 0 ? "top-down" : "bottom-up")});
    }
    const bool offsetRead = report.fault == BitmapFault::none ||
                            static_cast<int>(report.fault) >= static_cast<int>(BitmapFault::headerTooShort);
    if (offsetRead) {
        check.details.push_back({"pixelOffset", number(report.pixelOffset)});
    }
    if (report.pixelLength >= 0) check.details.push_back({"pixelLength", number(report.pixelLength)});
    if (report.fileLength >= 0) check.details.push_back({"fileLength", number(report.fileLength)});
    return check;
}
