/*
 * Turns converter cells into text cells (a glyph's bytes plus terminal colours), then into lines
 * with SGR escape codes. consoleTextCells unpacks each console Cell (code in the low byte,
 * foreground in bits 8 to 11, background from bit 12 up), while symbolTextCells takes the fitted
 * symbols' bytes in the output charset. appendText walks the rows, and appendCell writes an escape
 * code only when a cell's colours differ from those in force on that line.
 */
#include "tfxconv/text_output.h"

#include "tfx/palette.h"

namespace tfxconv {

namespace {

constexpr std::uint8_t kFullBlock = 219;

bool blankCode(std::uint8_t code) { return code == 0 || code == ' ' || code == 255; }

// In true colour the low four bits pick a TFX_Palette entry. Otherwise the result is a numbered
// colour: term::ansiColour's number plus 8 when bit 3 is set, so it lands in 0 to 15 and
// appendColour gives it the short codes.
TermColour consoleColour(int colour, ColourDepth depth) {
    if (depth == ColourDepth::TrueColour) {
        const PaletteEntry& c = TFX_Palette[static_cast<std::size_t>(colour & 15)];
        return rgbColour(c.red, c.green, c.blue);
    }
    return numberedColour(term::ansiColour(colour) + (colour & 8));
}

// Digits are stored least significant first, then copied out in reverse. The do-while writes "0"
// for zero, and ten places hold any 32-bit value.
void appendNumber(std::string& out, unsigned value) {
    char digits[10];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value != 0);
    while (n > 0) out += digits[--n];
}

// The SGR parameters that make `colour` the foreground or the background.
void appendColour(std::string& out, TermColour colour, bool background) {
    // kTerminalColour is tested first and gives 39 or 49. A top byte of 1 is a numbered colour: 0
    // to 7 become 30+n or 40+n, and 8 to 15 become 90+(n&7) or 100+(n&7), so foreground 12 gives
    // 94. Higher numbers use 38;5;n. Any other value is 24-bit, written as bits 16 to 23, then 8
    // to 15, then 0 to 7.
    const unsigned value = colour & 0xFFFFFF;
    if (colour == kTerminalColour) {
        out += background ? "49" : "39";
    } else if (colour >> 24 == 1 && value < 16) {
        appendNumber(out, (background ? (value >= 8 ? 100 : 40) : (value >= 8 ? 90 : 30)) + (value & 7));
    } else if (colour >> 24 == 1) {
        out += background ? "48;5;" : "38;5;";
        appendNumber(out, value);
    } else {
        out += background ? "48;2;" : "38;2;";
        appendNumber(out, value >> 16);
        out += ';';
        appendNumber(out, value >> 8 & 0xFF);
        out += ';';
        appendNumber(out, value & 0xFF);
    }
}

}  // namespace

std::vector<TextCell> symbolTextCells(const std::vector<SymbolCell>& cells, term::Charset charset) {
    std::vector<TextCell> text(cells.size());
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const SymbolCell& cell = cells[i];
        // UTF-8 output takes the symbol's own UTF-8 text, and every other charset sends its CP437
        // code through term::glyphBytes.
        text[i].glyph = charset == term::Charset::Utf8
                            ? std::string_view(TFX_FittedSymbols::utf8(cell.symbol))
                            : term::glyphBytes(static_cast<std::uint8_t>(TFX_FittedSymbols::cp437(cell.symbol)), charset);
        text[i].fg = cell.fg;
        text[i].bg = cell.bg;
    }
    return text;
}

std::vector<TextCell> consoleTextCells(const std::vector<Cell>& cells, const std::vector<bool>& clear,
                                       term::Charset charset, ColourDepth depth) {
    std::vector<TextCell> text(cells.size());
    const std::string_view space = term::glyphBytes(' ', charset);
    for (std::size_t i = 0; i < cells.size(); ++i) {
        const auto code = static_cast<std::uint8_t>(cells[i] & 0xFF);
        const int fg = cells[i] >> 8 & 15;
        const int bg = cells[i] >> 12;
        TextCell& t = text[i];
        // Without colour the colours stay kTerminalColour, so appendCell never writes an escape
        // code.
        if (depth == ColourDepth::None) {
            t.glyph = term::glyphBytes(code, charset);
        } else if (!clear.empty() && clear[i]) {
            t.glyph = space;
        } else if (code == kFullBlock || (fg == bg && !blankCode(code))) {
            t.glyph = space;
            t.bg = consoleColour(fg, depth);
        } else if (blankCode(code)) {
            t.glyph = space;
            t.bg = consoleColour(bg, depth);
        } else {
            t.glyph = term::glyphBytes(code, charset);
            t.fg = consoleColour(fg, depth);
            t.bg = consoleColour(bg, depth);
        }
    }
    return text;
}

void appendCell(std::string& out, const TextCell& cell, TermColour& fg, TermColour& bg) {
    // A space shows no foreground: it is changed only when a symbol needs it.
    const bool setFg = cell.fg != fg && cell.glyph != " ";
    const bool setBg = cell.bg != bg;
    // fg is recorded only when it was set, so a space leaves the previous foreground in force for
    // the next symbol, while bg always ends equal to cell.bg.
    if (setFg || setBg) {
        out += "\x1b[";
        if (setFg) appendColour(out, cell.fg, false);
        if (setFg && setBg) out += ';';
        if (setBg) appendColour(out, cell.bg, true);
        out += 'm';
        if (setFg) fg = cell.fg;
        bg = cell.bg;
    }
    out += cell.glyph;
}

void appendText(std::string& out, const std::vector<TextCell>& cells, int columns, int rows) {
    // This is a guess of 12 bytes a cell, made up front. `cells` must hold at least columns × rows
    // entries, in row order.
    out.reserve(out.size() + static_cast<std::size_t>(columns) * static_cast<std::size_t>(rows) * 12);
    for (int y = 0; y < rows; ++y) {
        // Every line starts and ends on the terminal's own colours.
        TermColour fg = kTerminalColour;
        TermColour bg = kTerminalColour;
        for (int x = 0; x < columns; ++x) {
            appendCell(out, cells[static_cast<std::size_t>(y) * static_cast<std::size_t>(columns) +
                                  static_cast<std::size_t>(x)],
                       fg, bg);
        }
        // A reset is written only when the line changed a colour.
        if (fg != kTerminalColour || bg != kTerminalColour) out += "\x1b[0m";
        out += '\n';
    }
}

}  // namespace tfxconv
