// The table of look options and the command line, the printed presets and
// the value texts made from it.
#include "fur_options.h"

#include <cstdio>
#include <vector>

#include "option_values.h"

namespace {
// The table, in the order --help lists the options: which strands and how
// many, a strand's root, its length, shape and tufts, the colours, and the
// pattern with its size and direction. The limits are where the maps
// would become meaningless or the job absurdly slow; the page's sliders
// step as finely as a person can tell apart.
const LookOption kLookOptions[] = {
    {"seed", "Seed", "Other strands and another lie of the pattern for each N (0, the default: the sample coat's)",
     LookKind::Seed, 0, 0, 1, "", &FurLook::seed},
    {"density", "Strands per map", "Strands per map of 512 x 512 texels", LookKind::Count, 0, 400000, 500, "strands",
     &FurLook::density},
    {"thickness", "Thickness (texels)", "Mean root radius of a strand in texels", LookKind::Real, 0.3, 8.0, 0.025, "",
     &FurLook::thickness},
    {"thickness-spread", "Thickness spread", "Root radii spread evenly this far either side of the mean",
     LookKind::Real, 0.0, 4.0, 0.025, "", &FurLook::thicknessSpread},
    {"length", "Length (layers)",
     "Mean number of layers a strand reaches: 1 the innermost shell only, 5 the outermost", LookKind::Length, 1.0,
     6.0, 0.01, "layers", &FurLook::lengthMean},
    {"length-spread", "Length spread", "Spread (standard deviation) of the strand lengths in layers",
     LookKind::Length, 0.0, 5.0, 0.01, "layers", &FurLook::lengthSpread},
    {"taper", "Taper", "Share of its radius and alpha a strand loses from root to tip", LookKind::Real, 0.0, 1.0,
     0.01, "", &FurLook::taper},
    {"undercoat", "Undercoat", "Alpha of the dense undercoat between the strands in layer 1", LookKind::Real, 0.0,
     1.0, 0.01, "", &FurLook::undercoat},
    {"undercoat-shade", "Undercoat shade", "Brightness of the undercoat against the strands' colour", LookKind::Real,
     0.0, 1.0, 0.01, "", &FurLook::undercoatShade},
    {"clumping", "Clumping", "How far strands gather into tufts: 0 not at all, 1 onto one point", LookKind::Real,
     0.0, 1.0, 0.01, "", &FurLook::clumping},
    {"tuft-size", "Tuft size (texels)", "Distance between tufts in texels", LookKind::Real, 2.0, 128.0, 0.5, "",
     &FurLook::tuftSize},
    {"base-colour", "Base colour", "The coat's colour", LookKind::Colour, 0, 0, 0, "", &FurLook::base},
    {"marking-colour", "Marking colour", "Colour of the stripes, spots, rosette rings and first patches",
     LookKind::Colour, 0, 0, 0, "", &FurLook::marking},
    {"second-colour", "Second colour", "Colour of the rosettes' centres and the second patches", LookKind::Colour, 0,
     0, 0, "", &FurLook::second},
    {"variation", "Variation", "How much one strand's brightness differs from its neighbours'", LookKind::Real, 0.0,
     1.0, 0.01, "", &FurLook::variation},
    {"pattern", "Pattern", "Where the marking colours go", LookKind::Pattern, 0, 0, 0, "", &FurLook::pattern},
    {"pattern-scale", "Pattern scale", "Size of the markings against the pattern's usual size", LookKind::Real, 0.25,
     4.0, 0.05, "", &FurLook::patternScale},
    {"pattern-angle", "Pattern angle (degrees)",
     "Direction in degrees the stripes run in and spots are drawn out along: 0 along the texture's v axis (round the "
     "torus's tube), 90 along its u axis",
     LookKind::Real, -360.0, 360.0, 1, "", &FurLook::patternAngle},
    {"comb", "Comb direction",
     "Direction the strands lean towards, projected onto the surface: x,y,z in the folder's model coordinates (Y "
     "up, the start view looking along -Z) or down, up, front, back, left, right; where the map tiles (the sample "
     "torus) along the map instead: u, -u, v or -v; none stands them straight",
     LookKind::Comb, 0, 0, 0, "", &FurLook::comb},
    {"comb-angle", "Comb angle (degrees)",
     "How far the strands lean from the normal towards --comb, in degrees (0 straight; 30 when --comb is given "
     "alone)",
     LookKind::Real, 0.0, 70.0, 1, "degrees", &FurLook::combAngle},
};

// Formats with six significant digits, or with seventeen when exact, which is enough for a double
// to read back as itself. For example 0.1 gives "0.1" in the short form and "0.10000000000000001"
// in the exact one. Either fits the 32 characters with room for sign and exponent.
std::string number(double value, bool exact) {
    char text[32];
    std::snprintf(text, sizeof text, exact ? "%.17g" : "%g", value);
    return text;
}

// The look's field behind an option, as a member pointer to use with look.*. Value must be the
// type the table stores for the option's kind: std::get throws std::bad_variant_access on a
// mismatch, so a table row with the wrong kind fails when it is used instead of filling another
// field.
template <typename Value>
Value FurLook::*fieldOf(const LookOption& option) {
    return std::get<Value FurLook::*>(option.field);
}

// The help line of an option: its own text, then the values it takes.
std::string helpOf(const LookOption& option) {
    // The short form keeps the help readable: thickness ends in "(0.3 to 8)". Kinds without a
    // range compute this text too but do not use it.
    const std::string range = number(option.low, false) + " to " + number(option.high, false);
    switch (option.kind) {
        case LookKind::Real:
        case LookKind::Length: return std::string(option.help) + " (" + range + ")";
        case LookKind::Count:
            // A default-made FurLook supplies the number shown for the sample coat, so the help
            // follows a change of that default by itself.
            return std::string(option.help) + " (" + range + "; sample coat " +
                   lookValueText(FurLook{}, option, false) + ")";
        case LookKind::Pattern: return std::string(option.help) + " (" + patternNames() + ")";
        case LookKind::Seed:
        // A seed has no upper limit in the table (its high is 0), and colours and combs have no
        // range, so their help stands as written.
        case LookKind::Colour:
        case LookKind::Comb: break;
    }
    return option.help;
}

// Adds one option of the table to command, filling look.
void addLookOption(CLI::App& command, const LookOption& option, FurLook* look) {
    // Each case below either binds the field directly, where setting it is all there is to do, or
    // installs a callback, where text must be parsed or other fields must follow. What they bind
    // or capture points into look, which therefore has to stay in place until the parse is done.
    const std::string name = std::string("--") + option.name, help = helpOf(option);
    switch (option.kind) {
        case LookKind::Real:
            // The transform works on the argument's text before it is converted and stored in the
            // field, so a refused value never reaches the look.
            command.add_option(name, look->*fieldOf<double>(option), help)
                ->option_text("X")
                ->transform(realNumber(option.low, option.high, option.unit));
            break;
        case LookKind::Length: {
            // The mean and the spread set the share of strands at each
            // length together.
            double FurLook::*field = fieldOf<double>(option);
            // A callback instead of a plain binding, because storing the number alone would leave
            // lengthShare as it was.
            command
                .add_option_function<double>(
                    name,
                    [look, field](double value) {
                        // The field is stored first so that the call below sees the new value
                        // together with the other one's current value. With both --length and
                        // --length-spread given, the second callback to run recomputes the shares
                        // from both new numbers, so the result does not depend on which came
                        // first.
                        look->*field = value;
                        setStrandLength(*look, look->lengthMean, look->lengthSpread);
                    },
                    help)
                ->option_text("X")
                ->transform(realNumber(option.low, option.high, option.unit));
            break;
        }
        case LookKind::Count:
            command.add_option(name, look->*fieldOf<long>(option), help)
                ->option_text("N")
                ->transform(wholeNumber(static_cast<long long>(option.low), static_cast<long long>(option.high),
                                        option.unit));
            break;
        case LookKind::Seed:
            // The upper limit is the largest signed 64-bit number, since wholeNumber takes its
            // limits as long long although the field is a uint64_t. The table's high of 0 is not
            // used here.
            command.add_option(name, look->*fieldOf<uint64_t>(option), help)
                ->option_text("N")
                ->transform(wholeNumber(static_cast<long long>(option.low), 9223372036854775807LL, option.unit));
            break;
        case LookKind::Colour: {
            // Taken as a plain pointer so that the callback can copy it. It points inside look and
            // is valid only as long as look is.
            Colour* field = &(look->*fieldOf<Colour>(option));
            command
                .add_option_function<std::string>(
                    name + "," + name.substr(0, name.size() - 3) + "or",
                    [field](const std::string& text) { parseColour(text, field); }, help)
                ->option_text("#RRGGBB")
                ->check(colourValue());
            break;
        }
        case LookKind::Pattern:
            // The transform turns the pattern's name into the value that the field takes; the same
            // names are listed in the refusal.
            command.add_option(name, look->*fieldOf<CoatPattern>(option), help)
                ->option_text("NAME")
                ->transform(nameFrom(patternsByName(), "one of " + patternNames()));
            break;
        case LookKind::Comb: {
            // A direction given to a look that does not lean gets a lean;
            // --comb-angle, added after it, changes that.
            Comb FurLook::*field = fieldOf<Comb>(option);
            command
                .add_option_function<std::string>(
                    name,
                    [look, field](const std::string& text) {
                        // The result can be ignored because the check below has already parsed the
                        // same text and refused what parseComb does not take.
                        parseComb(text, &(look->*field));
                        // Only a look that stands straight gets the default lean. A preset that
                        // already leans keeps its own angle under a new direction, and "none"
                        // leaves the angle alone. With --comb down --comb-angle 10 the angle is
                        // first 30 and then 10, which is why comb must stay before comb-angle in
                        // the table.
                        if ((look->*field).space != CombSpace::Straight && look->combAngle == 0.0)
                            look->combAngle = kGivenCombAngle;
                    },
                    help)
                ->option_text("DIR")
                ->check(combValue());
            break;
        }
    }
}

// Whether the option's short text gives its value in look exactly, read
// back as the command line reads it.
bool readsBackExactly(const FurLook& look, const LookOption& option) {
    // Always the short form, since that is the text furPresetOptions prints. A value of 0.1234567
    // shortens to 0.123457, reads back as another number and so counts as not exact.
    const std::string text = lookValueText(look, option, false);
    switch (option.kind) {
        case LookKind::Real: {
            long double read = 0;
            // The comparison is exact on purpose, after narrowing to the double that the field
            // holds; a tolerance would let a slightly different coat pass as the preset.
            return readDecimal(text, false, &read) && static_cast<double>(read) == look.*fieldOf<double>(option);
        }
        case LookKind::Length: {
            // Only when the share table is the one mean and spread give.
            FurLook lengthOnly = look;
            // Works on a copy, rebuilding the table just as the option's callback would. If it
            // differs from the look's own table, printing the option would replace that table, so
            // neither the mean nor the spread can be printed, however exactly its number reads.
            setStrandLength(lengthOnly, look.lengthMean, look.lengthSpread);
            long double read = 0;
            return lengthOnly.lengthShare == look.lengthShare && readDecimal(text, false, &read) &&
                   static_cast<double>(read) == look.*fieldOf<double>(option);
        }
        case LookKind::Colour: {
            Colour read{};
            const Colour value = look.*fieldOf<Colour>(option);
            // Compared part by part, so a colour whose parts are finer than the steps of #rrggbb
            // is reported as not exact.
            return parseColour(text, &read) && read.red == value.red && read.green == value.green &&
                   read.blue == value.blue;
        }
        case LookKind::Comb: {
            Comb read{};
            const Comb value = look.*fieldOf<Comb>(option);
            // The space counts as well as the numbers: the same x, y and z mean one direction on
            // the model and another along the map.
            return parseComb(text, &read) && read.space == value.space && read.x == value.x && read.y == value.y &&
                   read.z == value.z;
        }
        case LookKind::Count:
        case LookKind::Seed:
        case LookKind::Pattern: break;
    }
    // Whole numbers are printed with all their digits and a pattern by its name, so nothing is
    // lost to rounding.
    return true;
}
}  // namespace

