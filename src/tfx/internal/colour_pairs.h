#pragma once
// Background and foreground colours of TFX_ColAsciiArt as a function of the
// block's average colour (internal to the converters).

#include <array>
#include <cstdint>
#include <memory>

#include "tfx/types.h"
#include "tfx/palette.h"

namespace tfx_detail {

// Index of an average colour's bucket: 6 bits per channel, red highest.
constexpr int pairBucket(Pixel average) {
    return static_cast<int>(((average & 0xFC) << 10) | ((average >> 4) & 0xFC0) | ((average >> 18) & 0x3F));
}

// fg | bg << 4 for the average colour (red, green, blue), each 0..255, by the
// searches of the coloured glyph converter: bg the palette entry nearest to
// the colour, fg the entry other than bg nearest to twice the difference from
// bg.
int colourPair(int red, int green, int blue);
// The rest of this header is inline for the conversions' fallback path.
// The nearest entry of one cube of the palette ({0, high}^3) to the target t,
// as the key distance x 16 + index, leaving out the entry `excluded`. A corner
// is chosen per channel (high when strictly nearer); if that corner is the
// excluded entry, the cube's next nearest entries differ from it in the
// channels of least regret, and among those the lowest index is one flip of a
// single channel (the index grows with every channel set). `index` maps the
// corner's bits (red 4, green 2, blue 1) to the palette index.
template <typename Index>
inline std::int32_t cubeKey(const int t[3], int high, int excluded, Index index) {
    int bits = 0;
    std::int32_t distance = 0;
    std::int32_t regret[3];
    for (int c = 0; c < 3; ++c) {
        const std::int32_t low = t[c] * t[c];
        const std::int32_t up = (high - t[c]) * (high - t[c]);
        if (up < low) bits |= 4 >> c;
        distance += up < low ? up : low;
        regret[c] = up < low ? low - up : up - low;
    }
    if (index(bits) != excluded) return distance * 16 + index(bits);
    std::int32_t least = regret[0] < regret[1] ? regret[0] : regret[1];
    least = regret[2] < least ? regret[2] : least;
    int best = 16;
    for (int c = 0; c < 3; ++c) {
        if (regret[c] == least && index(bits ^ (4 >> c)) < best) best = index(bits ^ (4 >> c));
    }
    return (distance + least) * 16 + best;
}

// nearestColourExcept(t_blue, t_green, t_red, excluded) by the palette's cube layout.
inline int nearestExcluding(const int t[3], int excluded) {
    const std::int32_t dark = cubeKey(t, 128, excluded, [](int bits) { return bits == 7 ? 8 : bits; });
    const std::int32_t bright = cubeKey(t, 255, excluded, [](int bits) { return bits == 0 ? 0 : 8 + bits; });
    std::int32_t best = dark < bright ? dark : bright;
    if (excluded != 7) {
        std::int32_t grey = 0;
        for (int c = 0; c < 3; ++c) grey += (192 - t[c]) * (192 - t[c]);
        grey = grey * 16 + 7;
        best = grey < best ? grey : best;
    }
    return static_cast<int>(best & 15);
}

// The foreground of colourPair, for a colour whose background bg is known.
inline int colourPairForeground(int red, int green, int blue, int bg) {
    const PaletteEntry& P = TFX_Palette[static_cast<std::size_t>(bg)];
    const int t[3] = {2 * (red - P.red), 2 * (green - P.green), 2 * (blue - P.blue)};
    return nearestExcluding(t, bg);
}

// Builds the table that colourPairTable returns.
std::unique_ptr<std::uint8_t[]> buildColourPairTable();

// Entry n tells about the colours of bucket n (channels 4a to 4a + 3, each
// 0..255), by the form of its value (a pair never has fg = bg):
// - fg | bg << 4 with fg != bg: colourPair of every colour of the bucket;
// - b | b << 4 with b > 0: the colours share the background b = nearestColour
//   but not the foreground;
// - 0: neither is known for the whole bucket.
// Wherever it is not 0, the high nibble is nearestColour of every colour of the
// bucket. Built on the first call.
const std::uint8_t* colourPairTable();


}  // namespace tfx_detail
