// The tools never delete or overwrite a file of the user's: an output
// replaces only what is recognisably the tool's own kind of output, found
// where the kernel finds it ("link/.." is the parent of the link's
// target), and never the current, home or input folder. Each row sets up a
// folder of the user's, runs the built tool as a user would, and checks
// every file of the user's byte for byte afterwards, and that no temporary
// is left anywhere.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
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

// These are the eight bytes that open a PNG file. The tests compare them with the start of a
// written picture, and two rows of the table put them before "old" to make a file that passes for
// an earlier picture.
const std::string kPngStart = "\x89PNG\r\n\x1a\n";
// This and kPngStart must stay above kLossCases: the table's initialiser uses both, and objects in
// one source file are initialised from top to bottom. Moved below it, they would be read before
// they are built.
const std::vector<std::string> kFrames = {"--turntable", "2", "--frames-png", "--size", "16x16"};

// One row of the table. A file listed in files and not in written must come through unchanged
// whatever the status, so a row that expects status 0 guards the neighbours of the output as well.
struct LossCase {
    const char* what;
    // The "{model}" form works only when it is the whole of the bytes. It lets a row place a real
    // model inside the output folder, as with mv/maps/source.obj.
    std::vector<std::pair<std::string, std::string>> files;  // made first: path, bytes ("{model}": the model's)
    // The target is stored as written, so a relative one counts from the link's own folder:
    // fur/testobj.msh with "../models/bunny.msh" leads to models/bunny.msh under the test's
    // folder.
    std::vector<std::pair<std::string, std::string>> links;  // made first: link, target
    std::vector<std::string> args;  // "{model}", "{assets}" stand for the small model and the sample assets
    const char* workDir;            // under the test's folder
    const char* home;               // $HOME under the test's folder, or null
    int status;
    const char* message;                // part of the one line on standard error, "" when none is wanted
    std::vector<std::string> written;   // paths that are the output (they may change, and must exist)
};

// The list is taken by value, so a row can pass a braced list and get it back with the options at
// the end. Four arguments such as snapshot, "{assets}", "h" and "--force" come back as nine.
std::vector<std::string> withFrames(std::vector<std::string> args) {
    args.insert(args.end(), kFrames.begin(), kFrames.end());
    return args;
}

