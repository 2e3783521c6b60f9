#pragma once
// Turns console records into the bytes that make a terminal show them, writing
// only what differs from what the terminal already shows. Without UTF-8, the
// CP437 pictures of codes 1-31 and 127 are shown as ASCII look-alikes: raw,
// those bytes would be terminal controls.
//
// A cell is written by what it looks like, not by the glyph it holds: every
// cell of one solid colour (a blank, a full block, any glyph whose colours are
// equal) is a space on that background, so no font leaves gaps between solid
// cells; a half block may be written as its mirror with the colours swapped,
// whichever needs fewer colour codes.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "app/platform.h"
#include "common/types.h"
#include "platform/text_encoding.h"

class ScreenEncoder {
public:
    ScreenEncoder(term::Charset charset, term::ColourMode mode);

    // Where the 80x50 picture's top-left cell stands in the terminal (0-based) and how
    // many terminal columns/rows are visible (cells outside are not written).
    // A change of placement forgets what the terminal shows.
    void setPlacement(int column, int row, int terminalColumns, int terminalRows);

    // Forget what the terminal shows: the next encode clears it and writes every cell.
    void invalidate();

    // Appends the bytes that make the terminal show `records` (4000, row-major):
    // only cells whose look differs from what it shows (all after invalidate /
    // at first), a colour code only for a colour that changes, the shortest
    // cursor move across skipped runs, the whole frame inside synchronized
    // update (CSI ? 2026 h ... l). Appends nothing when the terminal already
    // shows the records.
    void encode(const CharInfo* records, std::string& out);

    // The part of the picture that reaches the terminal, in picture cells
    // (inclusive); empty (right < left) when none does.
    ConsoleRect visibleRegion() const;

private:
    // A look is a cell in its one canonical form: character in bits 0-7,
    // foreground in bits 8-11, background in bits 12-15. Solid cells are a
    // space with both colours equal; half blocks are the upper or left one.
    std::uint16_t lookOf(const CharInfo& record) const {
        return looks_[(record.ch & 0xFF) | ((record.attributes & 0xFF) << 8)];
    }

    // Bytes of the colour code that makes the colours `fg` and `bg`, given the
    // ones in force (0 when both already are).
    int colourCost(int fg, int bg) const;
    void setColours(int fg, int bg, std::string& out);
    // The look's glyph written with the colours in force, or -1 when it needs
    // a colour code; `glyph` receives the bytes.
    int plainCost(std::uint16_t look, std::string_view* glyph) const;
    void writeLook(std::uint16_t look, std::string& out);

    // Bytes to go right from terminal column `from` to `to` on terminal row
    // `row` (forward move or rewriting what the cells in between show).
    int forwardCost(int from, int to, int row, bool* rewrite) const;
    void forward(int from, int to, int row, bool rewrite, std::string& out);
    void moveTo(int column, int row, std::string& out);

    term::Charset charset_;
    term::ColourMode mode_;
    std::array<std::string_view, 256> glyphs_;
    std::vector<std::uint16_t> looks_;
    // Colour codes: the foreground alone, the background alone, both.
    std::array<std::string, 16> foregroundCodes_;
    std::array<std::string, 16> backgroundCodes_;
    std::array<std::string, 256> bothCodes_;

    int column_ = 0;
    int row_ = 0;
    int terminalColumns_ = kScreenColumns;
    int terminalRows_ = kScreenRows;

    bool valid_ = false;
    std::array<std::uint16_t, kScreenCells> screen_{};
    // Terminal state as the bytes written so far left it; -1 when unknown.
    int foreground_ = -1;
    int background_ = -1;
    int cursorColumn_ = -1;
    int cursorRow_ = -1;
    // The cursor stands in the last column after a glyph there, waiting to
    // wrap: only moves that set the column outright are sure to land right.
    bool pendingWrap_ = false;
};
