// The presets and the text forms of the patterns of a fur look.
#include "fur_look.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "option_values.h"

namespace {
// A coat of density strands, lengthMean +- lengthSpread layers long, over
// a full undercoat: where every preset but the sample's own tabbies starts.
FurLook fullCoat(long density, double lengthMean, double lengthSpread) {
    // Whatever a preset doesn't set afterwards keeps the ginger tabby's default, such as its
    // taper, variation and tabby pattern, so a change to those defaults also changes the presets
    // built here.
    FurLook look;
    look.density = density;
    // Goes through setStrandLength, because writing lengthMean and lengthSpread alone would leave
    // the ginger tabby's share table in place.
    setStrandLength(look, lengthMean, lengthSpread);
    look.undercoat = 1.0;
    return look;
}

// The strands' mean root radius and its spread, in texels.
void setRoots(FurLook& look, double thickness, double spread) {
    look.thickness = thickness;
    look.thicknessSpread = spread;
}

// The pattern and its three colours.
void setMarkings(FurLook& look, CoatPattern pattern, unsigned base, unsigned marking, unsigned second) {
    look.pattern = pattern;
    look.base = hexColour(base);
    look.marking = hexColour(marking);
    look.second = hexColour(second);
}

// A coat of one colour, without markings.
void solidColour(FurLook& look, unsigned rgb) {
    // Marking and second colour get the base too, so none of the default tabby brown stays in the
    // look.
    setMarkings(look, CoatPattern::solid, rgb, rgb, rgb);
}

// Strands that lean by degrees towards the direction (x, y, z) of the model.
void setComb(FurLook& look, double x, double y, double z, double degrees) {
    // The direction is stored as given, not scaled to length 1: 0, -1, -1 points equally down and
    // back. The lean itself is held apart from it, in combAngle.
    look.comb = {CombSpace::Model, x, y, z};
    look.combAngle = degrees;
}

// Must not call setStrandLength: the default share table is hand-set and would be replaced by a
// computed one.
FurLook gingerTabby() { return FurLook{}; }

FurLook tiger() {
    FurLook look = fullCoat(60000, 3.6, 1.2);
    // Sets the mean radius alone; the spread stays at the default 0.275, so roots run from 0.725
    // to 1.275 texels.
    look.thickness = 1.0;
    setMarkings(look, CoatPattern::tiger, 0xd9741c, 0x1b1310, 0xf1e6d2);
    setComb(look, 0, -1, -1, 20);
    return look;
}

FurLook leopard() {
    FurLook look = fullCoat(70000, 3.0, 1.0);
    setRoots(look, 0.85, 0.2);
    setMarkings(look, CoatPattern::rosettes, 0xe8b860, 0x2b1d12, 0xa86e2a);
    look.variation = 0.2;
    setComb(look, 0, -1, -1, 15);
    return look;
}

FurLook cheetah() {
    // Shares the leopard's strands, comb and variation, so a change to the leopard carries over.
    // Its second colour stays the leopard's as well.
    FurLook look = leopard();
    look.base = hexColour(0xe8b468);
    look.marking = hexColour(0x1f1610);
    look.pattern = CoatPattern::spots;
    return look;
}

FurLook blackCat() {
    FurLook look = fullCoat(60000, 4.0, 1.2);
    look.undercoatShade = 0.6;
    solidColour(look, 0x302c33);
    look.variation = 0.5;
    setComb(look, 0, -1, -1, 15);
    return look;
}

FurLook calico() {
    FurLook look = fullCoat(60000, 3.8, 1.2);
    look.undercoatShade = 0.8;
    setMarkings(look, CoatPattern::patches, 0xf2ede4, 0xd88a3a, 0x26211f);
    look.variation = 0.16;
    return look;
}

FurLook arcticFox() {
    FurLook look = fullCoat(90000, 5.2, 0.8);
    setRoots(look, 0.9, 0.3);
    look.taper = 0.6;
    look.undercoatShade = 0.93;
    look.clumping = 0.15;
    look.tuftSize = 6.0;
    solidColour(look, 0xf6f7fa);
    look.variation = 0.08;
    setComb(look, 0, -1, 0, 30);
    return look;
}

FurLook silverTabby() {
    // Strands keep the default lengths and share table; the seed below gives them other places
    // than the ginger tabby's.
    FurLook look;
    setMarkings(look, CoatPattern::tabby, 0xb9bcbf, 0x2a2a2c, 0x2a2a2c);
    look.undercoatShade = 0.75;
    look.seed = 2;
    return look;
}

FurLook velvet() {
    FurLook look = fullCoat(120000, 1.8, 0.6);
    setRoots(look, 0.7, 0.15);
    look.taper = 0.3;
    look.undercoatShade = 0.85;
    solidColour(look, 0x5a5560);
    look.variation = 0.1;
    return look;
}

// The order is what furPresets and furPresetNames show, with the default first. Each entry holds a
// function, so a look is built afresh at every call and changing one never alters the preset.
const FurPreset kPresets[] = {
    {"ginger-tabby", "the sample coat: ginger with darker tabby stripes (the default)", gingerTabby},
    {"tiger", "orange with long black stripes, short dense fur", tiger},
    {"leopard", "golden with broken dark rosettes, short fur", leopard},
    {"cheetah", "pale gold with solid black spots, short fur", cheetah},
    {"black-cat", "solid black, medium fur", blackCat},
    {"calico", "white with orange and black patches", calico},
    {"arctic-fox", "white, long, dense and soft", arcticFox},
    {"silver-tabby", "silver grey with black tabby stripes", silverTabby},
    {"velvet", "very short, dense mole-grey pile", velvet},
};

struct PatternEntry {
    CoatPattern pattern;
    const char* name;
};
// Names are both read and written through this table: a pattern without an entry here cannot be
// chosen by name, and patternName gives "?" for it.
const PatternEntry kPatterns[] = {
    {CoatPattern::solid, "solid"},     {CoatPattern::tabby, "tabby"},
    {CoatPattern::tiger, "tiger"},     {CoatPattern::spots, "spots"},
    {CoatPattern::rosettes, "rosettes"}, {CoatPattern::patches, "patches"},
};

// The comb's words and the directions they name: the model's in its
// coordinates as the start view shows them (Y up, the view looking along
// -Z, so front faces the view and right is the view's right), the map's
// along u and v.
struct CombWord {
    const char* word;
    Comb comb;
};
// Serves parseComb and combText alike, so a word reads back as the same comb. No two entries share
// a direction, which keeps the first match the only one.
const CombWord kCombWords[] = {
    {"none", {CombSpace::Straight, 0, 0, 0}}, {"down", {CombSpace::Model, 0, -1, 0}},
    {"up", {CombSpace::Model, 0, 1, 0}},      {"front", {CombSpace::Model, 0, 0, 1}},
    {"back", {CombSpace::Model, 0, 0, -1}},   {"left", {CombSpace::Model, -1, 0, 0}},
    {"right", {CombSpace::Model, 1, 0, 0}},   {"u", {CombSpace::Map, 1, 0, 0}},
    {"-u", {CombSpace::Map, -1, 0, 0}},       {"v", {CombSpace::Map, 0, 1, 0}},
    {"-v", {CombSpace::Map, 0, -1, 0}},
};

bool sameComb(const Comb& a, const Comb& b) {
    // Exact comparison is enough for directions that came from the table or were typed as whole
    // numbers; 0,-2,0 is not the same comb as down, though it points the same way.
    return a.space == b.space && a.x == b.x && a.y == b.y && a.z == b.z;
}

// Share of a normal distribution (mean, spread) below x.
double normalBelow(double x, double mean, double spread) {
    // Needs a spread above 0, since it divides by it; setStrandLength handles the rest before
    // calling. At x = mean, erfc(0) is 1 and the share is 0.5.
    return 0.5 * std::erfc(-(x - mean) / (spread * std::sqrt(2.0)));
}
}  // namespace

