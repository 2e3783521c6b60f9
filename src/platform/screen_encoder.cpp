#include "platform/screen_encoder.h"

#include <algorithm>

namespace {

void appendNumber(std::string& out, int value) {
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    while (n > 0) out += digits[--n];
}

}  // namespace

ScreenEncoder::ScreenEncoder(term::Charset charset, term::ColourMode mode)
    : charset_(charset), mode_(mode) {
    for (int code = 0; code < 256; ++code)
        glyphs_[static_cast<std::size_t>(code)] =
            term::glyphBytes(static_cast<std::uint8_t>(code), charset);
}

void ScreenEncoder::setPlacement(int column, int row, int terminalColumns, int terminalRows) {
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
    attribute_ = -1;
    cursorColumn_ = -1;
    cursorRow_ = -1;
}

ConsoleRect ScreenEncoder::visibleRegion() const {
    const int left = std::max(0, -column_);
    const int top = std::max(0, -row_);
    const int right = std::min(kScreenColumns, terminalColumns_ - column_) - 1;
    const int bottom = std::min(kScreenRows, terminalRows_ - row_) - 1;
    if (right < left || bottom < top) return ConsoleRect{0, 0, -1, -1};
    return ConsoleRect{static_cast<std::int16_t>(left), static_cast<std::int16_t>(top),
                       static_cast<std::int16_t>(right), static_cast<std::int16_t>(bottom)};
}

void ScreenEncoder::moveTo(int column, int row, std::string& out) {
    if (row == cursorRow_ && column == cursorColumn_) return;
    if (row == cursorRow_ && column > cursorColumn_) {
        // Forward on the same row: CSI n C, the count omitted when it is 1.
        out += "\x1b[";
        if (column - cursorColumn_ > 1) appendNumber(out, column - cursorColumn_);
        out += 'C';
    } else {
        out += "\x1b[";
        appendNumber(out, row + 1);
        out += ';';
        appendNumber(out, column + 1);
        out += 'H';
    }
    cursorColumn_ = column;
    cursorRow_ = row;
}

void ScreenEncoder::encode(const CharInfo* records, std::string& out) {
    const ConsoleRect region = visibleRegion();
    if (region.right < region.left) return;

    const std::size_t start = out.size();
    const bool full = !valid_;
    out += "\x1b[?2026h";
    if (full) {
        // The margins around a centred picture show the terminal's own blank.
        out += "\x1b[0m\x1b[2J";
        attribute_ = -1;
        cursorColumn_ = -1;
        cursorRow_ = -1;
    }
    const std::size_t header = out.size();

    for (int y = region.top; y <= region.bottom; ++y) {
        const int termRow = row_ + y;
        for (int x = region.left; x <= region.right; ++x) {
            const int k = y * kScreenColumns + x;
            const std::uint16_t cell = shown(records[k]);
            if (!full && screen_[k] == cell) continue;
            screen_[k] = cell;

            const int termColumn = column_ + x;
            moveTo(termColumn, termRow, out);
            const int attribute = cell >> 8;
            if (attribute != attribute_) {
                term::appendColours(out, static_cast<std::uint8_t>(attribute), mode_);
                attribute_ = attribute;
            }
            out += glyphs_[cell & 0xFF];
            // In the terminal's last column the cursor waits to wrap: its place
            // is then not worth trusting.
            cursorColumn_ = termColumn + 1 < terminalColumns_ ? termColumn + 1 : -1;
            if (cursorColumn_ < 0) cursorRow_ = -1;
        }
    }
    valid_ = true;

    if (!full && out.size() == header) {
        out.resize(start);
        return;
    }
    out += "\x1b[?2026l";
}
