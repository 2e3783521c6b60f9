#include "term/screen_printer.h"

#include <algorithm>
#include <bit>

#include "tfx/cp437.h"

namespace term {
namespace {

using cp437::kFullBlock;
using cp437::kLeftHalf;
using cp437::kLowerHalf;
using cp437::kRightHalf;
using cp437::kSpace;
using cp437::kUpperHalf;

// Unchanged cells rewritten in place of a forward move, at most.
constexpr int kMaxRewrite = 3;

// The most one written cell can take: a cursor move (never longer than the
// absolute one, two numbers of up to 10 digits), a colour code for both
// colours (36 bytes in 24-bit colour) and a glyph. Room for the frame's
// opening and closing, and for whole-piece copies past the end.
constexpr std::size_t kCellBytes = 24 + 40 + 4;
constexpr std::size_t kFrameSlack = 64;

int digitCount(int value) {
    if (value < 10000) return 1 + (value >= 10) + (value >= 100) + (value >= 1000);
    int n = 1;
    while (value >= 10) {
        value /= 10;
        ++n;
    }
    return n;
}

// Writes the decimal digits of `value` (at most 10) and says how many.
int formatNumber(char* to, int value) {
    // Columns and rows of a picture: most often one or two digits.
    if (value < 10) {
        to[0] = static_cast<char>('0' + value);
        return 1;
    }
    if (value < 100) {
        to[0] = static_cast<char>('0' + value / 10);
        to[1] = static_cast<char>('0' + value % 10);
        return 2;
    }
    char digits[12];
    int n = 0;
    do {
        digits[n++] = static_cast<char>('0' + value % 10);
        value /= 10;
    } while (value > 0);
    for (int i = 0; i < n; ++i) to[i] = digits[n - 1 - i];
    return n;
}

int relativeMoveCost(int count) { return count == 1 ? 3 : 3 + digitCount(count); }

std::string colourParameters(int colour, bool background, ColourMode mode) {
    std::string text;
    appendColourParameters(text, colour, background, mode);
    return text;
}

template <std::size_t N>
void fill(std::array<char, N>& text, int& size, std::string_view bytes) {
    std::copy(bytes.begin(), bytes.end(), text.begin());
    size = static_cast<int>(bytes.size());
}

}  // namespace

ScreenPrinter::ScreenPrinter(Charset charset, ColourMode mode)
    : charset_(charset),
      buffer_(kScreenCells * kCellBytes + kFrameSlack) {
    std::array<std::string_view, 256> bytes;
    for (int code = 0; code < 256; ++code) {
        const auto i = static_cast<std::size_t>(code);
        bytes[i] = glyphBytes(static_cast<std::uint8_t>(code), charset);
        fill(glyphs_[i].text, glyphs_[i].size, bytes[i]);
    }

    // Codes that put the same bytes on the terminal look the same (code 0 and
    // the space, a control code and its look-alike): one stands for all.
    std::array<std::uint8_t, 256> same{};
    for (int code = 0; code < 256; ++code) {
        same[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(code);
        for (int other = 255; other > code; --other)
            if (bytes[static_cast<std::size_t>(other)] == bytes[static_cast<std::size_t>(code)]) {
                same[static_cast<std::size_t>(code)] = static_cast<std::uint8_t>(other);
                break;
            }
    }
    const auto look = [](int code, int fg, int bg) {
        return static_cast<std::uint16_t>(code | fg << 8 | bg << 12);
    };
    for (int code = 0; code < 256; ++code) {
        const int c = same[static_cast<std::size_t>(code)];
        // ASCII stand-ins only hint at the blocks ('#', '[', '_'): they cover
        // nothing, so they are ordinary glyphs there.
        const bool blocksDrawn = charset != Charset::Ascii;
        const Kind kind = c == kSpace       ? Kind::Space
                          : !blocksDrawn    ? Kind::Other
                          : c == kFullBlock  ? Kind::Full
                          : c == kUpperHalf  ? Kind::Upper
                          : c == kLowerHalf  ? Kind::Lower
                          : c == kLeftHalf   ? Kind::Left
                          : c == kRightHalf  ? Kind::Right
                                             : Kind::Other;
        codes_[static_cast<std::size_t>(code)] =
            static_cast<std::uint16_t>(c | static_cast<int>(kind) << 8);
    }
    for (int attribute = 0; attribute < 256; ++attribute) {
        const int fg = attribute & 0x0F;
        const int bg = attribute >> 4;
        const auto at = [&](Kind kind) -> std::uint16_t& {
            return attributeLooks_[static_cast<std::size_t>(static_cast<int>(kind) << 8 | attribute)];
        };
        const std::uint16_t solid = look(kSpace, fg, fg);
        at(Kind::Other) = fg == bg ? solid : look(0, fg, bg);
        at(Kind::Space) = look(kSpace, bg, bg);
        at(Kind::Full) = look(kSpace, fg, fg);
        at(Kind::Upper) = fg == bg ? solid : look(kUpperHalf, fg, bg);
        at(Kind::Left) = fg == bg ? solid : look(kLeftHalf, fg, bg);
        at(Kind::Lower) = fg == bg ? solid : look(kUpperHalf, bg, fg);
        at(Kind::Right) = fg == bg ? solid : look(kLeftHalf, bg, fg);
    }
    for (std::size_t i = 0; i < attributeLooks_.size(); ++i) {
        // A look still to take its character (0) is some glyph that is neither
        // blank nor half block: 1 stands in.
        const auto look = static_cast<std::uint16_t>(attributeLooks_[i] | 1);
        attributeGroups_[i] =
            static_cast<std::uint16_t>(colourGroup(attributeLooks_[i] & 0xFF ? attributeLooks_[i] : look));
    }

    for (int colour = 0; colour < 16; ++colour) {
        const auto i = static_cast<std::size_t>(colour);
        fill(foregroundCodes_[i].text, foregroundCodes_[i].size,
             "\x1b[" + colourParameters(colour, false, mode) + 'm');
        fill(backgroundCodes_[i].text, backgroundCodes_[i].size,
             "\x1b[" + colourParameters(colour, true, mode) + 'm');
    }
    for (int attribute = 0; attribute < 256; ++attribute) {
        Code& code = bothCodes_[static_cast<std::size_t>(attribute)];
        fill(code.text, code.size,
             "\x1b[" + colourParameters(attribute & 0x0F, false, mode) + ';' +
                 colourParameters(attribute >> 4, true, mode) + 'm');
    }
}

void ScreenPrinter::setPlacement(int column, int row, int terminalColumns, int terminalRows) {
    if (column == column_ && row == row_ && terminalColumns == terminalColumns_ &&
        terminalRows == terminalRows_)
        return;
    column_ = column;
    row_ = row;
    terminalColumns_ = terminalColumns;
    terminalRows_ = terminalRows;
    invalidate();
}

void ScreenPrinter::invalidate() {
    valid_ = false;
    foreground_ = -1;
    background_ = -1;
    cursorColumn_ = -1;
    cursorRow_ = -1;
    pendingWrap_ = false;
}

CellRegion ScreenPrinter::visibleRegion() const {
    const int left = std::max(0, -column_);
    const int top = std::max(0, -row_);
    const int right = std::min(kScreenColumns, terminalColumns_ - column_) - 1;
    const int bottom = std::min(kScreenRows, terminalRows_ - row_) - 1;
    if (right < left || bottom < top) return CellRegion{};
    return CellRegion{left, top, right, bottom};
}

int ScreenPrinter::colourGroup(std::uint16_t look) {
    const int code = look & 0xFF;
    const int fg = (look >> 8) & 0x0F;
    const int bg = look >> 12;
    // A solid cell needs only its background: first in that background's group.
    if (code == kSpace) return bg * 17;
    // A half block goes either way round: always the same one of the two.
    if (code == kUpperHalf || code == kLeftHalf)
        return std::max(fg, bg) * 17 + 1 + std::min(fg, bg);
    return bg * 17 + 1 + fg;
}

char* ScreenPrinter::putMove(char* at, int first, int second, char final) {
    // Through a pointer of its own: every byte put through one that is
    // itself in memory would have it read back before the next.
    at[0] = '\x1b';
    at[1] = '[';
    at += 2;
    if (first >= 0) {
        at += formatNumber(at, first);
        *at++ = ';';
    }
    if (second != 1 || first >= 0) at += formatNumber(at, second);
    *at++ = final;
    return at;
}

int ScreenPrinter::colourCost(int fg, int bg) const {
    const bool fgSet = fg == foreground_;
    const bool bgSet = bg == background_;
    if (fgSet && bgSet) return 0;
    if (bgSet) return foregroundCodes_[static_cast<std::size_t>(fg)].size;
    if (fgSet) return backgroundCodes_[static_cast<std::size_t>(bg)].size;
    return bothCodes_[static_cast<std::size_t>(fg | bg << 4)].size;
}

void ScreenPrinter::setColours(int fg, int bg) {
    const bool fgSet = fg == foreground_;
    const bool bgSet = bg == background_;
    if (fgSet && bgSet) return;
    if (bgSet) put(foregroundCodes_[static_cast<std::size_t>(fg)]);
    else if (fgSet) put(backgroundCodes_[static_cast<std::size_t>(bg)]);
    else put(bothCodes_[static_cast<std::size_t>(fg | bg << 4)]);
    foreground_ = fg;
    background_ = bg;
}

bool ScreenPrinter::halfBlock(int code) const {
    return charset_ != Charset::Ascii && (code == kUpperHalf || code == kLeftHalf);
}

const ScreenPrinter::Glyph* ScreenPrinter::plainGlyph(std::uint16_t look) const {
    const int code = look & 0xFF;
    const int fg = (look >> 8) & 0x0F;
    const int bg = look >> 12;
    if (code == kSpace) return bg == background_ ? &glyphs_[kSpace] : nullptr;
    if (fg == foreground_ && bg == background_) return &glyphs_[static_cast<std::size_t>(code)];
    if (halfBlock(code) && bg == foreground_ && fg == background_)
        return &glyphs_[code == kUpperHalf ? kLowerHalf : kRightHalf];
    return nullptr;
}

void ScreenPrinter::writeLook(std::uint16_t look) {
    const int code = look & 0xFF;
    const int fg = (look >> 8) & 0x0F;
    const int bg = look >> 12;
    if (code == kSpace) {
        // Only the background shows: the foreground stays as it is.
        if (bg != background_) {
            put(backgroundCodes_[static_cast<std::size_t>(bg)]);
            background_ = bg;
        }
    } else if (halfBlock(code) && colourCost(bg, fg) < colourCost(fg, bg)) {
        setColours(bg, fg);
        put(glyphs_[code == kUpperHalf ? kLowerHalf : kRightHalf]);
        return;
    } else {
        setColours(fg, bg);
    }
    put(glyphs_[static_cast<std::size_t>(code)]);
}

inline int ScreenPrinter::forwardCost(int from, int to, int row, bool* rewrite) const {
    *rewrite = false;
    const int gap = to - from;
    if (gap == 0) return 0;
    const int jump = relativeMoveCost(gap);
    if (gap > kMaxRewrite) return jump;
    return rewriteCost(from, to, row, jump, rewrite);
}

int ScreenPrinter::rewriteCost(int from, int to, int row, int jump, bool* rewrite) const {
    // Writing a cell's look again is right whether or not its turn has come
    // in this frame (the terminal then shows it early); a margin cell's look
    // is not known.
    const int y = row - row_;
    const int left = std::max(0, -column_);
    int cost = 0;
    for (int column = from; column < to; ++column) {
        const int x = column - column_;
        if (x < left || x >= kScreenColumns) return jump;
        const Glyph* glyph = plainGlyph(screen_[static_cast<std::size_t>(y * kScreenColumns + x)]);
        if (glyph == nullptr) return jump;
        cost += glyph->size;
    }
    if (cost >= jump) return jump;
    *rewrite = true;
    return cost;
}

inline void ScreenPrinter::forward(int from, int to, int row, bool rewrite) {
    if (from == to) return;
    if (!rewrite) {
        putRelativeMove(to - from, 'C');
        return;
    }
    const int y = row - row_;
    char* at = at_;
    for (int column = from; column < to; ++column) {
        const Glyph& glyph = *plainGlyph(screen_[static_cast<std::size_t>(y * kScreenColumns + column - column_)]);
        std::memcpy(at, glyph.text.data(), glyph.text.size());
        at += glyph.size;
    }
    at_ = at;
}

void ScreenPrinter::moveTo(int column, int row) {
    if (row == cursorRow_ && !pendingWrap_ && cursorColumn_ >= 0 && column >= cursorColumn_) {
        // Forward on the row: nothing beats going (or writing) straight there.
        if (column - cursorColumn_ > kMaxRewrite) {
            putRelativeMove(column - cursorColumn_, 'C');
            cursorColumn_ = column;
            return;
        }
        bool rewrite = false;
        (void)forwardCost(cursorColumn_, column, row, &rewrite);
        forward(cursorColumn_, column, row, rewrite);
        cursorColumn_ = column;
        return;
    }

    enum class Way { Absolute, LineStart, Relative } way = Way::Absolute;
    int best = 4 + digitCount(row + 1) + digitCount(column + 1);
    bool rewriteFromStart = false;
    bool rewriteFromCursor = false;
    const int down = row - cursorRow_;
    if (cursorRow_ >= 0) {
        // To the row's first column: CR, CR LF, or a count of lines (CSI n E / F).
        const int lineStart = down == 0 ? 1 : down == 1 ? 2 : relativeMoveCost(down > 0 ? down : -down);
        if (lineStart < best) {
            const int viaStart = lineStart + forwardCost(0, column, row, &rewriteFromStart);
            if (viaStart < best) {
                best = viaStart;
                way = Way::LineStart;
            }
        }
        if (!pendingWrap_ && cursorColumn_ >= 0) {
            const int right = column - cursorColumn_;
            int cost = down == 0 ? 0 : relativeMoveCost(down > 0 ? down : -down);
            if (right > 0) cost += forwardCost(cursorColumn_, column, row, &rewriteFromCursor);
            else if (right < 0) cost += relativeMoveCost(-right);
            if (cost < best) way = Way::Relative;
        }
    }

    switch (way) {
    case Way::Absolute:
        putMove(row + 1, column + 1, 'H');
        break;
    case Way::LineStart:
        if (down == 0) {
            put('\r');
        } else if (down == 1) {
            std::memcpy(at_, "\r\n", 2);
            at_ += 2;
        } else {
            putRelativeMove(down > 0 ? down : -down, down > 0 ? 'E' : 'F');
        }
        forward(0, column, row, rewriteFromStart);
        break;
    case Way::Relative: {
        if (down != 0) putRelativeMove(down > 0 ? down : -down, down > 0 ? 'B' : 'A');
        const int right = column - cursorColumn_;
        if (right > 0) forward(cursorColumn_, column, row, rewriteFromCursor);
        else if (right < 0) putRelativeMove(-right, 'D');
        break;
    }
    }
    cursorColumn_ = column;
    cursorRow_ = row;
    pendingWrap_ = false;
}

void ScreenPrinter::print(const CellScreen& cells, std::string& out) {
    const CellRegion region = visibleRegion();
    if (region.right < region.left) return;

    static constexpr std::string_view kOpen = "\x1b[?2026h";
    static constexpr std::string_view kClear = "\x1b[0m\x1b[2J";
    static constexpr std::string_view kClose = "\x1b[?2026l";
    char* const begin = buffer_.data();
    at_ = begin;
    const bool full = !valid_;
    if (full) {
        // The margins around a centred picture show the terminal's own blank.
        at_ = std::copy(kClear.begin(), kClear.end(), at_);
        foreground_ = -1;
        background_ = -1;
        cursorColumn_ = -1;
        cursorRow_ = -1;
        pendingWrap_ = false;
    }

    // Which cells to write, and in which order: grouped by the colours they
    // need (background, then foreground), row-major within a group, so that
    // one colour code serves many cells. A move costs about as much as a
    // colour code in 16 colours and a fraction of one in 24-bit colour.
    int count = 0;
    buckets_.fill(0);
    // Columns of the visible region, as bits of a row's two words.
    std::uint64_t columns[2] = {0, 0};
    for (int x = region.left; x <= region.right; ++x)
        columns[x >> 6] |= std::uint64_t{1} << (x & 63);
    for (int y = region.top; y <= region.bottom; ++y) {
        const Cell* row = cells.data() + y * kScreenColumns;
        Cell* previous = &cells_[static_cast<std::size_t>(y * kScreenColumns)];
        // Most cells hold what they held: which cells differ is worked out
        // without a branch, four cells a word, so that only those differing
        // cost a look.
        std::uint64_t differ[2] = {columns[0], columns[1]};
        if (!full) {
            // Whole rows are often as they were.
            if (std::memcmp(row, previous, kScreenColumns * sizeof(Cell)) == 0) continue;
            differ[0] = differ[1] = 0;
            for (int w = 0; w < kScreenColumns / 4; ++w) {
                std::uint64_t now = 0;
                std::uint64_t before = 0;
                std::memcpy(&now, row + 4 * w, sizeof now);
                std::memcpy(&before, previous + 4 * w, sizeof before);
                const std::uint64_t bits = now ^ before;
                // The top bit of each 16-bit lane set when any bit of the lane is.
                constexpr std::uint64_t kLow = 0x7FFF7FFF7FFF7FFFu;
                const std::uint64_t lanes = (((bits & kLow) + kLow) | bits) & ~kLow;
                // Gathered into four bits, lane 0 lowest: the products land
                // on distinct bits, so nothing carries.
                std::uint64_t quad = ((lanes >> 15) * 0x0001000200040008u) >> 48 & 0xF;
                // The cell first in memory is lane 0 on a little-endian machine.
                if constexpr (std::endian::native == std::endian::big)
                    quad = (quad & 1) << 3 | (quad & 2) << 1 | (quad & 4) >> 1 | (quad & 8) >> 3;
                differ[w >> 4] |= quad << (4 * (w & 15));
            }
            differ[0] &= columns[0];
            differ[1] &= columns[1];
        }
        for (int half = 0; half < 2; ++half) {
            for (std::uint64_t bits = differ[half]; bits != 0; bits &= bits - 1) {
                const int x = half * 64 + std::countr_zero(bits);
                const Cell cell = row[x];
                previous[x] = cell;
                const auto i = static_cast<std::size_t>(y * kScreenColumns + x);
                int group = 0;
                const std::uint16_t look = lookOf(cell, &group);
                // A cell changed in a way that does not show (another code
                // for the same look) writes nothing.
                const int shows = full || screen_[i] != look ? 1 : 0;
                screen_[i] = look;
                changed_[static_cast<std::size_t>(count)] =
                    static_cast<std::uint32_t>(group) << 16 | static_cast<std::uint32_t>(i);
                count += shows;
                buckets_[static_cast<std::size_t>(group) + 1] += shows;
            }
        }
    }
    if (full) {
        // A whole drawing goes row by row, from the top-left corner.
        for (int i = 0; i < count; ++i)
            order_[static_cast<std::size_t>(i)] =
                static_cast<std::uint16_t>(changed_[static_cast<std::size_t>(i)]);
    } else {
        for (std::size_t g = 1; g < buckets_.size(); ++g) buckets_[g] += buckets_[g - 1];
        for (int i = 0; i < count; ++i) {
            const std::uint32_t entry = changed_[static_cast<std::size_t>(i)];
            order_[static_cast<std::size_t>(buckets_[entry >> 16]++)] =
                static_cast<std::uint16_t>(entry);
        }
    }

    char* at = at_;
    for (int i = 0; i < count; ++i) {
        const int k = order_[static_cast<std::size_t>(i)];
        const int termColumn = column_ + k % kScreenColumns;
        const int termRow = row_ + k / kScreenColumns;
        // The next cell of a run needs no move, and most cells of a colour
        // group none of the colour codes: the common cases go straight on.
        // They put their bytes through a pointer of their own.
        if (termColumn != cursorColumn_ || termRow != cursorRow_ || pendingWrap_) {
            const int gap = termColumn - cursorColumn_;
            if (termRow == cursorRow_ && !pendingWrap_ && cursorColumn_ >= 0 && gap > kMaxRewrite) {
                at = putMove(at, -1, gap, 'C');
                cursorColumn_ = termColumn;
            } else {
                at_ = at;
                moveTo(termColumn, termRow);
                at = at_;
            }
        }
        const std::uint16_t look = screen_[static_cast<std::size_t>(k)];
        if (const Glyph* glyph = plainGlyph(look)) {
            std::memcpy(at, glyph->text.data(), glyph->text.size());
            at += glyph->size;
        } else {
            at_ = at;
            writeLook(look);
            at = at_;
        }
        if (termColumn + 1 < terminalColumns_) {
            cursorColumn_ = termColumn + 1;
        } else {
            // The cursor stays on the last column until the next glyph.
            pendingWrap_ = true;
        }
    }
    at_ = at;
    valid_ = true;

    if (!full && at_ == begin) return;
    out.reserve(out.size() + kOpen.size() + static_cast<std::size_t>(at_ - begin) + kClose.size());
    out += kOpen;
    out.append(begin, at_);
    out += kClose;
}

}  // namespace term
