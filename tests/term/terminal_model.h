#pragma once
// A model of a terminal for the tests, written from how xterm-like terminals
// behave and not from the printer: it takes the bytes the terminal back-end
// writes and keeps what every cell shows. It knows the cursor moves (CUP, CUU,
// CUD, CUF, CUB, CNL, CPL, CHA, VPA, CR, LF, BS) with the deferred wrap after
// a glyph in the last column, the erase of the screen with the background in
// force, the 16 colours and 24-bit colours, synchronized update and the
// cursor's visibility. Anything else, and a scroll, fails the test: the
// printer has no business writing it.
//
// Cells are compared by what they look like: a cell of one colour (a blank,
// a full block, a glyph in its own background colour) is that colour whatever
// it holds, and a half block is its mirror with the colours swapped.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "term/text_encoding.h"
#include "tfx/palette.h"

// A colour as the terminal got it: -1 for the terminal's default, 0-15 for
// the 16 colours (bright ones 8-15), 0x1000000 | 0xRRGGBB for 24-bit colour.
struct TestCell {
    std::string glyph = " ";
    int foreground = -1;
    int background = -1;
    bool operator==(const TestCell&) const = default;
};

inline std::ostream& operator<<(std::ostream& out, const TestCell& cell) {
    return out << "'" << cell.glyph << "' " << cell.foreground << "/" << cell.background;
}

class TerminalModel {
public:
    TerminalModel(int columns, int rows, term::Charset charset)
        : columns_(columns), rows_(rows), charset_(charset),
          cells_(static_cast<std::size_t>(columns * rows)) {}

    // Applies the bytes; returns false (with a test failure) on bytes the
    // printer should never produce.
    bool apply(std::string_view bytes) {
        glyphsWritten = 0;
        colourCodes = 0;
        moves = 0;
        std::size_t i = 0;
        while (i < bytes.size()) {
            const auto byte = static_cast<unsigned char>(bytes[i]);
            if (byte == 0x1B) {
                if (i + 1 >= bytes.size() || bytes[i + 1] != '[') return fail("bare ESC", i);
                std::size_t end = i + 2;
                while (end < bytes.size() && (bytes[end] < 0x40 || bytes[end] > 0x7E)) ++end;
                if (end >= bytes.size()) return fail("unterminated CSI", i);
                if (!control(bytes.substr(i + 2, end - i - 2), bytes[end])) return fail("CSI", i);
                i = end + 1;
                continue;
            }
            if (byte == '\r' || byte == '\n' || byte == '\b') {
                if (!synchronized_) return fail("move outside a frame", i);
                ++moves;
                wrapPending_ = false;
                if (byte == '\r') column_ = 0;
                else if (byte == '\b') column_ = column_ > 0 ? column_ - 1 : 0;
                else if (++row_ >= rows_) return fail("line feed scrolls", i);
                ++i;
                continue;
            }
            if (byte < 0x20 || byte == 0x7F) return fail("control byte", i);
            std::size_t length = 1;
            if (charset_ == term::Charset::Utf8)
                length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            if (!put(bytes.substr(i, length))) return fail("glyph scrolls or outside a frame", i);
            i += length;
        }
        return true;
    }

    // What the cell shows, in the form two cells that look alike share.
    TestCell at(int column, int row) const {
        return looks(cells_[static_cast<std::size_t>(row * columns_ + column)]);
    }
    bool synchronized() const { return synchronized_; }
    bool cursorVisible() const { return cursorVisible_; }
    // The colours the next glyph gets.
    int foreground() const { return fg_; }
    int background() const { return bg_; }