// In the rows with link/.., link points to deep/dir, so the kernel takes link/../photos to be
// deep/photos. Dropping "link/.." from the text would give photos instead, where the user's
// beach.jpg lies. The row through /proc/self/cwd reaches notes.txt in the test's folder, because
// the tool runs there, and that is outside fur/. The testobj.msh rows differ by where the link
// leads: out of the folder the link itself is replaced, inside it the target is written if it is
// an older mesh and refused otherwise.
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
    {"fur into a maps/ folder holding a file of the user's", {{"o/maps/fur01.bmp", "BMold"}, {"o/maps/notes.txt", "mine"}},
     {}, {"fur", "o"}, "", nullptr, 1, "holds notes.txt, which is not a fur map", {}},
    {"fur into a maps/ folder whose fur01.bmp is a text of the user's", {{"o/maps/fur01.bmp", "my notes\n"}}, {},
     {"fur", "o"}, "", nullptr, 1, "holds fur01.bmp, which is not a fur map", {}},
    {"samples into a folder whose maps/torus.bmp is a text of the user's",
     {{"s/testobj.msh", "NAME old\n"}, {"s/maps/torus.bmp", "my notes\n"}}, {}, {"samples", "s"}, "", nullptr, 1,
     "holds torus.bmp, which is not a fur map", {}},
    {"import --force over a viewer folder whose maps/fur03.bmp is a text of the user's",
     {{"mv/testobj.msh", "NAME old\n"}, {"mv/maps/fur03.bmp", "my notes\n"}}, {}, {"import", "{model}", "mv", "--force"},
     "", nullptr, 1, "holds more than a viewer folder (testobj.msh and maps/ of fur maps): maps/fur03.bmp", {}},
    {"samples through a testobj.msh link out of the folder replaces the link, not the user's mesh",
     {{"models/bunny.msh", "NAME bunny\nVERTICES 0\n"}, {"fur/notes.txt", "mine"}},
     {{"fur/testobj.msh", "../models/bunny.msh"}}, {"samples", "fur"}, "", nullptr, 0, "",
     {"fur/testobj.msh", "fur/maps/torus.bmp"}},
    {"samples through a testobj.msh link to a text of the user's out of the folder",
     {{"notes.txt", "my notes\n"}, {"fur/x", "x"}}, {{"fur/testobj.msh", "/proc/self/cwd/notes.txt"}},
     {"samples", "fur", "--mesh-only"}, "", nullptr, 0, "", {"fur/testobj.msh"}},
    {"samples through a testobj.msh link inside the folder to a file that is no mesh text",
     {{"fur/mine.txt", "my notes\n"}}, {{"fur/testobj.msh", "mine.txt"}}, {"samples", "fur"}, "", nullptr, 1,
     "fur/testobj.msh: is not a mesh text", {}},
    {"samples through a testobj.msh link inside the folder to an older mesh writes through it",
     {{"fur/v1.msh", "NAME torus\nVERTICES 0\n"}}, {{"fur/testobj.msh", "v1.msh"}}, {"samples", "fur", "--mesh-only"},
     "", nullptr, 0, "", {"fur/v1.msh"}},
    {"samples through a maps link out of the folder replaces the link, not the user's folder",
     {{"photos/fur01.bmp", "old"}, {"photos/beach.jpg", "sand"}, {"s/notes.txt", "mine"}}, {{"s/maps", "../photos"}},
     {"samples", "s"}, "", nullptr, 0, "", {"s/maps", "s/maps/torus.bmp", "s/testobj.msh"}},
    {"samples into a folder holding a testobj.msh that is no mesh text", {{"s/testobj.msh", "my diary\n"}}, {},
     {"samples", "s"}, "", nullptr, 1, "s/testobj.msh: is not a mesh text", {}},
    {"import --force over a folder whose testobj.msh is no mesh text",
     {{"mv/testobj.msh", "my diary\n"}, {"mv/maps/fur01.bmp", "old"}}, {}, {"import", "{model}", "mv", "--force"}, "",
     nullptr, 1, "holds more than a viewer folder", {}},
    {"samples --obj through a link to a model of the user's", {{"models/bunny.obj", "v 0 0 0\n"}},
     {{"t.obj", "models/bunny.obj"}}, {"samples", "out", "--mesh-only", "--obj", "t.obj"}, "", nullptr, 1,
     "t.obj: is not an OBJ file", {}},
};

// The fixture holds no state. Each row builds its own temporary folder inside the test body, so
// rows can run alone or in any order.
class OutputNeverLosesAFile : public ::testing::TestWithParam<LossCase> {};

