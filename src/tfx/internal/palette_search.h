#pragma once
// Exact shortcuts for the palette searches (internal to the converters).
//
// The palette splits into three groups: the cube {0, 128}^3 (entries 0-6 and 8),
// the cube {0, 255}^3 (entries 0 and 9-15) and light grey (7). Within a cube the
// squared distance is a sum of one term per channel, each chosen between two
// values, so the nearest entry of the cube takes each channel on its own: 128
// above 64 (ties at 64 keep 0, the lower index), 255 above 127. Index order
// follows the channel choices (blue 1, green 2, red 4; the all-128 corner is 8,
// after all the others; the all-0 corner of the 255-cube is 0, before them), so
// this gives the lowest index among the cube's nearest entries. The nearest
// entry of the palette, lowest index among equals, is then the least of three
// composite keys distance x 16 + index.
//
// Each channel's share of the three keys is read from a table, packed into one
// 64-bit word: bits 0-19 the {0,128} cube, 20-39 the {0,255} cube, 40-60 light
// grey. The three channels' words add up without carries between the fields.

#include <array>
#include <cstdint>

#include "tfx/types.h"
#include "tfx/palette.h"

namespace tfx_detail {

struct ChannelKeys {
    // Indexed by channel value 0..255, and 256 for the corners of the table
    // builders' boxes (the fields still hold the sums there).
    std::array<std::uint64_t, 257> red;
    std::array<std::uint64_t, 257> green;
    std::array<std::uint64_t, 257> blue;
};

constexpr ChannelKeys makeChannelKeys() {
    ChannelKeys keys{};
    std::array<std::uint64_t, 257>* tables[3] = {&keys.red, &keys.green, &keys.blue};
    const std::uint64_t weight[3] = {4, 2, 1};
    for (int c = 0; c < 3; ++c) {
        for (std::uint64_t v = 0; v < 257; ++v) {
            const std::uint64_t low = v * v;
            const std::uint64_t to128 = v > 128 ? (v - 128) * (v - 128) : (128 - v) * (128 - v);
            const std::uint64_t to255 = v > 255 ? (v - 255) * (v - 255) : (255 - v) * (255 - v);
            const std::uint64_t to192 = v > 192 ? (v - 192) * (v - 192) : (192 - v) * (192 - v);
            const std::uint64_t cube128 = (v > 64 ? to128 : low) * 16 + (v > 64 ? weight[c] : 0);
            const std::uint64_t cube255 = (v > 127 ? to255 : low) * 16 + (v > 127 ? weight[c] : 0) + (c == 0 ? 8 : 0);
            const std::uint64_t grey = to192 * 16 + (c == 0 ? 7 : 0);
            (*tables[c])[v] = cube128 | cube255 << 20 | grey << 40;
        }
    }
    return keys;
}

inline constexpr ChannelKeys kChannelKeys = makeChannelKeys();

// The palette index from the sum of the three channels' words.
constexpr int nearestFromKeys(std::uint64_t sum) {
    std::uint32_t cube128 = static_cast<std::uint32_t>(sum & 0xFFFFF);
    std::uint32_t cube255 = static_cast<std::uint32_t>((sum >> 20) & 0xFFFFF);
    const std::uint32_t grey = static_cast<std::uint32_t>(sum >> 40);
    cube128 += (cube128 & 15) == 7;                 // the all-128 corner is entry 8
    cube255 -= (cube255 & 15) == 8 ? 8 : 0;         // the all-0 corner is entry 0
    std::uint32_t best = cube128 < cube255 ? cube128 : cube255;
    best = grey < best ? grey : best;
    return static_cast<int>(best & 15);
}

// nearestColour for channel values 0..255 (and 256).
constexpr int nearestEntry(int red, int green, int blue) {
    return nearestFromKeys(kChannelKeys.red[static_cast<std::size_t>(red)] +
                           kChannelKeys.green[static_cast<std::size_t>(green)] +
                           kChannelKeys.blue[static_cast<std::size_t>(blue)]);
}

// The shortcut relies on the palette's layout; a different table needs a different search.
constexpr bool paletteHasCubeLayout() {
    for (int i = 0; i < 16; ++i) {
        const PaletteEntry& p = TFX_Palette[static_cast<std::size_t>(i)];
        const int channel[3] = {p.red, p.green, p.blue};
        for (int c = 0; c < 3; ++c) {
            int expected = 192;  // entry 7
            if (i != 7) {
                const int bits = i == 8 ? 7 : (i < 8 ? i : i - 8);
                expected = (bits >> (2 - c)) & 1 ? (i <= 8 ? 128 : 255) : 0;
            }
            if (channel[c] != expected) return false;
        }
    }
    return true;
}
static_assert(paletteHasCubeLayout(), "nearestEntry assumes the cube layout of TFX_Palette");
static_assert(nearestEntry(64, 64, 64) == 0 && nearestEntry(160, 160, 160) == 7 && nearestEntry(160, 32, 240) == 13);

// Lowest key of a set of lines key(x) = start + step * x at x = 0 .. count - 1:
// out[x] = min over the lines. Used with composite keys (value x 2^n + candidate
// index), whose least element is the first candidate among the nearest.
inline void lowestKeys(const std::int32_t* start, const std::int32_t* step, int lines, int count,
                       std::int32_t* out) {
    for (int x = 0; x < count; ++x) out[x] = 0x7FFFFFFF;
    for (int l = 0; l < lines; ++l) {
        std::int32_t key = start[l];
        const std::int32_t delta = step[l];
        for (int x = 0; x < count; ++x) {
            out[x] = key < out[x] ? key : out[x];
            key += delta;
        }
    }
}

// nearestColour along a row: out[x] for the colours (red, green, start + step x),
// x = 0 .. count - 1. Each entry's distance minus blue^2 is linear in x, and the
// entries sharing a blue value keep only their least (distance x 16 + index),
// so the search is the element-wise minimum of four lines.
inline void nearestAlongRow(int red, int green, int start, int step, int count, std::int32_t* out) {
    constexpr int kOffset = 1 << 18;  // above 2 x 64 x 255 x 8, keeps keys positive
    std::int32_t first[4];
    std::int32_t delta[4];
    int lines = 0;
    for (int blue : {0, 128, 192, 255}) {
        std::int32_t least = 0x7FFFFFFF;
        for (int i = 0; i < 16; ++i) {
            const PaletteEntry& p = TFX_Palette[static_cast<std::size_t>(i)];
            if (p.blue != blue) continue;
            const std::int32_t key = ((p.red - red) * (p.red - red) + (p.green - green) * (p.green - green)) * 16 + i;
            least = key < least ? key : least;
        }
        // (blue - b)^2 - b^2 = blue^2 - 2 blue b, with b = start + step x.
        first[lines] = least + (blue * blue - 2 * blue * start + kOffset) * 16;
        delta[lines] = -2 * blue * step * 16;
        ++lines;
    }
    lowestKeys(first, delta, lines, count, out);
    for (int x = 0; x < count; ++x) out[x] &= 15;
}

}  // namespace tfx_detail
