#pragma once
// A screen of cells drawn as a terminal shows it: 8 x 12 pixels per cell.

#include <cstdint>
#include <cstdio>
#include <vector>

#include "common/types.h"

inline constexpr int kCellPixelWidth = 8;
inline constexpr int kCellPixelHeight = 12;
inline constexpr int kPictureWidth = kScreenColumns * kCellPixelWidth;
inline constexpr int kPictureHeight = kScreenRows * kCellPixelHeight;

// Row r of character `code`, bit c set where column c (0 leftmost) shows the
// foreground colour. Characters 32 to 126 come from the converters' glyph
// set; the shades are dither patterns of about 25, 50 and 75 %, the blocks
// their filled halves; every other character shows as a blank.
std::uint8_t glyphRow(std::uint8_t code, int row);

// The 80 x 50 cells as 640 x 600 RGB pixels, 3 bytes each, row-major.
std::vector<std::uint8_t> drawScreen(const CellScreen& cells);

// Writes the picture as PNG; false when it cannot be written.
bool writePng(std::FILE* out, const std::vector<std::uint8_t>& rgb);
