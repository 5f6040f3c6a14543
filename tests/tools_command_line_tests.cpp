// velunda-tool's command line as a user types it, mistakes included: each
// mistake is one line on standard error that says what to do, with exit
// status 2 and nothing written; each job that succeeds ends with one line
// saying what it wrote, which --quiet leaves out; a torus larger than the
// free memory is refused at once.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "temp_dir.h"
#include "tool_run.h"

namespace fs = std::filesystem;

namespace {

// One run of the tool and the whole of what it must answer. The status and standard error are
// compared in full, so a change of wording in the tool needs the same change in its row.
struct CommandLineCase {
    const char* what;
    std::vector<std::string> args;
    int status;
    // Equality with the whole text is what holds a mistake to one line: a second line, or a
    // missing newline at the end, fails the row.
    const char* stderrText;  // the whole of standard error
};

// The test creates no "in", "a.obj" or other input these rows name, so the expected messages also
// show that the command line is judged before an input is looked for. The last row is no mistake:
// --version ends with status 0 and leaves standard error empty.
const CommandLineCase kMistakes[] = {
    {"a misspelt command",
     {"imprt"},
     2,
     "velunda-tool: unknown command 'imprt'; did you mean 'import'? (see 'velunda-tool --help')\n"},
    {"a word far from every command",
     {"bogus"},
     2,
     "velunda-tool: unknown command 'bogus'; the commands are samples, import, check, snapshot, fur, view "
     "(see 'velunda-tool --help')\n"},
    {"a misspelt option of the tool",
     {"--verison"},
     2,
     "velunda-tool: unknown option '--verison'; did you mean '--version'? (see 'velunda-tool --help')\n"},
    {"an unknown option of the tool", {"--bogus"}, 2, "velunda-tool: unknown option '--bogus' (see 'velunda-tool --help')\n"},
    {"no command", {}, 2, "velunda-tool: A subcommand is required (see 'velunda-tool --help')\n"},
    {"a misspelt option, named before the words after it",
     {"import", "--desnity", "5", "a", "b"},
     2,
     "velunda-tool import: unknown option '--desnity'; did you mean '--density'? (see 'velunda-tool import --help')\n"},
    {"the start of an option's name",
     {"fur", "out", "--pattern-sc", "2"},
     2,
     "velunda-tool fur: unknown option '--pattern-sc'; did you mean '--pattern-scale'? "
     "(see 'velunda-tool fur --help')\n"},
    {"a word too many",
     {"import", "a.obj", "out", "extra"},
     2,
     "velunda-tool import: unexpected word 'extra': every value this command takes is named "
     "(see 'velunda-tool import --help')\n"},
    {"a single-valued option given twice",
     {"fur", "out", "--preset", "tiger", "--preset", "leopard"},
     2,
     "velunda-tool fur: '--preset' is given 2 times; give it once (see 'velunda-tool fur --help')\n"},
    {"fur without its folder", {"fur"}, 2, "velunda-tool fur: OUTDIR is required (see 'velunda-tool fur --help')\n"},
    {"an unknown preset to show",
     {"fur", "--show-preset", "puma"},
     2,
     "velunda-tool fur: --show-preset takes one of ginger-tabby, tiger, leopard, cheetah, black-cat, calico, "
     "arctic-fox, silver-tabby, velvet, not 'puma' (see 'velunda-tool fur --help')\n"},
    {"a fraction where a whole number goes",
     {"snapshot", "in", "out.png", "--zoom", "1.5"},
     2,
     "velunda-tool snapshot: --zoom takes a whole number of pixels from -1000000 to 1000000, not '1.5' "
     "(see 'velunda-tool snapshot --help')\n"},
    {"a GIF delay browsers do not show",
     {"snapshot", "in", "out.gif", "--turntable", "4", "--delay", "10"},
     2,
     "velunda-tool snapshot: --delay takes a whole number of milliseconds from 20 to 655350, not '10'; browsers "
     "show a GIF frame shorter than 20 ms for 100 ms (see 'velunda-tool snapshot --help')\n"},
    {"a picture of a format snapshot does not write",
     {"snapshot", "in", "out.jpg"},
     2,
     "velunda-tool snapshot: 'out.jpg' ends in .jpg: snapshot writes .png and .gif pictures (a turntable: .gif), or "
     "'-' for standard output (see 'velunda-tool snapshot --help')\n"},
    {"a scale that is not a number",
     {"import", "a.obj", "out", "--scale", "nan"},
     2,
     "velunda-tool import: --scale takes a number from 0.000001 to 1000000, not 'nan' (see 'velunda-tool import "
     "--help')\n"},
    {"an infinite scale", {"import", "a.obj", "out", "--scale", "inf"}, 2,
     "velunda-tool import: --scale takes a number from 0.000001 to 1000000, not 'inf' (see 'velunda-tool import "
     "--help')\n"},
    {"a scale past any model", {"import", "a.obj", "out", "--scale", "1e300"}, 2,
     "velunda-tool import: --scale takes a number from 0.000001 to 1000000, not '1e300' (see 'velunda-tool import "
     "--help')\n"},
    {"a single triangle", {"import", "a.obj", "out", "--max-triangles", "1"}, 2,
     "velunda-tool import: --max-triangles takes a whole number of triangles from 4 to 2147483647, not '1' "
     "(see 'velunda-tool import --help')\n"},
    {"a hexadecimal count", {"fur", "out", "--density", "0x10"}, 2,
     "velunda-tool fur: --density takes a whole number of strands from 0 to 400000, not '0x10' (see 'velunda-tool "
     "fur --help')\n"},
    {"a mode from no list", {"import", "a.obj", "out", "--uv", "planar"}, 2,
     "velunda-tool import: --uv takes auto, atlas, keep, box, sphere or cylinder, not 'planar' (see 'velunda-tool "
     "import --help')\n"},
    {"a mode's number in place of its name", {"import", "a.obj", "out", "--uv", "3"}, 2,
     "velunda-tool import: --uv takes auto, atlas, keep, box, sphere or cylinder, not '3' (see 'velunda-tool "
     "import --help')\n"},
    {"a number option without its value", {"fur", "out", "--density"}, 2,
     "velunda-tool fur: --density needs a value: --density N (see 'velunda-tool fur --help')\n"},
    {"a word option without its value", {"import", "a.obj", "out", "--up"}, 2,
     "velunda-tool import: --up needs a value: --up AXIS (see 'velunda-tool import --help')\n"},
    {"a size without its value", {"snapshot", "in", "out.png", "--size"}, 2,
     "velunda-tool snapshot: --size needs a value: --size WxH (see 'velunda-tool snapshot --help')\n"},
    {"the version", {"--version"}, 0, ""},
};

TEST(ToolCommandLine, MistakesAreOneLineThatSaysWhatToDo) {
    // All rows share this folder, so an "out" left behind by one row would also fail the rows
    // after it.
    testsupport::TempDir scratch;
    for (const CommandLineCase& c : kMistakes) {
        SCOPED_TRACE(c.what);
        const appdriver::ExitResult run = toolrun::runTool(c.args, scratch.path);
        EXPECT_EQ(run.exitCode, c.status);
        EXPECT_EQ(run.stderrText, c.stderrText);
        EXPECT_FALSE(fs::exists(scratch.path + "/out")) << "a wrong command line wrote something";
    }
}

// The usage lines show what is required without brackets, and no help
// carries the parser's type names.
TEST(ToolCommandLine, HelpShowsWhatIsRequiredInWords) {
    testsupport::TempDir scratch;
    // Each usage text ends in a newline, so the match also fixes where the line stops: a word
    // added after the last argument would fail. The brackets around DIR for check mark it as
    // optional, while the other commands' arguments stand bare.
    const struct {
        const char* command;
        const char* usage;
    } kUsages[] = {
        {"samples", "Usage: velunda-tool samples [OPTIONS] DIR\n"},
        {"import", "Usage: velunda-tool import [OPTIONS] MODEL OUTDIR\n"},
        {"check", "Usage: velunda-tool check [OPTIONS] [DIR]\n"},
        {"snapshot", "Usage: velunda-tool snapshot [OPTIONS] DIR OUT\n"},
        {"fur", "Usage: velunda-tool fur [OPTIONS] OUTDIR\n"},
    };
    for (const auto& c : kUsages) {
        SCOPED_TRACE(c.command);
        const appdriver::ExitResult run = toolrun::runTool({c.command, "--help"}, scratch.path);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_NE(run.stdoutText.find(c.usage), std::string::npos) << run.stdoutText;
        // The search is by case and anywhere in the help, so lower-case "text" passes, while a
        // placeholder that merely contains INT, such as POINT, would fail.
        for (const char* jargon : {"TEXT", "INT", "FLOAT", "REQUIRED", "Needs:", "Excludes:", " in [", "POSITIVE"})
            EXPECT_EQ(run.stdoutText.find(jargon), std::string::npos) << jargon << " in:\n" << run.stdoutText;
    }
}

// Success says what was written and how to view it; --quiet keeps only
// errors. fur --show-preset prints the look as options.
TEST(ToolCommandLine, SuccessIsOneLineUnlessQuiet) {
    testsupport::TempDir scratch;
    // The rows below run in order and share this folder: the first makes it with its mesh, the fur
    // rows write maps into it, and the check row needs it whole. Moving the samples row down would
    // break those that follow.
    const std::string dir = scratch.path + "/fur";
    const struct {
        const char* what;
        std::vector<std::string> args;
        std::string stdoutText;
    } kRuns[] = {
        {"samples", {"samples", dir},
         "wrote the sample folder " + dir + " (testobj.msh, 7 maps); view it with: cd " + dir + " && velunda\n"},
        {"fur beside the mesh", {"fur", dir, "--preset", "tiger"},
         "wrote the fur maps " + dir + "/maps (7 maps), the coat tiling across the map (the texture layout of " + dir +
             "/testobj.msh repeats: 100% of its texels lie at several places of the body), the preset's comb "
             "(0,-1,-1) left out, as the texture layout of " + dir + "/testobj.msh repeats (--comb u, -u, v or -v "
             "combs along the map); view them with: cd " + dir + " && velunda\n"},
        {"fur in a folder without a mesh", {"fur", scratch.path + "/bare"},
         "wrote the fur maps " + scratch.path + "/bare/maps (7 maps); " + scratch.path +
             "/bare has no testobj.msh to wear them yet: velunda-tool samples " + scratch.path +
             "/bare --mesh-only adds the torus\n"},
        {"samples, quiet", {"samples", "-q", scratch.path + "/quiet"}, ""},
        {"fur, quiet", {"fur", dir, "--quiet"}, ""},
        {"check of a good folder, quiet", {"check", dir, "-q"}, ""},
        {"a preset as options", {"fur", "--show-preset", "black-cat"}, ""},
    };
    for (const auto& c : kRuns) {
        SCOPED_TRACE(c.what);
        const appdriver::ExitResult run = toolrun::runTool(c.args, scratch.path);
        EXPECT_EQ(run.exitCode, 0);
        EXPECT_EQ(run.stderrText, "");
        // Every row must have at least two words, because args[1] is read without a check. The
        // show-preset row leaves its stdoutText unused: only the start of its output is compared,
        // up to the density option, so the values after that may change freely. rfind with
        // position 0 looks at the start alone.
        if (c.args[1] == "--show-preset")
            EXPECT_EQ(run.stdoutText.rfind("--preset black-cat --density ", 0), 0u) << run.stdoutText;
        else
            EXPECT_EQ(run.stdoutText, c.stdoutText);
    }
    // An empty output would also come from a run that did nothing, so the quiet samples run has to
    // have left its mesh.
    EXPECT_TRUE(fs::is_regular_file(scratch.path + "/quiet/testobj.msh"));
}

// The code blocks of the README and its guides in docs/ that start with
// text the tool prints.
std::vector<std::string> readmeBlocksStartingWith(const std::string& start) {
    // The macro is a string literal joined to the one after it, so the pages come from the source
    // tree whatever folder the test runs in.
    std::vector<std::string> pages = {VELUNDA_SOURCE_DIR "/README.md"};
    // Only the .md files directly in docs/ are read, and the iterator gives them in no set order.
    // Callers therefore ask for exactly one block and don't rely on which page comes first.
    for (const auto& e : std::filesystem::directory_iterator(VELUNDA_SOURCE_DIR "/docs"))
        if (e.path().extension() == ".md") pages.push_back(e.path().string());
    std::vector<std::string> blocks;
    for (const std::string& page : pages) {
        // A page that can't be opened yields no lines and so no blocks; the callers' count of one
        // then fails.
        std::ifstream in(page);
        std::string line, block;
        bool inside = false;
        while (std::getline(in, line)) {
            // A fence counts only at the very start of a line, with or without a language name
            // after it; an indented one is read as ordinary text.
            if (line.rfind("```", 0) == 0) {
                // The block is complete only at its closing fence, so it is judged here, and one
                // that is never closed is left out.
                if (inside && block.rfind(start, 0) == 0) blocks.push_back(block);
                inside = !inside;
                block.clear();
            } else if (inside) {
                // getline drops the newline; putting it back lets a block equal the tool's output
                // byte for byte, its last newline included.
                block += line + "\n";
            }
        }
    }
    return blocks;
}

// What the README and its guides quote of the tool's output is what it
// prints today: the samples line, the list of presets and the import's
// summary of Debian's Wuson model.
TEST(ToolCommandLine, ReadmeQuotesWhatTheToolPrints) {
    testsupport::TempDir scratch;
    const std::vector<std::string> samples = readmeBlocksStartingWith("wrote the sample folder ~/fur ");
    // This has to stop the test, since samples[0] is read next. A count of one also refuses the
    // same quote on two pages, where one copy could go stale unnoticed.
    ASSERT_EQ(samples.size(), 1u);
    std::string expected = samples[0];
    // The page writes ~/fur where the tool prints the path it was given, so each of these
    // 5-character pieces becomes the scratch path. The search resumes at the start of the text
    // just put in, so the loop ends only if that path holds no "~/fur" itself.
    for (size_t at = expected.find("~/fur"); at != std::string::npos; at = expected.find("~/fur", at))
        expected.replace(at, 5, scratch.path + "/fur");
    appdriver::ExitResult run = toolrun::runTool({"samples", scratch.path + "/fur"}, scratch.path);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.stdoutText, expected);