const FurPreset* furPresets(int* count) {
    *count = static_cast<int>(sizeof kPresets / sizeof kPresets[0]);
    return kPresets;
}

const FurPreset* findFurPreset(const std::string& name) {
    // The match is exact, capitals included. The pointer leads into the static table, so it stays
    // valid and the caller must not free it.
    for (const FurPreset& preset : kPresets)
        if (name == preset.name) return &preset;
    return nullptr;
}

std::string furPresetNames() {
    std::string names;
    for (const FurPreset& preset : kPresets) names += (names.empty() ? "" : ", ") + std::string(preset.name);
    return names;
}

void setStrandLength(FurLook& look, double mean, double spread) {
    look.lengthMean = mean;
    look.lengthSpread = spread;
    // The look keeps the mean as asked; only the share table is worked out from the clamped one.
    mean = std::clamp(mean, 1.0, static_cast<double>(kLayerCount));
    look.lengthShare.fill(0.0);
    if (spread <= 0.0) {
        // Stopping one short of the last layer keeps the index of the longer length inside the
        // table. A mean of 3.25 gives 0.75 of the strands 3 layers and 0.25 of them 4; a mean of 6
        // gives shorter = 5 and longer = 1, so all reach layer 6.
        int shorter = std::min(static_cast<int>(mean), kLayerCount - 1);
        double longer = mean - shorter;
        look.lengthShare[shorter - 1] = 1.0 - longer;
        look.lengthShare[shorter] = longer;
        return;
    }
    // Lengths below 1 count as 1, beyond the last layer as the last layer.
    double below = 0.0;
    for (int k = 1; k <= kLayerCount; ++k) {
        // Each length k takes the part of the curve from k - 0.5 to k + 0.5, the ends taking the
        // tails. With mean 3.6 and spread 1.2, length 3 gets about 0.467 - 0.180 = 0.287. Fixing
        // the last bound at 1 makes the shares add up to 1.
        double upTo = k == kLayerCount ? 1.0 : normalBelow(k + 0.5, mean, spread);
        look.lengthShare[k - 1] = upTo - below;
        below = upTo;
    }
}

