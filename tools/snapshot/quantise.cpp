// Median cut over a 15-bit colour histogram.
#include "quantise.h"

#include <algorithm>
#include <cstdint>
#include <cstring>

namespace {

constexpr int kBinBits = 5;
constexpr int kBinCount = 1 << (3 * kBinBits);

// The pixels of one histogram cell: how many, and their summed channels.
struct Bin {
    std::uint64_t count = 0;
    std::uint64_t sum[3] = {};
};

// A run of the occupied cells (in the work order) that one palette colour
// will stand for, with its pixel count and the channel it spreads most in.
struct Box {
    int begin, end;
    std::uint64_t count;
    int channel;
    int extent;
};

int binOf(const unsigned char* p) {
    const int shift = 8 - kBinBits;
    return ((p[0] >> shift) << (2 * kBinBits)) | ((p[1] >> shift) << kBinBits) | (p[2] >> shift);
}

// A cell's mean in one channel, 0..255.
int meanOf(const Bin& bin, int channel) {
    return static_cast<int>((bin.sum[channel] + bin.count / 2) / bin.count);
}

Box makeBox(const std::vector<Bin>& bins, const std::vector<int>& cells, int begin, int end) {
    Box box{begin, end, 0, 0, -1};
    int low[3] = {255, 255, 255}, high[3] = {0, 0, 0};
    for (int i = begin; i < end; ++i) {
        const Bin& bin = bins[cells[i]];
        box.count += bin.count;
        for (int c = 0; c < 3; ++c) {
            low[c] = std::min(low[c], meanOf(bin, c));
            high[c] = std::max(high[c], meanOf(bin, c));
        }
    }
    for (int c = 0; c < 3; ++c) {
        if (high[c] - low[c] > box.extent) {
            box.extent = high[c] - low[c];
            box.channel = c;
        }
    }
    return box;
}

// The box most worth splitting (many pixels over a wide range), or -1.
int boxToSplit(const std::vector<Box>& boxes) {
    int best = -1;
    std::uint64_t bestScore = 0;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const Box& b = boxes[i];
        const std::uint64_t score = b.count * static_cast<std::uint64_t>(b.extent);
        if (b.end - b.begin >= 2 && score > bestScore) {
            best = static_cast<int>(i);
            bestScore = score;
        }
    }
    return best;
}

// Sorts the box's cells along its widest channel and splits it where half
// its pixels lie on either side.
void splitBox(const std::vector<Bin>& bins, std::vector<int>& cells, std::vector<Box>& boxes, int which) {
    const Box box = boxes[which];
    std::sort(cells.begin() + box.begin, cells.begin() + box.end, [&](int a, int b) {
        return meanOf(bins[a], box.channel) < meanOf(bins[b], box.channel);
    });
    std::uint64_t below = 0;
    int middle = box.begin + 1;
    for (int i = box.begin; i < box.end - 1; ++i) {
        below += bins[cells[i]].count;
        middle = i + 1;
        if (2 * below >= box.count) break;
    }
    boxes[which] = makeBox(bins, cells, box.begin, middle);
    boxes.push_back(makeBox(bins, cells, middle, box.end));
}

// The picture's own colours when it has no more than 256: fills the palette
// and the indices and returns true; false, early, at the 257th colour.
bool useExactColours(const Picture& picture, std::size_t pixels, Palette* palette,
                     std::vector<unsigned char>* indices) {
    // Open addressing over 24-bit colours; 0 marks a free slot, so each
    // slot holds colour + 1 and beside it its palette entry.
    constexpr std::size_t kSlots = 1024;
    std::uint32_t colourInSlot[kSlots] = {};
    unsigned char entryInSlot[kSlots] = {};
    int count = 0;
    indices->resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned char* p = &picture.rgb[3 * i];
        const std::uint32_t key = ((std::uint32_t{p[0]} << 16) | (std::uint32_t{p[1]} << 8) | p[2]) + 1;
        std::size_t slot = (key * 2654435761u) % kSlots;
        while (colourInSlot[slot] != 0 && colourInSlot[slot] != key) slot = (slot + 1) % kSlots;
        if (colourInSlot[slot] == 0) {
            if (count == kPaletteSize) return false;
            colourInSlot[slot] = key;
            entryInSlot[slot] = static_cast<unsigned char>(count);
            std::memcpy(palette->rgb[count], p, 3);
            ++count;
        }
        (*indices)[i] = entryInSlot[slot];
    }
    palette->count = count;
    return true;
}

}  // namespace

void quantisePicture(const Picture& picture, Palette* palette, std::vector<unsigned char>* indices) {
    const std::size_t pixels = static_cast<std::size_t>(picture.width) * static_cast<std::size_t>(picture.height);
    if (useExactColours(picture, pixels, palette, indices)) return;
    std::vector<Bin> bins(kBinCount);
    for (std::size_t i = 0; i < pixels; ++i) {
        const unsigned char* p = &picture.rgb[3 * i];
        Bin& bin = bins[binOf(p)];
        ++bin.count;
        for (int c = 0; c < 3; ++c) bin.sum[c] += p[c];
    }
    std::vector<int> cells;
    for (int b = 0; b < kBinCount; ++b) {
        if (bins[b].count > 0) cells.push_back(b);
    }

    // Every occupied cell its own colour when they fit, else median cut.
    std::vector<Box> boxes;
    if (cells.size() <= kPaletteSize) {
        for (int i = 0; i < static_cast<int>(cells.size()); ++i) boxes.push_back(makeBox(bins, cells, i, i + 1));
    } else {
        boxes.push_back(makeBox(bins, cells, 0, static_cast<int>(cells.size())));
        while (boxes.size() < kPaletteSize) {
            const int which = boxToSplit(boxes);
            if (which < 0) break;
            splitBox(bins, cells, boxes, which);
        }
    }

    std::vector<unsigned char> entryOfBin(kBinCount, 0);
    palette->count = static_cast<int>(boxes.size());
    for (std::size_t e = 0; e < boxes.size(); ++e) {
        Bin total;
        for (int i = boxes[e].begin; i < boxes[e].end; ++i) {
            const Bin& bin = bins[cells[i]];
            total.count += bin.count;
            for (int c = 0; c < 3; ++c) total.sum[c] += bin.sum[c];
            entryOfBin[cells[i]] = static_cast<unsigned char>(e);
        }
        for (int c = 0; c < 3; ++c) palette->rgb[e][c] = static_cast<unsigned char>(meanOf(total, c));
    }
    indices->resize(pixels);
    for (std::size_t i = 0; i < pixels; ++i) (*indices)[i] = entryOfBin[binOf(&picture.rgb[3 * i])];
}
