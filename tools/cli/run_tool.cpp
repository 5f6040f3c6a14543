// The run of velunda-tool: the command line parsed, the job run, and the one
// path by which every failure ends the tool (run_tool.h).
#include "run_tool.h"

#include <sys/resource.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <new>
#include <string>
#include <system_error>

#include "error_line.h"
#include "output.h"
#include "temporaries.h"
#include "tool.h"
#include "usage_error.h"

std::string withinOwnMemoryLimit() {
    struct rlimit limit {};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return "";
    return " within your own memory limit (ulimit -v " + std::to_string(limit.rlim_cur / 1024) + ")";
}

namespace {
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

// What ended the tool, in words: out of memory and a thread that could not
// be started as such; otherwise the exception's own text when ownText (an
// exception that reached runTool from a job) or a plain "stopped by"
// (one that escaped a thread, or none at all).
std::string endingText(std::exception_ptr ended, bool ownText) {
    try {
        if (ended) std::rethrow_exception(ended);
    } catch (const std::bad_alloc&) {
        return "out of memory" + withinOwnMemoryLimit();
    } catch (const std::system_error& e) {
        if (e.code() == std::errc::resource_unavailable_try_again) {
            // A thread's stack is address space: under ulimit -v that limit is the cause.
            const std::string limit = withinOwnMemoryLimit();
            return limit.empty() ? "cannot start a thread (" + e.code().message() + ")"
                                 : "cannot start a thread" + limit;
        }
        return ownText ? e.what() : "stopped by a system error";
    } catch (const std::exception& e) {
        if (ownText) return e.what();
    } catch (...) {
    }
    return "stopped by an internal error";
}

// The notes the outputs left for the command to say (an old output kept
// beside the new one), each a line of its own.
void sayOutputNotes() {
    for (const std::string& note : takeOutputNotes()) printError(note);
}

// A job that ends by an exception no command caught (a thread that could
// not be made, say): one line, the temporaries removed, status 1.
int endByException(const std::string& what) {
    removeTemporaries();
    sayOutputNotes();
    printError(what);
    return kExitFailed;
}

/* the last resort: what escapes a thread ends the tool in one line too */
[[noreturn]] void onTerminate() { std::_Exit(endByException(endingText(std::current_exception(), false))); }

// The exit status once what went to standard output has been written out:
// a help, a version or a success line that could not be written (a full
// disk, a closed pipe's reader gone) fails the run, said in one line that
// still says what the job did ("wrote A; cannot write to standard output").
int flushedStatus(int status) {
    if (std::fflush(stdout) == 0 && std::ferror(stdout) == 0) return status;
    const std::string done = status == kExitDone ? doneText() : std::string();
    printError((done.empty() ? "" : done + "; ") + "cannot write to standard output (" + std::strerror(errno) + ")");
    return status == kExitDone ? kExitFailed : status;
}
}  // namespace

void prepareTool(CLI::App& tool) {
    // Every ending signal removes the temporaries first. A write past the
    // file-size limit (ulimit -f) fails with EFBIG and is reported like any
    // failed write, instead of killing the tool; so does a write into a
    // pipe whose reader has gone (EPIPE); the same signals sent by kill end it.
    removeTemporariesOnSignals();
    std::set_terminate(onTerminate);
    tool.formatter(std::make_shared<PlainFormatter>());
}

namespace {
// The command line's words, for toolArguments.
std::vector<std::string> arguments;
}  // namespace

const std::vector<std::string>& toolArguments() { return arguments; }

std::vector<std::string> optionTokens(const std::vector<std::string>& args, const std::vector<CLI::Option*>& options) {
    std::vector<std::string> tokens;
    for (size_t i = 0; i < args.size() && args[i] != "--"; ++i) {
        const std::string& word = args[i];
        if (word.rfind("--", 0) != 0) continue;
        const size_t equals = word.find('=');
        const std::string name = word.substr(2, equals == std::string::npos ? std::string::npos : equals - 2);
        for (const CLI::Option* option : options) {
            if (!option->check_lname(name)) continue;
            tokens.push_back(word);
            if (equals == std::string::npos && option->get_type_size_max() > 0 && i + 1 < args.size())
                tokens.push_back(args[++i]);
            break;
        }
    }
    return tokens;
}

int runTool(CLI::App& tool, int argc, char** argv, const int* exitStatus) {
    arguments.assign(argv + (argc > 0 ? 1 : 0), argv + argc);
    if (argc > 1 && argv[1][0] != '-') setTypedCommand(argv[1]);
    try {
        tool.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return flushedStatus(tool.exit(e));
    } catch (const CLI::CallForAllHelp& e) {
        return flushedStatus(tool.exit(e));
    } catch (const CLI::CallForVersion& e) {
        return flushedStatus(tool.exit(e));
    } catch (const CLI::Success&) {
        return kExitDone;  // an option that prints and ends (fur --list-presets)
    } catch (const CLI::RuntimeError& e) {
        printError(e.what());
        return e.get_exit_code();
    } catch (const CLI::ParseError& e) {
        // One line that names the command and what was wrong.
        removeTemporaries();
        const std::string name = commandName(tool);
        const std::string what = usageError(tool, e, argc, argv);
        setTypedCommand(name == "velunda-tool" ? "" : name.substr(std::strlen("velunda-tool ")));
        printError(what + " (see '" + name + " --help')");
        return kExitUsage;
    } catch (const std::exception&) {
        return endByException(endingText(std::current_exception(), true));
    }
    if (*exitStatus != kExitDone) removeTemporaries();
    sayOutputNotes();
    return flushedStatus(*exitStatus);
}