// The table is constant and lives as long as the program, so callers may keep the pointer and must
// not free it.
const LookOption* lookOptions(int* count) {
    *count = static_cast<int>(sizeof kLookOptions / sizeof kLookOptions[0]);
    return kLookOptions;
}

// The kind picks the field's type, so each case must name the type that the table stores for that
// kind. exact matters only for Real and Length; the other kinds have one text each.
std::string lookValueText(const FurLook& look, const LookOption& option, bool exact) {
    switch (option.kind) {
        case LookKind::Real:
        case LookKind::Length: return number(look.*fieldOf<double>(option), exact);
        case LookKind::Count: return std::to_string(look.*fieldOf<long>(option));
        case LookKind::Seed: return std::to_string(look.*fieldOf<uint64_t>(option));
        case LookKind::Colour: return colourText(look.*fieldOf<Colour>(option));
        case LookKind::Pattern: return patternName(look.*fieldOf<CoatPattern>(option));
        case LookKind::Comb: return combText(look.*fieldOf<Comb>(option));
    }
    // Reached only by a kind that is not in the enum, since every named one returns above.
    return "";
}

std::string furPresetList() {
    int count = 0;
    const FurPreset* presets = furPresets(&count);
    std::string list;
    for (int i = 0; i < count; ++i) {
        char line[160];
        // Names are padded to 14 characters so that the summaries line up in a column. The buffer
        // bounds a row at 159 characters, the newline among them.
        std::snprintf(line, sizeof line, "%-14s %s\n", presets[i].name, presets[i].summary);
        list += line;
    }
    return list;
}