    // What a cell shows for its character and attribute, independently of the printer.
    static TestCell expected(std::uint16_t ch, std::uint16_t attributes, term::Charset charset,
                             term::ColourMode mode) {
        TestCell cell;
        const auto code = static_cast<std::uint8_t>(ch & 0xFF);
        static constexpr char kLookAlikes[] = " oov+**.#o#oodd*><|!PS-|^v><L-^v";
        std::string_view glyph = term::glyphBytes(code, charset);
        // Raw CP437 controls would act on the terminal: ASCII look-alikes stand in.
        if (charset == term::Charset::Cp437 && code < 0x20) glyph = {&kLookAlikes[code], 1};
        if (charset == term::Charset::Cp437 && code == 0x7F) glyph = "^";
        cell.glyph = std::string(glyph);
        const int fg = attributes & 0x0F;
        const int bg = (attributes >> 4) & 0x0F;
        cell.foreground = mode == term::ColourMode::TrueColour ? rgb(fg) : fg;
        cell.background = mode == term::ColourMode::TrueColour ? rgb(bg) : bg;
        return looks(cell);
    }

    // What a cell the picture does not cover shows after the screen is cleared.
    static TestCell blank() { return looks(TestCell{}); }

    int glyphsWritten = 0;
    int colourCodes = 0;
    int moves = 0;

private:
    enum class Shape { Other, Blank, Full, Upper, Lower, Left, Right };

    static Shape shape(const std::string& glyph, term::Charset charset) {
        if (glyph == " ") return Shape::Blank;
        const bool utf8 = charset == term::Charset::Utf8;
        if (glyph == (utf8 ? "\u2588" : "\xDB")) return Shape::Full;
        if (glyph == (utf8 ? "\u2580" : "\xDF")) return Shape::Upper;
        if (glyph == (utf8 ? "\u2584" : "\xDC")) return Shape::Lower;
        if (glyph == (utf8 ? "\u258C" : "\xDD")) return Shape::Left;
        if (glyph == (utf8 ? "\u2590" : "\xDE")) return Shape::Right;
        return Shape::Other;
    }

    // The one form of a look: a solid cell is a blank with no foreground, a
    // half block is the upper or the left one.
    static TestCell looks(TestCell cell) {
        // Both charsets write the blocks' and the blank's bytes the same way
        // when they are ASCII; the block bytes differ, so try both.
        Shape s = shape(cell.glyph, term::Charset::Utf8);
        if (s == Shape::Other && cell.glyph.size() == 1) s = shape(cell.glyph, term::Charset::Cp437);
        if (s == Shape::Full) return TestCell{" ", -2, cell.foreground};
        if (s == Shape::Blank || cell.foreground == cell.background)
            return TestCell{" ", -2, s == Shape::Blank ? cell.background : cell.foreground};
        if (s == Shape::Lower) return TestCell{"\u2580", cell.background, cell.foreground};
        if (s == Shape::Upper) return TestCell{"\u2580", cell.foreground, cell.background};
        if (s == Shape::Right) return TestCell{"\u258C", cell.background, cell.foreground};
        if (s == Shape::Left) return TestCell{"\u258C", cell.foreground, cell.background};
        return cell;
    }

    static int rgb(int colour) {
        const PaletteEntry& e = TFX_Palette[static_cast<std::size_t>(colour)];
        return 0x1000000 | (e.red << 16) | (e.green << 8) | e.blue;
    }

    static std::vector<int> numbers(std::string_view params) {
        std::vector<int> values{0};
        for (char c : params) {
            if (c == ';') values.push_back(0);
            else values.back() = values.back() * 10 + (c - '0');
        }
        return values;
    }

