// The install as a user gets it. `cmake --install` of this build into a
// fresh prefix holds exactly the programs, the samples, the README with its
// guides, the copyright file (with the licence), the changelog and the two
// manual pages (no tests, libraries or headers); the
// installed velunda-tool writes the samples into an existing folder, in
// which the installed viewer shows the fur; the manual pages render without
// warnings and name every subcommand and option that --help lists.
// With VELUNDA_INSTALLED_PREFIX set (the package check sets /usr) the
// programs already installed under that prefix are used instead.
#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "app_driver.h"
#include "temp_dir.h"
#include "asset_fixtures.h"
#include "child_process.h"

namespace fs = std::filesystem;

namespace {

// What `cmake --install` puts under its prefix, and nothing more.
const char* const kInstalledFiles[] = {
    "bin/velunda",
    "bin/velunda-tool",
    "share/doc/velunda/README.md",
    "share/doc/velunda/changelog.gz",
    "share/doc/velunda/copyright",
    "share/doc/velunda/docs/after-turn.png",
    "share/doc/velunda/docs/browser.md",
    "share/doc/velunda/docs/browser.png",
    "share/doc/velunda/docs/check.md",
    "share/doc/velunda/docs/developers.md",
    "share/doc/velunda/docs/formats.md",
    "share/doc/velunda/docs/fur.md",
    "share/doc/velunda/docs/fur-presets.png",
    "share/doc/velunda/docs/grooming.png",
    "share/doc/velunda/docs/import.md",
    "share/doc/velunda/docs/snapshot.md",
    "share/doc/velunda/docs/start-view.png",
    "share/doc/velunda/docs/turntable.gif",
    "share/doc/velunda/docs/velunda-tool.md",
    "share/doc/velunda/docs/your-own-model.png",
    "share/man/man1/velunda-tool.1.gz",
    "share/man/man1/velunda.1.gz",
    "share/velunda/samples/maps/fur01.bmp",
    "share/velunda/samples/maps/fur02.bmp",
    "share/velunda/samples/maps/fur03.bmp",
    "share/velunda/samples/maps/fur04.bmp",
    "share/velunda/samples/maps/fur05.bmp",
    "share/velunda/samples/maps/fur06.bmp",
    "share/velunda/samples/maps/torus.bmp",
    "share/velunda/samples/testobj.msh",
};

// The sample files, relative to the samples folder.
const char* const kSampleFiles[] = {
    "testobj.msh",    "maps/fur01.bmp", "maps/fur02.bmp", "maps/fur03.bmp",
    "maps/fur04.bmp", "maps/fur05.bmp", "maps/fur06.bmp", "maps/torus.bmp",
};

constexpr int kCommandTimeoutMs = 60000;
constexpr int kStartTimeoutMs = 30000;
constexpr int kTolerance = 3;

struct CommandResult {
    int exitCode = -1;
    std::string output;  // standard output and standard error together
};

// Runs argv[0] (a path, or a name looked up on the PATH) with argv, this
// process's environment and each "NAME=value" of env set over it, and
// waits for it to end.
CommandResult runCommand(const std::vector<std::string>& argv, const std::string& outputPath,
                         const std::vector<std::string>& env = {}) {
    std::vector<char*> args;
    for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
    args.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int out = open(outputPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
        if (out < 0) _exit(126);
        dup2(out, 1);
        dup2(out, 2);
        for (const std::string& setting : env) putenv(const_cast<char*>(setting.c_str()));
        execvp(args[0], args.data());
        _exit(127);
    }
    CommandResult r;
    int status = 0;
    if (pid > 0 && childprocess::waitForExit(pid, kCommandTimeoutMs, &status)) {
        r.exitCode = childprocess::exitCode(status);
    } else if (pid > 0) {
        childprocess::killChild(pid);
    }
    r.output = childprocess::readText(outputPath);
    return r;
}

std::string fileText(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Every regular file and link under root, as paths relative to it.
std::set<std::string> filesUnder(const fs::path& root) {
    std::set<std::string> files;
    for (const fs::directory_entry& e : fs::recursive_directory_iterator(root)) {
        if (!e.is_directory()) files.insert(fs::relative(e.path(), root).string());
    }
    return files;
}

// Installs this build under scratch/prefix; "" on success, else what went wrong.
std::string installInto(const testsupport::TempDir& scratch) {
    const CommandResult r = runCommand(
        {CMAKE_COMMAND, "--install", VELUNDA_BUILD_DIR, "--prefix", scratch.path + "/prefix"},
        scratch.path + "/install-log.txt");
    return r.exitCode == 0 ? "" : "cmake --install failed:\n" + r.output;
}

// The prefix whose programs the tests use: VELUNDA_INSTALLED_PREFIX, or a
// fresh install of this build into scratch.
std::string installedPrefix(const testsupport::TempDir& scratch, std::string* failure) {
    const char* given = std::getenv("VELUNDA_INSTALLED_PREFIX");
    if (given != nullptr && given[0] != '\0') return given;
    *failure = installInto(scratch);
    return scratch.path + "/prefix";
}

TEST(InstallRules, PrefixHoldsExactlyTheProgramsSamplesDocumentsAndManPages) {
    testsupport::TempDir scratch;
    const std::string prefix = scratch.path + "/prefix";
    ASSERT_EQ(installInto(scratch), "");
    const std::set<std::string> expected(std::begin(kInstalledFiles), std::end(kInstalledFiles));
    EXPECT_EQ(filesUnder(prefix), expected);
    for (const char* program : {"bin/velunda", "bin/velunda-tool"}) {
        EXPECT_EQ(access((prefix + "/" + program).c_str(), X_OK), 0) << program << " is not executable";
    }
    for (const char* sample : kSampleFiles) {
        EXPECT_TRUE(fileText(prefix + "/share/velunda/samples/" + sample) ==
                    fileText(std::string(VELUNDA_BUILD_DIR) + "/assets/" + sample))
            << sample << " differs from the build's generated sample";
    }
    // The copyright file, in Debian's machine-readable form, carries the
    // licence word for word: each line of LICENSE after its title, indented
    // by one space, a blank line as " .".
    const std::string copyright = fileText(prefix + "/share/doc/velunda/copyright");
    EXPECT_EQ(copyright.rfind("Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/\n", 0), 0u)
        << copyright;
    std::istringstream license(fileText(VELUNDA_SOURCE_DIR "/LICENSE"));
    std::string line;
    std::getline(license, line);  // "MIT License"
    int lines = 0;
    while (std::getline(license, line)) {
        if (line.empty() || line.rfind("Copyright ", 0) == 0) continue;
        ++lines;
        EXPECT_NE(copyright.find("\n " + line + "\n"), std::string::npos) << "the copyright file lacks: " << line;
    }
    EXPECT_GT(lines, 5);
    EXPECT_NE(copyright.find("\nLicense: Expat\n"), std::string::npos) << copyright;
}

TEST(InstalledPrograms, VersionFromTheProject) {
    testsupport::TempDir scratch;
    std::string failure;
    const std::string prefix = installedPrefix(scratch, &failure);
    ASSERT_EQ(failure, "");
    const CommandResult r = runCommand({prefix + "/bin/velunda-tool", "--version"}, scratch.path + "/out.txt");
    EXPECT_EQ(r.exitCode, 0);
    EXPECT_EQ(r.output, "velunda-tool " VELUNDA_VERSION "\n");
}

// The anchor a Markdown heading gets: lower case, punctuation dropped,
// spaces as hyphens.
std::string headingAnchor(const std::string& heading) {
    std::string anchor;
    for (unsigned char c : heading) {
        if (std::isalnum(c) || c == '-' || c == '_') anchor += static_cast<char>(std::tolower(c));
        else if (c == ' ') anchor += '-';
        else if (c >= 0x80) anchor += static_cast<char>(c);
    }
    return anchor;
}

// The anchors of a Markdown text's headings.
std::set<std::string> headingAnchors(const std::string& text) {
    std::set<std::string> anchors;
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        const size_t hashes = line.find_first_not_of('#');
        if (hashes > 0 && hashes != std::string::npos && line[hashes] == ' ')
            anchors.insert(headingAnchor(line.substr(hashes + 1)));
    }
    return anchors;
}

// The installed README and guides as a reader opens them: every link each
// holds names a file installed beside it, or a heading of its own or of
// the file it names.
TEST(InstalledReadme, EveryLinkReachesWhatItNames) {
    testsupport::TempDir scratch;
    std::string failure;
    const std::string prefix = installedPrefix(scratch, &failure);
    ASSERT_EQ(failure, "");
    const fs::path docs = fs::path(prefix) / "share/doc/velunda";
    std::vector<fs::path> pages = {docs / "README.md"};
    for (const fs::directory_entry& e : fs::directory_iterator(docs / "docs"))
        if (e.path().extension() == ".md") pages.push_back(e.path());
    EXPECT_GE(pages.size(), 2u) << "no guide is installed beside the README";
    for (const fs::path& page : pages) {
        SCOPED_TRACE(page.string());
        const std::string text = fileText(page);
        ASSERT_FALSE(text.empty());
        int links = 0;
        for (size_t at = text.find("]("); at != std::string::npos; at = text.find("](", at + 2)) {
            const size_t end = text.find(')', at);
            ASSERT_NE(end, std::string::npos);
            const std::string target = text.substr(at + 2, end - at - 2);
            ++links;
            EXPECT_EQ(target.find("://"), std::string::npos) << target << " leaves the installed files";
            const size_t hash = target.find('#');
            const fs::path file = hash == 0 ? page : page.parent_path() / target.substr(0, hash);
            if (!fs::is_regular_file(file)) {
                ADD_FAILURE() << target << " is not installed beside " << page.filename();
                continue;
            }
            if (hash != std::string::npos) {
                EXPECT_EQ(headingAnchors(fileText(file)).count(target.substr(hash + 1)), 1u)
                    << "no heading for the link " << target;
            }
        }
        if (page.filename() == "README.md") {
            EXPECT_GT(links, 0);
        }
    }
}

// The first steps of an installed user: samples into a folder of their own
// that exists already (and holds a file of theirs), then the viewer there.
TEST(InstalledPrograms, SamplesWrittenIntoAnExistingFolderShowTheFur) {
    testsupport::TempDir scratch;
    std::string failure;
    const std::string prefix = installedPrefix(scratch, &failure);
    ASSERT_EQ(failure, "");
    const std::string fur = scratch.path + "/home/fur";
    fs::create_directories(fur);
    fixtures::writeFile(fur + "/notes.txt", std::string("mine\n"));

    const CommandResult r = runCommand({prefix + "/bin/velunda-tool", "samples", fur}, scratch.path + "/out.txt");
    ASSERT_EQ(r.exitCode, 0) << r.output;
    EXPECT_EQ(r.output, "wrote the sample folder " + fur + " (testobj.msh, 7 maps); view it with: cd " + fur +
                            " && velunda\n")
        << "samples says what it wrote, in one line";
    std::set<std::string> expected(std::begin(kSampleFiles), std::end(kSampleFiles));
    expected.insert("notes.txt");
    EXPECT_EQ(filesUnder(fur), expected) << "the samples and the user's own file, no temporaries";
    EXPECT_EQ(fileText(fur + "/notes.txt"), "mine\n");
    for (const char* sample : kSampleFiles) {
        EXPECT_TRUE(fileText(fur + "/" + sample) == fileText(prefix + "/share/velunda/samples/" + sample))
            << sample << " differs from the installed sample";
    }

    setenv("VELUNDA_EXE", (prefix + "/bin/velunda").c_str(), 1);
    appdriver::Display* dpy = appdriver::openDisplay();
    ASSERT_NE(dpy, nullptr) << "cannot open the X display";
    appdriver::Viewer viewer = appdriver::startViewer(fur);
    bool errorBox = false;
    const appdriver::Window window = appdriver::waitForWindow(dpy, "Velunda", kStartTimeoutMs, &errorBox);
    EXPECT_FALSE(errorBox) << "the installed viewer could not load the samples' maps";
    if (window != 0) {
        const appdriver::Image picture = appdriver::waitForPicture(dpy, window, fixtures::kClear, kStartTimeoutMs);
        const std::vector<testsupport::Probe> probes = {
            {"bottom-left corner: background", 2, 2, fixtures::kClear},
            {"top-right corner: background", 509, 509, fixtures::kClear},
        };
        EXPECT_EQ(testsupport::checkProbesInImage(probes, kTolerance, picture.rgb, picture.width, picture.height), "");
        // The torus covers the window centre: its fur there is far from the
        // blue background in every channel but green.
        const size_t centre = (256u * static_cast<size_t>(picture.width) + 256u) * 3u;
        ASSERT_GE(picture.rgb.size(), centre + 3);
        const int red = picture.rgb[centre], green = picture.rgb[centre + 1], blue = picture.rgb[centre + 2];
        EXPECT_TRUE(std::abs(red - fixtures::kClear.r) + std::abs(blue - fixtures::kClear.b) > 100)
            << "window centre is (" << red << ", " << green << ", " << blue << "), the background, not the fur";
        if (::testing::Test::HasFailure()) appdriver::saveImage(picture, "installed-samples");
    } else {
        ADD_FAILURE() << "no window titled Velunda appeared";
    }
    appdriver::stopViewer(viewer);
    appdriver::closeDisplay(dpy);
}

// The --help text of velunda-tool, or of one of its subcommands.
std::string toolHelp(const std::string& scratch, const std::string& command = "") {
    std::vector<std::string> argv = {VELUNDA_TOOL_EXE};
    if (!command.empty()) argv.push_back(command);
    argv.push_back("--help");
    return runCommand(argv, scratch + "/help.txt").output;
}

// The subcommand names in velunda-tool --help: the lines of its
// "Subcommands:" block that start with a name.
std::vector<std::string> subcommands(const std::string& help) {
    std::vector<std::string> names;
    std::istringstream lines(help.substr(help.find("Subcommands:")));
    std::string line;
    std::getline(lines, line);
    while (std::getline(lines, line) && !line.empty()) {
        if (line.size() > 2 && line.compare(0, 2, "  ") == 0 && line[2] != ' ') {
            names.push_back(line.substr(2, line.find(' ', 2) - 2));
        }
    }
    return names;
}

// The long options ("--name") in a help text.
std::set<std::string> longOptions(const std::string& help) {
    std::set<std::string> options;
    for (size_t at = help.find("--"); at != std::string::npos; at = help.find("--", at + 2)) {
        size_t end = at + 2;
        while (end < help.size() && (std::isalnum(static_cast<unsigned char>(help[end])) || help[end] == '-')) ++end;
        if (end > at + 2) options.insert(help.substr(at, end - at));
        at = end - 2;
    }
    return options;
}

// Whether man's output holds a formatter's warning, which names the page
// line ("troff: <standard input>:12: warning: ..."); the pages' own text
// may say "warning" (velunda-tool check's help does).
bool hasFormatterWarning(const std::string& output) {
    for (size_t at = output.find(": warning"); at != std::string::npos; at = output.find(": warning", at + 1)) {
        if (at > 0 && std::isdigit(static_cast<unsigned char>(output[at - 1]))) return true;
    }
    return output.find("troff:") != std::string::npos;
}

TEST(ManPages, RenderWithoutWarnings) {
    testsupport::TempDir scratch;
    for (const char* page : {"velunda.1.gz", "velunda-tool.1.gz"}) {
        const std::string path = std::string(VELUNDA_BUILD_DIR) + "/man/" + page;
        const CommandResult r = runCommand({"man", "--warnings", "-l", path}, scratch.path + "/man.txt",
                                           {"MANWIDTH=80", "LC_ALL=C.UTF-8"});
        EXPECT_EQ(r.exitCode, 0) << page;
        EXPECT_FALSE(hasFormatterWarning(r.output)) << page << ":\n" << r.output;
        EXPECT_NE(r.output.find("SYNOPSIS"), std::string::npos) << page << " did not render:\n" << r.output;
    }
}

// The generated page follows the program: every subcommand that --help
// lists has its part under COMMANDS, with every option its --help names.
TEST(ManPages, ToolPageCoversEverySubcommandAndOption) {
    testsupport::TempDir scratch;
    const std::string page = fileText(std::string(VELUNDA_BUILD_DIR) + "/man/velunda-tool.1");
    const std::string rendered =
        runCommand({"man", "-l", std::string(VELUNDA_BUILD_DIR) + "/man/velunda-tool.1"}, scratch.path + "/man.txt",
                   {"MANWIDTH=200", "LC_ALL=C.UTF-8"})
            .output;
    const size_t commandsAt = rendered.find("\nCOMMANDS\n");
    ASSERT_NE(commandsAt, std::string::npos) << rendered;
    const std::vector<std::string> commands = subcommands(toolHelp(scratch.path));
    ASSERT_FALSE(commands.empty());
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        const size_t partAt = rendered.find("\n   " + command + "\n", commandsAt);
        ASSERT_NE(partAt, std::string::npos) << "no part for the subcommand under COMMANDS";
        EXPECT_NE(page.find(".SS \"" + command + "\""), std::string::npos);
        for (const std::string& option : longOptions(toolHelp(scratch.path, command))) {
            EXPECT_NE(rendered.find(option, partAt), std::string::npos) << option;
        }
    }
}