// Builds the line by walking the option table over the finished look, so a new table row appears
// in it without a change here. The seed is collected apart and joined at the end.
std::string furPresetOptions(const FurPreset& preset) {
    const FurLook look = preset.make();
    std::string line = std::string("--preset ") + preset.name, seed;
    for (const LookOption& option : kLookOptions) {
        // Leaving a value out loses nothing, because --preset at the head of the line already sets
        // it. Printing a rounded one would override the preset's exact value.
        if (!readsBackExactly(look, option)) continue;
        std::string text = lookValueText(look, option, false);
        // Quoted because a shell takes a # at the start of a word as the beginning of a comment
        // and would drop the rest of the line.
        if (option.kind == LookKind::Colour) text = "'" + text + "'";
        // The seed goes last: it picks among the looks the values give.
        (option.kind == LookKind::Seed ? seed : line) += std::string(" --") + option.name + " " + text;
    }
    return line + seed;
}

// A validator answers with an empty string to accept and with the refusal's text otherwise. The
// text is left unchanged, so the option's callback parses it again. The example is captured by
// value because the validator outlives this call.
CLI::Validator colourValue(const std::string& example) {
    return CLI::Validator(
        [example](std::string& text) {
            Colour colour{};
            if (parseColour(text, &colour)) return std::string();
            return "takes a colour as #rrggbb (e.g. " + example + "), not '" + text + "'";
        },
        "");
}

