#pragma once
// The fitted-symbol converter: each cell becomes the symbol (space, half and
// eighth blocks, quadrants, two shades) and the two colours that come closest
// to the 8x8 pixels it covers, judged in a perceptual colour space (Oklab),
// the colours then taken from what a terminal shows: its 16 standard colours,
// the 6x6x6 cube and grey ramp of the 256 numbered colours, or any 24-bit
// colour. Unlike the console-cell converters it writes terminal cells.

#include <cstdint>

#include "tfx/types.h"

// A colour as a terminal is told it: its own (default), one of its 256
// numbered colours, or 24-bit.
using TermColour = std::uint32_t;
inline constexpr TermColour kTerminalColour = 0;
constexpr TermColour numberedColour(int number) { return 0x01000000u | static_cast<TermColour>(number); }
constexpr TermColour rgbColour(int red, int green, int blue) {
    return 0x02000000u | static_cast<TermColour>(red) << 16 | static_cast<TermColour>(green) << 8 |
           static_cast<TermColour>(blue);
}

// One terminal cell: a Unicode symbol drawn in `fg` on `bg`. A space shows `bg` alone.
struct SymbolCell {
    char32_t symbol = U' ';
    TermColour fg = kTerminalColour;
    TermColour bg = kTerminalColour;
};

// Where the fitted-symbol converter writes: columns x rows cells, row r
// starting at cells + r * stride.
struct TFX_SymbolCanvas {
    SymbolCell* cells;
    int columns;
    int rows;
    int stride;
};

// The colours it may use: the terminal's 16 (numbered 0-15), the 256
// numbered ones (16-255 chosen) or 24-bit.
enum class SymbolColours { Sixteen, Indexed256, TrueColour };
// The symbols it may use: all, those CP437 has too, or flat colour alone.
enum class SymbolSet { Unicode, Cp437, Space };

class TFX_FittedSymbols {
public:
    // Source pixels a cell covers.
    static constexpr int kCellWidth = 8;
    static constexpr int kCellHeight = 8;

    // Builds the colour tables (shared by every instance, built once).
    void init();
    void setColours(SymbolColours colours) { colours_ = colours; }
    void setSymbols(SymbolSet symbols) { symbols_ = symbols; }

    // One cell per 8x8 source pixels: (right - left) / 8 x (bottom - top) / 8
    // cells, cell (i, j) written at canvas cell (destColumn + i, destRow + j).
    // `alpha`, when not null, holds a byte per source pixel at the same
    // stride: pixels below 128 are clear and show the terminal's own
    // background.
    void convert8x8(const Pixel* source, const SourceRect& rect, int stride, const std::uint8_t* alpha,
                    int destColumn, int destRow, const TFX_SymbolCanvas& canvas) const;

    // The UTF-8 bytes of a symbol it writes, and its CP437 code (-1: none).
    static const char* utf8(char32_t symbol);
    static int cp437(char32_t symbol);

private:
    SymbolColours colours_ = SymbolColours::TrueColour;
    SymbolSet symbols_ = SymbolSet::Unicode;
};
