/*
 * Turns screens of cell records into terminal escape output. The constructor precomputes a look
 * for every code and attribute pair, folding pairs that show alike into one value, and builds the
 * colour escapes for all colours. encode walks the visible cells row by row and writes each
 * changed one, choosing the cheapest cursor move and the fewest colour bytes from the tracked
 * cursor and colours. setPlacement and invalidate drop that tracked state, so the next encode
 * clears the terminal and redraws everything.
 */
#include "platform/screen_encoder.h"

#include <algorithm>

#include "tfx/palette.h"

namespace {

constexpr std::uint8_t kSpace = 0x20;
constexpr std::uint8_t kFullBlock = 0xDB;
constexpr std::uint8_t kLowerHalf = 0xDC;
constexpr std::uint8_t kLeftHalf = 0xDD;
constexpr std::uint8_t kRightHalf = 0xDE;
constexpr std::uint8_t kUpperHalf = 0xDF;

// Unchanged cells rewritten in place of a forward move, at most.
constexpr int kMaxRewrite = 3;

void appendNumber(std::string& out, int value) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) out += digits[--n];
}

int digitCount(int value) {
    int n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

// CSI n X, the count omitted when it is 1.
int relativeMoveCost(int count) { return count == 1 ? 3 : 3 + digitCount(count); }

void appendRelativeMove(std::string& out, int count, char final) {
    out += "\x1b[";
    if (count != 1) appendNumber(out, count);
    out += final;
}

// Builds the parameters only, without ESC [ and m. True colour gives 38;2 or 48;2 followed by red,
// green and blue; otherwise bit 3 picks base 30, 40, 90 or 100, to which term::ansiColour is
// added.
std::string colourParameters(int colour, bool background, term::ColourMode mode) {
    std::string text;
    if (mode == term::ColourMode::TrueColour) {
        const PaletteEntry& entry = TFX_Palette[static_cast<std::size_t>(colour)];
        text = background ? "48;2;" : "38;2;";
        appendNumber(text, entry.red);
        text += ';';
        appendNumber(text, entry.green);
        text += ';';
        appendNumber(text, entry.blue);
    } else {
        const int base = background ? (colour & 8 ? 100 : 40) : (colour & 8 ? 90 : 30);
        appendNumber(text, base + term::ansiColour(colour));
    }
    return text;
}

}  // namespace

