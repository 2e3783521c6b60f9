#pragma once
// Glyph converters: every 2x2 pixel block becomes the printable character
// (codes 32..126 of the built-in glyph set) whose ink per quadrant matches
// the block best. TFX_AsciiArt matches brightness, in light grey on black;
// TFX_ColAsciiArt matches the distance from a background palette colour and
// draws the ink in a foreground palette colour.

#include <array>
#include <cstdint>
#include <memory>

#include "tfx/converter.h"

// Sums of a glyph's smoothed values over its quadrants: top-left, top-right,
// bottom-left, bottom-right.
using QuadrantSums = std::array<std::int32_t, 4>;

// The quadrant sums of the glyphs of codes 32..126, element code - 32.
std::array<QuadrantSums, 95> glyphQuadrantSums();

class TFX_AsciiArt : public TFX_TCConverter {
public:
    static constexpr int kKeys = 65536;
    // Bytes of cellError: 12 per screen cell are the most any glyph converter uses.
    static constexpr int kCellErrorBytes = 64000;

    ~TFX_AsciiArt() override;
    void init() override;
    void convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn, int destRow,
                    Cell* cells) override;

    // Quadrant key: top-left level in bits 12-15, top-right 8-11, bottom-left 4-7,
    // bottom-right 0-3; glyphTable[key] is the character code chosen for it.
    std::unique_ptr<std::uint8_t[]> glyphTable;
    // 4 per key: the chosen glyph's quadrant sums divided by 24 (its mean smoothed
    // value, 0..307), top-left, top-right, bottom-left, bottom-right. Held in 16
    // bits because 1575 of them exceed 255.
    std::unique_ptr<std::uint16_t[]> shownLevels;
    // Error memory under flags bit 0, signed bytes clamped to -128..127: 4 per
    // screen cell here (one per quadrant), 12 per cell in TFX_ColAsciiArt.
    std::unique_ptr<std::int8_t[]> cellError;
};

class TFX_ColAsciiArt : public TFX_AsciiArt {
public:
    // TFX_AsciiArt::init, plus the shared table of background and foreground
    // colours that the conversion reads (the spec's palette searches, precomputed).
    void init() override;
    void convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn, int destRow,
                    Cell* cells) override;

private:
    void convertWithErrorMemory(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                                int destRow, Cell* cells);
};
