#include "tfx/colour_pairs.h"

#include "tfx/palette.h"
#include "tfx/palette_search.h"

namespace tfx_detail {
namespace {

constexpr InkLevels makeInkLevels() {
    InkLevels levels{};
    for (int bg = 0; bg < 16; ++bg) {
        const PaletteEntry& p = TFX_Palette[static_cast<std::size_t>(bg)];
        const int channel[3] = {p.red, p.green, p.blue};
        for (int c = 0; c < 3; ++c) {
            for (int v = 0; v < 256; ++v) {
                const int difference = v > channel[c] ? v - channel[c] : channel[c] - v;
                const int intensity = 2 * difference < 255 ? 2 * difference : 255;
                levels.level[bg][c][v] = static_cast<std::uint8_t>(intensity / 16);
            }
        }
    }
    return levels;
}

// Pairs at the lattice points M = 4 (a, b, c), a, b, c = 0..63, row by row.
// bg comes from the palette shortcut. For fg, with the target t = 2 (M - P_bg),
// each entry's distance minus t_blue^2 is linear in the row's blue 4x; keys
// (distance - t_blue^2 + offset) x 16 + index make the search (lowest index
// among equals) an element-wise minimum, and entries with the same blue keep
// only their least intercept.
void pairsAtLattice(std::uint8_t* lattice) {
    constexpr int kOffset = 1 << 19;
    for (int a = 0; a < 64; ++a) {
        for (int b = 0; b < 64; ++b) {
            const int red = 4 * a;
            const int green = 4 * b;
            const std::uint64_t rowKeys = kChannelKeys.red[static_cast<std::size_t>(red)] +
                                          kChannelKeys.green[static_cast<std::size_t>(green)];
            int bg[64];
            for (int x = 0; x < 64; ++x) bg[x] = nearestFromKeys(rowKeys + kChannelKeys.blue[static_cast<std::size_t>(4 * x)]);
            std::uint8_t* out = lattice + (a * 64 + b) * 64;
            for (int x0 = 0; x0 < 64;) {
                const int back = bg[x0];
                int x1 = x0 + 1;
                while (x1 < 64 && bg[x1] == back) ++x1;
                const PaletteEntry& P = TFX_Palette[static_cast<std::size_t>(back)];
                const int tr = 2 * (red - P.red);
                const int tg = 2 * (green - P.green);
                std::int32_t start[4];
                std::int32_t step[4];
                int lines = 0;
                for (int blue : {0, 128, 192, 255}) {  // lines grouped by blue value
                    std::int32_t least = 0x7FFFFFFF;
                    for (int j = 0; j < 16; ++j) {
                        const PaletteEntry& J = TFX_Palette[static_cast<std::size_t>(j)];
                        if (j == back || J.blue != blue) continue;
                        const int key = ((J.red - tr) * (J.red - tr) + (J.green - tg) * (J.green - tg)) * 16 + j;
                        least = key < least ? key : least;
                    }
                    if (least == 0x7FFFFFFF) continue;
                    // (blue - t_blue)^2 - t_blue^2 with t_blue = 8x - 2 P_blue.
                    step[lines] = -16 * blue * 16;
                    start[lines] = least + (blue * blue + 4 * blue * P.blue + kOffset) * 16 + step[lines] * x0;
                    ++lines;
                }
                std::int32_t keys[64];
                lowestKeys(start, step, lines, x1 - x0, keys);
                for (int x = x0; x < x1; ++x) out[x] = static_cast<std::uint8_t>((keys[x - x0] & 15) | back << 4);
                x0 = x1;
            }
        }
    }
}

}  // namespace

std::unique_ptr<std::uint8_t[]> buildColourPairTable() {
    auto lattice = std::make_unique_for_overwrite<std::uint8_t[]>(64 * 64 * 64);
    pairsAtLattice(lattice.get());
    // Bucket (a, b, c) holds the colours 4a..4a + 3 per channel, inside the box
    // with the lattice corners a, a + 1 (the last bucket holds 252 only). The
    // pairs' regions are convex (intersections of half-spaces), so where the
    // eight corners agree every colour of the box has that pair. Keep a value
    // only where it equals its neighbour along blue, then green, then red.
    auto table = std::make_unique_for_overwrite<std::uint8_t[]>(64 * 64 * 64);
    std::uint8_t* v = lattice.get();
    std::uint8_t* t = table.get();
    const auto next = [](int i, int shift) { return ((i >> shift) & 63) == 63 ? i : i + (1 << shift); };
    for (int shift : {0, 6, 12}) {
        const std::uint8_t* from = shift == 0 ? v : t;
        for (int i = 0; i < 64 * 64 * 64; ++i) {
            const int j = next(i, shift);
            t[i] = from[i] == from[j] ? from[i] : 0;
        }
    }
    return table;
}

constinit const InkLevels kInkLevels = makeInkLevels();

int colourPair(int red, int green, int blue) {
    const int bg = nearestEntry(red, green, blue);
    const PaletteEntry& P = TFX_Palette[static_cast<std::size_t>(bg)];
    const int fg = nearestColourExcept(2 * (blue - P.blue), 2 * (green - P.green), 2 * (red - P.red), bg);
    return fg | bg << 4;
}

const std::uint8_t* colourPairTable() {
    static const std::unique_ptr<std::uint8_t[]> table = buildColourPairTable();
    return table.get();
}

}  // namespace tfx_detail
