#pragma once
// Shade-block colour converter: every cell is a full block or a shade
// character mixing two palette colours, looked up in a 262144-entry table.

#include <array>
#include <cstdint>
#include <memory>

#include "tfx/converter.h"
#include "tfx/internal/error_memory.h"

struct TFX_Inspect;

class TFX_BlockColor : public TFX_TCConverter {
public:
    static constexpr int kTableSize = 64 * 64 * 64;

    // Index of a colour in the table: 6 bits per channel, red highest.
    static constexpr int tableIndex(int red, int green, int blue) {
        return (red >> 2) * 4096 + (green >> 2) * 64 + (blue >> 2);
    }

    void init() override;

    using TFX_TCConverter::convert1x1;
    using TFX_TCConverter::convert2x2;
    using TFX_TCConverter::convert4x4;
    void convert1x1(const Pixel* source, const SourceRect& rect, int stride, int destColumn, int destRow,
                    const TFX_Canvas& canvas) override;
    void convert2x2(const Pixel* source, const SourceRect& rect, int stride, int destColumn, int destRow,
                    const TFX_Canvas& canvas) override;
    void convert4x4(const Pixel* source, const SourceRect& rect, int stride, int destColumn, int destRow,
                    const TFX_Canvas& canvas) override;

private:
    friend struct TFX_Inspect;
    class TableBuilder;

    // Searches the best Cell for the colour (red, green, blue), each a multiple
    // of 4 in 0..252, and stores it at `index` (its shown colour follows from it).
    void buildEntry(int red, int green, int blue, int index);

    // 262144 Cells; entry n is the Cell for the colour (4 (n >> 12), 4 ((n >> 6) & 63), 4 (n & 63)).
    std::unique_ptr<Cell[]> cellTable;
    // Red, green, blue of the colour that entry `index` of cellTable shows: the
    // palette colour, or the integer mix of the two colours of a shade Cell.
    // It follows from the Cell alone (full block: the foreground; 177: half of
    // each; 178: two thirds foreground; 176: two thirds background), so it is
    // derived rather than kept in a second 786432-byte table.
    std::array<std::uint8_t, 3> shownColour(int index) const { return shownColourOf(cellTable[index]); }
    static std::array<std::uint8_t, 3> shownColourOf(Cell cell);
    // 3 signed bytes red, green, blue per canvas cell: wanted minus shown,
    // carried into the next conversion when flags bit 0 is set.
    tfx_detail::ErrorMemory cellError{3};
};
