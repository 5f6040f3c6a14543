// The snapshot command's GL-free parts: its option parsers, the views it
// makes through the viewer's drag arithmetic, the palette quantiser, and
// its PNG and GIF files read back by libpng and giflib.
#include "image_files.h"
#include "quantise.h"
#include "snapshot.h"

#include <gif_lib.h>
#include <gtest/gtest.h>
#include <png.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

namespace {

// Checks the snapshot helpers through tables of inputs with expected results and through small
// pictures that makePicture builds in memory. The quantiser is judged by mapping its indices back
// through its palette, which paletteError does. Encoded files never touch the disk: their bytes go
// straight to libpng or giflib, so an independent reader judges the encoders. The tests share no
// state. A GIF must be built in the order beginGif, addGifFrame for each frame, finishGif, and
// only then read.
struct ParseCase {
    const char* text;
    bool ok;
    int first, second;
};

TEST(SnapshotOptions, SizeIsWidthByHeightFromOneTo4096) {
    const ParseCase cases[] = {
        {"512x512", true, 512, 512}, {"1x1", true, 1, 1},          {"4096X4096", true, 4096, 4096},
        {"640x360", true, 640, 360}, {"4097x10", false, 0, 0},     {"10x0", false, 0, 0},
        {"-5x10", false, 0, 0},      {"10x-5", false, 0, 0},       {"512", false, 0, 0},
        {"512x", false, 0, 0},       {"x512", false, 0, 0},        {" 512x512", false, 0, 0},
        {"512x512 ", false, 0, 0},   {"+512x512", false, 0, 0},    {"512x512x1", false, 0, 0},
        {"99999999999999999999x1", false, 0, 0}, {"", false, 0, 0}, {"1.5x2", false, 0, 0},
    };
    for (const ParseCase& c : cases) {
        // No accepted row expects -1, so a parser that returns true without storing both numbers
        // fails. After a refusal the outputs are not compared, and the zeros in those rows are
        // mere filler.
        int w = -1, h = -1;
        EXPECT_EQ(parseSize(c.text, &w, &h), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(std::make_pair(w, h), std::make_pair(c.first, c.second)) << c.text;
        }
    }
}

TEST(SnapshotOptions, TurnIsTwoSignedPixelCounts) {
    // The limit of one million is inclusive in both directions, and zero and negative counts are
    // valid here, unlike in a size.
    const ParseCase cases[] = {
        {"0,0", true, 0, 0},       {"180,0", true, 180, 0},     {"-30,725", true, -30, 725},
        {"1000000,-1000000", true, 1000000, -1000000},           {"1000001,0", false, 0, 0},
        {"5", false, 0, 0},        {"5,", false, 0, 0},         {",5", false, 0, 0},
        {"a,b", false, 0, 0},      {"1,2,3", false, 0, 0},      {"1;2", false, 0, 0},
    };
    for (const ParseCase& c : cases) {
        int dx = -1, dy = -1;
        EXPECT_EQ(parseTurn(c.text, &dx, &dy), c.ok) << "'" << c.text << "'";
        if (c.ok) {
            EXPECT_EQ(std::make_pair(dx, dy), std::make_pair(c.first, c.second)) << c.text;
        }
    }
}

struct ViewCase {
    const char* what;
    // The axes cross: pixels to the right (turnX) change angleY, and pixels down (turnY) change
    // angleX.
    int turnX, turnY, zoom;
    double angleX, angleY, zoomValue;
};

TEST(SnapshotViews, TurnAndZoomAreTheViewersDrags) {
    const ViewCase cases[] = {
        {"no drag: the start view", 0, 0, 0, 0, 0, 60},
        {"right 180: half a turn about the vertical axis", 180, 0, 0, 0, -180, 60},
        {"down 30, right 10", 10, 30, 0, -30, -10, 60},
        {"down 725 wraps once", 0, 725, 0, -5, 0, 60},
        {"up 370 wraps to +10", 0, -370, 0, 10, 0, 60},
        {"zoom down 10: nearer by 20", 0, 0, 10, 0, 0, 80},
        {"zoom up 120: 240 farther", 0, 0, -120, 0, 0, -180},
    };
    // Angles are the negated drag with whole turns removed and the sign kept: 725 down gives -725,
    // then -5. Each zoom pixel adds 2 to the starting 60, so 10 gives 80 and -120 gives -180.
    for (const ViewCase& c : cases) {
        const ViewState v = snapshotView(c.turnX, c.turnY, c.zoom);
        EXPECT_EQ(v.angleX, c.angleX) << c.what;
        EXPECT_EQ(v.angleY, c.angleY) << c.what;
        EXPECT_EQ(v.zoom, c.zoomValue) << c.what;
    }
}

TEST(SnapshotViews, TurntableFramesTurnOnceInWholeDegrees) {
    // A start away from zero (angleX 30, angleY -20, zoom 90) shows that the turntable keeps the
    // chosen view and turns on from it.
    const ViewState start = snapshotView(20, -30, 15);
    // 7 does not divide 360, so its steps of 51.43 degrees need rounding; the other counts give
    // whole steps.
    for (int frames : {2, 7, 36, 360}) {
        SCOPED_TRACE(frames);
        double previous = start.angleY;
        for (int f = 0; f < frames; ++f) {
            const ViewState v = turntableView(start, f, frames);
            EXPECT_EQ(v.angleX, start.angleX);
            EXPECT_EQ(v.zoom, start.zoom);
            EXPECT_EQ(v.angleY, std::floor(v.angleY)) << "frame " << f;
            // A step of 360 / frames degrees to the right (angleY falls), rounded
            // to whole degrees.
            const double step = previous - v.angleY + (previous - v.angleY < -180 ? 360 : 0);
            // Frame 0 has no predecessor. When angleY wraps, the raw difference is far below -180
            // and 360 is added: from -350 to 0 gives -350, corrected to 10. A half turn for two
            // frames stays at 180.
            if (f > 0) {
                EXPECT_NEAR(step, 360.0 / frames, 1.0) << "frame " << f;
            }
            previous = v.angleY;
        }
    }
    // Frame 9 of 36 is a quarter turn: -20 - 90 = -110. fmod keeps the sign of its first argument,
    // as the view angles do.
    EXPECT_EQ(turntableView(start, 9, 36).angleY, std::fmod(start.angleY - 90, 360.0));
}

TEST(SnapshotViews, GifDelayDefaultsToADegreePerHundredth) {
    // -1 selects the default, 360 / frames: 10 for 36 frames. For 360 frames that would be 1,
    // which is raised to the minimum of 2.
    EXPECT_EQ(turntableDelayCentiseconds(-1, 36), 10);
    EXPECT_EQ(turntableDelayCentiseconds(-1, 4), 90);
    EXPECT_EQ(turntableDelayCentiseconds(-1, 360), 2) << "browsers slow down shorter delays";
    EXPECT_EQ(turntableDelayCentiseconds(1000, 36), 100);
    // A given delay is in milliseconds: 45 is 4.5 hundredths and rounds up to 5. Zero counts as
    // given, so it yields the minimum and not the default.
    EXPECT_EQ(turntableDelayCentiseconds(45, 36), 5);
    EXPECT_EQ(turntableDelayCentiseconds(0, 36), 2);
    EXPECT_EQ(frameFileName(7), "frame-007.png");
}

// A picture whose pixel i has the colour colourAt(i).
template <typename F>
Picture makePicture(int width, int height, F colourAt) {
    Picture p;
    p.width = width;
    p.height = height;
    // Pixels are stored row by row, three bytes each, so colourAt's index is y * width + x.
    for (int i = 0; i < width * height; ++i) {
        const std::array<int, 3> c = colourAt(i);
        for (int k = 0; k < 3; ++k) p.rgb.push_back(static_cast<unsigned char>(c[k]));
    }
    return p;
}

// The palette colour each pixel maps to, against the pixel: largest and
// mean difference per channel.
void paletteError(const Picture& p, const Palette& palette, const std::vector<unsigned char>& indices, int* worst,
                  double* mean) {
    *worst = 0;
    double sum = 0;
    for (std::size_t i = 0; i < indices.size(); ++i) {
        // Stops before an index beyond the used palette entries is looked up. ASSERT macros need a
        // function returning void, hence the results through pointers.
        ASSERT_LT(indices[i], palette.count);
        for (int c = 0; c < 3; ++c) {
            const int d = std::abs(palette.rgb[indices[i]][c] - p.rgb[3 * i + c]);
            *worst = std::max(*worst, d);
            sum += d;
        }
    }
    *mean = sum / (3.0 * indices.size());
}

TEST(SnapshotQuantiser, FewColoursStayExactAndManyAreCutTo256) {
    // The lit square's colours, including two that share a 5-bit cell only
    // in blue (51,128,255) and (51,128,250): kept apart when there are few.
    const Picture few = makePicture(64, 5, [](int i) {
        // Both 255 and 250 give 31 when cut to five bits, so merging by cell would show as a
        // palette of four.
        const std::array<int, 3> colours[] = {{51, 128, 255}, {214, 214, 214}, {10, 10, 10}, {168, 84, 42},
                                              {51, 128, 250}};
        return colours[i % 5];
    });
    Palette palette;
    std::vector<unsigned char> indices;
    int worst = 0;
    double mean = 0;
    quantisePicture(few, &palette, &indices);
    EXPECT_EQ(palette.count, 5);
    paletteError(few, palette, indices, &worst, &mean);
    EXPECT_EQ(worst, 0) << "a picture of five colours keeps them exactly";

    // Every 15-bit colour once (a cube of 32 levels per channel).
    const Picture rich = makePicture(256, 128, [](int i) {
        // The 32768 pixel indices are split into three 5-bit fields, red highest. Times 8 plus 4
        // puts each level mid-cell, from 4 to 252.
        return std::array<int, 3>{(i >> 10) * 8 + 4, ((i >> 5) & 31) * 8 + 4, (i & 31) * 8 + 4};
    });
    // palette and indices still hold the first picture's result. They must be replaced, not
    // appended to, since paletteError walks every index against rich's pixels.
    quantisePicture(rich, &palette, &indices);
    EXPECT_EQ(palette.count, kPaletteSize);
    paletteError(rich, palette, indices, &worst, &mean);
    // 256 boxes over a 256^3 cube: about 40 levels a side, so a pixel lies
    // within about 20 of its box's mean.
    EXPECT_LE(worst, 32);
    // Offsets spread evenly up to 20 average about 10, so 12 leaves little slack.
    EXPECT_LE(mean, 12.0);
}

TEST(SnapshotFiles, PngReadsBackAsWritten) {
    // Seven pixels make rows of 21 bytes, so any padding of rows to four bytes would show.
    const Picture p = makePicture(7, 3, [](int i) { return std::array<int, 3>{i * 12, 255 - i, (i * 37) % 256}; });
    std::vector<unsigned char> bytes;
    std::string error;
    ASSERT_TRUE(encodePng(p, &bytes, &error)) << error;
    png_image image;
    // libpng's simplified API requires a zeroed structure with its version set before reading
    // begins.
    std::memset(&image, 0, sizeof image);
    image.version = PNG_IMAGE_VERSION;
    ASSERT_TRUE(png_image_begin_read_from_memory(&image, bytes.data(), bytes.size()));
    EXPECT_EQ(image.width, 7u);
    EXPECT_EQ(image.height, 3u);
    // Set after begin_read, which fills in the file's own format, and before PNG_IMAGE_SIZE, which
    // depends on it: 7 x 3 x 3 = 63 bytes.
    image.format = PNG_FORMAT_RGB;
    std::vector<unsigned char> back(PNG_IMAGE_SIZE(image));
    ASSERT_TRUE(png_image_finish_read(&image, nullptr, back.data(), 0, nullptr));
    EXPECT_EQ(back, p.rgb) << "rows top first, as the picture holds them";
}

// giflib's input callback over a byte buffer.
struct GifInput {
    const std::vector<unsigned char>* bytes;
    std::size_t at = 0;
};
int readGifBytes(GifFileType* gif, GifByteType* out, int length) {
    auto* in = static_cast<GifInput*>(gif->UserData);
    // at never passes the buffer's size, so the subtraction cannot wrap. At the end the count
    // falls short of length, which tells giflib that the data has run out.
    const std::size_t n = std::min<std::size_t>(static_cast<std::size_t>(length), in->bytes->size() - in->at);
    std::memcpy(out, in->bytes->data() + in->at, n);
    in->at += n;
    return static_cast<int>(n);
}

TEST(SnapshotFiles, GifHoldsEveryFrameWithItsDelayAndLoopsForever) {
    std::vector<Picture> frames;
    for (int f = 0; f < 3; ++f) {
        // Frame f has its single red pixel at index f, so swapped or repeated frames are noticed.
        frames.push_back(makePicture(5, 4, [f](int i) {
            return i == f ? std::array<int, 3>{255, 0, 0} : std::array<int, 3>{51, 128, 255};
        }));
    }
    GifStream stream;
    std::string error;
    ASSERT_TRUE(beginGif(&stream, 5, 4, &error)) << error;
    for (const Picture& f : frames) ASSERT_TRUE(addGifFrame(&stream, f, 7, &error)) << error;
    ASSERT_TRUE(finishGif(&stream, &error)) << error;
    ASSERT_EQ(std::string(stream.bytes.begin(), stream.bytes.begin() + 6), "GIF89a");

    // giflib keeps this address in UserData, so input and the stream's bytes must outlive gif.
    GifInput input{&stream.bytes};
    int code = 0;
    GifFileType* gif = DGifOpen(&input, readGifBytes, &code);
    ASSERT_NE(gif, nullptr);
    // Decodes the whole file into SavedImages, on which all the checks below rely.
    ASSERT_EQ(DGifSlurp(gif), GIF_OK);
    EXPECT_EQ(gif->SWidth, 5);
    EXPECT_EQ(gif->SHeight, 4);
    ASSERT_EQ(gif->ImageCount, 3);
    for (int f = 0; f < 3; ++f) {
        const SavedImage& image = gif->SavedImages[f];
        GraphicsControlBlock control;
        ASSERT_EQ(DGifSavedExtensionToGCB(gif, f, &control), GIF_OK);
        EXPECT_EQ(control.DelayTime, 7);
        const ColorMapObject* map = image.ImageDesc.ColorMap;
        ASSERT_NE(map, nullptr) << "each frame has its own palette";
        for (int i = 0; i < 20; ++i) {
            const GifColorType c = map->Colors[image.RasterBits[i]];
            const std::array<int, 3> seen = {c.Red, c.Green, c.Blue};
            EXPECT_EQ(seen, (std::array<int, 3>{frames[f].rgb[3 * i], frames[f].rgb[3 * i + 1], frames[f].rgb[3 * i + 2]}))
                << "frame " << f << " pixel " << i;
        }
    }
    // The first frame carries the NETSCAPE2.0 block: repeat count 0, for ever.
    bool loops = false;
    const SavedImage& first = gif->SavedImages[0];
    // giflib stores an application block's data as the next entry, so the loop stops one short to
    // keep e + 1 in range.
    for (int e = 0; e + 1 < first.ExtensionBlockCount; ++e) {
        const ExtensionBlock& b = first.ExtensionBlocks[e];
        // The length is tested first, so memcmp never reads beyond a shorter block.
        if (b.Function == APPLICATION_EXT_FUNC_CODE && b.ByteCount == 11 && std::memcmp(b.Bytes, "NETSCAPE2.0", 11) == 0) {
            const ExtensionBlock& sub = first.ExtensionBlocks[e + 1];
            loops = sub.ByteCount == 3 && sub.Bytes[0] == 1 && sub.Bytes[1] == 0 && sub.Bytes[2] == 0;
        }
    }
    EXPECT_TRUE(loops);
    // Frees the saved images too, so image data and extension blocks must not be used after this.
    DGifCloseFile(gif, &code);
}

}  // namespace
