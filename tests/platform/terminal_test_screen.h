#pragma once
// A small terminal for the tests: it understands exactly the sequences the
// screen encoder writes and fails loudly on anything else, so a test can
// compare what a terminal would show with the records it was given.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "platform/text_encoding.h"
#include "tfx/palette.h"

struct TestCell {
    std::string glyph = " ";
    int foreground = -1;  // as the terminal got it: an SGR code or 0xRRGGBB
    int background = -1;
    bool operator==(const TestCell&) const = default;
};

class TestScreen {
public:
    TestScreen(int columns, int rows, term::Charset charset)
        : columns_(columns), rows_(rows), charset_(charset), cells_(columns * rows) {}

    // Applies the bytes; returns false (with a test failure) on bytes the
    // encoder should never produce.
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
            std::size_t length = 1;
            if (charset_ == term::Charset::Utf8)
                length = byte < 0x80 ? 1 : byte >= 0xF0 ? 4 : byte >= 0xE0 ? 3 : 2;
            if (byte < 0x20 || byte == 0x7F) return fail("control byte", i);
            if (!put(bytes.substr(i, length))) return fail("glyph outside the screen", i);
            i += length;
        }
        return true;
    }

    const TestCell& at(int column, int row) const { return cells_[row * columns_ + column]; }
    bool synchronized() const { return synchronized_; }

    // What a cell should show for a record, independently of the encoder.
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
        if (mode == term::ColourMode::TrueColour) {
            cell.foreground = rgb(fg);
            cell.background = rgb(bg);
        } else {
            // Console bit 0 is blue and bit 2 red; ANSI has them the other way round.
            const auto ansi = [](int c) { return ((c & 1) << 2) | (c & 2) | ((c & 4) >> 2); };
            cell.foreground = (fg & 8 ? 90 : 30) + ansi(fg);
            cell.background = (bg & 8 ? 100 : 40) + ansi(bg);
        }
        return cell;
    }

    int glyphsWritten = 0;
    int colourCodes = 0;
    int moves = 0;

private:
    static int rgb(int colour) {
        const PaletteEntry& e = TFX_Palette[static_cast<std::size_t>(colour)];
        return (e.red << 16) | (e.green << 8) | e.blue;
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
        if (!synchronized_) return false;  // every drawing byte belongs inside a frame
        const std::vector<int> v = numbers(params);
        switch (final) {
        case 'H':
            if (v.size() != 2) return false;
            row_ = v[0] - 1;
            column_ = v[1] - 1;
            ++moves;
            return true;
        case 'C':
            if (v.size() != 1) return false;
            column_ += v[0] == 0 ? 1 : v[0];
            ++moves;
            return true;
        case 'J':
            if (v[0] != 2) return false;
            for (TestCell& c : cells_) c = TestCell{};
            return true;
        case 'm':
            return sgr(v);
        default:
            return false;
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
                (code == 38 ? fg_ : bg_) = (v[i + 2] << 16) | (v[i + 3] << 8) | v[i + 4];
                i += 4;
            } else if ((code >= 30 && code <= 37) || (code >= 90 && code <= 97)) {
                fg_ = code;
            } else if ((code >= 40 && code <= 47) || (code >= 100 && code <= 107)) {
                bg_ = code;
            } else {
                return false;
            }
        }
        return true;
    }

    bool put(std::string_view glyph) {
        if (!synchronized_ || column_ < 0 || column_ >= columns_ || row_ < 0 || row_ >= rows_)
            return false;
        cells_[row_ * columns_ + column_] = TestCell{std::string(glyph), fg_, bg_};
        ++glyphsWritten;
        ++column_;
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
    int fg_ = -1;
    int bg_ = -1;
    bool synchronized_ = false;
};
