#pragma once
// A screen of cells drawn as a terminal shows it: 8 x 12 pixels per cell.

#include <array>
#include <cstdint>
#include <cstddef>
#include <cstdio>
#include <span>
#include <vector>

#include "common/types.h"

inline constexpr int kCellPixelWidth = 8;
inline constexpr int kCellPixelHeight = 12;
inline constexpr int kPictureWidth = kScreenColumns * kCellPixelWidth;
inline constexpr int kPictureHeight = kScreenRows * kCellPixelHeight;
inline constexpr std::size_t kPictureBytesRgba = std::size_t{kPictureWidth} * kPictureHeight * 4;

// Row r of character `code`, bit c set where column c (0 leftmost) shows the
// foreground colour. Characters 32 to 126 come from the converters' glyph
// set; the shades are dither patterns of about 25, 50 and 75 %, the blocks
// their filled halves; every other character shows as a blank.
std::uint8_t glyphRow(std::uint8_t code, int row);

// The 80 x 50 cells as 640 x 600 RGB pixels, 3 bytes each, row-major.
std::vector<std::uint8_t> drawScreen(const CellScreen& cells);

// The same pixels as RGBA, 4 bytes each with alpha 255, into a block the
// caller keeps: a canvas is given a whole frame without an allocation.
void drawScreenRgba(const CellScreen& cells, std::span<std::uint8_t, kPictureBytesRgba> rgba);

// Cells [left, right) x [top, bottom); empty when right is not past left.
struct CellBox {
    int left = 0;
    int top = 0;
    int right = 0;
    int bottom = 0;
    bool empty() const { return right <= left; }
};

// Columns [left, right) of one cell row; empty when right is not past left.
struct CellSpan {
    int left = 0;
    int right = 0;
    bool empty() const { return right <= left; }
};
using RowSpans = std::array<CellSpan, kScreenRows>;

// Redraws in `rgba`, which shows `before`, only the cells that differ from
// it: most frames change a third of the screen or less. Returns the box of
// the cells redrawn; `rows`, where given, gets the span redrawn in each row,
// for a caller that hands on less than the whole box.
CellBox drawChangesRgba(const CellScreen& cells, const CellScreen& before,
                        std::span<std::uint8_t, kPictureBytesRgba> rgba, RowSpans* rows = nullptr);

// Writes the picture as PNG; false when it cannot be written (png_file.cpp:
// host builds only).
bool writePng(std::FILE* out, const std::vector<std::uint8_t>& rgb);
