// What velunda-tool says of a command line it cannot run: one line that
// names the command and what is wrong, with the nearest name for a
// misspelt command or option.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

// "velunda-tool" and the subcommands the parsed command line reached
// ("velunda-tool import").
std::string commandName(CLI::App& tool);

// The parser's error in the tool's words: an unknown command or option
// (with the nearest name when one is near), a word too many, an option
// given twice, a value refused as "OPTION takes ...". argv is the command
// line the error came from.
std::string usageError(CLI::App& tool, const CLI::ParseError& error, int argc, char** argv);
