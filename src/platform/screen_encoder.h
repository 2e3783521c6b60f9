#pragma once
// Turns console records into the bytes that make a terminal show them, writing
// only what differs from what the terminal already shows. Without UTF-8, the
// CP437 pictures of codes 1-31 and 127 are shown as ASCII look-alikes: raw,
// those bytes would be terminal controls.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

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
    // only cells that differ from what it shows (all after invalidate / at first),
    // a colour code only when a colour changes, cursor moves only across skipped
    // runs, the whole frame inside synchronized update (CSI ? 2026 h ... l).
    // Appends nothing when the terminal already shows the records.
    void encode(const CharInfo* records, std::string& out);

    // The part of the picture that reaches the terminal, in picture cells
    // (inclusive); empty (right < left) when none does.
    ConsoleRect visibleRegion() const;

private:
    // What a cell shows: character byte in bits 0-7, attribute in bits 8-15.
    static std::uint16_t shown(const CharInfo& record) {
        return static_cast<std::uint16_t>((record.ch & 0xFF) | ((record.attributes & 0xFF) << 8));
    }

    void moveTo(int column, int row, std::string& out);

    term::Charset charset_;
    term::ColourMode mode_;
    std::array<std::string_view, 256> glyphs_;
    int column_ = 0;
    int row_ = 0;
    int terminalColumns_ = kScreenColumns;
    int terminalRows_ = kScreenRows;

    bool valid_ = false;
    std::array<std::uint16_t, kScreenCells> screen_{};
    // Terminal state as the bytes written so far left it; -1 when unknown.
    int attribute_ = -1;
    int cursorColumn_ = -1;
    int cursorRow_ = -1;
};
