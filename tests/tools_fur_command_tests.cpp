// Runs the built velunda-tool fur as a user does: a bad option or value is
// one line naming the option with exit status 2, a folder that cannot take
// the maps fails the job with status 1, and in both cases nothing is
// written; a good run puts the seven maps of the look in OUTDIR/maps whole,
// next to whatever else OUTDIR holds.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "asset_fixtures.h"
#include "child_process.h"
#include "temp_dir.h"
#include "tool_run.h"
#include "fur_look.h"
#include "fur_maps.h"
#include "fur_options.h"

namespace fs = std::filesystem;

namespace {

struct ToolRun {
    int code;
    std::string out, err;
};

// Runs velunda-tool fur with args from a working folder of its own, so
// that nothing it leaves there (its standard error file) lands in the
// folders the test looks at.
ToolRun runFur(const std::vector<std::string>& args) {
    testsupport::TempDir work;
    std::vector<std::string> argv = {"fur"};
    argv.insert(argv.end(), args.begin(), args.end());
    const appdriver::ExitResult r = toolrun::runTool(argv, work.path);
    return {r.exited ? r.exitCode : -1, r.stdoutText, r.stderrText};
}

std::vector<unsigned char> fileBytes(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>(std::istreambuf_iterator<char>(in), {});
}

// The names in a folder, sorted.
std::vector<std::string> entries(const fs::path& dir) {
    std::vector<std::string> names;
    for (const fs::directory_entry& e : fs::directory_iterator(dir)) names.push_back(e.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
}

int lineCount(const std::string& text) { return static_cast<int>(std::count(text.begin(), text.end(), '\n')); }

TEST(FurCommand, BadValuesExitTwoWithOneLineNamingTheOptionAndWriteNothing) {
    struct Case {
        std::vector<std::string> args;  // after OUTDIR
        const char* named;              // what the line must name
    };
    const Case cases[] = {
        {{"--density", "-1"}, "--density"},
        {{"--density", "400001"}, "--density"},
        {{"--density", "1e9"}, "--density"},
        {{"--density", "many"}, "--density"},
        {{"--thickness", "0"}, "--thickness"},
        {{"--thickness", "nan"}, "--thickness"},
        {{"--length", "7"}, "--length"},
        {{"--length-spread", "-0.5"}, "--length-spread"},
        {{"--taper", "1.5"}, "--taper"},
        {{"--undercoat", "2"}, "--undercoat"},
        {{"--clumping", "-1"}, "--clumping"},
        {{"--pattern-scale", "0"}, "--pattern-scale"},
        {{"--pattern-angle", "inf"}, "--pattern-angle"},
        {{"--seed", "-3"}, "--seed"},
        {{"--preset", "zebra"}, "--preset"},
        {{"--pattern", "plaid"}, "--pattern"},
        {{"--pattern", "3"}, "--pattern"},  // the number the name stands for is no name
        {{"--base-colour", "red"}, "--base-colour"},
        {{"--base-colour", "#12345"}, "--base-colour"},
        {{"--marking-colour", "#12345g"}, "--marking-colour"},
        {{"--second-colour", "123456"}, "--second-colour"},
        {{"--density"}, "--density"},
        {{"--fluffiness", "3"}, "--fluffiness"},
    };
    for (const Case& c : cases) {
        testsupport::TempDir temp;
        const fs::path out = fs::path(temp.path) / "out";
        std::vector<std::string> args = {out.string()};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const ToolRun run = runFur(args);
        const std::string what = c.args[0] + (c.args.size() > 1 ? " " + c.args[1] : "");
        EXPECT_EQ(run.code, 2) << what;
        EXPECT_EQ(lineCount(run.err), 1) << what << ": " << run.err;
        EXPECT_NE(run.err.find(c.named), std::string::npos) << what << ": " << run.err;
        EXPECT_TRUE(run.out.empty()) << what;
        EXPECT_FALSE(fs::exists(out)) << what;
        EXPECT_TRUE(entries(temp.path).empty()) << what;
    }
    const ToolRun bare = runFur({});
    EXPECT_EQ(bare.code, 2) << "no OUTDIR";
    EXPECT_NE(bare.err.find("OUTDIR"), std::string::npos) << bare.err;
}

// The job fails (status 1, one line naming the folder) and leaves every
// folder as it was when OUTDIR or its maps/ cannot take the maps.
TEST(FurCommand, FoldersThatCannotTakeTheMapsFailTheJob) {
    struct Case {
        const char* what;
        const char* outDir;  // under the temporary folder
        void (*prepare)(const fs::path& temp);
    };
    const Case cases[] = {
        {"OUTDIR is a file", "file", [](const fs::path& t) { fixtures::writeFile((t / "file").string(), "x"); }},
        {"OUTDIR lies under a file", "file/out", [](const fs::path& t) { fixtures::writeFile((t / "file").string(), "x"); }},
        {"OUTDIR/maps is a file", "out",
         [](const fs::path& t) {
             fs::create_directory(t / "out");
             fixtures::writeFile((t / "out/maps").string(), "x");
         }},
        {"OUTDIR/maps holds a file of the user's", "out",
         [](const fs::path& t) {
             fs::create_directories(t / "out/maps");
             fixtures::writeFile((t / "out/maps/fur01.bmp").string(), "old");
             fixtures::writeFile((t / "out/maps/notes.txt").string(), "mine");
         }},
    };
    for (const Case& c : cases) {
        testsupport::TempDir temp;
        c.prepare(temp.path);
        std::vector<std::string> before;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(temp.path))
            before.push_back(e.path().string() + ":" + std::to_string(e.is_regular_file() ? fs::file_size(e) : 0));
        const ToolRun run = runFur({(fs::path(temp.path) / c.outDir).string(), "--preset", "tiger"});
        EXPECT_EQ(run.code, 1) << c.what;
        EXPECT_EQ(lineCount(run.err), 1) << c.what << ": " << run.err;
        EXPECT_NE(run.err.find(temp.path), std::string::npos) << c.what << ": " << run.err;
        std::vector<std::string> after;
        for (const fs::directory_entry& e : fs::recursive_directory_iterator(temp.path))
            after.push_back(e.path().string() + ":" + std::to_string(e.is_regular_file() ? fs::file_size(e) : 0));
        EXPECT_EQ(after, before) << c.what;
    }
}

// A run writes the sample coat's maps (the same bytes as the designer
// makes), keeps the mesh beside them, and a second run with another look
// replaces the maps folder whole, leaving no temporaries.
TEST(FurCommand, WritesTheMapsBesideTheMeshAndReplacesOldMaps) {
    testsupport::TempDir temp;
    const fs::path out = fs::path(temp.path) / "scene";
    fs::create_directory(out);
    fixtures::writeFile((out / "testobj.msh").string(), "NAME mine\n");
    struct Step {
        std::vector<std::string> args;
        FurLook look;
    };
    FurLook tiger = findFurPreset("tiger")->make();
    tiger.density = 20000;
    const Step steps[] = {{{}, FurLook{}}, {{"--preset", "tiger", "--density", "20000"}, tiger}};
    for (const Step& step : steps) {
        std::vector<std::string> args = {out.string()};
        args.insert(args.end(), step.args.begin(), step.args.end());
        const ToolRun run = runFur(args);
        EXPECT_EQ(run.code, 0) << run.err;
        EXPECT_TRUE(run.err.empty()) << run.err;
        EXPECT_EQ(entries(out), (std::vector<std::string>{"maps", "testobj.msh"}));
        const std::vector<MapFile> expected = furMapFiles(step.look);
        std::vector<std::string> names;
        for (const MapFile& file : expected) {
            names.push_back(file.name);
            EXPECT_TRUE(fileBytes(out / "maps" / file.name) == file.bytes) << file.name;
        }
        std::sort(names.begin(), names.end());
        EXPECT_EQ(entries(out / "maps"), names);
        EXPECT_EQ(childprocess::readText((out / "testobj.msh").string()), "NAME mine\n");
        EXPECT_EQ(entries(temp.path), std::vector<std::string>{"scene"}) << "no temporary left beside OUTDIR";
    }
}

TEST(FurCommand, ListPresetsPrintsALineEach) {
    const ToolRun run = runFur({"--list-presets"});
    EXPECT_EQ(run.code, 0);
    EXPECT_EQ(run.out, furPresetList());
    EXPECT_TRUE(run.err.empty());
}

}  // namespace
