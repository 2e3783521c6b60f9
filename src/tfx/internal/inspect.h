#pragma once
// The converters' tables and error memories, read (and the memories written)
// by the tests and benchmarks that check them against the straightforward
// searches. Not for users of the library.

#include <array>
#include <cstddef>
#include <cstdint>

#include "tfx/ascii_art.h"
#include "tfx/block_color.h"
#include "tfx/half_block_color.h"

struct TFX_Inspect {
    static const Cell* cellTable(const TFX_BlockColor& c) { return c.cellTable.get(); }
    static std::array<std::uint8_t, 3> shownColour(const TFX_BlockColor& c, int index) { return c.shownColour(index); }
    static void buildEntry(TFX_BlockColor& c, int red, int green, int blue, int index) {
        c.buildEntry(red, green, blue, index);
    }
    static Cell* writableCellTable(TFX_BlockColor& c) { return c.cellTable.get(); }

    static const std::uint8_t* glyphTable(const TFX_AsciiArt& c) { return c.glyphTable.get(); }
    static int shownLevels(const TFX_AsciiArt& c, int key, int quadrant) { return c.shownLevels(key, quadrant); }

    // The error memory of the canvas last converted into with flags bit 0
    // (null, size 0 before), one entry per canvas cell, row by row.
    static std::int8_t* cellError(TFX_BlockColor& c) { return c.cellError.data(); }
    static std::int8_t* cellError(TFX_HalfBlockColor& c) { return c.cellError.data(); }
    static std::int8_t* cellError(TFX_AsciiArt& c) { return c.cellError.data(); }
    static std::size_t cellErrorBytes(TFX_BlockColor& c) { return c.cellError.size(); }
    static std::size_t cellErrorBytes(TFX_HalfBlockColor& c) { return c.cellError.size(); }
    static std::size_t cellErrorBytes(TFX_AsciiArt& c) { return c.cellError.size(); }
};