TEST_P(OutputNeverLosesAFile, TheUsersFilesSurviveByteForByte) {
    const LossCase& c = GetParam();
    testsupport::TempDir temp;
    const fs::path root = temp.path;
    const std::string model = userfiles::smallModel();
    // The model is used both as a path in the arguments and as bytes in the files, so without it a
    // row would fail for the wrong reason.
    ASSERT_FALSE(model.empty());
    // Files come before links, because creating a link does not create its parent folder.
    // fur/testobj.msh can be linked only once a file such as fur/notes.txt has brought fur/ into
    // being.
    for (const auto& [path, bytes] : c.files) {
        fs::create_directories((root / path).parent_path());
        ASSERT_TRUE(userfiles::writeText((root / path).string(), bytes == "{model}" ? userfiles::readFile(model) : bytes));
    }
    for (const auto& [link, target] : c.links) fs::create_symlink(target, root / link);
    fs::create_directories(root / c.workDir);
    // The picture of the folder is taken after the last set-up step and before the run, so the
    // later differences are the tool's doing.
    const auto before = userfiles::contents(root.string());

    Launch launch;
    // A placeholder is replaced only when it is the whole argument. Here "{model}" becomes the
    // path of the model, while in the files it becomes the model's bytes.
    for (const std::string& a : c.args)
        launch.args.push_back(a == "{model}" ? model : a == "{assets}" ? std::string(VELUNDA_SAMPLE_ASSETS) : a);
    launch.workDir = (root / c.workDir).string();
    // Standard error goes beside the test's folder, not into it. Inside, it would show up among
    // the files compared, and could make a folder the tool judges hold one file more than the row
    // says.
    launch.errFile = (root.parent_path() / (fs::path(temp.path).filename().string() + ".err")).string();
    if (c.home != nullptr) launch.home = (root / c.home).string();
    const int status = userfiles::runTool(launch);
    const std::string err = userfiles::readFile(launch.errFile);
    fs::remove(launch.errFile);

    EXPECT_EQ(status, c.status) << err;
    // A message is matched as a part of the text, since the full line may carry paths, and exactly
    // one newline is allowed. A row without a message demands silence.
    if (*c.message != '\0') {
        EXPECT_NE(err.find(c.message), std::string::npos) << err;
        EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << "one line: " << err;
    } else {
        EXPECT_EQ(err, "");
    }
    const auto after = userfiles::contents(root.string());
    // The loop walks what was there before, so a new file is not an error here; leftovers that are
    // temporaries are looked for at the end. A lost or changed file does not stop the loop, and
    // one run reports them all.
    for (const auto& [name, bytes] : before) {
        // In the row that snapshots through shot.png, written names only pics/real.png. The link
        // shot.png therefore stays under comparison and must be as it was.
        if (std::find(c.written.begin(), c.written.end(), name) != c.written.end()) continue;
        const auto found = after.find(name);
        if (found == after.end()) {
            ADD_FAILURE() << name << " is gone";
        } else {
            // Comparing inside EXPECT_TRUE keeps the bytes out of the failure text, which for a
            // picture or a map would be unreadable; the name is enough.
            EXPECT_TRUE(found->second == bytes) << name << " changed";
        }
    }
    // An output may be listed as a plain name or, for a folder, with a slash at the end, and
    // exactly one of the two must be present. The entry s/maps needs this: it starts as a link and
    // has to end as a folder.
    for (const std::string& name : c.written)
        EXPECT_EQ(after.count(name) + after.count(name + "/"), 1u) << name << " was not written";
    EXPECT_EQ(userfiles::temporaries(root.string()), std::vector<std::string>{});
}

// GoogleTest accepts only letters, digits and underscores in a parameter name, and each name must
// be unique. "import . --force" becomes import_____force, so two descriptions that differ only in
// punctuation would clash. The cast is needed because isalnum is undefined for a negative char.
std::string caseName(const ::testing::TestParamInfo<LossCase>& info) {
    std::string name;
    for (const char* p = info.param.what; *p != '\0'; ++p) name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
    return name;
}

// The names join up as EachCommand/OutputNeverLosesAFile.TheUsersFilesSurviveByteForByte/ and the
// row's name, which is the form a test filter needs to run a single row.
INSTANTIATE_TEST_SUITE_P(EachCommand, OutputNeverLosesAFile, ::testing::ValuesIn(kLossCases), caseName);

// A picture written to a stream is written in place, through the
// descriptor the tool was given: standard output redirected to a file,
// appended to, closed; /dev/null; a FIFO with a reader.
TEST(OutputStreams, AreWrittenInPlaceThroughTheDescriptor) {
    testsupport::TempDir temp;
    const std::string file = temp.path + "/redirected.png";
    // The path in out is what the tool is told to write, and stdoutTo is what its descriptor 1 is
    // tied to. The first three rows spell the same descriptor in three ways and expect the same
    // result.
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
        // Only these rows leave a file to inspect. On an empty file, compare from position 0 gives
        // a non-zero result and does not throw, so a missing picture shows as a plain failure.
        if (c.stdoutTo == Stdout::File) {
            EXPECT_EQ(userfiles::readFile(file).compare(0, 8, kPngStart), 0) << "the file holds the picture";
            struct stat st;
            // lstat looks at the link itself. With stat the check would follow /dev/stdout to its
            // target and could not tell whether the link had been replaced.
            ASSERT_EQ(lstat("/dev/stdout", &st), 0);
            EXPECT_TRUE(S_ISLNK(st.st_mode)) << "/dev/stdout is still a link";
        }
        // Both files lie in the test's folder, so they must go before the folder is counted.
        // Removing a file that a row did not create is no error. What is left after that was
        // written by the tool.
        fs::remove(file);
        fs::remove(launch.errFile);
        EXPECT_EQ(userfiles::contents(temp.path).size(), 0u) << "nothing written beside";
    }
    // The last row wrote to /dev/null; a tool that renames a finished file over its output would
    // have left a regular file there.
    struct stat st;
    ASSERT_EQ(stat("/dev/null", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));

    // A FIFO with a reader gets the picture; nothing takes its place.
    const std::string fifo = temp.path + "/pipe.png";
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
    std::string read;
    // The reader needs a thread of its own, because opening a FIFO for reading blocks until a
    // writer opens it, and the tool is run from this thread.
    std::thread reader([&] { read = userfiles::readFile(fifo); });
    Launch launch;
    launch.args = {"snapshot", VELUNDA_SAMPLE_ASSETS, fifo, "--size", "16x16"};
    EXPECT_EQ(userfiles::runTool(launch), 0);
    // The text may be looked at only after the join: until then the other thread may still be
    // filling it. The reader sees the end of the data when the writing side is closed.
    reader.join();
    EXPECT_EQ(read.compare(0, 8, kPngStart), 0);
    ASSERT_EQ(lstat(fifo.c_str(), &st), 0);
    EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// Devices, FIFOs and sockets are written in place or refused, never