// Parses into a throwaway Comb only to learn whether the text is a direction; the option's
// callback does the storing.
CLI::Validator combValue() {
    return CLI::Validator(
        [](std::string& text) {
            Comb comb{};
            if (parseComb(text, &comb)) return std::string();
            return "takes a direction as x,y,z (e.g. 0,-1,-1, not all 0) or one of " + combWords() + ", not '" + text +
                   "'";
        },
        "");
}

// Built from the preset table on each call, so a preset added there is accepted and listed without
// a change here.
CLI::Validator presetName() {
    int count = 0;
    const FurPreset* presets = furPresets(&count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(presets[i].name);
    return sayingTakes(CLI::IsMember(names), "one of " + furPresetNames());
}

// The order of adding matters twice: --preset goes before the whole table, and the table's own
// order puts comb before comb-angle. Its callback replaces the entire look, so running it later
// would wipe out options already applied. It may use findFurPreset's result without a test because
// the check has turned away unknown names by then.
void addFurLookOptions(CLI::App& command, FurLook& look) {
    FurLook* filled = &look;
    // The preset comes first: its callback runs before the others', which
    // then change the look it set.
    command
        .add_option_function<std::string>(
            "--preset", [filled](const std::string& name) { *filled = findFurPreset(name)->make(); },
            "Start from the named look (" + furPresetNames() + ")")
        ->option_text("NAME")
        ->check(presetName());
    for (const LookOption& option : kLookOptions) addLookOption(command, option, filled);
}
