// velunda-tool: the companion program of the viewer. It reads the command
// line, runs the one subcommand named there and exits with its status.
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>

#include "output.h"
#include "temporaries.h"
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

// The subcommand line named, for a failure that ends the tool.
std::string runningCommand = "velunda-tool";

// A job that ends by an exception no command caught (a thread that could
// not be made, say): one line, the temporaries removed, status 1.
int endByException(const char* what) {
    removeTemporaries();
    std::fprintf(stderr, "%s: %s\n", runningCommand.c_str(), what);
    return kExitFailed;
}

/* the last resort: what escapes a thread ends the tool in one line too */
[[noreturn]] void onTerminate() {
    const char* what = "stopped by an internal error";
    try {
        if (std::exception_ptr current = std::current_exception()) std::rethrow_exception(current);
    } catch (const std::bad_alloc&) {
        what = "out of memory";
    } catch (const std::system_error& e) {
        what = e.code() == std::errc::resource_unavailable_try_again ? "cannot start a thread (Resource temporarily unavailable)"
                                                                     : "stopped by a system error";
    } catch (...) {
    }
    std::_Exit(endByException(what));
}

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
    // is reported like any failed write, instead of killing the tool; so
    // does a write into a pipe whose reader has gone (EPIPE).
    std::signal(SIGXFSZ, SIG_IGN);
    std::signal(SIGPIPE, SIG_IGN);
    removeTemporariesOnSignals();
    std::set_terminate(onTerminate);
    CLI::App tool{"Companion tool of the Velunda fur viewer: sample assets, model import, fur design, "
                  "offscreen pictures and checks of a folder the viewer reads.",
                  "velunda-tool"};
    tool.set_version_flag("--version", "velunda-tool " VELUNDA_VERSION, "Print the version and exit");
    tool.require_subcommand(1);
    tool.footer("Run 'velunda-tool COMMAND --help' for the options of one command.");
    tool.formatter(std::make_shared<PlainFormatter>());
    int exitStatus = kExitDone;
    for (AddCommand add : kCommands) add(tool, &exitStatus);
    if (argc > 1 && argv[1][0] != '-') runningCommand = std::string("velunda-tool ") + argv[1];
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
        removeTemporaries();
        const std::string name = commandName(tool);
        const std::string what = usageError(tool, e, argc, argv);
        std::fprintf(stderr, "%s: %s (see '%s --help')\n", name.c_str(), what.c_str(), name.c_str());
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        return endByException("out of memory");
    } catch (const std::system_error& e) {
        const std::string what = e.code() == std::errc::resource_unavailable_try_again
                                     ? "cannot start a thread (" + e.code().message() + ")"
                                     : std::string(e.what());
        return endByException(what.c_str());
    } catch (const std::exception& e) {
        return endByException(e.what());
    }
    if (exitStatus != kExitDone) removeTemporaries();
    return flushedStatus(tool, exitStatus);
}