// replaced, and never waited on: each node is made in the test's own
// folder (mknod, as root; skipped where that is not allowed), the run is
// timed, and the node is still the same kind of node afterwards.
TEST(OutputSpecialFiles, AreWrittenInPlaceOrRefusedNeverReplaced) {
    // The same node gives different results depending on how it is reached. A device sitting at
    // s/testobj.msh is refused, while a link there to a device elsewhere is replaced by a mesh and
    // the device is left alone.
    struct Case {
        const char* what;
        const char* node;    // path of the node made under the test's folder
        mode_t type;         // S_IFCHR (as /dev/null: 1, 3), S_IFBLK (an absent device), S_IFIFO
        const char* link;    // a link made to the node, or null
        std::vector<std::string> args;
        int status;
        const char* message;  // on standard error, "" when none
    };
    const Case cases[] = {
        {"a character device as samples' testobj.msh", "s/testobj.msh", S_IFCHR, nullptr, {"samples", "s"}, 1,
         "s/testobj.msh: is a character device; it is not replaced"},
        {"a FIFO without a reader as samples' testobj.msh", "s/testobj.msh", S_IFIFO, nullptr, {"samples", "s"}, 1,
         "s/testobj.msh: is a FIFO (named pipe); it is not replaced"},
        {"a link from testobj.msh to a device out of the folder", "dev/node", S_IFCHR, "s/testobj.msh",
         {"samples", "s", "--mesh-only"}, 0, ""},
        {"a link from testobj.msh to a block device out of the folder", "dev/disk", S_IFBLK, "s/testobj.msh",
         {"samples", "s", "--mesh-only"}, 0, ""},
        {"a character device named as the picture", "null.png", S_IFCHR, nullptr,
         {"snapshot", VELUNDA_SAMPLE_ASSETS, "null.png", "--size", "8x8"}, 0, ""},
        {"a link to a character device named as the picture", "dev/null", S_IFCHR, "shot.png",
         {"snapshot", VELUNDA_SAMPLE_ASSETS, "shot.png", "--size", "8x8"}, 0, ""},
        {"a block device named as the picture", "disk.png", S_IFBLK, nullptr,
         {"snapshot", VELUNDA_SAMPLE_ASSETS, "disk.png", "--size", "8x8"}, 1, "disk.png: is a block device"},
        {"a FIFO without a reader named as the picture", "pipe.png", S_IFIFO, nullptr,
         {"snapshot", VELUNDA_SAMPLE_ASSETS, "pipe.png", "--size", "8x8"}, 1,
         "pipe.png: is a FIFO (named pipe) with no reader"},
        {"a FIFO without a reader named as the OBJ copy", "pipe.obj", S_IFIFO, nullptr,
         {"samples", "out", "--mesh-only", "--obj", "pipe.obj"}, 1, "pipe.obj: is a FIFO (named pipe) with no reader"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        testsupport::TempDir temp;
        const fs::path node = fs::path(temp.path) / c.node;
        fs::create_directories(node.parent_path());
        // The folder s/ is made for every row, even those that write a picture: a link may have to
        // go into it, and it is listed after a failed run.
        fs::create_directories(fs::path(temp.path) / "s");
        // An unused device number (240, a local one) for a block device: nothing answers it.
        const dev_t device = c.type == S_IFCHR ? makedev(1, 3) : makedev(240, 0);
        // Making a device node needs privileges. The skip leaves the whole test, not just this
        // row, so the rows after it are not run either.
        if (mknod(node.c_str(), c.type | 0600, c.type == S_IFIFO ? 0 : device) != 0) {
            GTEST_SKIP() << "mknod is not allowed here: " << strerror(errno);
        }
        if (c.link != nullptr) fs::create_symlink(node, fs::path(temp.path) / c.link);
        Launch launch;
        launch.args = c.args;
        launch.workDir = temp.path;
        launch.errFile = temp.path + "/../" + fs::path(temp.path).filename().string() + ".err";
        const auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(userfiles::runTool(launch), c.status);
        // By default, opening a FIFO for writing blocks until somebody reads from it, and three
        // rows have no reader. The steady clock is used because changes to the system time do not
        // move it.
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(60)) << "it waited on the node";
        const std::string err = userfiles::readFile(launch.errFile);
        fs::remove(launch.errFile);
        if (*c.message != '\0') {
            EXPECT_NE(err.find(c.message), std::string::npos) << err;
            EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
        } else {
            EXPECT_EQ(err, "");
        }
        struct stat st;
        // lstat does not follow links, so a link put in the node's place would be seen as a link,
        // whatever it points to.
        ASSERT_EQ(lstat(node.c_str(), &st), 0) << "the node is gone";
        // The mask drops the permission bits, which the umask may have changed from 0600, and
        // leaves the type alone for the comparison.
        EXPECT_EQ(st.st_mode & S_IFMT, c.type) << "the node was replaced";
        // A device number has a meaning for device nodes only. For them it also catches a node
        // replaced by another of the same type.
        if (c.type != S_IFIFO) {
            EXPECT_EQ(st.st_rdev, device);
        }
        // Here the link is expected to give way to a real mesh file. symlink_status does not
        // follow it, so a link that survived would fail the check. The row that links shot.png to
        // a device is left out, as its picture goes through the link.
        if (c.link != nullptr && std::string(c.link) == "s/testobj.msh") {
            EXPECT_TRUE(fs::is_regular_file(fs::symlink_status(fs::path(temp.path) / c.link))) << "the link is replaced";
        }
        EXPECT_EQ(userfiles::temporaries(temp.path), std::vector<std::string>{});
        if (c.status != 0) {
            // The one entry allowed is the node itself, which two of the refused rows place at
            // s/testobj.msh. In the other refused rows s/ starts empty.
            EXPECT_LE(userfiles::contents(temp.path + "/s").size(), 1u) << "a failed run wrote into s/";
        }
    }
}

