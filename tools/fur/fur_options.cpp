// The look options of the command line, bound to the fields of a FurLook.
#include "fur_options.h"

#include <cstdio>
#include <vector>

#include "option_values.h"

namespace {
// Limits of the options; beyond them the maps would be meaningless or the
// job absurdly slow.
const long kMaxDensity = 400000;

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A look option that sets one number of the look: its name, what it sets,
// the values it takes and the field it fills.
struct RealOption {
    const char* name;
    const char* help;
    double low, high;
    double FurLook::*field;
};

// A strand's root, then (after its length) its shape and its tufts; the
// tables are listed in --help in the order they are added.
const RealOption kRootOptions[] = {
    {"--thickness", "Mean root radius of a strand in texels", 0.3, 8.0, &FurLook::thickness},
    {"--thickness-spread", "Root radii spread evenly this far either side of the mean", 0.0, 4.0,
     &FurLook::thicknessSpread},
};
const RealOption kStrandOptions[] = {
    {"--taper", "Share of its radius and alpha a strand loses from root to tip", 0.0, 1.0, &FurLook::taper},
    {"--undercoat", "Alpha of the dense undercoat between the strands in layer 1", 0.0, 1.0, &FurLook::undercoat},
    {"--undercoat-shade", "Brightness of the undercoat against the strands' colour", 0.0, 1.0,
     &FurLook::undercoatShade},
    {"--clumping", "How far strands gather into tufts: 0 not at all, 1 onto one point", 0.0, 1.0, &FurLook::clumping},
    {"--tuft-size", "Distance between tufts in texels", 2.0, 128.0, &FurLook::tuftSize},
};

// How the strands' colours vary, after the colours themselves.
const RealOption kVariationOptions[] = {
    {"--variation", "How much one strand's brightness differs from its neighbours'", 0.0, 1.0, &FurLook::variation},
};

// The pattern's size and direction.
const RealOption kPatternOptions[] = {
    {"--pattern-scale", "Size of the markings against the pattern's usual size", 0.25, 4.0, &FurLook::patternScale},
    {"--pattern-angle",
     "Direction in degrees the stripes run in and spots are drawn out along: 0 along the texture's v axis (round the "
     "torus's tube), 90 along its u axis",
     -360.0, 360.0, &FurLook::patternAngle},
};

// A look option that sets one colour of the look: its name (its "-color"
// spelling works too), what it colours and the field.
struct ColourOption {
    const char* name;
    const char* help;
    Colour FurLook::*field;
};
const ColourOption kColourOptions[] = {
    {"--base-colour", "The coat's colour", &FurLook::base},
    {"--marking-colour", "Colour of the stripes, spots, rosette rings and first patches", &FurLook::marking},
    {"--second-colour", "Colour of the rosettes' centres and the second patches", &FurLook::second},
};

template <size_t count>
void addRealOptions(CLI::App& command, const RealOption (&rows)[count], FurLook& look) {
    for (const RealOption& row : rows) {
        command.add_option(row.name, look.*row.field,
                           std::string(row.help) + " (" + number(row.low) + " to " + number(row.high) + ")")
            ->option_text("X")
            ->transform(realNumber(row.low, row.high, ""));
    }
}

void addColourOptions(CLI::App& command, FurLook& look) {
    for (const ColourOption& row : kColourOptions) {
        const std::string name = row.name;
        Colour* field = &(look.*row.field);
        command
            .add_option_function<std::string>(
                name + "," + name.substr(0, name.size() - 3) + "or",
                [field](const std::string& text) { parseColour(text, field); }, row.help)
            ->option_text("#RRGGBB")
            ->check(colourValue());
    }
}

// --preset, which starts the look, then --seed and --density.
void addStartOptions(CLI::App& command, FurLook* look) {
    const FurLook sample;
    // The preset comes first: its callback runs before the others', which
    // then change the look it set.
    command
        .add_option_function<std::string>(
            "--preset", [look](const std::string& name) { *look = findFurPreset(name)->make(); },
            "Start from the named look (" + furPresetNames() + ")")
        ->option_text("NAME")
        ->check(presetName());
    command.add_option("--seed", look->seed,
                       "Other strands and another lie of the pattern for each N (0, the default: the sample coat's)")
        ->option_text("N")
        ->transform(wholeNumber(0, 9223372036854775807LL, ""));
    command.add_option("--density", look->density,
                       "Strands per map of 512 x 512 texels (0 to " + std::to_string(kMaxDensity) + "; sample coat " +
                           std::to_string(sample.density) + ")")
        ->option_text("N")
        ->transform(wholeNumber(0, kMaxDensity, "strands"));
}

// The length's mean and spread set the share of strands at each length
// together, so each goes through setStrandLength.
void addLengthOptions(CLI::App& command, FurLook* look) {
    command
        .add_option_function<double>(
            "--length", [look](double mean) { setStrandLength(*look, mean, look->lengthSpread); },
            "Mean number of layers a strand reaches: 1 the innermost shell only, 5 the outermost (1 to 6)")
        ->option_text("X")
        ->transform(realNumber(1.0, 6.0, "layers"));
    command
        .add_option_function<double>(
            "--length-spread", [look](double spread) { setStrandLength(*look, look->lengthMean, spread); },
            "Spread (standard deviation) of the strand lengths in layers (0 to 5)")
        ->option_text("X")
        ->transform(realNumber(0.0, 5.0, "layers"));
}
}  // namespace

