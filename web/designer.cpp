// The fur designer in the page: velunda-tool fur's own look options and map
// builder, so that a look set on the page and the command line it shows
// give the same bytes.
#include "page.h"

#include "fur_look.h"
#include "fur_maps.h"
#include "fur_options.h"

#include <CLI/CLI.hpp>
#include <emscripten.h>
#include <nlohmann/json.hpp>

#include <new>
#include <string>

extern "C" void webRebuildTextures();

namespace {
// The text the last call handed back, kept until the next call.
std::string answer;

// The page's name of a look option's kind.
const char* kindName(LookKind kind) {
    switch (kind) {
        case LookKind::Real: return "real";
        case LookKind::Length: return "length";
        case LookKind::Count: return "count";
        case LookKind::Seed: return "seed";
        case LookKind::Colour: return "colour";
        case LookKind::Pattern: return "pattern";
    }
    return "";
}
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
    nlohmann::ordered_json choices;
    choices["presets"] = nlohmann::ordered_json::array();
    for (int i = 0; i < count; ++i) choices["presets"].push_back({{"name", presets[i].name}, {"summary", presets[i].summary}});
    choices["patterns"] = nlohmann::ordered_json::array();
    for (const std::string& name : patternNameList()) choices["patterns"].push_back(name);
    choices["options"] = nlohmann::ordered_json::array();
    const LookOption* options = lookOptions(&count);
    for (int i = 0; i < count; ++i) {
        const LookOption& o = options[i];
        nlohmann::ordered_json row = {{"option", o.name}, {"label", o.label}, {"help", o.help}, {"kind", kindName(o.kind)}};
        if (o.kind == LookKind::Real || o.kind == LookKind::Length || o.kind == LookKind::Count)
            row["min"] = o.low, row["max"] = o.high;
        if (o.kind == LookKind::Seed) row["min"] = o.low;
        if (o.step > 0) row["step"] = o.step;
        choices["options"].push_back(row);
    }
    answer = choices.dump();
    return answer.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* webPresetOptions(const char* name) {
    const FurPreset* preset = findFurPreset(name);
    nlohmann::ordered_json values = nlohmann::ordered_json::object();
    if (preset != nullptr) {
        const FurLook look = preset->make();
        int count = 0;
        const LookOption* options = lookOptions(&count);
        for (int i = 0; i < count; ++i) values[options[i].name] = lookValueText(look, options[i], true);
    }
    answer = values.dump();
    return answer.c_str();
}

}  // extern "C"