// Another process's descriptor (/proc/PID/fd/N) is opened as the kernel
// resolves it: its empty file gets the picture; one that holds data is
// refused and kept byte for byte. The tool's own /proc/self/fd/N stays its own.
TEST(OutputStreams, AnotherProcessesDescriptorIsOpenedAsTheKernelResolvesIt) {
    testsupport::TempDir temp;
    // Both rounds use the same path. The file is written afresh each time, so the picture from the
    // first round is gone before the second one begins.
    for (const std::string& before : {std::string(), std::string("the other process's log\n")}) {
        SCOPED_TRACE(before.empty() ? "an empty file" : "a file with data");
        const std::string file = temp.path + "/held.png";
        ASSERT_TRUE(userfiles::writeText(file, before));
        // The child stands in for the other process. No fatal assertion comes between the fork and
        // the kill, because an early return would leave the child waiting for ever.
        const pid_t holder = fork();
        if (holder == 0) {
            const int fd = open(file.c_str(), O_WRONLY | O_APPEND);
            // A fixed number lets the parent build the path /proc/PID/fd/7 without being told
            // which descriptor open returned. _exit ends the child without running the exit
            // handlers or flushing the buffers it copied from the test program.
            if (fd < 0 || dup2(fd, 7) < 0) _exit(1);
            pause();
            _exit(0);
        }
        // The child needs time to open the file and set up descriptor 7; before that the path
        // given to the tool does not exist.
        std::this_thread::sleep_for(std::chrono::milliseconds(300));
        Launch launch;
        launch.args = {"snapshot", VELUNDA_SAMPLE_ASSETS, "/proc/" + std::to_string(holder) + "/fd/7", "--size", "8x8"};
        // Standard output is caught in a file so that the last check of the round can show that
        // the picture did not end up there.
        launch.out = Stdout::File;
        launch.outFile = temp.path + "/stdout";
        launch.errFile = temp.path + "/err";
        const int status = userfiles::runTool(launch);
        kill(holder, SIGKILL);
        // Waiting collects the dead child, so that no zombie is left from either round.
        waitpid(holder, nullptr, 0);
        const std::string held = userfiles::readFile(file);
        if (before.empty()) {
            EXPECT_EQ(status, 0) << userfiles::readFile(launch.errFile);
            EXPECT_EQ(held.compare(0, 8, kPngStart), 0) << "the other process's file holds the picture";
        } else {
            EXPECT_EQ(status, 1);
            // The file already held data, so the refusal must name that reason; the comparison
            // below then shows that nothing was appended or cut.
            EXPECT_NE(userfiles::readFile(launch.errFile).find("is a file another process has open and it is not empty"),
                      std::string::npos) << userfiles::readFile(launch.errFile);
            EXPECT_EQ(held, before);
        }
        EXPECT_EQ(userfiles::readFile(launch.outFile), "") << "nothing went to the tool's own descriptor 7 or 1";
    }
}