ScreenEncoder::ScreenEncoder(term::Charset charset, term::ColourMode mode)
    : charset_(charset), mode_(mode), looks_(256 * 256) {
    for (int code = 0; code < 256; ++code)
        glyphs_[static_cast<std::size_t>(code)] =
            term::glyphBytes(static_cast<std::uint8_t>(code), charset);

    // Codes that put the same bytes on the terminal look the same (code 0 and
    // the space, a control code and its look-alike): one stands for all.
    std::array<std::uint8_t, 256> same{};
    for (int code = 0; code < 256; ++code) {
        same[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(code);
        // Each code maps to the highest code that shows the same bytes, or to itself, so all
        // look-alikes share one representative.
        for (int other = 255; other > code; --other)
            if (glyphs_[static_cast<std::size_t>(other)] == glyphs_[static_cast<std::size_t>(code)]) {
                same[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(other);
                break;
            }
    }
    const auto look = [](int code, int fg, int bg) {
        return static_cast<std::uint16_t>(code | fg << 8 | bg << 12);
    };
    for (int attribute = 0; attribute < 256; ++attribute) {
        const int fg = attribute & 0x0F;
        const int bg = attribute >> 4;
        for (int code = 0; code < 256; ++code) {
            const int c = same[static_cast<std::size_t>(code)];
            std::uint16_t& entry = looks_[static_cast<std::size_t>(code | attribute << 8)];
            // A space drops its foreground, and equal colours or a full block become a space in
            // that colour. A lower or right half becomes an upper or left half with the colours
            // swapped; for example, a lower half in colour 14 on 1 becomes an upper half in 1 on
            // 14.
            if (c == kSpace) entry = look(kSpace, bg, bg);
            else if (fg == bg || c == kFullBlock) entry = look(kSpace, fg, fg);
            else if (c == kLowerHalf) entry = look(kUpperHalf, bg, fg);
            else if (c == kRightHalf) entry = look(kLeftHalf, bg, fg);
            else entry = look(c, fg, bg);
        }
    }

    for (int colour = 0; colour < 16; ++colour) {
        const auto i = static_cast<std::size_t>(colour);
        foregroundCodes_[i] = "\x1b[" + colourParameters(colour, false, mode) + 'm';
        backgroundCodes_[i] = "\x1b[" + colourParameters(colour, true, mode) + 'm';
    }
    for (int attribute = 0; attribute < 256; ++attribute)
        bothCodes_[static_cast<std::size_t>(attribute)] =
            "\x1b[" + colourParameters(attribute & 0x0F, false, mode) + ';' +
            colourParameters(attribute >> 4, true, mode) + 'm';
}

void ScreenEncoder::setPlacement(int column, int row, int terminalColumns, int terminalRows) {
    // An unchanged placement keeps the tracked state, so calling this on every frame causes no
    // full redraw.
    if (column == column_ && row == row_ && terminalColumns == terminalColumns_ &&
        terminalRows == terminalRows_)
        return;
    column_ = column;
    row_ = row;
    terminalColumns_ = terminalColumns;
    terminalRows_ = terminalRows;
    invalidate();
}

void ScreenEncoder::invalidate() {
    valid_ = false;
    foreground_ = -1;
    background_ = -1;
    cursorColumn_ = -1;
    cursorRow_ = -1;
    pendingWrap_ = false;
}

// Finds the picture cells that land inside the terminal; column_ and row_ may be negative. With
// column_ at -10 and a 60-column terminal, left is 10 and right is min(80, 70) - 1, which is 69.
ConsoleRect ScreenEncoder::visibleRegion() const {
    const int left = std::max(0, -column_);
    const int top = std::max(0, -row_);
    const int right = std::min(kScreenColumns, terminalColumns_ - column_) - 1;
    const int bottom = std::min(kScreenRows, terminalRows_ - row_) - 1;
    if (right < left || bottom < top) return ConsoleRect{0, 0, -1, -1};
    return ConsoleRect{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                       static_cast<std::int16_t>(right), static_cast<std::int16_t>(bottom)};
}

// Must match setColours branch for branch, because moveTo and writeLook make their choices from
// these costs.
int ScreenEncoder::colourCost(int fg, int bg) const {
    const bool fgSet = fg == foreground_;
    const bool bgSet = bg == background_;
    if (fgSet && bgSet) return 0;
    if (bgSet) return static_cast<int>(foregroundCodes_[static_cast<std::size_t>(fg)].size());
    if (fgSet) return static_cast<int>(backgroundCodes_[static_cast<std::size_t>(bg)].size());
    return static_cast<int>(bothCodes_[static_cast<std::size_t>(fg | bg << 4)].size());
}

void ScreenEncoder::setColours(int fg, int bg, std::string& out) {
    const bool fgSet = fg == foreground_;
    const bool bgSet = bg == background_;
    if (fgSet && bgSet) return;
    if (bgSet) out += foregroundCodes_[static_cast<std::size_t>(fg)];
    else if (fgSet) out += backgroundCodes_[static_cast<std::size_t>(bg)];
    else out += bothCodes_[static_cast<std::size_t>(fg | bg << 4)];
    foreground_ = fg;
    background_ = bg;
}

// Returns the bytes needed to write the look with the colours already set, or -1 when a colour
// change would be needed. A space needs only the background; an upper or left half also fits when
// the set colours are swapped, and is then written as the lower or right half.
int ScreenEncoder::plainCost(std::uint16_t look, std::string_view* glyph) const {
    const int code = look & 0xFF;
    const int fg = (look >> 8) & 0x0F;
    const int bg = look >> 12;
    if (code == kSpace) {
        if (bg != background_) return -1;
    } else if (fg != foreground_ || bg != background_) {
        if (code != kUpperHalf && code != kLeftHalf) return -1;
        if (bg != foreground_ || fg != background_) return -1;
        *glyph = glyphs_[code == kUpperHalf ? kLowerHalf : kRightHalf];
        return static_cast<int>(glyph->size());
    }
    *glyph = glyphs_[static_cast<std::size_t>(code)];
    return static_cast<int>(glyph->size());
}

void ScreenEncoder::writeLook(std::uint16_t look, std::string& out) {
    const int code = look & 0xFF;
    const int fg = (look >> 8) & 0x0F;
    const int bg = look >> 12;
    if (code == kSpace) {
        // Only the background shows: the foreground stays as it is.
        if (bg != background_) {
            out += backgroundCodes_[static_cast<std::size_t>(bg)];
            background_ = bg;
        }
    } else if ((code == kUpperHalf || code == kLeftHalf) && colourCost(bg, fg) < colourCost(fg, bg)) {
        setColours(bg, fg, out);
        out += glyphs_[code == kUpperHalf ? kLowerHalf : kRightHalf];
        return;
    } else {
        setColours(fg, bg, out);
    }
    out += glyphs_[static_cast<std::size_t>(code)];
}

// Prices a move right from column from to column to, either as CSI n C or by rewriting the cells
// in between; rewrite says which was chosen. Rewriting needs every cell to lie on the picture and
// to be writable without a colour change. For a gap of 2, the jump costs 4, so two one-byte cells
// are rewritten instead.
int ScreenEncoder::forwardCost(int from, int to, int row, bool* rewrite) const {
    *rewrite = false;
    const int gap = to - from;
    if (gap == 0) return 0;
    const int jump = relativeMoveCost(gap);
    if (gap > kMaxRewrite) return jump;
    // The cells in between were dealt with before (row-major order), so what
    // they show is known; a margin cell is not.
    const int y = row - row_;
    const int left = std::max(0, -column_);
    int cost = 0;
    for (int column = from; column < to; ++column) {
        const int x = column - column_;
        if (x < left || x >= kScreenColumns) return jump;
        std::string_view glyph;
        const int bytes = plainCost(screen_[static_cast<std::size_t>(y * kScreenColumns + x)], &glyph);
        if (bytes < 0) return jump;
        cost += bytes;
    }
    if (cost >= jump) return jump;
    *rewrite = true;
    return cost;
}

void ScreenEncoder::forward(int from, int to, int row, bool rewrite, std::string& out) {
    if (from == to) return;
    if (!rewrite) {
        appendRelativeMove(out, to - from, 'C');
        return;
    }
    const int y = row - row_;
    for (int column = from; column < to; ++column) {
        std::string_view glyph;
        (void)plainCost(screen_[static_cast<std::size_t>(y * kScreenColumns + column - column_)], &glyph);
        out += glyph;
    }
}

void ScreenEncoder::moveTo(int column, int row, std::string& out) {
    // With a wrap pending, the next glyph would land on the following line, so a move is written
    // even to the recorded spot.
    if (row == cursorRow_ && column == cursorColumn_ && !pendingWrap_) return;

    enum class Way { Absolute, LineStart, Relative } way = Way::Absolute;
    // CSI row ; column H costs 4 bytes plus the digits of both 1-based numbers.
    int best = 4 + digitCount(row + 1) + digitCount(column + 1);
    bool rewriteFromStart = false;
    bool rewriteFromCursor = false;
    if (cursorRow_ >= 0) {
        const int down = row - cursorRow_;
        // To the row's first column: CR, CR LF, or a count of lines (CSI n E / F).
        const int lineStart = down == 0 ? 1 : down == 1 ? 2 : relativeMoveCost(down > 0 ? down : -down);
        const int viaStart = lineStart + forwardCost(0, column, row, &rewriteFromStart);
        if (viaStart < best) {
            best = viaStart;
            way = Way::LineStart;
        }
        // Relative moves count from the recorded column, which a pending wrap makes unusable;
        // line-start moves begin with CR or CSI E/F and do not depend on it.
        if (!pendingWrap_ && cursorColumn_ >= 0) {
            const int right = column - cursorColumn_;
            int cost = down == 0 ? 0 : relativeMoveCost(down > 0 ? down : -down);
            if (right > 0) cost += forwardCost(cursorColumn_, column, row, &rewriteFromCursor);
            else if (right < 0) cost += relativeMoveCost(-right);
            // Ties keep the earlier choice. From row 4, column 10 to row 5, column 0, the absolute
            // move costs 6, CR LF costs 2, and down then left costs 3 + 5 = 8, so CR LF is
            // written.
            if (cost < best) way = Way::Relative;
        }
    }

    switch (way) {
    case Way::Absolute:
        out += "\x1b[";
        appendNumber(out, row + 1);
        out += ';';
        appendNumber(out, column + 1);
        out += 'H';
        break;
    case Way::LineStart: {
        const int down = row - cursorRow_;
        if (down == 0) out += '\r';
        else if (down == 1) out += "\r\n";
        else appendRelativeMove(out, down > 0 ? down : -down, down > 0 ? 'E' : 'F');
        forward(0, column, row, rewriteFromStart, out);
        break;
    }
    case Way::Relative: {
        const int down = row - cursorRow_;
        if (down != 0) appendRelativeMove(out, down > 0 ? down : -down, down > 0 ? 'B' : 'A');
        const int right = column - cursorColumn_;
        if (right > 0) forward(cursorColumn_, column, row, rewriteFromCursor, out);
        else if (right < 0) appendRelativeMove(out, -right, 'D');
        break;
    }
    }
    cursorColumn_ = column;
    cursorRow_ = row;
    pendingWrap_ = false;
}

void ScreenEncoder::encode(const CharInfo* records, std::string& out) {
    const ConsoleRect region = visibleRegion();
    // When nothing is visible, no bytes are written and the tracked state, valid_ included, stays
    // as it was.
    if (region.right < region.left) return;

    const std::size_t start = out.size();
    const bool full = !valid_;
    out += "\x1b[?2026h";
    if (full) {
        // The margins around a centred picture show the terminal's own blank.
        out += "\x1b[0m\x1b[2J";
        foreground_ = -1;
        background_ = -1;
        cursorColumn_ = -1;
        cursorRow_ = -1;
        pendingWrap_ = false;
    }
    const std::size_t header = out.size();

    for (int y = region.top; y <= region.bottom; ++y) {
        const int termRow = row_ + y;
        for (int x = region.left; x <= region.right; ++x) {
            const int k = y * kScreenColumns + x;
            const std::uint16_t look = lookOf(records[k]);
            // Unchanged looks are skipped only in an incremental frame. screen_ is updated before
            // writing so that a later forwardCost in the same row can rewrite from it.
            if (!full && screen_[static_cast<std::size_t>(k)] == look) continue;
            screen_[static_cast<std::size_t>(k)] = look;

            const int termColumn = column_ + x;
            moveTo(termColumn, termRow, out);
            writeLook(look, out);
            if (termColumn + 1 < terminalColumns_) {
                cursorColumn_ = termColumn + 1;
            } else {
                // The cursor stays on the last column until the next glyph.
                pendingWrap_ = true;
            }
        }
    }
    valid_ = true;

    // An incremental frame that changed nothing is dropped whole, opening sequence included, so
    // out gains no bytes.
    if (!full && out.size() == header) {
        out.resize(start);
        return;
    }
    out += "\x1b[?2026l";
}
