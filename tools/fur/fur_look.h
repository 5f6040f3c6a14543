// The look of a coat of fur: every value the seven fur maps are made from
// (the strands, their colours and the coat's pattern), the named presets,
// and the text form of patterns used on the command line (a colour's is
// colour.h's).
// Plain data: a FurLook is copied freely and owns nothing.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "colour.h"
#include "viewer_facts.h"

// How the marking colours lie on the coat.
enum class CoatPattern { solid, tabby, tiger, spots, rosettes, patches };

// Which way strands lean from the normal: not at all, towards a direction
// of the model (x, y, z in the folder's coordinates, Y up), or along the
// map (x along u, y along v), for a layout whose map tiles.
enum class CombSpace { Straight, Model, Map };
struct Comb {
    CombSpace space = CombSpace::Straight;
    double x = 0, y = 0, z = 0;
};

// Defaults are the ginger tabby the sample assets carry.
struct FurLook {
    // Strands per map (the map is one unit square of texture coordinates,
    // 512 x 512 texels).
    long density = 50000;
    // Root radius of a strand in texels: uniform in thickness +- spread
    // (never below kMinStrandRadius).
    double thickness = 0.975, thicknessSpread = 0.275;
    // Layers a strand reaches (1: the innermost shell only, 6: past the
    // outermost one): mean and spread, and the share of strands reaching
    // exactly 1 .. 6 layers that they give (setStrandLength keeps the
    // three in step; the ginger tabby carries a share table of its own).
    double lengthMean = 4.02, lengthSpread = 1.57;
    std::array<double, kLayerCount> lengthShare = {0.08, 0.12, 0.16, 0.20, 0.22, 0.22};
    // Share of its root radius and alpha a strand loses up to its tip.
    double taper = 0.55;
    // Alpha of layer 1 between the strands: the dense short undercoat.
    double undercoat = 0.95;
    // Brightness of the undercoat against the strands (1: as bright).
    double undercoatShade = 0.68;
    // How far strands are drawn towards the centre of their tuft (0: not
    // at all, 1: onto it), and the distance between tufts in texels.
    double clumping = 0.0, tuftSize = 8.0;

    Colour base = {1.0, 0.55, 0.24};
    Colour marking = {0.30, 0.14, 0.06};
    // The patches' second colour and the rosettes' centres.
    Colour second = {0.30, 0.14, 0.06};
    // Spread of one strand's brightness against its neighbours (0: none).
    double variation = 0.26;
    CoatPattern pattern = CoatPattern::tabby;
    // Size of the markings against the pattern's usual size, and the
    // direction stripes run in and spots are drawn out along, in degrees.
    double patternScale = 1.0, patternAngle = 0.0;

    // The direction the strands lean towards, and how far they lean from
    // the normal in degrees (0: straight).
    Comb comb;
    double combAngle = 0.0;

    // 0: the sample coat's own strands and pattern; any other value gives
    // other strands and another lie of the same pattern.
    uint64_t seed = 0;
};

constexpr double kMinStrandRadius = 0.2;

// A named look: its name, one line saying what it is, and its values.
struct FurPreset {
    const char* name;
    const char* summary;
    FurLook (*make)();
};

// Every preset, the default (the sample coat) first; *count gets their number.
const FurPreset* furPresets(int* count);
// The preset of that name, or null.
const FurPreset* findFurPreset(const std::string& name);
// "ginger-tabby, tiger, ...": the names, for help and error texts.
std::string furPresetNames();

// Sets the strand length's mean and spread and the share table from them:
// a normal distribution over 1 .. 6 layers (a spread of 0 splits the
// strands between the two whole lengths next to the mean).
void setStrandLength(FurLook& look, double mean, double spread);

// Reads a comb direction: "x,y,z" (plain decimal numbers, not all 0), one
// of the model's words (down, up, front, back, left, right), one of the
// map's (u, -u, v, -v) or none; false for anything else.
bool parseComb(const std::string& text, Comb* comb);
// The comb as parseComb reads it: its word where it has one, else x,y,z.
std::string combText(const Comb& comb);
// Every word of a comb direction, and "none, down, up, ...".
std::vector<std::string> combWordList();
std::string combWords();

// Every pattern by its name ("solid", "tabby", ...), and the name of one.
std::map<std::string, CoatPattern> patternsByName();
const char* patternName(CoatPattern pattern);
// Every pattern's name, in the order the patterns are listed.
std::vector<std::string> patternNameList();
// "solid, tabby, ...": every pattern name.
std::string patternNames();
