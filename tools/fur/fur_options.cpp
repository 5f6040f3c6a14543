#include "fur_options.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace {
// Limits of the options; beyond them the maps would be meaningless or the
// job absurdly slow.
const long kMaxDensity = 400000;

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", value);
    return text;
}

// A real number from low to high, or a ValidationError naming the option.
double realIn(const std::string& option, const std::string& text, double low, double high) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    double value = std::strtod(start, &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(value) || value < low || value > high)
        throw CLI::ValidationError(option, "expected a number from " + number(low) + " to " + number(high) +
                                               ", got '" + text + "'");
    return value;
}

// A whole number from low to high, or a ValidationError naming the option.
long long wholeIn(const std::string& option, const std::string& text, long long low, long long high) {
    const char* start = text.c_str();
    char* end = nullptr;
    errno = 0;
    long long value = std::strtoll(start, &end, 10);
    if (text.empty() || *end != '\0' || errno == ERANGE || value < low || value > high)
        throw CLI::ValidationError(option, "expected a whole number from " + std::to_string(low) + " to " +
                                               std::to_string(high) + ", got '" + text + "'");
    return value;
}

Colour colourOf(const std::string& option, const std::string& text) {
    Colour colour;
    if (!parseColour(text, &colour))
        throw CLI::ValidationError(option, "expected a colour as #rrggbb (e.g. #ff8c3d), got '" + text + "'");
    return colour;
}

// Adds an option whose value goes through set, which throws on a bad one;
// given twice, it is refused.
void addLookOption(CLI::App& command, const std::string& names, const std::string& value,
                   const std::string& help, std::function<void(const std::string&)> set) {
    command.add_option_function<std::string>(names, set, help)->option_text(value);
}

void addRealOption(CLI::App& command, const std::string& name, const std::string& help, double low,
                   double high, double* field) {
    addLookOption(command, name, "X", help + " (" + number(low) + " to " + number(high) + ")",
                  [name, low, high, field](const std::string& text) { *field = realIn(name, text, low, high); });
}

void addColourOption(CLI::App& command, const std::string& name, const std::string& help, Colour* field) {
    addLookOption(command, name + "," + name.substr(0, name.size() - 3) + "or", "#RRGGBB", help,
                  [name, field](const std::string& text) { *field = colourOf(name, text); });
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
        if (std::strtod(text.c_str(), nullptr) == value) line += std::string(" ") + option + " " + text;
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

void addFurLookOptions(CLI::App& command, FurLook& look) {
    const FurLook sample;
    FurLook* target = &look;
    // The preset comes first: its callback runs before the others', which
    // then change the look it set.
    addLookOption(command, "--preset", "NAME", "Start from the named look (" + furPresetNames() + ")",
                  [target](const std::string& name) {
                      const FurPreset* preset = findFurPreset(name);
                      if (preset == nullptr)
                          throw CLI::ValidationError("--preset", "unknown preset '" + name + "'; the presets are " +
                                                                     furPresetNames());
                      *target = preset->make();
                  });
    addLookOption(command, "--seed", "N",
                  "Other strands and another lie of the pattern for each N (0, the default: the sample coat's)",
                  [target](const std::string& text) {
                      target->seed = static_cast<uint64_t>(wholeIn("--seed", text, 0, 9223372036854775807LL));
                  });
    addLookOption(command, "--density", "N",
                  "Strands per map of 512 x 512 texels (0 to " + std::to_string(kMaxDensity) +
                      "; sample coat " + std::to_string(sample.density) + ")",
                  [target](const std::string& text) { target->density = wholeIn("--density", text, 0, kMaxDensity); });
    addRealOption(command, "--thickness", "Mean root radius of a strand in texels", 0.3, 8.0, &look.thickness);
    addRealOption(command, "--thickness-spread", "Root radii spread evenly this far either side of the mean",
                  0.0, 4.0, &look.thicknessSpread);
    addLookOption(command, "--length", "X",
                  "Mean number of layers a strand reaches: 1 the innermost shell only, 5 the outermost (1 to 6)",
                  [target](const std::string& text) {
                      setStrandLength(*target, realIn("--length", text, 1.0, 6.0), target->lengthSpread);
                  });
    addLookOption(command, "--length-spread", "X", "Spread (standard deviation) of the strand lengths in layers (0 to 5)",
                  [target](const std::string& text) {
                      setStrandLength(*target, target->lengthMean, realIn("--length-spread", text, 0.0, 5.0));
                  });
    addRealOption(command, "--taper", "Share of its radius and alpha a strand loses from root to tip", 0.0, 1.0,
                  &look.taper);
    addRealOption(command, "--undercoat", "Alpha of the dense undercoat between the strands in layer 1", 0.0, 1.0,
                  &look.undercoat);
    addRealOption(command, "--undercoat-shade", "Brightness of the undercoat against the strands' colour", 0.0,
                  1.0, &look.undercoatShade);
    addRealOption(command, "--clumping", "How far strands gather into tufts: 0 not at all, 1 onto one point", 0.0,
                  1.0, &look.clumping);
    addRealOption(command, "--tuft-size", "Distance between tufts in texels", 2.0, 128.0, &look.tuftSize);
    addColourOption(command, "--base-colour", "The coat's colour", &look.base);
    addColourOption(command, "--marking-colour", "Colour of the stripes, spots, rosette rings and first patches",
                    &look.marking);
    addColourOption(command, "--second-colour", "Colour of the rosettes' centres and the second patches",
                    &look.second);
    addRealOption(command, "--variation", "How much one strand's brightness differs from its neighbours'", 0.0,
                  1.0, &look.variation);
    addLookOption(command, "--pattern", "NAME", "Where the marking colours go (" + patternNames() + ")",
                  [target](const std::string& name) {
                      if (!parsePattern(name, &target->pattern))
                          throw CLI::ValidationError("--pattern", "unknown pattern '" + name + "'; the patterns are " +
                                                                      patternNames());
                  });
    addRealOption(command, "--pattern-scale", "Size of the markings against the pattern's usual size", 0.25, 4.0,
                  &look.patternScale);
    addRealOption(command, "--pattern-angle",
                  "Direction in degrees the stripes run in and spots are drawn out along: 0 along the texture's v "
                  "axis (round the torus's tube), 90 along its u axis",
                  -360.0, 360.0, &look.patternAngle);
}