    const std::vector<std::string> presets = readmeBlocksStartingWith("ginger-tabby ");
    ASSERT_EQ(presets.size(), 1u);
    run = toolrun::runTool({"fur", "--list-presets"}, scratch.path);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.stdoutText, presets[0]);

    const std::vector<std::string> imports =
        readmeBlocksStartingWith("Imported /usr/share/assimp/models/OBJ/WusonOBJ.obj into wuson\n");
    ASSERT_EQ(imports.size(), 1u);
    // The output folder is given as a relative name, so the tool prints plain "wuson" as the page
    // does and nothing needs replacing. The model must be installed on the machine, as nothing
    // here skips the test without it.
    run = toolrun::runTool({"import", "/usr/share/assimp/models/OBJ/WusonOBJ.obj", "wuson"}, scratch.path);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.stdoutText, imports[0]);
}

// The README's commands of velunda-tool, run as printed, in the order the
// page gives them, in a home folder of their own (its ~/fur, ~/wuson) with
// the tool on the PATH, as the README has a reader put it there: each ends
// with status 0. The viewer itself and `view`, which opens it, are left to
// the tests that drive a display.
TEST(ToolCommandLine, ReadmeCommandsRunAsPrinted) {
    testsupport::TempDir home;
    const std::string tool = toolrun::toolPath();
    // The folder part of the tool's path, to go on PATH: "/build/velunda-tool" would give
    // "/build".
    const std::string toolDir = tool.substr(0, tool.rfind('/'));
    std::ifstream in(VELUNDA_SOURCE_DIR "/README.md");
    std::vector<std::string> commands;
    bool inside = false;
    for (std::string line; std::getline(in, line);) {
        if (line.rfind("```", 0) == 0) {
            // Opening and closing fences look alike here, so each one flips the state; a fence
            // without its partner would turn text into commands from there on.
            inside = !inside;
            continue;
        }
        if (!inside) continue;
        // "velunda-tool samples ~/fur && cd ~/fur && velunda": its tool part.
        for (size_t start = 0; start != std::string::npos;) {
            // In the line above, the first " && " is at 26, so the first part is the samples
            // command and the next starts at 30. That is "cd ~/fur", which ends at 38, and the
            // last part, "velunda", starts at 42.
            const size_t end = line.find(" && ", start);
            // For the last part end is npos, which substr takes as "to the end of the line";
            // subtracting start from it would only work by being cut to length.
            const std::string part = line.substr(start, end == std::string::npos ? end : end - start);
            // The space after the name keeps a bare "velunda" or a longer program name from
            // matching.
            if (part.rfind("velunda-tool ", 0) == 0 && part.rfind("velunda-tool view ", 0) != 0)
                commands.push_back(part);
            // 4 is the length of " && "; npos after the last part ends the loop.
            start = end == std::string::npos ? end : end + 4;
        }
    }
    // Without a floor, a README whose fences or layout changed could yield no commands and the
    // test would pass having run nothing.
    EXPECT_GE(commands.size(), 5u);
    for (const std::string& command : commands) {
        SCOPED_TRACE(command);
        // The command travels in the environment, so quotes and dollar signs in it need no
        // escaping inside the shell line built below.
        setenv("VELUNDA_README_COMMAND", command.c_str(), 1);
        // The outer shell passes the variable on as one argument, and the inner sh parses it, so ~
        // expands there to the HOME set for it. The single quotes hold only while neither path
        // contains one.
        const std::string shell = "cd '" + home.path + "' && HOME='" + home.path + "' PATH='" + toolDir +
                                  "':\"$PATH\" sh -c \"$VELUNDA_README_COMMAND\" > output.txt 2>&1";
        const int status = std::system(shell.c_str());
        std::ifstream output(home.path + "/output.txt");
        const std::string text((std::istreambuf_iterator<char>(output)), std::istreambuf_iterator<char>());
        // std::system returns a wait status and not the exit code, and WEXITSTATUS means something
        // only for a process that exited, so WIFEXITED comes first.
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << text;
    }
    // Tests that run later in this process would otherwise hand the variable on to their children.
    unsetenv("VELUNDA_README_COMMAND");
}

