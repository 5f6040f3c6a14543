// velunda-tool: the companion program of the viewer. It reads the command
// line, runs the one subcommand named there and exits with its status.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>

#include "tool.h"
#include "usage_error.h"
#include "version.h"

namespace {
// Every subcommand, in the order --help lists them.
const AddCommand kCommands[] = {
    addSamplesCommand,
    addImportCommand,
    addCheckCommand,
    addSnapshotCommand,
    addFurCommand,
    addViewCommand,
};

// The help's layout: each option with the name of its value only ("--size
// WxH"), as its own option_text gives it; what the value allows and which
// options go together are said in the option's description, in words.
class PlainFormatter : public CLI::Formatter {
  public:
    std::string make_option_opts(const CLI::Option* option) const override {
        if (option->get_positional() || option->get_type_name().empty()) return "";  // a flag
        const std::string& value = option->get_option_text();
        return " " + (value.empty() ? std::string("VALUE") : value);
    }
};

}  // namespace

namespace {
// The exit status once what went to standard output has been written out:
// a help, a version or a success line that could not be written (a full
// disk, a closed pipe's reader gone) fails the run, said in one line.
int flushedStatus(CLI::App& tool, int status) {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    std::fprintf(stderr, "%s: cannot write to standard output (%s)\n", commandName(tool).c_str(),
                 std::strerror(errno));
    return status == kExitDone ? kExitFailed : status;
}
}  // namespace

int main(int argc, char** argv) {
    // A write past the file-size limit (ulimit -f) then fails with EFBIG and
    // is reported like any failed write, instead of killing the tool.
    std::signal(SIGXFSZ, SIG_IGN);
    CLI::App tool{"Companion tool of the Velunda fur viewer: sample assets, model import, fur design, "
                  "offscreen pictures and checks of a folder the viewer reads.",
                  "velunda-tool"};
    tool.set_version_flag("--version", "velunda-tool " VELUNDA_VERSION, "Print the version and exit");
    tool.require_subcommand(1);
    tool.footer("Run 'velunda-tool COMMAND --help' for the options of one command.");
    tool.formatter(std::make_shared<PlainFormatter>());
    int exitStatus = kExitDone;
    for (AddCommand add : kCommands) add(tool, &exitStatus);
    try {
        tool.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return flushedStatus(tool, tool.exit(e));
    } catch (const CLI::CallForAllHelp& e) {
        return flushedStatus(tool, tool.exit(e));
    } catch (const CLI::CallForVersion& e) {
        return flushedStatus(tool, tool.exit(e));
    } catch (const CLI::Success&) {
        return kExitDone;  // an option that prints and ends (fur --list-presets)
    } catch (const CLI::RuntimeError& e) {
        std::fprintf(stderr, "velunda-tool %s\n", e.what());
        return e.get_exit_code();
    } catch (const CLI::ParseError& e) {
        // One line that names the command and what was wrong.
        const std::string name = commandName(tool);
        const std::string what = usageError(tool, e, argc, argv);
        std::fprintf(stderr, "%s: %s (see '%s --help')\n", name.c_str(), what.c_str(), name.c_str());
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", commandName(tool).c_str());
        return kExitFailed;
    }
    return flushedStatus(tool, exitStatus);
}
