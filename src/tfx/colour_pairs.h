#pragma once
// Background and foreground colours of TFX_ColAsciiArt as a function of the
// block's average colour (internal to the converters).

#include <array>
#include <cstdint>
#include <memory>

#include "common/types.h"

namespace tfx_detail {

// Index of an average colour's bucket: 6 bits per channel, red highest.
constexpr int pairBucket(Pixel average) {
    return static_cast<int>(((average & 0xFC) << 10) | ((average >> 4) & 0xFC0) | ((average >> 18) & 0x3F));
}

// fg | bg << 4 for the average colour (red, green, blue), each 0..255, by the
// searches of Part 3.5: bg the palette entry nearest to the colour, fg the
// entry other than bg nearest to twice the difference from bg.
int colourPair(int red, int green, int blue);

// Builds the table that colourPairTable returns.
std::unique_ptr<std::uint8_t[]> buildColourPairTable();

// Entry n is colourPair of every colour in bucket n (channels 4a to 4a + 3,
// each 0..255), or 0 where the colours of the bucket do not all share one pair
// (0 is never a pair: fg differs from bg). Its background nibble is then also
// nearestColour of every colour of the bucket. Built on the first call.
const std::uint8_t* colourPairTable();

// inkLevel[bg][c][v]: the glyph level min(|v - P| / 8, 15) of channel value v
// against channel c (red, green, blue) of palette entry bg, that is the top
// four bits of the intensity min(2 |v - P|, 255).
struct InkLevels {
    std::uint8_t level[16][3][256];
};
extern const InkLevels kInkLevels;

}  // namespace tfx_detail
