// The check's two written forms of a folder check: lines for a person and
// one JSON object for a script.
#pragma once

#include "folder_check.h"

#include <string>

// The report as text, one line per finding ("file:line: " where there is a
// line); colour adds terminal colour codes to the severities.
std::string reportText(const FolderCheck& check, bool colour);

// The report as one JSON object (the shape is in the command's --help).
std::string reportJson(const FolderCheck& check);
