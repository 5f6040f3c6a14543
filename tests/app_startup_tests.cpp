// The built viewer's start-up: where no X display can be had it must say so
// in one line on standard error and fail promptly; with one, it reads its
// assets in start-up order (the layer textures first, then the meshes).
#include "app_fixture.h"

#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <string>

namespace {

struct NoDisplayCase {
    const char* what;
    const char* display;  // null: DISPLAY unset
};

const NoDisplayCase kNoDisplay[] = {
    {"DISPLAY unset", nullptr},
    {"DISPLAY empty", ""},
    {"DISPLAY naming no server", ":4093"},
};

TEST(ViewerStartup, WithoutADisplaySaysSoInOneLineAndFails) {
    testsupport::TempDir assets;
    fixtures::writeAssets(assets.path, fixtures::squareMesh(50), {0, 0, 0, 0, 0, 0}, fixtures::colourMap(1, 2, 3));
    for (const NoDisplayCase& c : kNoDisplay) {
        SCOPED_TRACE(c.what);
        const appdriver::ExitResult r = appdriver::runViewerToExit(assets.path, c.display, 20000);
        ASSERT_TRUE(r.exited) << "still running after 20 s";
        EXPECT_NE(r.exitCode, 0);
        EXPECT_EQ(std::count(r.stderrText.begin(), r.stderrText.end(), '\n'), 1) << "stderr:\n" << r.stderrText;
        std::string lower = r.stderrText;
        std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char ch) { return std::tolower(ch); });
        EXPECT_NE(lower.find("display"), std::string::npos) << "the line names the display: " << r.stderrText;
    }
}

}  // namespace

namespace apptest {
namespace {

// Names of the asset files opened under dir and dir/maps, in the order the
// kernel reported the opens.
struct OpenWatch {
    explicit OpenWatch(const std::string& dir) {
        fd = inotify_init1(IN_NONBLOCK);
        // Closes are watched too: the kernel merges identical events that
        // follow each other unread, so back-to-back opens of one file would
        // show as one.
        inotify_add_watch(fd, dir.c_str(), IN_OPEN | IN_CLOSE);
        inotify_add_watch(fd, (dir + "/maps").c_str(), IN_OPEN | IN_CLOSE);
    }
    ~OpenWatch() { close(fd); }
    std::vector<std::string> assetsOpened() {
        std::vector<std::string> names;
        alignas(inotify_event) char buf[16384];
        ssize_t n;
        while ((n = read(fd, buf, sizeof buf)) > 0) {
            for (char* p = buf; p < buf + n;) {
                const inotify_event* e = reinterpret_cast<const inotify_event*>(p);
                const std::string name = e->len > 0 ? e->name : "";
                const bool asset = name.size() > 4 && (name.compare(name.size() - 4, 4, ".bmp") == 0 ||
                                                       name.compare(name.size() - 4, 4, ".msh") == 0);
                if ((e->mask & IN_OPEN) != 0 && asset) {
                    names.push_back(name);
                }
                p += sizeof(inotify_event) + e->len;
            }
        }
        return names;
    }
    int fd = -1;
};

TEST_F(ViewerApp, BuildsTheSixLayerTexturesInOrderBeforeLoadingTheSixMeshes) {
    fixtures::writeAssets(assets.path, fixtures::squareMesh(50), kNoFur, fixtures::colourMap(200, 100, 50));
    OpenWatch watch(assets.path);
    ASSERT_GE(watch.fd, 0);
    ASSERT_NO_FATAL_FAILURE(launch());
    // Each layer reads its layer map and then the colour map afresh; then
    // each of the six meshes reads the mesh file on its own.
    std::vector<std::string> expected;
    for (int k = 1; k <= 6; ++k) {
        expected.push_back("fur0" + std::to_string(k) + ".bmp");
        expected.push_back("torus.bmp");
    }
    expected.insert(expected.end(), 6, "testobj.msh");
    EXPECT_EQ(watch.assetsOpened(), expected);
}

}  // namespace
}  // namespace apptest