std::string furPresetList() {
    int count = 0;
    const FurPreset* presets = furPresets(&count);
    std::string list;
    for (int i = 0; i < count; ++i) {
        char line[160];
        std::snprintf(line, sizeof line, "%-14s %s\n", presets[i].name, presets[i].summary);
        list += line;
    }
    return list;
}

std::string furPresetOptions(const FurPreset& preset) {
    const FurLook look = preset.make();
    std::string line = std::string("--preset ") + preset.name;
    auto real = [&line](const char* option, double value) {
        const std::string text = number(value);
        long double read = 0;
        if (readDecimal(text, false, &read) && static_cast<double>(read) == value)
            line += std::string(" ") + option + " " + text;
    };
    auto colour = [&line](const char* option, Colour value) {
        Colour read{};
        const std::string text = colourText(value);
        if (parseColour(text, &read) && read.red == value.red && read.green == value.green && read.blue == value.blue)
            line += std::string(" ") + option + " '" + text + "'";
    };
    line += " --density " + std::to_string(look.density);
    real("--thickness", look.thickness);
    real("--thickness-spread", look.thicknessSpread);
    FurLook lengthOnly = look;
    setStrandLength(lengthOnly, look.lengthMean, look.lengthSpread);
    if (lengthOnly.lengthShare == look.lengthShare) {
        real("--length", look.lengthMean);
        real("--length-spread", look.lengthSpread);
    }
    real("--taper", look.taper);
    real("--undercoat", look.undercoat);
    real("--undercoat-shade", look.undercoatShade);
    real("--clumping", look.clumping);
    real("--tuft-size", look.tuftSize);
    colour("--base-colour", look.base);
    colour("--marking-colour", look.marking);
    colour("--second-colour", look.second);
    real("--variation", look.variation);
    line += std::string(" --pattern ") + patternName(look.pattern);
    real("--pattern-scale", look.patternScale);
    real("--pattern-angle", look.patternAngle);
    line += " --seed " + std::to_string(look.seed);
    return line;
}

CLI::Validator colourValue(const std::string& example) {
    return CLI::Validator(
        [example](std::string& text) {
            Colour colour{};
            if (parseColour(text, &colour)) return std::string();
            return "takes a colour as #rrggbb (e.g. " + example + "), not '" + text + "'";
        },
        "");
}

CLI::Validator presetName() {
    int count = 0;
    const FurPreset* presets = furPresets(&count);
    std::vector<std::string> names;
    for (int i = 0; i < count; ++i) names.push_back(presets[i].name);
    return sayingTakes(CLI::IsMember(names), "one of " + furPresetNames());
}

void addFurLookOptions(CLI::App& command, FurLook& look) {
    addStartOptions(command, &look);
    addRealOptions(command, kRootOptions, look);
    addLengthOptions(command, &look);
    addRealOptions(command, kStrandOptions, look);
    addColourOptions(command, look);
    addRealOptions(command, kVariationOptions, look);
    command.add_option("--pattern", look.pattern, "Where the marking colours go (" + patternNames() + ")")
        ->option_text("NAME")
        ->transform(nameFrom(patternsByName(), "one of " + patternNames()));
    addRealOptions(command, kPatternOptions, look);
}
