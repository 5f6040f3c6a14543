// The one line of a wrong command line, in the tool's words (usage_error.h).
#include "usage_error.h"

#include <algorithm>
#include <string>
#include <vector>

namespace {
// The deepest subcommand the command line reached (the tool itself when
// none), for naming it in an error.
CLI::App* reachedCommand(CLI::App& tool) {
    CLI::App* app = &tool;
    for (auto parsed = app->get_subcommands(); !parsed.empty(); parsed = app->get_subcommands()) app = parsed.front();
    return app;
}

}  // namespace

std::string commandName(CLI::App& tool) {
    std::string name = "velunda-tool";
    for (CLI::App* app = &tool; app != reachedCommand(tool);) {
        app = app->get_subcommands().front();
        name += " " + app->get_name();
    }
    return name;
}

namespace {
// Edits between two words, a swap of neighbours counting as one.
size_t editDistance(const std::string& a, const std::string& b) {
    std::vector<std::vector<size_t>> d(a.size() + 1, std::vector<size_t>(b.size() + 1));
    for (size_t i = 0; i <= a.size(); ++i) d[i][0] = i;
    for (size_t j = 0; j <= b.size(); ++j) d[0][j] = j;
    for (size_t i = 1; i <= a.size(); ++i)
        for (size_t j = 1; j <= b.size(); ++j) {
            d[i][j] = std::min({d[i - 1][j] + 1, d[i][j - 1] + 1, d[i - 1][j - 1] + (a[i - 1] != b[j - 1])});
            if (i > 1 && j > 1 && a[i - 1] == b[j - 2] && a[i - 2] == b[j - 1])
                d[i][j] = std::min(d[i][j], d[i - 2][j - 2] + 1);
        }
    return d[a.size()][b.size()];
}

// "; did you mean 'NAME'?" for the candidate a mistyped word most likely
// meant (a word one or two edits away, or the start of one name only), or
// nothing when none is near.
std::string suggestion(const std::string& word, const std::vector<std::string>& candidates) {
    std::string best, prefixOf;
    size_t bestDistance = std::max<size_t>(1, std::min<size_t>(2, (word.size() - 1) / 3)) + 1;
    int prefixes = 0;
    for (const std::string& candidate : candidates) {
        const size_t distance = editDistance(word, candidate);
        if (distance < bestDistance) bestDistance = distance, best = candidate;
        if (word.size() >= 3 && candidate.compare(0, word.size(), word) == 0) ++prefixes, prefixOf = candidate;
    }
    if (best.empty() && prefixes == 1) best = prefixOf;
    return best.empty() ? "" : "; did you mean '" + best + "'?";
}

// What is wrong with a first word that reached no subcommand.
std::string unknownCommand(CLI::App& tool, const std::string& word) {
    std::vector<std::string> commands;
    std::string list;
    for (const CLI::App* command : tool.get_subcommands([](CLI::App*) { return true; })) {
        commands.push_back(command->get_name());
        list += (list.empty() ? "" : ", ") + command->get_name();
    }
    if (!word.empty() && word[0] == '-')
        return "unknown option '" + word + "'" + suggestion(word, {"--help", "--version"});
    const std::string near = suggestion(word, commands);
    return "unknown command '" + word + "'" + (near.empty() ? "; the commands are " + list : near);
}

// What is wrong with the words a subcommand had no place for: an option it
// does not have (named, with the nearest it has), or a word too many.
std::string unexpectedWords(const CLI::App& command) {
    const std::vector<std::string> words = command.remaining();
    std::vector<std::string> options;
    for (const CLI::Option* option : command.get_options())
        for (const std::string& name : option->get_lnames()) options.push_back("--" + name);
    for (const std::string& word : words) {
        if (word.size() < 2 || word[0] != '-' || word == "--") continue;
        const std::string name = word.substr(0, word.find('='));
        return "unknown option '" + name + "'" + suggestion(name, options);
    }
    return words.empty() ? "" : "unexpected word '" + words.front() + "': every value this command takes is named";
}

}  // namespace

// The one line for a wrong command line, in the tool's words: the parser's
// own text where it already says what is wrong, reworded where it does
// not (an unknown word, an option given twice, a value of the wrong kind).
std::string usageError(CLI::App& tool, const CLI::ParseError& error, int argc, char** argv) {
    CLI::App* command = reachedCommand(tool);
    const std::string what = error.what();
    if (command == &tool && argc > 1) return unknownCommand(tool, argv[1]);
    if (dynamic_cast<const CLI::ExtrasError*>(&error) != nullptr) {
        const std::string words = unexpectedWords(*command);
        if (!words.empty()) return words;
    }
    if (dynamic_cast<const CLI::ArgumentMismatch*>(&error) != nullptr) {
        const size_t atMost = what.find(": At Most 1 required but received ");
        if (atMost != std::string::npos)
            return "'" + what.substr(0, atMost) + "' is given " + what.substr(atMost + 34) + " times; give it once";
        // "--size: 1 required TEXT missing": the parser's type word is not the
        // help's; name the value as the help does ("--size WxH").
        const size_t missing = what.find(": 1 required ");
        if (missing != std::string::npos && what.compare(0, 2, "--") == 0) {
            const std::string name = what.substr(0, missing);
            const CLI::Option* option = command->get_option_no_throw(name);
            const std::string value = option != nullptr && !option->get_option_text().empty()
                                          ? option->get_option_text()
                                          : "VALUE";
            return name + " needs a value: " + name + " " + value;
        }
    }
    // A value check says "OPTION: takes ...": one phrase, "OPTION takes ...".
    const size_t takes = what.find(": takes ");
    if (takes != std::string::npos && what.compare(0, 2, "--") == 0) return what.substr(0, takes) + what.substr(takes + 1);
    return what;
}
