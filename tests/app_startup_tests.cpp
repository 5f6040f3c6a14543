// The built viewer started where no X display can be had: it must say so in
// one line on standard error and end with a failure status, promptly.
#include "tests/support/app_driver.h"
#include "tests/support/asset_fixtures.h"

#include <gtest/gtest.h>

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
    fixtures::TempDir assets;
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
