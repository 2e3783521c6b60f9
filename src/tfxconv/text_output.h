#pragma once
// tfxconv's terminal text: cells of a symbol on two colours, written as lines
// with as few colour changes as show the same picture.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "common/types.h"
#include "term/text_encoding.h"
#include "tfx/fitted_symbols.h"

namespace tfxconv {

// Colours as the terminal is told them (TermColour, numberedColour,
// rgbColour) are the fitted-symbol converter's.

// One cell: its symbol's bytes in the output's character set, drawn in `fg`
// on `bg`. A space shows `bg` alone.
struct TextCell {
    std::string_view glyph;
    TermColour fg = kTerminalColour;
    TermColour bg = kTerminalColour;
};

enum class ColourDepth { None, Sixteen, Indexed256, TrueColour };

// The converters' cells as text cells in `depth`: the console colours as the
// 16 standard ones, the first 16 numbered ones or 24-bit; a solid cell (a
// full block, or a symbol in the colour under it) as a space on its colour;
// without colour, the symbols alone. Where `clear` is not empty, a cell it
// marks shows the terminal's own background.
std::vector<TextCell> consoleTextCells(const std::vector<Cell>& cells, const std::vector<bool>& clear,
                                       term::Charset charset, ColourDepth depth);

// The fitted-symbol converter's cells as text cells: each symbol's bytes in
// `charset` (which the converter was told the symbols of).
std::vector<TextCell> symbolTextCells(const std::vector<SymbolCell>& cells, term::Charset charset);

// Appends one cell: the colour code it needs when the colours in force
// (`fg`, `bg`, updated) differ, then its symbol.
void appendCell(std::string& out, const TextCell& cell, TermColour& fg, TermColour& bg);

// Appends the cells as `rows` lines of `columns`, each ending with the
// terminal's own colours restored.
void appendText(std::string& out, const std::vector<TextCell>& cells, int columns, int rows);

}  // namespace tfxconv
