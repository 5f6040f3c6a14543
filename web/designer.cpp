// The fur designer of the page, in its Web Worker: velunda-tool fur's own
// look options and map builder, so that a look set on the page and the
// command line it shows give the same bytes.
#include "designer.h"

#include "body_maps.h"
#include "coat_grooming.h"
#include "fur_look.h"
#include "fur_maps.h"
#include "fur_options.h"
#include "sample_facts.h"
#include "mesh_handover.h"
#include "strands.h"

#include <CLI/CLI.hpp>
#include <emscripten.h>
#include <nlohmann/json.hpp>

#include <cmath>
#include <new>
#include <string>
#include <vector>

namespace {
// The last design: whether there is one, its look, the strands placed for
// it, its seven map files (the layers, then the colour map) and the bits
// of those it changed. The text the last call handed back, kept until the
// next call.
bool designed = false;
FurLook lastLook;
Grooming lastGrooming;
std::vector<Strand> lastStrands;
std::vector<MapFile> lastFiles;
int lastChanged = 0;
std::string answer;
// What the last design's grooming noted, as velunda-tool fur's line says
// it after the maps it wrote (the preset's comb left out on a map that
// tiles, what the length by thickness shortened), joined by ", ".
std::string lastNotes;
// The model the page shows, once it hands one over (webUseMesh); until
// then the sample torus's map, which tiles.
MapBody body;
bool haveMesh = false;

// The page's name of a look option's kind.
const char* kindName(LookKind kind) {
    switch (kind) {
        case LookKind::Real: return "real";
        case LookKind::Length: return "length";
        case LookKind::Count: return "count";
        case LookKind::Seed: return "seed";
        case LookKind::Colour: return "colour";
        case LookKind::Pattern: return "pattern";
        case LookKind::Comb: return "comb";
    }
    return "";
}

// Makes the maps of look groomed as grooming says, again only where a
// change reaches them: the six layer maps keep their strands when only
// colours changed.
void designMaps(const FurLook& look, Grooming grooming) {
    const bool keepStrands = designed && sameStrands(look, lastLook) && grooming.lean == lastGrooming.lean &&
                             grooming.keep == lastGrooming.keep;
    std::vector<Strand> strands = keepStrands ? std::move(lastStrands) : groomedStrands(look, &grooming);
    std::vector<MapFile> files;
    int changed = 0;
    for (int layer = 1; layer <= kLayerCount; ++layer) {
        files.push_back(keepStrands ? std::move(lastFiles[layer - 1]) : layerMapFile(look, strands, layer, &grooming));
        if (!designed || (!keepStrands && files.back().bytes != lastFiles[layer - 1].bytes)) changed |= 1 << (layer - 1);
    }
    files.push_back(colourMapFile(look, strands));
    paintOnBody(look, strands, body, &files.back());
    if (!designed || files.back().bytes != lastFiles[kLayerCount].bytes) changed |= 1 << kLayerCount;
    lastLook = look;
    lastGrooming = std::move(grooming);
    lastStrands = std::move(strands);
    lastFiles = std::move(files);
    lastChanged = changed;
    designed = true;
}
}  // namespace

extern "C" {

EMSCRIPTEN_KEEPALIVE const char* webDesignFur(const char* options) {
    FurLook look;
    GroomRequest request;
    CLI::App app;
    addFurLookOptions(app, look);
    addGroomOptions(app, &request, "the map");
    try {
        app.parse(options, false);
        // On the model's body where its layout allows, as velunda-tool fur
        // grooms a folder's; else on the map, which tiles.
        Grooming grooming;
        std::vector<std::string> notes;
        const std::string layout = haveMesh ? "the texture layout of the page's model repeats"
                                            : "the page's map tiles as the sample torus's does";
        lastNotes.clear();
        if (!groomBody(look, request, body, layout, &grooming, &notes, &answer)) return answer.c_str();
        designMaps(look, std::move(grooming));
        for (const std::string& note : notes) lastNotes += (lastNotes.empty() ? "" : ", ") + note;
    } catch (const CLI::ParseError& e) {
        answer = e.what();
        return answer.c_str();
    } catch (const std::bad_alloc&) {
        // The last design may be half moved into the failed one: the next
        // one starts afresh.
        designed = false;
        lastFiles.clear();
        lastStrands.clear();
        answer = "out of memory";
        return answer.c_str();
    }
    answer.clear();
    return answer.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* webUseMesh(const unsigned char* bytes, int length) {
    MapBody next;
    if (length < 0 || !unpackMeshArrays(bytes, size_t(length), &next.vertices, &next.texCoords, &next.faces)) {
        answer = "the model's arrays came damaged";
        return answer.c_str();
    }
    layOutBody(&next);
    body = std::move(next);
    haveMesh = true;
    // Every map of the next design is made afresh for this body.
    designed = false;
    lastFiles.clear();
    lastStrands.clear();
    answer = body.onBody ? "on-body" : "tiling: " + body.repeats;
    return answer.c_str();
}

EMSCRIPTEN_KEEPALIVE const char* webDesignNotes() { return lastNotes.c_str(); }

EMSCRIPTEN_KEEPALIVE const char* webMapName(int map) { return lastFiles.at(map).name.c_str(); }
EMSCRIPTEN_KEEPALIVE const unsigned char* webMapBytes(int map) { return lastFiles.at(map).bytes.data(); }
EMSCRIPTEN_KEEPALIVE int webMapLength(int map) { return static_cast<int>(lastFiles.at(map).bytes.size()); }
EMSCRIPTEN_KEEPALIVE int webMapsChanged() { return lastChanged; }

EMSCRIPTEN_KEEPALIVE const char* webFurChoices() {
    int count = 0;
    const FurPreset* presets = furPresets(&count);
    nlohmann::ordered_json choices;
    choices["presets"] = nlohmann::ordered_json::array();
    for (int i = 0; i < count; ++i) choices["presets"].push_back({{"name", presets[i].name}, {"summary", presets[i].summary}});
    choices["patterns"] = nlohmann::ordered_json::array();
    for (const std::string& name : patternNameList()) choices["patterns"].push_back(name);
    choices["combs"] = nlohmann::ordered_json::array();
    for (const std::string& word : combWordList()) choices["combs"].push_back(word);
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