// A torus larger than the memory there is free is refused at once, in one
// line that says what it needs and what fits, and nothing is written
// (instead of a process that grows for minutes and then fails). The tool
// runs in a mount namespace of its own where /proc/meminfo is a fixture
// saying 2,000,000 kB (2.048 GB) are available, so the verdicts below hold
// on any machine: a triangle takes 156 bytes, 266 with the OBJ copy.
TEST(ToolCommandLine, SamplesTorusThatDoesNotFitIsRefused) {
    testsupport::TempDir scratch;
    const std::string meminfo = scratch.path + "/meminfo";
    // The unnamed stream closes at the end of the statement, so the file is complete before it is
    // mounted. MemTotal and MemFree differ from MemAvailable so that a tool reading the wrong row
    // would report another figure.
    std::ofstream(meminfo) << "MemTotal:        4000000 kB\nMemFree:         1000000 kB\n"
                              "MemAvailable:    2000000 kB\n";
    // Making a user and mount namespace may be forbidden by the kernel's settings or a container,
    // so a trial run decides whether the test can go on.
    if (std::system("unshare -rm true 2>/dev/null") != 0) GTEST_SKIP() << "no mount namespace can be made here";
    const struct {
        const char* what;
        const char* args;
        int status;
        // 20,000,000 × 156 bytes is 3.12 GB, shown as 3.1, and 2.048 GB / 156 is about 13.1
        // million, given as 13000000. With the copy, 10,000,000 × 266 is 2.66 GB, shown as 2.7,
        // and 2.048 GB / 266 is about 7.7 million, given as 7000000: the count that fits is
        // rounded down.
        const char* stderrText;
    } kCases[] = {
        {"3.12 GB for 20 million triangles", "samples big --torus-triangles 20000000", 1,
         "velunda-tool samples: --torus-triangles 20000000 needs about 3.1 GB of memory, more than the 2.0 GB free "
         "here; at most about 13000000 triangles fit\n"},
        {"2.66 GB for 10 million with the OBJ copy", "samples big --torus-triangles 10000000 --obj big.obj", 1,
         "velunda-tool samples: --torus-triangles 10000000 needs about 2.7 GB of memory (with the OBJ copy), more "
         "than the 2.0 GB free here; at most about 7000000 triangles fit\n"},
        {"156 kB for a thousand: fits, so it is made", "samples big --torus-triangles 1000 --quiet", 0, ""},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.what);
        // What an earlier row left would spoil the checks for existing files below; removing
        // something that isn't there is no error.
        std::filesystem::remove_all(scratch.path + "/big");
        std::filesystem::remove(scratch.path + "/big.obj");
        // The tool's path follows the quoted script and so becomes its $0, while the row's
        // arguments are pasted into the script itself. exec makes the tool's exit status that of
        // the whole line. The cd must come first, as the mount names meminfo by a relative path.
        const std::string command = "cd '" + scratch.path + "' && unshare -rm sh -c 'mount --bind meminfo /proc/meminfo "
                                    "&& exec \"$0\" " + c.args + "' '" + toolrun::toolPath() + "' 2>stderr.txt";
        const int status = std::system(command.c_str());
        std::ifstream errors(scratch.path + "/stderr.txt");
        const std::string stderrText((std::istreambuf_iterator<char>(errors)), std::istreambuf_iterator<char>());
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == c.status) << stderrText;
        EXPECT_EQ(stderrText, c.stderrText);
        EXPECT_EQ(std::filesystem::exists(scratch.path + "/big"), c.status == 0);
        // This holds for every row: the one that asks for the copy is refused, and the others
        // don't ask.
        EXPECT_FALSE(std::filesystem::exists(scratch.path + "/big.obj"));
    }
}

