// The tools never delete or overwrite a file of the user's: an output
// replaces only what is recognisably the tool's own kind of output, found
// where the kernel finds it ("link/.." is the parent of the link's
// target), and never the current, home or input folder. Each row sets up a
// folder of the user's, runs the built tool as a user would, and checks
// every file of the user's byte for byte afterwards, and that no temporary
// is left anywhere.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "temp_dir.h"
#include "user_files.h"

namespace {

namespace fs = std::filesystem;
using userfiles::Launch;
using userfiles::Stdout;

const std::string kPngStart = "\x89PNG\r\n\x1a\n";
const std::vector<std::string> kFrames = {"--turntable", "2", "--frames-png", "--size", "16x16"};

struct LossCase {
    const char* what;
    std::vector<std::pair<std::string, std::string>> files;  // made first: path, bytes ("{model}": the model's)
    std::vector<std::pair<std::string, std::string>> links;  // made first: link, target
    std::vector<std::string> args;  // "{model}", "{assets}" stand for the small model and the sample assets
    const char* workDir;            // under the test's folder
    const char* home;               // $HOME under the test's folder, or null
    int status;
    const char* message;                // part of the one line on standard error, "" when none is wanted
    std::vector<std::string> written;   // paths that are the output (they may change, and must exist)
};

std::vector<std::string> withFrames(std::vector<std::string> args) {
    args.insert(args.end(), kFrames.begin(), kFrames.end());
    return args;
}

const LossCase kLossCases[] = {
    {"frames --force over a folder of the user's", {{"home/projects/thesis.txt", "chapter one\n"}}, {},
     withFrames({"snapshot", "{assets}", "home", "--force"}), "", nullptr, 1, "home: holds projects/", {}},
    {"frames --force onto the folder read", {{"in/testobj.msh", "NAME mine\n"}}, {},
     withFrames({"snapshot", "in", "in", "--force"}), "", nullptr, 1, "holds the input", {}},
    {"frames --force onto the current folder", {{"here/frame-000.png", "old frame"}}, {},
     withFrames({"snapshot", "{assets}", ".", "--force"}), "here", nullptr, 1, "is the current folder", {}},
    {"frames --force onto a folder above the current one", {{"up/frame-000.png", "old"}, {"up/down/x", "x"}}, {},
     withFrames({"snapshot", "{assets}", "..", "--force"}), "up/down", nullptr, 1, "is the current folder or holds it",
     {}},
    {"frames --force onto the home folder", {{"h/frame-000.png", "old frame"}}, {},
     withFrames({"snapshot", "{assets}", "h", "--force"}), "", "h", 1, "is the home folder", {}},
    {"frames --force onto a plain file", {{"plain", "mine"}}, {}, withFrames({"snapshot", "{assets}", "plain", "--force"}),
     "", nullptr, 1, "plain: exists and is not a folder", {}},
    {"fur through link/.. writes where the kernel resolves it", {{"photos/maps/beach.jpg", "sand"}, {"deep/dir/k", "k"}},
     {{"link", "deep/dir"}}, {"fur", "link/../photos"}, "", nullptr, 0, "", {"deep/photos/maps/fur01.bmp"}},
    {"import --force through link/.. writes where the kernel resolves it",
     {{"victim/data.txt", "data"}, {"deep/dir/k", "k"}}, {{"link", "deep/dir"}},
     {"import", "{model}", "link/../victim", "--force"}, "", nullptr, 0, "", {"deep/victim/testobj.msh"}},
    {"import --force of a model inside OUTDIR/maps",
     {{"mv/testobj.msh", "NAME old\n"}, {"mv/maps/source.obj", "{model}"}, {"mv/maps/my-coat.xcf", "layers"}}, {},
     {"import", "mv/maps/source.obj", "mv", "--force"}, "", nullptr, 1, "mv: holds the input", {}},
    {"import --force over a viewer folder with a file of the user's in maps/",
     {{"mv/testobj.msh", "NAME old\n"}, {"mv/maps/fur01.bmp", "old"}, {"mv/maps/my-coat.xcf", "layers"}}, {},
     {"import", "{model}", "mv", "--force"}, "", nullptr, 1, "holds more than a viewer folder", {}},
    {"import . --force", {{"v/testobj.msh", "NAME old\n"}}, {}, {"import", "{model}", ".", "--force"}, "v", nullptr, 1,
     "is the current folder", {}},
    {"import --force onto the home folder", {{"h/testobj.msh", "NAME old\n"}}, {}, {"import", "{model}", "h", "--force"},
     "", "h", 1, "is the home folder", {}},
    {"import over a viewer folder without --force", {{"mv/testobj.msh", "NAME old\n"}}, {},
     {"import", "{model}", "mv"}, "", nullptr, 1, "mv: exists and is not empty (use --force to replace it)", {}},
    {"snapshot onto a text file of the user's named .png", {{"notes.png", "remember"}}, {},
     {"snapshot", "{assets}", "notes.png", "--size", "16x16"}, "", nullptr, 1, "notes.png: is not a PNG or GIF picture",
     {}},
    {"snapshot onto an older picture", {{"shot.png", kPngStart + "old"}}, {},
     {"snapshot", "{assets}", "shot.png", "--size", "16x16"}, "", nullptr, 0, "", {"shot.png"}},
    {"snapshot through a link to a picture keeps the link", {{"pics/real.png", kPngStart + "old"}},
     {{"shot.png", "pics/real.png"}}, {"snapshot", "{assets}", "shot.png", "--size", "16x16"}, "", nullptr, 0, "",
     {"pics/real.png"}},
    {"samples --obj onto a model of the user's", {{"bunny.obj", "v 0 0 0\n"}}, {},
     {"samples", "out", "--mesh-only", "--obj", "bunny.obj"}, "", nullptr, 1, "bunny.obj: is not an OBJ file", {}},
    {"samples into a folder whose maps/ holds a file of the user's",
     {{"s/testobj.msh", "NAME old\n"}, {"s/maps/my-coat.xcf", "layers"}}, {}, {"samples", "s"}, "", nullptr, 1,
     "holds my-coat.xcf, which is not a fur map", {}},
    {"samples into a folder of the user's keeps the other files", {{"s/notes.txt", "mine"}}, {}, {"samples", "s"}, "",
     nullptr, 0, "", {"s/testobj.msh", "s/maps/torus.bmp"}},
    {"fur into a maps/ folder holding a file of the user's", {{"o/maps/fur01.bmp", "old"}, {"o/maps/notes.txt", "mine"}},
     {}, {"fur", "o"}, "", nullptr, 1, "holds notes.txt, which is not a fur map", {}},
};

class OutputNeverLosesAFile : public ::testing::TestWithParam<LossCase> {};

TEST_P(OutputNeverLosesAFile, TheUsersFilesSurviveByteForByte) {
    const LossCase& c = GetParam();
    testsupport::TempDir temp;
    const fs::path root = temp.path;
    const std::string model = userfiles::smallModel();
    ASSERT_FALSE(model.empty());
    for (const auto& [path, bytes] : c.files) {
        fs::create_directories((root / path).parent_path());
        ASSERT_TRUE(userfiles::writeText((root / path).string(), bytes == "{model}" ? userfiles::readFile(model) : bytes));
    }
    for (const auto& [link, target] : c.links) fs::create_symlink(target, root / link);
    fs::create_directories(root / c.workDir);
    const auto before = userfiles::contents(root.string());

    Launch launch;
    for (const std::string& a : c.args)
        launch.args.push_back(a == "{model}" ? model : a == "{assets}" ? std::string(VELUNDA_SAMPLE_ASSETS) : a);
    launch.workDir = (root / c.workDir).string();
    launch.errFile = (root.parent_path() / (fs::path(temp.path).filename().string() + ".err")).string();
    if (c.home != nullptr) launch.home = (root / c.home).string();
    const int status = userfiles::runTool(launch);
    const std::string err = userfiles::readFile(launch.errFile);
    fs::remove(launch.errFile);

    EXPECT_EQ(status, c.status) << err;
    if (*c.message != '\0') {
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
    } else {
        EXPECT_EQ(err, "");
    }
    const auto after = userfiles::contents(root.string());
    for (const auto& [name, bytes] : before) {
        if (std::find(c.written.begin(), c.written.end(), name) != c.written.end()) continue;
        const auto found = after.find(name);
        if (found == after.end()) {
            ADD_FAILURE() << name << " is gone";
        } else {
            EXPECT_TRUE(found->second == bytes) << name << " changed";
        }
    }
    for (const std::string& name : c.written) EXPECT_EQ(after.count(name), 1u) << name << " was not written";
    EXPECT_EQ(userfiles::temporaries(root.string()), std::vector<std::string>{});
}

std::string caseName(const ::testing::TestParamInfo<LossCase>& info) {
    std::string name;
    for (const char* p = info.param.what; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

INSTANTIATE_TEST_SUITE_P(EachCommand, OutputNeverLosesAFile, ::testing::ValuesIn(kLossCases), caseName);

// A picture written to a stream is written in place, through the
// descriptor the tool was given: standard output redirected to a file,
// appended to, closed; /dev/null; a FIFO with a reader.
TEST(OutputStreams, AreWrittenInPlaceThroughTheDescriptor) {
    testsupport::TempDir temp;
    const std::string file = temp.path + "/redirected.png";
    struct Case {
        const char* what;
        const char* out;
        Stdout stdoutTo;
        int status;
        const char* message;
    };
    const Case cases[] = {
        {"/dev/stdout redirected to a file", "/dev/stdout", Stdout::File, 0, ""},
        {"/proc/self/fd/1 redirected to a file", "/proc/self/fd/1", Stdout::File, 0, ""},
        {"/dev/fd/1 redirected to a file", "/dev/fd/1", Stdout::File, 0, ""},
        {"/dev/stdout closed", "/dev/stdout", Stdout::Closed, 1, "/dev/stdout: cannot write (Bad file descriptor)"},
        {"/dev/stdout on a full device", "/dev/stdout", Stdout::DevFull, 1, "No space left on device"},
        {"/dev/null", "/dev/null", Stdout::DevNull, 0, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Launch launch;
        launch.args = {"snapshot", VELUNDA_SAMPLE_ASSETS, c.out, "--size", "16x16"};
        launch.workDir = temp.path;
        launch.out = c.stdoutTo;
        launch.outFile = file;
        launch.errFile = temp.path + "/err.txt";
        EXPECT_EQ(userfiles::runTool(launch), c.status);
        const std::string err = userfiles::readFile(launch.errFile);
        if (*c.message != '\0') {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
        }
        if (c.stdoutTo == Stdout::File) {
            EXPECT_EQ(userfiles::readFile(file).compare(0, 8, kPngStart), 0) << "the file holds the picture";
            struct stat st;
            ASSERT_EQ(lstat("/dev/stdout", &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << "/dev/stdout is still a link";
        }
        fs::remove(file);
        fs::remove(launch.errFile);
        EXPECT_EQ(userfiles::contents(temp.path).size(), 0u) << "nothing written beside";
    }
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A FIFO with a reader gets the picture; nothing takes its place.
    const std::string fifo = temp.path + "/pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    std::thread reader([&] { read = userfiles::readFile(fifo); });
    Launch launch;
    launch.args = {"snapshot", VELUNDA_SAMPLE_ASSETS, fifo, "--size", "16x16"};
    EXPECT_EQ(userfiles::runTool(launch), 0);
    reader.join();
    EXPECT_EQ(read.compare(0, 8, kPngStart), 0);
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Odd names: the empty one is refused in one line (no crash), a 250-byte
// one works for every kind of output (its temporary's name stays short),
// and a name that starts with a dash is shown as a shell takes it.
TEST(OutputNames, EmptyLongAndDashLedNames) {
    testsupport::TempDir temp;
    const std::string model = userfiles::smallModel();
    const std::string longName(250, 'n');
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* message;  // on standard error, or on standard output for a success
    };
    const Case cases[] = {
        {"import into ''", {"import", model, ""}, 1, "'': an empty name"},
        {"samples into ''", {"samples", ""}, 1, "'': an empty name"},
        {"snapshot to ''", {"snapshot", VELUNDA_SAMPLE_ASSETS, ""}, 2, "'' has no extension"},
        {"import into a 250-byte name", {"import", model, longName}, 0, "View it with: cd n"},
        {"import --force over it", {"import", model, longName, "--force"}, 0, "View it with: cd n"},
        {"fur into it", {"fur", longName}, 0, ""},
        {"snapshot to a 250-byte picture name", {"snapshot", VELUNDA_SAMPLE_ASSETS, longName + ".png", "--size", "8x8"}, 0,
         ""},
        {"frames into a 250-byte folder name", withFrames({"snapshot", VELUNDA_SAMPLE_ASSETS, longName + "-f"}), 0, ""},
        {"import into a dash-led name", {"import", model, "--", "-dash"}, 0, "View it with: cd -- -dash && velunda"},
        {"import into a name with a space", {"import", model, "my fur"}, 0, "View it with: cd 'my fur' && velunda"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Launch launch;
        launch.args = c.args;
        launch.workDir = temp.path;
        launch.out = Stdout::File;
        launch.outFile = temp.path + "/../" + fs::path(temp.path).filename().string() + ".out";
        launch.errFile = launch.outFile + ".err";
        EXPECT_EQ(userfiles::runTool(launch), c.status);
        const std::string said = userfiles::readFile(c.status == 0 ? launch.outFile : launch.errFile);
        EXPECT_NE(said.find(c.message), std::string::npos) << said;
        if (c.status != 0) {
            EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
        }
        fs::remove(launch.outFile);
        fs::remove(launch.errFile);
    }
    EXPECT_EQ(userfiles::temporaries(temp.path), std::vector<std::string>{});
    EXPECT_TRUE(fs::exists(temp.path + "/" + longName + "/maps/fur01.bmp"));
    EXPECT_TRUE(fs::exists(temp.path + "/" + longName + "-f/frame-001.png"));
}

// What a command prints is part of its job: help and lists that cannot be
// written end in status 1, as any output the tool could not write.
TEST(OutputStreams, HelpAndListsIntoAFullDeviceFail) {
    const std::vector<std::vector<std::string>> cases = {
        {"--help"}, {"import", "--help"}, {"fur", "--list-presets"}, {"--version"}};
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0] + " " + args.back());
        Launch launch;
        launch.args = args;
        launch.out = Stdout::DevFull;
        EXPECT_EQ(userfiles::runTool(launch), 1);
    }
}

// A failed job leaves nothing behind: no temporary, and not the parent
// folders it made for its output.
TEST(OutputFailures, LeaveNoFolderTheRunMade) {
    testsupport::TempDir temp;
    const std::vector<std::vector<std::string>> cases = {
        {"import", userfiles::smallModel(), "a/b/out"},
        {"fur", "a/b/out"},
        {"samples", "a/b/out"},
        {"snapshot", VELUNDA_SAMPLE_ASSETS, "a/b/out", "--turntable", "2", "--frames-png"},
    };
    for (const auto& args : cases) {
        SCOPED_TRACE(args[0]);
        Launch launch;
        launch.args = args;
        launch.workDir = temp.path;
        launch.fileSizeLimit = 4096;
        EXPECT_EQ(userfiles::runTool(launch), 1);
        EXPECT_EQ(userfiles::contents(temp.path).size(), 0u) << "a/ is left";
    }
}

}  // namespace
