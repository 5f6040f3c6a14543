// Paths as the shell reads them, for the hints and messages the tools
// print: a name quoted where a shell would need it, and the command that
// enters a folder.
#pragma once

#include <string>

// A path as a shell word: as it is when it needs no quotes, else in single quotes.
std::string shellWord(const std::string& text);

// The command that enters folder, for the hints the tools print: "cd NAME",
// "cd -- NAME" for a name that starts with a dash.
std::string cdCommand(const std::string& folder);
