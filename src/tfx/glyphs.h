#pragma once
// The built-in 8x12 glyph set for the printable codes 32..126.

#include <cstdint>

// glyphBitmaps[code - 32][row]: row 0 is the top; bit 0 is the leftmost
// column, bit 7 the rightmost; a set bit is ink.
extern const std::uint8_t glyphBitmaps[95][12];
