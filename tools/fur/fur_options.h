// The look options of the command line (--preset, --density, --base-colour,
// ...), for every subcommand that makes fur maps. The options fill a FurLook
// that the caller owns and that must outlive the parse.
#pragma once

#include <string>

#include <CLI/CLI.hpp>

#include "fur_look.h"

// Adds the look options to command. Once the command line is parsed, look
// holds the preset named by --preset (the sample coat when none is named)
// with every other look option given applied on top of it, wherever it
// stands on the line. A value outside what an option allows throws
// CLI::ValidationError naming the option and what it allows.
void addFurLookOptions(CLI::App& command, FurLook& look);

// Checks of a colour (#rrggbb) and of a preset's name, whose refusals say
// what they take ("takes a colour as #rrggbb (e.g. EXAMPLE), not 'red'").
CLI::Validator colourValue(const std::string& example = "#ff8c3d");
CLI::Validator presetName();

// One line per preset: its name and what it looks like.
std::string furPresetList();

// The preset as the look options that give it, on one line: "--preset NAME"
// and then every value that the options' text carries exactly (the sample
// coat's colours and length table are not whole steps, so --preset gives
// those), a starting point for a look of one's own.
std::string furPresetOptions(const FurPreset& preset);
