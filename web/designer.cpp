// The fur designer in the page: velunda-tool fur's own look options and map
// builder, so that a look set on the page and the command line it shows
// give the same bytes.
#include "page.h"

#include "fur_look.h"
#include "fur_maps.h"
#include "fur_options.h"

#include <CLI/CLI.hpp>
#include <emscripten.h>

#include <cstdio>
#include <new>
#include <string>

extern "C" void webRebuildTextures();

namespace {
// The text the last call handed back, kept until the next call.
std::string answer;

std::string number(double value) {
    char text[32];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

// A JSON string of text that holds no quote, backslash or control character.
std::string quoted(const std::string& text) { return "\"" + text + "\""; }
}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* webDesignFur(const char* options) {
    FurLook look;
    CLI::App app;
    addFurLookOptions(app, look);
    try {
        app.parse(options, false);
        std::string error;
        if (!writeMapFiles(furMapFiles(look), "maps", &error)) {
            answer = error;
            return answer.c_str();
        }
    } catch (const CLI::ParseError& e) {
        answer = e.what();
        return answer.c_str();
    } catch (const std::bad_alloc&) {
        answer = "out of memory";
        return answer.c_str();
    }
    webRebuildTextures();
    answer.clear();
    return answer.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* webFurChoices() {
    int count = 0;
    const FurPreset* presets = furPresets(&count);
    answer = "{\"presets\":[";
    for (int i = 0; i < count; ++i) {
        if (i > 0) answer += ",";
        answer += "{\"name\":" + quoted(presets[i].name) + ",\"summary\":" + quoted(presets[i].summary) + "}";
    }
    answer += "],\"patterns\":[";
    // patternNames() lists them as "solid, tabby, ...".
    const std::string names = patternNames();
    for (size_t start = 0; start < names.size();) {
        size_t end = names.find(", ", start);
        if (end == std::string::npos) end = names.size();
        if (start > 0) answer += ",";
        answer += quoted(names.substr(start, end - start));
        start = end + 2;
    }
    answer += "]}";
    return answer.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* webPresetOptions(const char* name) {
    const FurPreset* preset = findFurPreset(name);
    if (preset == nullptr) {
        answer = "{}";
        return answer.c_str();
    }
    const FurLook look = preset->make();
    const std::pair<const char*, std::string> values[] = {
        {"seed", std::to_string(look.seed)},
        {"density", std::to_string(look.density)},
        {"thickness", number(look.thickness)},
        {"thickness-spread", number(look.thicknessSpread)},
        {"length", number(look.lengthMean)},
        {"length-spread", number(look.lengthSpread)},
        {"taper", number(look.taper)},
        {"undercoat", number(look.undercoat)},
        {"undercoat-shade", number(look.undercoatShade)},
        {"clumping", number(look.clumping)},
        {"tuft-size", number(look.tuftSize)},
        {"base-colour", colourText(look.base)},
        {"marking-colour", colourText(look.marking)},
        {"second-colour", colourText(look.second)},
        {"variation", number(look.variation)},
        {"pattern", patternName(look.pattern)},
        {"pattern-scale", number(look.patternScale)},
        {"pattern-angle", number(look.patternAngle)},
    };
    answer = "{";
    for (const auto& [option, text] : values) {
        if (answer.size() > 1) answer += ",";
        answer += quoted(option) + ":" + quoted(text);
    }
    answer += "}";
    return answer.c_str();
}

}  // extern "C"
