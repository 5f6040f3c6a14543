// velunda-tool: the companion program of the viewer. It reads the command
// line, runs the one subcommand named there and exits with its status.
#include <csignal>
#include <cstdio>
#include <new>

#include "tools/tool.h"
#include "tools/version.h"

namespace {
// Every subcommand, in the order --help lists them.
const AddCommand kCommands[] = {
    addSamplesCommand,
    addImportCommand,
    addCheckCommand,
    addSnapshotCommand,
    addFurCommand,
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

// The subcommand the command line reached, for naming it in an error.
std::string commandName(const CLI::App& tool) {
    std::string name = "velunda-tool";
    const CLI::App* app = &tool;
    while (true) {
        const auto parsed = app->get_subcommands();
        if (parsed.empty()) break;
        app = parsed.front();
        name += " " + app->get_name();
    }
    return name;
}
// What is wrong with a first word that reached no subcommand.
std::string unknownCommand(CLI::App& tool, const std::string& word) {
    std::string commands;
    for (const CLI::App* command : tool.get_subcommands([](CLI::App*) { return true; }))
        commands += (commands.empty() ? "" : ", ") + command->get_name();
    const char* kind = !word.empty() && word[0] == '-' ? "option" : "command";
    return "unknown " + std::string(kind) + " '" + word + "'; the commands are " + commands;
}
}  // namespace

int failJob(const char* command, const std::string& message) {
    std::fprintf(stderr, "velunda-tool %s: %s\n", command, message.c_str());
    return kExitFailed;
}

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
        return tool.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return tool.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return tool.exit(e);
    } catch (const CLI::ParseError& e) {
        // One line that names the command and what was wrong; a first word
        // that names no command is called that, not a missing command.
        const std::string name = commandName(tool);
        std::string what = e.what();
        if (name == "velunda-tool" && argc > 1) what = unknownCommand(tool, argv[1]);
        std::fprintf(stderr, "%s: %s (see '%s --help')\n", name.c_str(), what.c_str(), name.c_str());
        return kExitUsage;
    } catch (const std::bad_alloc&) {
        std::fprintf(stderr, "%s: out of memory\n", commandName(tool).c_str());
        return kExitFailed;
    }
    return exitStatus;
}