bool parseComb(const std::string& text, Comb* comb) {
    for (const CombWord& word : kCombWords)
        if (text == word.word) {
            *comb = word.comb;
            return true;
        }
    double v[3];
    size_t start = 0;
    for (int k = 0; k < 3; ++k) {
        // The first two numbers end at a comma, which must be there; the third takes all the
        // remaining text.
        const size_t end = k < 2 ? text.find(',', start) : text.size();
        long double read = 0;
        if (end == std::string::npos || !readDecimal(text.substr(start, end - start), false, &read)) return false;
        v[k] = static_cast<double>(read);
        start = end + 1;
    }
    // All zeros name no direction; straight fur is asked for with none. *comb is left untouched on
    // every refusal.
    if (v[0] == 0 && v[1] == 0 && v[2] == 0) return false;
    *comb = {CombSpace::Model, v[0], v[1], v[2]};
    return true;
}

std::string combText(const Comb& comb) {
    // A comb typed as 0,-1,0 therefore comes back as down.
    for (const CombWord& word : kCombWords)
        if (sameComb(comb, word.comb)) return word.word;
    char text[80];
    std::snprintf(text, sizeof text, "%g,%g,%g", comb.x, comb.y, comb.z);
    return text;
}

std::vector<std::string> combWordList() {
    std::vector<std::string> words;
    for (const CombWord& word : kCombWords) words.push_back(word.word);
    return words;
}

std::string combWords() {
    std::string words;
    for (const std::string& word : combWordList()) words += (words.empty() ? "" : ", ") + word;
    return words;
}

std::map<std::string, CoatPattern> patternsByName() {
    // The map sorts by name, so patches comes first here, while patternNameList keeps the table's
    // order.
    std::map<std::string, CoatPattern> names;
    for (const PatternEntry& entry : kPatterns) names[entry.name] = entry.pattern;
    return names;
}

const char* patternName(CoatPattern pattern) {
    for (const PatternEntry& entry : kPatterns)
        if (entry.pattern == pattern) return entry.name;
    return "?";
}

std::vector<std::string> patternNameList() {
    std::vector<std::string> names;
    for (const PatternEntry& entry : kPatterns) names.push_back(entry.name);
    return names;
}

std::string patternNames() {
    std::string names;
    for (const std::string& name : patternNameList()) names += (names.empty() ? "" : ", ") + name;
    return names;
}
