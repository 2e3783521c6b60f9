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
#include "tfx/internal/error_memory.h"

struct TFX_Inspect;

class TFX_AsciiArt : public TFX_TCConverter {
public:
    // Quadrant keys: top-left level in bits 12-15, top-right 8-11, bottom-left
    // 4-7, bottom-right 0-3.
    static constexpr int kKeys = 65536;

    TFX_AsciiArt() : TFX_AsciiArt(4) {}
    ~TFX_AsciiArt() override;
    void init() override;
    using TFX_TCConverter::convert1x1;
    using TFX_TCConverter::convert2x2;
    using TFX_TCConverter::convert4x4;
    void convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn, int destRow,
                    const TFX_Canvas& canvas) override;

protected:
    // Error memory bytes per cell: 4 here (one per quadrant), 12 in TFX_ColAsciiArt.
    explicit TFX_AsciiArt(int errorBytesPerCell) : cellError(errorBytesPerCell) {}

    // glyphTable[key] is the character code chosen for the quadrant key.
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
    // Error memory under flags bit 0, signed bytes clamped to -128..127.
    tfx_detail::ErrorMemory cellError;

private:
    friend struct TFX_Inspect;
};

class TFX_ColAsciiArt : public TFX_AsciiArt {
public:
    TFX_ColAsciiArt() : TFX_AsciiArt(12) {}
    // TFX_AsciiArt::init, plus the shared table of background and foreground
    // colours that the conversion reads (the straightforward palette searches,
    // precomputed).
    void init() override;
    using TFX_TCConverter::convert1x1;
    using TFX_TCConverter::convert2x2;
    using TFX_TCConverter::convert4x4;
    void convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn, int destRow,
                    const TFX_Canvas& canvas) override;

private:
    friend struct TFX_Inspect;
    void convertWithErrorMemory(const Pixel* source, const SourceRect& rect, int stride, int destColumn,
                                int destRow, const TFX_Canvas& canvas);
};