// The lines of a subcommand's help under "Examples:", each trimmed.
std::vector<std::string> helpExamples(const std::string& help) {
    std::vector<std::string> examples;
    const size_t at = help.find("\nExamples:\n");
    if (at == std::string::npos) return examples;
    std::istringstream lines(help.substr(at + 11));
    for (std::string line; std::getline(lines, line) && line.compare(0, 2, "  ") == 0;)
        examples.push_back(line.substr(line.find_first_not_of(' ')));
    return examples;
}

// The page's lines with their indent and runs of spaces squeezed to one,
// as text copied from a terminal is compared.
std::set<std::string> squeezedLines(const std::string& text) {
    std::set<std::string> lines;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) {
        std::string squeezed;
        for (char c : line)
            if (c != ' ' || (!squeezed.empty() && squeezed.back() != ' ')) squeezed += c;
        while (!squeezed.empty() && squeezed.back() == ' ') squeezed.pop_back();
        lines.insert(squeezed);
    }
    return lines;
}

// The manual read on an 80-column terminal as a user reads it: every example
// of every subcommand is one line of its own that copies as the command,
// with paths an installed user has; no option runs into what it needs or
// into the parser's type names; FILES names the installed samples; the
// viewer's page sends the user to velunda-tool check and a model file to
// velunda-tool view.
TEST(ManPages, ReadAsAUserReadsThem) {
    testsupport::TempDir scratch;
    const std::string rendered =
        runCommand({"man", "-l", std::string(VELUNDA_BUILD_DIR) + "/man/velunda-tool.1"}, scratch.path + "/man.txt",
                   {"MANWIDTH=80", "LC_ALL=C.UTF-8"})
            .output;
    const std::set<std::string> lines = squeezedLines(rendered);
    int examples = 0;
    for (const std::string& command : subcommands(toolHelp(scratch.path))) {
        for (const std::string& example : helpExamples(toolHelp(scratch.path, command))) {
            ++examples;
            EXPECT_EQ(lines.count(example), 1u) << command << ": the example is not one line of the page: " << example;
            EXPECT_EQ(example.find("build/"), std::string::npos) << example;
        }
    }
    EXPECT_GE(examples, 5);
    for (const char* jargon : {"Needs:", "Excludes:", "REQUIRED", " TEXT", ":INT", " in [", "PREFIX"})
        EXPECT_EQ(rendered.find(jargon), std::string::npos) << "the page says " << jargon << ":\n" << rendered;
    EXPECT_NE(rendered.find(VELUNDA_INSTALL_DATADIR "/velunda/samples/"), std::string::npos) << rendered;

    const std::string viewer =
        runCommand({"man", "-l", std::string(VELUNDA_BUILD_DIR) + "/man/velunda.1"}, scratch.path + "/man.txt",
                   {"MANWIDTH=80", "LC_ALL=C.UTF-8"})
            .output;
    const size_t diagnostics = viewer.find("\nDIAGNOSTICS\n");
    ASSERT_NE(diagnostics, std::string::npos) << viewer;
    const std::string diagnosticsText = viewer.substr(diagnostics, viewer.find("\nEXIT STATUS\n") - diagnostics);
    EXPECT_NE(diagnosticsText.find("velunda-tool check"), std::string::npos) << diagnosticsText;

    // A model file is shown with velunda-tool view, not by naming it to the
    // viewer: its page and the tool's help both say so.
    const std::string unfilled =
        runCommand({"man", "-l", std::string(VELUNDA_BUILD_DIR) + "/man/velunda.1"}, scratch.path + "/man.txt",
                   {"MANWIDTH=1000", "LC_ALL=C.UTF-8"})
            .output;
    const std::string description = unfilled.substr(0, unfilled.find("\nCONTROLS\n"));
    EXPECT_NE(description.find("velunda-tool view MODEL"), std::string::npos) << description;
    EXPECT_NE(toolHelp(scratch.path).find("velunda-tool view MODEL"), std::string::npos);
    // The sections taken from the guides carry none of their Markdown.
    for (const std::string& page : {rendered, viewer}) {
        for (const char* markup : {"**", "`", "](", "<!--", "\n#"})
            EXPECT_EQ(page.find(markup), std::string::npos) << "the page shows Markdown " << markup << ":\n" << page;
    }
}

}  // namespace
