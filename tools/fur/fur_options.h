// The look options (--preset, --density, --base-colour, ...): one table of
// them, each with its name, help, kind, range and the field of a FurLook it
// fills. The command line's options, the presets printed as options and the
// page's designer controls are all made from it. The options fill a FurLook
// that the caller owns and that must outlive the parse.
#pragma once

#include <cstdint>
#include <string>
#include <variant>

#include <CLI/CLI.hpp>

#include "fur_look.h"

// What a look option's value is and how it is written.
enum class LookKind {
    Real,     // a number from low to high
    Length,   // a number of layers from low to high; the strand lengths' mean and spread
              // together set the share of strands at each length (setStrandLength)
    Count,    // a whole number from low to high
    Seed,     // a whole number from low up, which picks rather than measures
    Colour,   // #rrggbb (its "-color" spelling works too)
    Pattern,  // a pattern's name
    Comb,     // a direction the strands lean towards (parseComb)
};

// The field of a FurLook an option fills; its type goes with the kind.
using LookField = std::variant<double FurLook::*, long FurLook::*, uint64_t FurLook::*, Colour FurLook::*,
                               CoatPattern FurLook::*, Comb FurLook::*>;

// One look option. Real, Length and Count values lie from low to high
// (Seed from low up); unit names what the number counts in a refusal
// ("strands"), label and step are the page's (its control's caption and
// its slider's step).
struct LookOption {
    const char* name;  // without the dashes: "density" is --density
    const char* label;
    const char* help;  // the range (or the names) follows it in --help
    LookKind kind;
    double low, high, step;
    const char* unit;
    LookField field;
};

// Every look option in the order --help lists them (--preset, which starts
// the look, is not among them); *count gets their number.
const LookOption* lookOptions(int* count);

// Adds --preset and the look options to command. Once the command line is
// parsed, look holds the preset named by --preset (the sample coat when
// none is named) with every other look option given applied on top of it,
// wherever it stands on the line. A value outside what an option allows
// throws CLI::ValidationError naming the option and what it allows.
void addFurLookOptions(CLI::App& command, FurLook& look);

// The option's value in look as its text: a number with every digit it
// needs to read back as itself (exact) or in the short form --help and
// --show-preset use, a colour as #rrggbb, a pattern and a comb by its name.
std::string lookValueText(const FurLook& look, const LookOption& option, bool exact);

// Checks of a colour (#rrggbb), a comb direction and a preset's name, whose
// refusals say what they take ("takes a colour as #rrggbb (e.g. EXAMPLE),
// not 'red'").
CLI::Validator colourValue(const std::string& example = "#ff8c3d");
CLI::Validator combValue();

// The lean a comb given without --comb-angle gets, on a look that had none.
constexpr double kGivenCombAngle = 30.0;
CLI::Validator presetName();

// One line per preset: its name and what it looks like.
std::string furPresetList();

// The preset as the look options that give it, on one line: "--preset NAME"
// and then every value that the options' text carries exactly (the sample
// coat's colours and length table are not whole steps, so --preset gives
// those), the seed last, a starting point for a look of one's own.
std::string furPresetOptions(const FurPreset& preset);