    bool control(std::string_view params, char final) {
        if (params == "?2026") {
            if (final != 'h' && final != 'l') return false;
            if (synchronized_ == (final == 'h')) return false;  // nested or unbalanced
            synchronized_ = final == 'h';
            return true;
        }
        if (params == "?25") {
            if (final != 'h' && final != 'l') return false;
            cursorVisible_ = final == 'h';
            return true;
        }
        if (!params.empty() && params[0] == '?') return false;
        if (!synchronized_) return false;  // every drawing byte belongs inside a frame
        const std::vector<int> v = numbers(params);
        const int n = v[0] == 0 ? 1 : v[0];
        const auto clampColumn = [this](int c) { return c < 0 ? 0 : c >= columns_ ? columns_ - 1 : c; };
        const auto clampRow = [this](int r) { return r < 0 ? 0 : r >= rows_ ? rows_ - 1 : r; };
        if (final == 'm') return sgr(v);
        if (final == 'J') {
            if (v.size() != 1 || v[0] != 2) return false;
            // The erase paints the background in force; the cursor stays.
            for (TestCell& c : cells_) c = TestCell{" ", fg_, bg_};
            return true;
        }
        if (v.size() > (final == 'H' ? 2u : 1u)) return false;
        ++moves;
        wrapPending_ = false;
        switch (final) {
        case 'H':
            row_ = clampRow(n - 1);
            column_ = clampColumn((v.size() < 2 || v[1] == 0 ? 1 : v[1]) - 1);
            return true;
        case 'A': row_ = clampRow(row_ - n); return true;
        case 'B': row_ = clampRow(row_ + n); return true;
        case 'C': column_ = clampColumn(column_ + n); return true;
        case 'D': column_ = clampColumn(column_ - n); return true;
        case 'E': row_ = clampRow(row_ + n); column_ = 0; return true;
        case 'F': row_ = clampRow(row_ - n); column_ = 0; return true;
        case 'G': column_ = clampColumn(n - 1); return true;
        case 'd': row_ = clampRow(n - 1); return true;
        default: return false;
        }
    }

    bool sgr(const std::vector<int>& v) {
        if (v.size() == 1 && v[0] == 0) {
            fg_ = bg_ = -1;
            return true;
        }
        ++colourCodes;
        for (std::size_t i = 0; i < v.size(); ++i) {
            const int code = v[i];
            if ((code == 38 || code == 48) && i + 4 < v.size() && v[i + 1] == 2) {
                for (int k = 2; k <= 4; ++k)
                    if (v[i + k] > 255) return false;
                (code == 38 ? fg_ : bg_) = 0x1000000 | (v[i + 2] << 16) | (v[i + 3] << 8) | v[i + 4];
                i += 4;
            } else if (code >= 30 && code <= 37) {
                fg_ = ansiToConsole(code - 30);
            } else if (code >= 90 && code <= 97) {
                fg_ = 8 + ansiToConsole(code - 90);
            } else if (code >= 40 && code <= 47) {
                bg_ = ansiToConsole(code - 40);
            } else if (code >= 100 && code <= 107) {
                bg_ = 8 + ansiToConsole(code - 100);
            } else {
                return false;
            }
        }
        return true;
    }

    // ANSI colour numbers have red in bit 0 and blue in bit 2; the console's
    // the other way round.
    static int ansiToConsole(int ansi) { return ((ansi & 1) << 2) | (ansi & 2) | ((ansi & 4) >> 2); }

    bool put(std::string_view glyph) {
        if (!synchronized_) return false;
        if (wrapPending_) {
            // Deferred wrap: the glyph after one in the last column goes to
            // the start of the next row, scrolling on the last.
            wrapPending_ = false;
            column_ = 0;
            if (++row_ >= rows_) return false;
        }
        cells_[static_cast<std::size_t>(row_ * columns_ + column_)] = TestCell{std::string(glyph), fg_, bg_};
        ++glyphsWritten;
        if (column_ + 1 < columns_) ++column_;
        else wrapPending_ = true;
        return true;
    }

    bool fail(const char* what, std::size_t at) {
        ADD_FAILURE() << what << " at byte " << at;
        return false;
    }

    int columns_;
    int rows_;
    term::Charset charset_;
    std::vector<TestCell> cells_;
    int column_ = 0;
    int row_ = 0;
    bool wrapPending_ = false;
    int fg_ = -1;
    int bg_ = -1;
    bool synchronized_ = false;
    bool cursorVisible_ = true;
};
