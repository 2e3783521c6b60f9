/*
 * Draws text into a Frame one byte at a time: drawText moves a pen, returning to `x` and dropping
 * one glyph height on a newline, moving half a glyph on a space, and otherwise calling drawGlyph
 * and moving one glyph on.
 */
#include "assets/font.h"

void drawText(std::string_view text, const Font& font, std::int32_t x, std::int32_t y, Frame& frame) {
    const auto glyphSize = static_cast<std::int32_t>(font.glyphSize);
    std::int32_t pen = x;
    std::int32_t lineTop = y;
    for (const char ch : text) {
        const auto code = static_cast<std::uint8_t>(ch);
        if (code == '\n') {
            pen = x;
            lineTop += glyphSize;
        } else if (code == ' ') {
            pen += glyphSize / 2;
        } else {
            drawGlyph(code, font, pen, lineTop, frame);
            pen += glyphSize;
        }
    }
}

void drawGlyph(std::uint8_t code, const Font& font, std::int32_t x, std::int32_t y, Frame& frame) {
    // Read as a signed byte: control codes, the space and every byte of 128 and above.
    if (static_cast<std::int8_t>(code) < 33) return;
    const std::uint32_t index = code - 33u;
    // Glyph `index` is `code - 33`, and the strip holds stripHeight / glyphSize glyphs: a 940-high
    // strip of 10-pixel glyphs covers codes 33 to 126.
    if (font.glyphSize == 0 || index >= font.stripHeight / font.glyphSize) return;

    const auto size = static_cast<std::int32_t>(font.glyphSize);
    // Only the glyph's start is divided: x = 40 with divisor 2 starts at column 20, and its pixels
    // then step one column each.
    const std::int32_t left = x / font.xDivisor;
    const Pixel* strip = font.image->pixels.get();
    for (std::int32_t i = 0; i < size; ++i) {
        const std::int32_t row = y + i;
        // Only rows 1 to 99 are ever written.
        if (row < 1 || row > 99) continue;
        // Glyphs lie one under another, each row `size` pixels wide.
        const Pixel* glyphRow = strip + (static_cast<std::int64_t>(index) * size + i) * size;
        for (std::int32_t j = 0; j < size; ++j) {
            const Pixel p = glyphRow[j];
            const std::int32_t column = left + j;
            if (p != 0 && x + j >= 0 && x + j < 160 * font.xDivisor && column <= 159) {
                frame[static_cast<std::size_t>(row * kFrameWidth + column)] = p;
            }
        }
    }
}