// What goes to standard output and cannot be written there (a full disk)
// fails the run with one line, however little it is; a job that was done
// still says what it did.
TEST(ToolCommandLine, OutputThatCannotBeWrittenFailsTheRun) {
    testsupport::TempDir scratch;
    // The rows run in order in one folder: "samples A" makes the folder that "fur A" then writes
    // its maps into.
    const struct {
        const char* args;
        const char* stderrText;
    } kCases[] = {
        {"--help", "velunda-tool: cannot write to standard output (No space left on device)\n"},
        {"--version", "velunda-tool: cannot write to standard output (No space left on device)\n"},
        {"fur --help", "velunda-tool fur: cannot write to standard output (No space left on device)\n"},
        {"fur --list-presets", "velunda-tool fur: cannot write to standard output (No space left on device)\n"},
        {"fur --show-preset tiger", "velunda-tool fur: cannot write to standard output (No space left on device)\n"},
        {"samples A", "velunda-tool samples: wrote the sample folder A (testobj.msh, 7 maps); cannot write to standard "
                      "output (No space left on device)\n"},
        {"fur A", "velunda-tool fur: wrote the fur maps A/maps (7 maps); cannot write to standard output (No space left "
                  "on device)\n"},
    };
    for (const auto& c : kCases) {
        SCOPED_TRACE(c.args);
        const std::string errPath = scratch.path + "/stderr.txt";
        // Every write to /dev/full fails with "no space left", which stands in for a full disk,
        // while standard error goes to a file that can still be written.
        const std::string command = "cd '" + scratch.path + "' && '" + toolrun::toolPath() + "' " + c.args +
                                    " > /dev/full 2> '" + errPath + "'";
        const int status = std::system(command.c_str());
        // The exit code read next has no meaning for a run ended by a signal, so this stops the
        // test.
        ASSERT_TRUE(WIFEXITED(status));
        // Status 1 marks a run that failed, as against 2 for a mistyped command line.
        EXPECT_EQ(WEXITSTATUS(status), 1);
        std::ifstream err(errPath);
        const std::string text((std::istreambuf_iterator<char>(err)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, c.stderrText);
    }
    // The samples row ended with status 1, yet its mesh must be there, which bears out the "wrote
    // the sample folder" in its message.
    EXPECT_TRUE(std::filesystem::is_regular_file(scratch.path + "/A/testobj.msh"));
}

}  // namespace
