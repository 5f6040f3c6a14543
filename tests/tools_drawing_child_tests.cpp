// The snapshot's drawing child and its standard error: a child that writes
// lines of its own and a driver's chatter, in pieces that cut lines apart,
// then draws or crashes. What reaches this process's standard error is the
// child's own lines in order, the chatter of a child that drew, and never
// the last words of one that crashed, unless the user asked the driver
// for its messages. No display: the child's context is offscreen.
#include "asset_fixtures.h"
#include "drawing_child.h"
#include "error_line.h"
#include "temp_dir.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>

namespace {

const std::string kOwn = "velunda-tool snapshot: testobj.msh: a reason\n";
const std::string kBox = "Error: Could not load bmp file.\n";
const std::string kChatter = "MESA: debug: a driver's message\n";
const std::string kLastWords = "double free or corruption (!prev)\n";

// Writes text to standard error in pieces of 7 bytes, as a driver's
// printf-s come, cutting lines apart.
void writeInPieces(const std::string& text) {
    for (size_t at = 0; at < text.size(); at += 7)
        (void)!::write(STDERR_FILENO, text.data() + at, std::min<size_t>(7, text.size() - at));
}

bool unused(const std::filesystem::path&) { return false; }

struct ErrorCase {
    const char* what;
    std::string written;  // by the child, before it draws or crashes
    bool crashes;         // abort()s instead of sending its picture
    const char* debug;    // a driver debug variable set for the run, or null
    std::string passedOn; // what this process's standard error shows
};

TEST(SnapshotDrawingChild, PassesOnItsOwnLinesAndDropsACrashsLastWords) {
    setTypedCommand("snapshot");
    testsupport::TempDir assets, seen;
    fixtures::writeAssets(assets.path, fixtures::squareMesh(50), {0, 0, 0, 0, 0, 0},
                          fixtures::colourMap(200, 100, 50));
    const std::string mostHeld(70000, 'x');
    std::string big;
    for (int i = 0; i < 20000; ++i) big += "chatter line " + std::to_string(i) + "\n";
    const ErrorCase cases[] = {
        {"a crash's last words, cut short, after the tool's own line", kOwn + kLastWords + "abor", true, nullptr,
         kOwn},
        {"chatter before an own line is passed on, in order; what follows the last is dropped",
         kChatter + kOwn + kChatter + kBox + kLastWords, true, nullptr, kChatter + kOwn + kChatter + kBox},
        {"a crash that says nothing of its own: nothing", kLastWords, true, nullptr, ""},
        {"a child that draws: all of it, the unended last line ended", kChatter + kOwn + kBox + "no newline", false,
         nullptr, kChatter + kOwn + kBox + "no newline\n"},
        {"MESA_DEBUG set: a crash's last words are kept", kOwn + kLastWords, true, "MESA_DEBUG", kOwn + kLastWords},
        {"LIBGL_DEBUG set: the same", kChatter + kLastWords, true, "LIBGL_DEBUG", kChatter + kLastWords},
        {"400 kB of chatter: the child never blocks on the pipe, and all of it comes", big, false, nullptr, big},
        {"a crash after an endless line: only its last 64 KiB are held and dropped, the rest ended", mostHeld, true,
         nullptr, mostHeld.substr(0, mostHeld.size() - (1 << 16)) + "\n"},
    };
    for (const ErrorCase& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.debug != nullptr) setenv(c.debug, "1", 1);
        SnapshotOptions options;
        options.dir = assets.path;
        options.width = options.height = 8;
        const FrameDrawer draw = [&c](int, Picture* picture) {
            writeInPieces(c.written);
            if (c.crashes) std::abort();
            picture->width = picture->height = 8;
            picture->rgb.assign(8 * 8 * 3, 0);
        };
        // This process's standard error goes to a file for the run.
        const std::string file = seen.path + "/stderr.txt";
        const int saved = dup(STDERR_FILENO);
        const int to = open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ASSERT_GE(to, 0);
        dup2(to, STDERR_FILENO);
        close(to);
        DrawingChild child;
        std::string error;
        bool allLoaded = false;
        Picture picture;
        const bool started = startDrawing(assets.path, options, unused, 1, draw, &child, &error);
        const bool loaded = started && receiveLoaded(&child, &allLoaded, &error);
        const bool received = loaded && receivePicture(&child, &picture, &error);
        const bool ended = !started || finishDrawing(&child, false, &error);
        dup2(saved, STDERR_FILENO);
        close(saved);
        if (c.debug != nullptr) unsetenv(c.debug);
        ASSERT_TRUE(started) << error;
        EXPECT_TRUE(loaded) << error;
        EXPECT_TRUE(allLoaded);
        EXPECT_EQ(received, !c.crashes);
        EXPECT_EQ(ended, !c.crashes);
        EXPECT_EQ(error, c.crashes ? "the GL driver failed: drawing ended by signal 6 (Aborted)" : "");
        std::ifstream in(file, std::ios::binary);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        if (c.debug != nullptr) {  // the driver may say more of its own when asked
            EXPECT_NE(text.find(c.passedOn), std::string::npos) << text;
        } else if (text.size() < 1000) {
            EXPECT_EQ(text, c.passedOn);
        } else {
            EXPECT_TRUE(text == c.passedOn) << text.size() << " bytes passed on, not " << c.passedOn.size();
        }
    }
}

}  // namespace
