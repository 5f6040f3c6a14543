/*
 * Runs velunda-tool through appdriver and decodes PNG files with libpng's simplified read
 * interface. The executable is chosen afresh for each run, and reading a PNG depends on no earlier
 * run.
 */
#include "tool_run.h"

#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace toolrun {

namespace {
constexpr int kToolTimeoutMs = 120000;
}

std::string toolPath() {
    const char* env = std::getenv("VELUNDA_TOOL_EXE");
    // An empty variable counts as unset.
    return (env != nullptr && env[0] != '\0') ? env : VELUNDA_TOOL_EXE;
}

appdriver::ExitResult runTool(const std::vector<std::string>& args, const std::string& workDir, const char* display) {
    const appdriver::ExitResult r =
        appdriver::runProgramToExit(toolPath(), args, workDir, workDir + "/tool-stderr.txt", display, kToolTimeoutMs);
    if (!r.stderrText.empty()) std::fprintf(stderr, "velunda-tool stderr:\n%s", r.stderrText.c_str());
    return r;
}

appdriver::Image readPng(const std::string& path) {
    appdriver::Image image;
    png_image png;
    std::memset(&png, 0, sizeof png);
    png.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&png, path.c_str())) return image;
    png.format = PNG_FORMAT_RGB;
    // The size depends on the format set just above: 5 x 2 pixels of RGB need 5 * 3 * 2 = 30
    // bytes.
    std::vector<unsigned char> rgb(PNG_IMAGE_SIZE(png));
    // A negative row stride stores the last row first: bottom-up.
    const int stride = -static_cast<int>(PNG_IMAGE_ROW_STRIDE(png));
    if (!png_image_finish_read(&png, nullptr, rgb.data(), stride, nullptr)) return image;
    // Filled only after a full decode, so a failed read returns the image as it was constructed.
    image.width = static_cast<int>(png.width);
    image.height = static_cast<int>(png.height);
    image.rgb = std::move(rgb);
    return image;
}

}  // namespace toolrun
