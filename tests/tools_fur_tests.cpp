// Checks the fur-map designer on the maps it generates (no display): each
// look parameter moves what it controls, the patterns put their colours
// where they say, every map of every preset tiles, the sample coat comes
// out byte for byte as before, a seed gives the same bytes every time, and
// the options parse as the help says.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

#include "coat.h"
#include "fur_look.h"
#include "fur_maps.h"
#include "fur_options.h"
#include "noise.h"
#include "strands.h"

namespace {

using Map = std::vector<unsigned char>;

// 64-bit FNV-1a of a byte block.
uint64_t fnv1a(const std::vector<unsigned char>& bytes) {
    uint64_t h = 0xcbf29ce484222325ull;
    for (unsigned char b : bytes) h = (h ^ b) * 0x100000001b3ull;
    return h;
}

// The seven map files the sample assets carried before the designer
// existed (fnv1a of each whole file), which the sample coat must keep.
TEST(FurMaps, SampleCoatIsByteForByteTheOldSampleMaps) {
    struct Expected {
        const char* name;
        uint64_t hash;
    };
    const Expected expected[] = {
        {"fur01.bmp", 0x2c06144908e9c25aull}, {"fur02.bmp", 0xc6ef425c06e88941ull},
        {"fur03.bmp", 0xea1fde7feb97b98aull}, {"fur04.bmp", 0x0a258021a742eefaull},
        {"fur05.bmp", 0x2b573fd5dc3b550bull}, {"fur06.bmp", 0x971d6b500fc6d8f5ull},
        {"torus.bmp", 0x1b05c0b9b6b26790ull},
    };
    const std::vector<MapFile> files = furMapFiles(FurLook{});
    ASSERT_EQ(files.size(), 7u);
    for (size_t i = 0; i < files.size(); ++i) {
        EXPECT_EQ(files[i].name, expected[i].name);
        EXPECT_EQ(fnv1a(files[i].bytes), expected[i].hash) << files[i].name;
    }
    const std::vector<MapFile> preset = furMapFiles(findFurPreset("ginger-tabby")->make());
    for (size_t i = 0; i < files.size(); ++i) EXPECT_TRUE(preset[i].bytes == files[i].bytes) << files[i].name;
}

// The sample coat: layer 1 nearly hides the base mesh, every outer layer
// keeps fewer strands, and the outermost shown layer still has some.
TEST(FurMaps, SampleCoatThinsOutwards) {
    const std::vector<Strand> strands = placeStrands(FurLook{});
    std::vector<Map> layers;
    for (int layer = 1; layer <= kLayerCount; ++layer) layers.push_back(buildLayerAlpha(FurLook{}, strands, layer));
    long covered = std::count_if(layers[0].begin(), layers[0].end(), [](unsigned char a) { return a >= 230; });
    EXPECT_GT(covered, 0.95 * kMapPixels);
    long lastStrands = kMapPixels;
    for (int k = 1; k < kLayerCount; ++k) {
        long visible = std::count_if(layers[k].begin(), layers[k].end(), [](unsigned char a) { return a >= 64; });
        EXPECT_LT(visible, lastStrands) << "layer " << k + 1;
        if (k == 4) {
            EXPECT_GT(visible, 0.02 * kMapPixels) << "layer 5 keeps some strands";
        }
        lastStrands = visible;
    }
}

// A seed gives the same bytes on every run; another seed changes every map.
TEST(FurMaps, SameSeedSameBytesOtherSeedOtherMaps) {
    FurLook look = findFurPreset("leopard")->make();
    look.undercoat = 0.9;  // a fully opaque undercoat hides every strand of layer 1
    look.seed = 5;
    const std::vector<MapFile> first = furMapFiles(look), again = furMapFiles(look);
    look.seed = 6;
    const std::vector<MapFile> other = furMapFiles(look);
    for (size_t i = 0; i < first.size(); ++i) {
        EXPECT_TRUE(first[i].bytes == again[i].bytes) << first[i].name;
        EXPECT_FALSE(first[i].bytes == other[i].bytes) << first[i].name;
    }
}

// sameStrands, which lets the page make only the colour map again, holds
// for a change of colour alone, and then the six layer maps come out the
// same; the maps pieced together from their parts are furMapFiles's.
TEST(FurMaps, SameStrandsOnlyWhereTheLayerMapsAgree) {
    FurLook base = findFurPreset("leopard")->make();
    base.density = 3000;  // enough strands to show every change, few for speed
    base.clumping = 0.3;
    struct Change {
        const char* what;
        std::function<void(FurLook&)> apply;
        bool colourAlone;
    };
    const Change changes[] = {
        {"seed", [](FurLook& l) { l.seed = 9; }, false},
        {"density", [](FurLook& l) { l.density = 3100; }, false},
        {"thickness", [](FurLook& l) { l.thickness += 0.5; }, false},
        {"thickness spread", [](FurLook& l) { l.thicknessSpread += 0.2; }, false},
        {"length", [](FurLook& l) { setStrandLength(l, 2.5, l.lengthSpread); }, false},
        {"taper", [](FurLook& l) { l.taper = 0.1; }, false},
        {"undercoat", [](FurLook& l) { l.undercoat = 0.5; }, false},
        {"clumping", [](FurLook& l) { l.clumping = 0.8; }, false},
        {"tuft size", [](FurLook& l) { l.tuftSize = 20; }, false},
        {"base colour", [](FurLook& l) { l.base = {0.1, 0.2, 0.9}; }, true},
        {"marking colour", [](FurLook& l) { l.marking = {0.9, 0.9, 0.1}; }, true},
        {"second colour", [](FurLook& l) { l.second = {0.0, 0.9, 0.1}; }, true},
        {"pattern", [](FurLook& l) { l.pattern = CoatPattern::tiger; }, true},
        {"pattern scale", [](FurLook& l) { l.patternScale = 2; }, true},
        {"pattern angle", [](FurLook& l) { l.patternAngle = 45; }, true},
        {"variation", [](FurLook& l) { l.variation = 0.6; }, false},
        {"undercoat shade", [](FurLook& l) { l.undercoatShade = 0.2; }, true},
    };
    const std::vector<MapFile> before = furMapFiles(base);
    for (const Change& change : changes) {
        FurLook look = base;
        change.apply(look);
        const std::vector<Strand> strands = placeStrands(look);
        bool layersAgree = true;
        for (int layer = 1; layer <= kLayerCount; ++layer) {
            const MapFile piece = layerMapFile(look, strands, layer);
            EXPECT_EQ(piece.name, before[layer - 1].name) << change.what;
            layersAgree = layersAgree && piece.bytes == before[layer - 1].bytes;
        }
        EXPECT_EQ(sameStrands(base, look), change.colourAlone) << change.what;
        if (change.colourAlone) {
            EXPECT_TRUE(layersAgree) << change.what;
        }
    }
    EXPECT_TRUE(sameStrands(base, base));
    const MapFile colour = colourMapFile(base, placeStrands(base));
    EXPECT_EQ(colour.name, before[kLayerCount].name);
    EXPECT_TRUE(colour.bytes == before[kLayerCount].bytes);
}

// The maps of a look, built straight from the designer's parts.
struct LookMaps {
    std::vector<Strand> strands;
    std::vector<Map> layers;  // layers[0] is layer 1
    Map colour;               // blue, green, red
};

LookMaps mapsOf(const FurLook& look, bool withColour = false) {
    LookMaps maps;
    maps.strands = placeStrands(look);
    for (int layer = 1; layer <= kLayerCount; ++layer) maps.layers.push_back(buildLayerAlpha(look, maps.strands, layer));
    if (withColour) maps.colour = buildColourMap(look, maps.strands);
    return maps;
}

double shareAtLeast(const Map& alpha, int threshold) {
    return std::count_if(alpha.begin(), alpha.end(), [&](unsigned char a) { return a >= threshold; }) /
           double(kMapPixels);
}

int texelOf(const Strand& s) { return int(s.y) * kMapSize + int(s.x); }

// Measures on a look's maps, each what one parameter controls.
double layerOneCoverage(const LookMaps& m) { return shareAtLeast(m.layers[0], 128); }
double layerOneGaps(const LookMaps& m) { return 1.0 - layerOneCoverage(m); }
double meanDotArea(const LookMaps& m) {
    double sum = 0;
    for (unsigned char a : m.layers[0]) sum += a / 255.0;
    return sum / m.strands.size();
}
double medianLayerOneAlpha(const LookMaps& m) {
    Map sorted = m.layers[0];
    std::nth_element(sorted.begin(), sorted.begin() + kMapPixels / 2, sorted.end());
    return sorted[kMapPixels / 2];
}
// Of the strands whose root shows in layer 1, the share whose root still
// shows in layer 5.
double shareReachingLayerFive(const LookMaps& m) {
    int inOne = 0, inFive = 0;
    for (const Strand& s : m.strands) {
        if (m.layers[0][texelOf(s)] < 64) continue;
        ++inOne;
        inFive += m.layers[4][texelOf(s)] >= 64;
    }
    return inFive / double(std::max(inOne, 1));
}
// Spread of the colour map's green at the strands' roots.
double rootGreenSpread(const LookMaps& m) {
    double sum = 0, squares = 0;
    for (const Strand& s : m.strands) {
        const double g = m.colour[3 * texelOf(s) + 1];
        sum += g, squares += g * g;
    }
    const double mean = sum / m.strands.size();
    return std::sqrt(squares / m.strands.size() - mean * mean);
}

// A sparse coat without undercoat, where each strand's own dot can be seen.
FurLook bareLook() {
    FurLook look;
    look.undercoat = 0.0;
    look.seed = 3;
    return look;
}

TEST(FurStrands, EachParameterMovesWhatItControls) {
    struct Case {
        const char* what;
        std::function<void(FurLook&)> low, high;
        double (*measure)(const LookMaps&);
        double ratio;  // measure(high) must exceed measure(low) times this
        bool colour;
    };
    const Case cases[] = {
        {"density 20000 -> 80000 covers more of layer 1", [](FurLook& l) { l.density = 20000; },
         [](FurLook& l) { l.density = 80000; }, layerOneCoverage, 2.0, false},
        {"length 2 -> 5 keeps more layer-1 strands in layer 5",
         [](FurLook& l) { setStrandLength(l, 2.0, 0.5); }, [](FurLook& l) { setStrandLength(l, 5.0, 0.5); },
         shareReachingLayerFive, 5.0, false},
        {"thickness 0.7 -> 2 makes the mean dot larger",
         [](FurLook& l) { l.density = 3000, l.thickness = 0.7, l.thicknessSpread = 0.1; },
         [](FurLook& l) { l.density = 3000, l.thickness = 2.0, l.thicknessSpread = 0.1; }, meanDotArea, 3.5, false},
        {"clumping 0 -> 0.9 gathers strands and leaves more of layer 1 bare",
         [](FurLook& l) { l.clumping = 0.0; }, [](FurLook& l) { l.clumping = 0.9; }, layerOneGaps, 1.3, false},
        {"undercoat 0.2 -> 0.9 fills layer 1 between the strands", [](FurLook& l) { l.undercoat = 0.2; },
         [](FurLook& l) { l.undercoat = 0.9; }, medianLayerOneAlpha, 2.0, false},
        {"variation 0 -> 0.6 spreads the strands' brightness",
         [](FurLook& l) { l.pattern = CoatPattern::solid, l.variation = 0.0; },
         [](FurLook& l) { l.pattern = CoatPattern::solid, l.variation = 0.6; }, rootGreenSpread, 2.0, true},
    };
    for (const Case& c : cases) {
        FurLook low = bareLook(), high = bareLook();
        c.low(low);
        c.high(high);
        const double a = c.measure(mapsOf(low, c.colour)), b = c.measure(mapsOf(high, c.colour));
        EXPECT_GT(b, a * c.ratio) << c.what << ": " << a << " -> " << b;
    }
}

// One strand reaching all six layers, alone on the map at its corner: with
// taper its dot gets smaller and fainter from layer to layer (the more
// taper, the smaller its tip), without it stays as it is; it wraps across
// both map edges in every layer. A strand of four layers is absent from
// layers 5 and 6.
TEST(FurStrands, TaperShrinksAndFadesAStrandTowardsItsTip) {
    struct Case {
        double taper;
        bool shrinks;
    };
    double lastTipArea = 1e9;
    for (const Case c : {Case{0.0, false}, Case{0.4, true}, Case{0.9, true}}) {
        FurLook look;
        look.undercoat = 0.0;
        look.taper = c.taper;
        const std::vector<Strand> strands = {{511.8, 0.2, kLayerCount, 1.8, 1.0}};
        double lastArea = 0, lastPeak = 0;
        for (int layer = 1; layer <= kLayerCount; ++layer) {
            const Map alpha = buildLayerAlpha(look, strands, layer);
            double area = 0, peak = 0;
            for (unsigned char a : alpha) area += a, peak = std::max(peak, double(a));
            if (c.taper < 0.5) {
                EXPECT_GT(alpha[511 * kMapSize + 0], 0) << "taper " << c.taper << ", layer " << layer << ": across both edges";
            }
            if (layer > 1 && c.shrinks) {
                EXPECT_LT(area, lastArea) << "taper " << c.taper << ", layer " << layer;
                EXPECT_LT(peak, lastPeak) << "taper " << c.taper << ", layer " << layer;
            }
            if (layer > 1 && !c.shrinks) {
                EXPECT_EQ(area, lastArea) << "layer " << layer;
                EXPECT_EQ(peak, lastPeak) << "layer " << layer;
            }
            lastArea = area, lastPeak = peak;
        }
        const std::vector<Strand> shorter = {{200.5, 300.5, 4, 1.8, 1.0}};
        for (int layer = 5; layer <= kLayerCount; ++layer) {
            const Map alpha = buildLayerAlpha(look, shorter, layer);
            EXPECT_EQ(std::count(alpha.begin(), alpha.end(), 0), kMapPixels) << "a strand of 4 layers in layer " << layer;
        }
        if (c.shrinks) {
            EXPECT_LT(lastArea, lastTipArea) << "taper " << c.taper << ": tip smaller than with less taper";
        }
        lastTipArea = lastArea;
    }
}

// Mean colour (red, green, blue) of the colour map's texels where the
// pattern puts the marking colour, the second colour and neither.
struct Regions {
    double share[3] = {0, 0, 0};  // of the map: base, marking, second
    double mean[3][3] = {};       // [region][red, green, blue]
};
Regions regionsOf(const FurLook& look) {
    const Map colour = mapsOf(look, true).colour;
    Regions r;
    double count[3] = {0, 0, 0};
    for (int i = 0; i < kMapPixels; ++i) {
        const Markings m = coatMarkings(look, i % kMapSize + 0.5, i / kMapSize + 0.5);
        int region = m.second > 0.9 ? 2 : m.marking > 0.9 && m.second < 0.1 ? 1 : m.marking < 0.1 && m.second < 0.1 ? 0 : -1;
        if (region < 0) continue;
        ++count[region];
        for (int c = 0; c < 3; ++c) r.mean[region][c] += colour[3 * i + 2 - c];
    }
    for (int k = 0; k < 3; ++k) {
        r.share[k] = count[k] / kMapPixels;
        for (int c = 0; c < 3; ++c) r.mean[k][c] /= std::max(count[k], 1.0);
    }
    return r;
}

// Each pattern marks a plausible share of the coat, and each region comes
// out in its own colour: a red base, blue markings, green second colour.
TEST(FurColour, PatternsPutEachColourWhereTheySay) {
    struct Case {
        CoatPattern pattern;
        double markedMin, markedMax, secondMin, secondMax;
    };
    const Case cases[] = {
        {CoatPattern::solid, 0.0, 0.0, 0.0, 0.0},     {CoatPattern::tabby, 0.08, 0.5, 0.0, 0.0},
        {CoatPattern::tiger, 0.1, 0.5, 0.0, 0.0},     {CoatPattern::spots, 0.08, 0.4, 0.0, 0.0},
        {CoatPattern::rosettes, 0.08, 0.4, 0.05, 0.4}, {CoatPattern::patches, 0.1, 0.5, 0.05, 0.45},
    };
    const char* region[] = {"base", "marking", "second"};
    for (const Case& c : cases) {
        FurLook look;
        look.pattern = c.pattern;
        look.base = {0.8, 0.1, 0.1};
        look.marking = {0.1, 0.1, 0.8};
        look.second = {0.1, 0.8, 0.1};
        const Regions r = regionsOf(look);
        const std::string name = patternName(c.pattern);
        EXPECT_GE(r.share[1], c.markedMin) << name;
        EXPECT_LE(r.share[1], c.markedMax) << name;
        EXPECT_GE(r.share[2], c.secondMin) << name;
        EXPECT_LE(r.share[2], c.secondMax) << name;
        EXPECT_GT(r.share[0], 0.2) << name << ": the base colour keeps a good part of the coat";
        for (int k = 0; k < 3; ++k) {
            if (r.share[k] < 0.01) continue;
            // Region k's own channel: red for the base, blue for markings, green for the second.
            const int own = k == 0 ? 0 : k == 1 ? 2 : 1;
            for (int ch = 0; ch < 3; ++ch) {
                if (ch == own) continue;
                EXPECT_GT(r.mean[k][own], 2.5 * r.mean[k][ch]) << name << ", " << region[k] << " region, channel " << ch;
            }
        }
    }
}

// Changes of the marking along rows and along columns of the map: stripes
// cross many rows' texels at angle 0 (they run along the columns) and
// many columns' at 90, and a smaller scale means more, smaller markings.
struct Crossings {
    double alongRows = 0, alongColumns = 0;
};
Crossings crossingsOf(const FurLook& look) {
    Crossings c;
    auto marked = [&](int x, int y) {
        const Markings m = coatMarkings(look, x + 0.5, y + 0.5);
        return (m.marking > 0.5) + 2 * (m.second > 0.5);
    };
    for (int a = 0; a < kMapSize; a += 8) {
        for (int b = 1; b < kMapSize; ++b) {
            c.alongRows += marked(b, a) != marked(b - 1, a);
            c.alongColumns += marked(a, b) != marked(a, b - 1);
        }
    }
    return c;
}

TEST(FurColour, PatternScaleAndAngleShapeTheMarkings) {
    for (CoatPattern pattern : {CoatPattern::tabby, CoatPattern::tiger}) {
        FurLook across, along;
        across.pattern = along.pattern = pattern;
        along.patternAngle = 90.0;
        const Crossings a = crossingsOf(across), b = crossingsOf(along);
        EXPECT_GT(a.alongRows, 2.0 * a.alongColumns) << patternName(pattern) << " at 0 degrees";
        EXPECT_GT(b.alongColumns, 2.0 * b.alongRows) << patternName(pattern) << " at 90 degrees";
    }
    for (CoatPattern pattern : {CoatPattern::tabby, CoatPattern::tiger, CoatPattern::spots, CoatPattern::rosettes,
                                CoatPattern::patches}) {
        FurLook smaller, usual;
        smaller.pattern = usual.pattern = pattern;
        smaller.patternScale = 0.5;
        const Crossings a = crossingsOf(smaller), b = crossingsOf(usual);
        EXPECT_LT(b.alongRows + b.alongColumns, 0.7 * (a.alongRows + a.alongColumns)) << patternName(pattern);
    }
}

// A map is seamless when moving every strand by half a map gives the
// same map moved by half a map: the texels that met at the map's edges
// then meet in its middle, where nothing special happens. Texels may
// differ by one step where a coverage lands on a rounding boundary.
void expectSameRolledByHalf(const Map& moved, const Map& original, int channels, const std::string& what) {
    const int half = kMapSize / 2;
    int differing = 0;
    for (int row = 0; row < kMapSize; ++row)
        for (int col = 0; col < kMapSize; ++col)
            for (int ch = 0; ch < channels; ++ch) {
                const int from = ((row + half) % kMapSize * kMapSize + (col + half) % kMapSize) * channels + ch;
                differing += std::abs(moved[(row * kMapSize + col) * channels + ch] - original[from]) > 1;
            }
    EXPECT_LE(differing, 8) << what;
}

// Mean absolute difference between neighbouring texels across the wrap
// edge (last column to first, last row to first) against the same between
// columns and rows inside the map.
void expectNoSeam(const Map& m, int channels, const std::string& what) {
    auto at = [&](int row, int col, int ch) { return double(m[(size_t(row) * kMapSize + col) * channels + ch]); };
    double seamCols = 0, seamRows = 0, inner = 0;
    const int innerPairs[] = {64, 128, 192, 256, 320, 384, 448};
    for (int i = 0; i < kMapSize; ++i) {
        for (int ch = 0; ch < channels; ++ch) {
            seamCols += std::fabs(at(i, kMapSize - 1, ch) - at(i, 0, ch));
            seamRows += std::fabs(at(kMapSize - 1, i, ch) - at(0, i, ch));
            for (int k : innerPairs)
                inner += (std::fabs(at(i, k - 1, ch) - at(i, k, ch)) + std::fabs(at(k - 1, i, ch) - at(k, i, ch))) /
                         (2.0 * std::size(innerPairs));
        }
    }
    EXPECT_LT(seamCols, 1.5 * inner) << what << ": across the left and right edges";
    EXPECT_LT(seamRows, 1.5 * inner) << what << ": across the top and bottom edges";
}

class EveryPreset : public testing::TestWithParam<const char*> {};

TEST_P(EveryPreset, EveryMapTilesWithoutASeam) {
    const FurLook look = findFurPreset(GetParam())->make();
    const LookMaps maps = mapsOf(look, true);
    std::vector<Strand> moved = maps.strands;
    for (Strand& s : moved) {
        s.x = std::fmod(s.x + kMapSize / 2, kMapSize);
        s.y = std::fmod(s.y + kMapSize / 2, kMapSize);
    }
    int gains = 0;
    for (int k = 1; k < kLayerCount; ++k)
        for (int i = 0; i < kMapPixels; ++i) gains += maps.layers[k][i] > maps.layers[k - 1][i];
    EXPECT_EQ(gains, 0) << GetParam() << ": no texel gains alpha going outwards";
    for (int layer = 1; layer <= kLayerCount; ++layer)
        expectSameRolledByHalf(buildLayerAlpha(look, moved, layer), maps.layers[layer - 1], 1,
                               std::string(GetParam()) + " layer " + std::to_string(layer));
    // The colour map gives each strand the pattern's colour at its root, so
    // it is seamless when the pattern repeats every map width and the
    // colours across its edges differ no more than those inside it.
    for (double x = 3.7; x < kMapSize; x += 61.3) {
        for (double y = 1.1; y < kMapSize; y += 47.9) {
            const Markings m = coatMarkings(look, x, y), right = coatMarkings(look, x + kMapSize, y),
                           below = coatMarkings(look, x, y - kMapSize);
            EXPECT_NEAR(m.marking, right.marking, 1e-6) << GetParam() << " at " << x << ", " << y;
            EXPECT_NEAR(m.second, right.second, 1e-6) << GetParam() << " at " << x << ", " << y;
            EXPECT_NEAR(m.marking, below.marking, 1e-6) << GetParam() << " at " << x << ", " << y;
            EXPECT_NEAR(m.second, below.second, 1e-6) << GetParam() << " at " << x << ", " << y;
        }
    }
    expectNoSeam(maps.colour, 3, std::string(GetParam()) + " colour map");
}

std::vector<const char*> presetNames() {
    int count = 0;
    const FurPreset* presets = furPresets(&count);
    std::vector<const char*> names;
    for (int i = 0; i < count; ++i) names.push_back(presets[i].name);
    return names;
}
INSTANTIATE_TEST_SUITE_P(Presets, EveryPreset, testing::ValuesIn(presetNames()),
                         [](const testing::TestParamInfo<const char*>& info) {
                             std::string name = info.param;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

// The noise everything is built from repeats every map width.
TEST(FurNoise, RepeatsEveryMapWidth) {
    for (double x : {0.0, 17.3, 300.9}) {
        EXPECT_NEAR(tiledNoise(x, 41.7, 8, 5), tiledNoise(x + kMapSize, 41.7 - kMapSize, 8, 5), 1e-9) << x;
        EXPECT_NEAR(tiledFractal(x, 41.7, 3, 4, 5), tiledFractal(x - kMapSize, 41.7 + kMapSize, 3, 4, 5), 1e-9) << x;
    }
}

// The look options as a command line gives them.
FurLook parsedLook(std::vector<const char*> args) {
    CLI::App app;
    FurLook look;
    addFurLookOptions(app, look);
    args.insert(args.begin(), "fur");
    app.parse(static_cast<int>(args.size()), args.data());
    return look;
}

bool sameColour(Colour a, Colour b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

// Every value the maps are made from is the same.
bool sameLook(const FurLook& a, const FurLook& b) {
    return a.density == b.density && a.thickness == b.thickness && a.thicknessSpread == b.thicknessSpread &&
           a.lengthShare == b.lengthShare && a.taper == b.taper && a.undercoat == b.undercoat &&
           a.undercoatShade == b.undercoatShade && a.clumping == b.clumping && a.tuftSize == b.tuftSize &&
           sameColour(a.base, b.base) && sameColour(a.marking, b.marking) && sameColour(a.second, b.second) &&
           a.variation == b.variation && a.pattern == b.pattern && a.patternScale == b.patternScale &&
           a.patternAngle == b.patternAngle && a.seed == b.seed && a.comb.space == b.comb.space &&
           a.comb.x == b.comb.x && a.comb.y == b.comb.y && a.comb.z == b.comb.z && a.combAngle == b.combAngle;
}

TEST(FurOptions, PresetFirstThenEveryOtherOptionOnTop) {
    const FurLook tiger = findFurPreset("tiger")->make();
    FurLook look = parsedLook({});
    EXPECT_TRUE(sameLook(look, FurLook{})) << "no option: the sample coat";
    look = parsedLook({"--preset", "tiger", "--density", "1234"});
    EXPECT_EQ(look.density, 1234);
    EXPECT_TRUE(sameColour(look.base, tiger.base));
    EXPECT_EQ(look.pattern, CoatPattern::tiger);
    look = parsedLook({"--density", "1234", "--preset", "tiger"});
    EXPECT_EQ(look.density, 1234) << "an option before the preset still changes it";
    look = parsedLook({"--preset", "leopard", "--base-colour", "#102030", "--marking-color", "#FFfF00"});
    EXPECT_TRUE(sameColour(look.base, Colour{16 / 255.0, 32 / 255.0, 48 / 255.0}));
    EXPECT_TRUE(sameColour(look.marking, Colour{1.0, 1.0, 0.0}));
    look = parsedLook({"--length", "2", "--length-spread", "0"});
    EXPECT_EQ(look.lengthShare[1], 1.0) << "every strand reaches 2 layers";
    look = parsedLook({"--length", "2.25", "--length-spread", "0"});
    EXPECT_DOUBLE_EQ(look.lengthShare[1], 0.75);
    EXPECT_DOUBLE_EQ(look.lengthShare[2], 0.25);
    look = parsedLook({"--length-spread", "1", "--length", "3"});
    double sum = 0, mean = 0;
    for (int k = 0; k < kLayerCount; ++k) sum += look.lengthShare[k], mean += (k + 1) * look.lengthShare[k];
    EXPECT_NEAR(sum, 1.0, 1e-12);
    EXPECT_NEAR(mean, 3.0, 0.05);
    look = parsedLook({"--pattern", "rosettes", "--pattern-angle", "-45", "--seed", "9", "--density", "7"});
    EXPECT_EQ(look.pattern, CoatPattern::rosettes);
    EXPECT_EQ(look.patternAngle, -45.0);
    EXPECT_EQ(look.seed, 9u);
    EXPECT_EQ(look.density, 7);
    EXPECT_THROW(parsedLook({"--density", "5", "--density", "7"}), CLI::ArgumentMismatch) << "given twice: refused";
    // Numbers are plain decimal everywhere: leading zeros are not octal, and
    // hexadecimal, inf, nan and what overflows a double are not numbers.
    EXPECT_EQ(parsedLook({"--density", "010"}).density, 10);
    EXPECT_EQ(parsedLook({"--thickness", "+2.5e0"}).thickness, 2.5);
    for (const char* text : {"0x10", "1e3", "", "10 ", "1,5"})
        EXPECT_THROW(parsedLook({"--density", text}), CLI::ValidationError) << "'" << text << "'";
    for (const char* text : {"nan", "inf", "-inf", "0x1p1", "1e999", ".", "e5"})
        EXPECT_THROW(parsedLook({"--pattern-scale", text}), CLI::ValidationError) << "'" << text << "'";
    EXPECT_THROW(parsedLook({"--preset", "tiger", "--preset", "leopard"}), CLI::ArgumentMismatch);
}

// --show-preset's line, read back as options, gives the preset itself.
TEST(FurOptions, ShownPresetReadsBackAsThePreset) {
    int count = 0;
    const FurPreset* presets = furPresets(&count);
    for (int i = 0; i < count; ++i) {
        const std::string line = furPresetOptions(presets[i]);
        std::vector<std::string> words;
        std::istringstream in(line);
        for (std::string word; in >> word;)
            words.push_back(word.front() == '\'' ? word.substr(1, word.size() - 2) : word);
        std::vector<const char*> args;
        for (const std::string& word : words) args.push_back(word.c_str());
        EXPECT_TRUE(sameLook(parsedLook(args), presets[i].make())) << line;
        EXPECT_NE(line.find("--density"), std::string::npos) << line;
    }
    EXPECT_NE(furPresetOptions(*findFurPreset("tiger")).find("--base-colour '#d9741c'"), std::string::npos);
}

// Every option of the table is on the command line, and its value's exact
// text, given to it, sets the look the text was taken from.
TEST(FurOptions, EachTableOptionReadsItsOwnValueText) {
    int count = 0;
    const LookOption* options = lookOptions(&count);
    int presetCount = 0;
    const FurPreset* presets = furPresets(&presetCount);
    for (int p = 0; p < presetCount; ++p) {
        const FurLook look = presets[p].make();
        std::vector<std::string> words = {"--preset", "velvet"};
        for (int i = 0; i < count; ++i) {
            words.push_back(std::string("--") + options[i].name);
            words.push_back(lookValueText(look, options[i], true));
        }
        std::vector<const char*> args;
        for (const std::string& word : words) args.push_back(word.c_str());
        FurLook read = parsedLook(args);
        // The share table follows from the mean and spread given, and a
        // colour's text is its nearest whole step.
        read.lengthShare = look.lengthShare;
        for (Colour FurLook::*colour : {&FurLook::base, &FurLook::marking, &FurLook::second}) {
            EXPECT_EQ(colourText(read.*colour), colourText(look.*colour)) << presets[p].name;
            read.*colour = look.*colour;
        }
        EXPECT_TRUE(sameLook(read, look)) << presets[p].name;
    }
}

TEST(FurOptions, EveryPresetIsListedAndParses) {
    int count = 0;
    const FurPreset* presets = furPresets(&count);
    EXPECT_GE(count, 6);
    const std::string list = furPresetList();
    EXPECT_EQ(std::count(list.begin(), list.end(), '\n'), count);
    for (const char* name : {"ginger-tabby", "tiger", "leopard", "black-cat", "calico", "arctic-fox"})
        EXPECT_NE(findFurPreset(name), nullptr) << name;
    for (int i = 0; i < count; ++i) {
        EXPECT_NE(list.find(std::string(presets[i].name) + " "), std::string::npos) << presets[i].name;
        EXPECT_TRUE(sameLook(parsedLook({"--preset", presets[i].name}), presets[i].make())) << presets[i].name;
    }
}

}  // namespace