// Odd names: the empty one is refused in one line (no crash), a 250-byte
// one works for every kind of output (its temporary's name stays short),
// and a name that starts with a dash is shown as a shell takes it.
TEST(OutputNames, EmptyLongAndDashLedNames) {
    // The rows share one folder and depend on their order: the import with --force and the fur run
    // both work on the folder that the first import with the long name made.
    testsupport::TempDir temp;
    const std::string model = userfiles::smallModel();
    // Common Linux file systems allow 255 bytes in a name. With ".png" this one comes to 254, so a
    // temporary named by adding more than one byte to it could not be created.
    const std::string longName(250, 'n');
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int status;
        const char* message;  // on standard error, or on standard output for a success
    };
    // The expected "cd n" is just the start of the line, as the long name is a row of n's. In the
    // dash row the "--" ends the options for the tool, and the printed cd command needs one for
    // the same reason.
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
        // Both captures lie beside the test's folder, so they cannot be taken for something the
        // tool made in it.
        launch.outFile = temp.path + "/../" + fs::path(temp.path).filename().string() + ".out";
        launch.errFile = launch.outFile + ".err";
        EXPECT_EQ(userfiles::runTool(launch), c.status);
        // A success is judged by what it printed and a failure by its error line. An empty message
        // is found at position 0 of any text, so such rows check the status alone.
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
    // The turntable has two frames, numbered from 000, so frame-001.png is the last one and shows
    // that the run got to its end.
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
        // Each write to the full device fails for lack of space. A short text may sit in a buffer
        // until it is flushed, so the error may appear only at the very end, and the status must
        // still reflect it.
        launch.out = Stdout::DevFull;
        EXPECT_EQ(userfiles::runTool(launch), 1);
    }
}

// A failed job leaves nothing behind: no temporary, and not the parent
// folders it made for its output.
TEST(OutputFailures, LeaveNoFolderTheRunMade) {
    testsupport::TempDir temp;
    // None of a, a/b and a/b/out exists at the start, so a run that gets as far as writing has to
    // make the parents itself. The folder is shared by the rows, and what one leaves behind would
    // also fail the ones after it.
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
        // The output path is free and its parents can be made, so it is this limit of 4096 bytes
        // on a file that is meant to make each job fail.
        launch.fileSizeLimit = 4096;
        EXPECT_EQ(userfiles::runTool(launch), 1);
        // Folders count as entries too, so even an empty a/ is noticed.
        EXPECT_EQ(userfiles::contents(temp.path).size(), 0u) << "a/ is left";
    }
}

}  // namespace
