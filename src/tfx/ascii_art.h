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

class TFX_AsciiArt : public TFX_TCConverter {
public:
    static constexpr int kKeys = 65536;
    // Bytes of cellError, in both glyph converters: an 80x50 screen uses the
    // first 16000 here (4 per cell) and 48000 in TFX_ColAsciiArt (12 per cell).
    static constexpr int kCellErrorBytes = 64000;

    ~TFX_AsciiArt() override;
    void init() override;
    void convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn, int destRow,
                    Cell* cells) override;

    // Quadrant key: top-left level in bits 12-15, top-right 8-11, bottom-left 4-7,
    // bottom-right 0-3; glyphTable[key] is the character code chosen for it.
    std::unique_ptr<std::uint8_t[]> glyphTable;
    // The level that the glyph chosen for `key` shows in quadrant 0 top-left,
    // 1 top-right, 2 bottom-left, 3 bottom-right: its quadrant sum divided by 24
    // (its mean smoothed value, 0..307; 1575 of the 262144 entries exceed 255).
    // An entry depends on the key only through its glyph, so the entries are
    // kept per glyph rather than in a 262144-entry table.
    int shownLevels(int key, int quadrant) const {
        return glyphLevels[static_cast<std::size_t>(glyphTable[key] - 32)][static_cast<std::size_t>(quadrant)];
    }
    // Per glyph code - 32: its four quadrant levels, filled by init.
    std::array<std::array<std::uint16_t, 4>, 95> glyphLevels{};
    // Error memory under flags bit 0, signed bytes clamped to -128..127: 4 per
    // screen cell here (one per quadrant), 12 per cell in TFX_ColAsciiArt.
    tfx_detail::ZeroedArray<std::int8_t> cellError;
};

class TFX_ColAsciiArt : public TFX_AsciiArt {
public:
    // TFX_AsciiArt::init, plus the shared table of background and foreground
    // colours that the conversion reads (the straightforward palette searches,
    // precomputed).
    void init() override;
    void convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn, int destRow,
                    Cell* cells) override;

private:
    void convertWithErrorMemory(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                                int destRow, Cell* cells);
};
