#pragma once
// Turns a screen of cells into the bytes that make a terminal show it, writing
// only what differs from what the terminal already shows. Without UTF-8, the
// CP437 pictures of codes 1-31 and 127 are shown as ASCII look-alikes: raw,
// those bytes would be terminal controls.
//
// A cell is written by what it looks like, not by the glyph it holds: every
// cell of one solid colour (a blank, a full block, any glyph whose colours are
// equal) is a space on that background, so no font leaves gaps between solid
// cells; a half block may be written as its mirror with the colours swapped,
// whichever needs fewer colour codes. The changed cells of a frame are written
// grouped by the colours they need, each group top to bottom.

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <string_view>
#include <vector>

#include "common/types.h"
#include "term/text_encoding.h"

namespace term {

// Picture cells, inclusive; empty when right < left.
struct CellRegion {
    int left = 0;
    int top = 0;
    int right = -1;
    int bottom = -1;
};

class ScreenPrinter {
public:
    ScreenPrinter(Charset charset, ColourMode mode);

    // Where the 80x50 picture's top-left cell stands in the terminal (0-based) and how
    // many terminal columns/rows are visible (cells outside are not written).
    // A change of placement forgets what the terminal shows.
    void setPlacement(int column, int row, int terminalColumns, int terminalRows);

    // Forget what the terminal shows: the next print clears it and writes every cell.
    void invalidate();

    // Appends the bytes that make the terminal show `cells`: only cells whose
    // look differs from what it shows (all after invalidate / at first, then
    // row by row), a colour code only for a colour that changes, the
    // shortest cursor move to each cell, the whole frame inside synchronized
    // update (CSI ? 2026 h ... l). Appends nothing when the terminal already
    // shows the cells.
    void print(const CellScreen& cells, std::string& out);

    // The part of the picture that reaches the terminal, in picture cells.
    CellRegion visibleRegion() const;

private:
    // Bytes kept ready to be copied whole: a glyph, a colour code.
    template <std::size_t N>
    struct Piece {
        std::array<char, N> text{};
        int size = 0;
    };
    using Glyph = Piece<4>;
    using Code = Piece<40>;

    // Bytes of the colour code that makes the colours `fg` and `bg`, given the
    // ones in force (0 when both already are).
    int colourCost(int fg, int bg) const;
    void setColours(int fg, int bg);
    // The glyph that shows the look with the colours in force; null when it
    // needs a colour code.
    // A half block that the other one shows with the colours swapped.
    bool halfBlock(int code) const;
    const Glyph* plainGlyph(std::uint16_t look) const;
    void writeLook(std::uint16_t look);

    // Bytes to go right from terminal column `from` to `to` on terminal row
    // `row` (forward move or rewriting what the cells in between show).
    int forwardCost(int from, int to, int row, bool* rewrite) const;
    // The same for a short gap that costs `jump` bytes to go over.
    int rewriteCost(int from, int to, int row, int jump, bool* rewrite) const;
    void forward(int from, int to, int row, bool rewrite);
    void moveTo(int column, int row);

    // Cells needing the same colours share a group; groups that share a
    // background follow one another, cells of one colour first.
    static int colourGroup(std::uint16_t look);

    template <std::size_t N>
    void put(const Piece<N>& piece) {
        // Copied whole, a fixed size: the buffer has room past any frame's end.
        std::memcpy(at_, piece.text.data(), N);
        at_ += piece.size;
    }
    void put(char ch) { *at_++ = ch; }
    // CSI first ; second X, or CSI second X when first < 0, the count
    // omitted when it is 1.
    static char* putMove(char* at, int first, int second, char final);
    void putMove(int first, int second, char final) { at_ = putMove(at_, first, second, final); }
    void putRelativeMove(int count, char final) { putMove(-1, count, final); }

    Charset charset_;
    std::array<Glyph, 256> glyphs_;
    // A look is a cell in its one canonical form: character in bits 0-7,
    // foreground in bits 8-11, background in bits 12-15. Solid cells are a
    // space with both colours equal; half blocks are the upper or left one.
    // Per character: the one code standing for all that look the same, and
    // its kind; per kind and attribute: the look, with character 0 standing
    // for that code (no look has character 0). Small tables: they stay in
    // the fastest cache.
    enum class Kind { Other, Space, Full, Upper, Lower, Left, Right };
    std::array<std::uint16_t, 256> codes_{};
    std::array<std::uint16_t, 7 * 256> attributeLooks_{};
    // The colour group of each look in `attributeLooks_`.
    std::array<std::uint16_t, 7 * 256> attributeGroups_{};
    // The look of a cell (character in bits 0-7, attribute in bits 8-15),
    // and its colour group.
    std::uint16_t lookOf(std::uint16_t cell, int* group) const {
        const std::uint16_t code = codes_[cell & 0xFF];
        const auto i = static_cast<std::size_t>((code & 0xFF00) | cell >> 8);
        const std::uint16_t look = attributeLooks_[i];
        *group = attributeGroups_[i];
        return (look & 0xFF) != 0 ? look : static_cast<std::uint16_t>(look | (code & 0xFF));
    }
    // Colour codes: the foreground alone, the background alone, both.
    std::array<Code, 16> foregroundCodes_;
    std::array<Code, 16> backgroundCodes_;
    std::array<Code, 256> bothCodes_;
    // A frame's changed cells (colour group in bits 16-31, cell index in bits
    // 0-15), the groups' counts then starts, and the cells in writing order.
    std::array<std::uint32_t, kScreenCells> changed_{};
    std::array<int, 16 * 17 + 1> buckets_{};
    std::array<std::uint16_t, kScreenCells> order_{};
    // A frame's bytes are put together here, then appended in one go.
    std::vector<char> buffer_;
    char* at_ = nullptr;

    int column_ = 0;
    int row_ = 0;
    int terminalColumns_ = kScreenColumns;
    int terminalRows_ = kScreenRows;

    bool valid_ = false;
    // The cells last printed, and the looks the terminal shows for them.
    CellScreen cells_{};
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

}  // namespace term
